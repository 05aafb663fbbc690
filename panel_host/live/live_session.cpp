// The live panel's session: each action of the person becomes a scenario command on the panel.
#include "panel_host/live/live_session.h"

#include <algorithm>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "gauge_frame/power_flag_names.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/host/host_variables.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/output/output_files.h"

namespace {

// The lines that build a panel rather than run it: what the live panel takes from a scenario.
bool sets_up(Verb verb) {
    switch (verb) {
    case Verb::load:
    case Verb::place:
    case Verb::panel:
    case Verb::start:
    case Verb::install:
    case Verb::initialize:
    case Verb::set_var:
    case Verb::set_flag:
    case Verb::publish:
    case Verb::publish_all:
    case Verb::withdraw:
    case Verb::panel_config: return true;
    default: return false;
    }
}

// The highest K of the files live_K_... in `dir`: snapshots of earlier live runs are kept and the
// numbers go on from them. A folder that cannot be read counts as empty.
uint64_t highest_snapshot_number(const std::string &dir) {
    uint64_t highest = 0;
    std::error_code error;
    for (std::filesystem::directory_iterator it(dir.empty() ? "." : dir, error), end; !error && it != end; it.increment(error)) {
        const std::string name = it->path().filename().string();
        if (name.rfind("live_", 0) != 0) continue;
        size_t i = 5;
        uint64_t number = 0;
        while (i < name.size() && i < 5 + 18 && name[i] >= '0' && name[i] <= '9') number = number * 10 + uint64_t(name[i++] - '0');
        if (i > 5 && i < name.size() && name[i] == '_') highest = std::max(highest, number);
    }
    return highest;
}

std::string plural(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

bool is_live_snapshot_name(const std::string &file_name) {
    size_t i = 0;
    const auto word = [&](const char *text) {
        const size_t n = std::char_traits<char>::length(text);
        if (file_name.compare(i, n, text) != 0) return false;
        i += n;
        return true;
    };
    const auto number = [&] {
        const size_t from = i;
        while (i < file_name.size() && file_name[i] >= '0' && file_name[i] <= '9') ++i;
        return i > from;
    };
    if (!word("live_") || !number() || !word("_cycle_") || !number()) return false;
    if (word("_x") && !number()) return false;
    return word(".png") && i == file_name.size();
}

Scenario live_panel_config_scenario(const std::string &config_file) {
    const PanelConfig config = read_panel_config_file(config_file);
    Scenario scenario{config_file, {}};
    std::set<std::string> taken;  // the gauges' names, unique across the windows
    for (const ConfigWindow &w : config.windows) {
        Command c;
        c.line = 0;  // a line of no file: its messages name the configuration alone
        c.verb = Verb::panel_config;
        c.name = config_file;
        c.text = "panel_config " + config_file + " " + w.name();
        c.panel_window = std::make_shared<PanelWindowPlan>();
        c.panel_window->file = config_file;
        c.panel_window->window = w.name();
        plan_panel_window(*c.panel_window, taken);
        scenario.commands.push_back(c);
    }
    if (scenario.commands.empty()) return panel_config_scenario(config_file, "");  // says what is missing
    return scenario;
}

std::string live_key_event_text(const LiveKeyEvent &e) { return e.event + " x" + std::to_string(e.count); }

LiveSession::LiveSession(Panel &panel, ScenarioRunner &runner, std::string out_dir)
    : panel_(panel), runner_(runner), out_dir_(std::move(out_dir)), snapshots_(highest_snapshot_number(out_dir_)),
      edit_(panel, runner) {}

size_t LiveSession::start(const Scenario &scenario) {
    Scenario setup{scenario.file, {}};
    for (const Command &c : scenario.commands) {
        if (!sets_up(c.verb)) break;
        setup.commands.push_back(c);
        if (c.verb == Verb::load) load_lines_[c.gauge] = c;
    }
    file_ = scenario.file;
    next_line_ = scenario.commands.empty() ? 1 : scenario.commands.back().line + 1;
    runner_.run(setup);
    bool waiting = false;
    for (const auto &g : panel_.gauges()) waiting = waiting || g->life == GaugeLife::loaded || g->life == GaugeLife::killed;
    if (waiting) run(line(Verb::start, "start"));
    message_ = "ran " + std::to_string(setup.commands.size()) + " set-up lines of " + file_;
    return scenario.commands.size() - setup.commands.size();
}

Command LiveSession::line(Verb verb, const std::string &text) {
    Command c;
    c.line = next_line_++;
    c.text = text;
    c.verb = verb;
    return c;
}

void LiveSession::run(const Command &c) {
    runner_.run_line(c);
    for (const KeyEventRun &run : panel_.key_events.since(events_seen_)) {
        const std::string event = key_event_text(run.id);
        key_events_ += run.count;
        // The same event again from the same gauge lengthens the entry the list shows.
        if (!recent_.empty() && recent_.back().gauge == run.gauge && recent_.back().event == event) {
            recent_.back().last_cycle = cycles_;
            recent_.back().count += run.count;
            continue;
        }
        recent_.push_back({cycles_, cycles_, run.gauge, event, run.count});
        if (recent_.size() > RECENT_KEY_EVENTS) recent_.pop_front();
    }
    events_seen_ = panel_.key_events.total();
}

void LiveSession::cycle() {
    run(line(Verb::cycle, "cycle"));
    ++cycles_;
}

std::string LiveSession::click(PIXPOINT point) {
    Command c = line(Verb::click_at, "click at " + std::to_string(point.x) + " " + std::to_string(point.y));
    c.point = point;
    c.has_point = true;
    run(c);
    const std::string &hit = runner_.last_click();
    ++clicks_;
    if (hit.empty()) {
        message_ = "click at " + std::to_string(point.x) + "," + std::to_string(point.y) +
                   ": no clickable area there, no sound";
        return hit;
    }
    ++clicks_taken_;
    message_ = "clicked " + hit + (sound_device_.empty() ? "; its sound not played: no sound device"
                                                         : "; its sound played on " + sound_device_);
    return hit;
}

SINT32 LiveSession::cursor_at(PIXPOINT point) {
    PlacedGauge *g = gauge_at(point);
    if (g == nullptr) return -1;
    // Within the gauge (gauge_at), so the offset from its corner fits a coordinate.
    const PIXPOINT at{SINT32(int64_t(point.x) - g->place.x), SINT32(int64_t(point.y) - g->place.y)};
    PIXPOINT in_frame{};
    const MOUSERECT *rect = panel_.hit_at(*g, at, MOUSE_EVENT_LEFT_CLICK, in_frame);
    return rect != nullptr ? rect->cursor : -1;
}

PlacedGauge *LiveSession::gauge_at(PIXPOINT point) {
    const auto &gauges = panel_.gauges();
    for (auto it = gauges.rbegin(); it != gauges.rend(); ++it) {
        PlacedGauge &g = **it;
        const PIXSIZE size = g.shown_size();
        const int64_t x = int64_t(point.x) - g.place.x, y = int64_t(point.y) - g.place.y;
        if (x >= 0 && y >= 0 && x < int64_t(size.width) && y < int64_t(size.height)) return &g;
    }
    return nullptr;
}

bool LiveSession::lights_lit() const { return nav_lights_lit(panel_); }

PanelPicture LiveSession::picture() {
    PanelPicture picture = runner_.panel_picture();
    if (click_areas_) outline_boxes(picture, panel_.click_areas(), CLICK_AREA_COLOUR);
    edit_.draw(picture);
    const PIXBOX window = shown_window();
    // The window as it lies on the panel, within the panel's picture.
    const int64_t x0 = std::clamp<int64_t>(window.x, 0, picture.width), y0 = std::clamp<int64_t>(window.y, 0, picture.height);
    const int64_t x1 = std::clamp<int64_t>(int64_t(window.x) + window.width, x0, picture.width);
    const int64_t y1 = std::clamp<int64_t>(int64_t(window.y) + window.height, y0, picture.height);
    if (x1 == x0 || y1 == y0) return picture;
    const PIXBOX region{SINT32(x0), SINT32(y0), SINT32(x1 - x0), SINT32(y1 - y0)};
    PanelPicture part{uint32_t(region.width), uint32_t(region.height), {}};
    part.rgb.resize(size_t(part.width) * part.height * 3);
    for (uint32_t y = 0; y < part.height; ++y)
        std::copy_n(&picture.rgb[((size_t(region.y) + y) * picture.width + size_t(region.x)) * 3], size_t(part.width) * 3,
                    &part.rgb[size_t(y) * part.width * 3]);
    return part;
}

PIXBOX LiveSession::shown_window() const {
    const auto &windows = runner_.windows();
    if (shown_window_ == 0 || shown_window_ > windows.size()) return {0, 0, 0, 0};
    const OpenedWindow &w = *windows[shown_window_ - 1];
    return {w.origin.x, w.origin.y, SINT32(w.pixels.width), SINT32(w.pixels.height)};
}

PIXBOX LiveSession::shown_region() {
    const PanelPicture part = picture();
    const PIXBOX window = shown_window();
    return {window.x, window.y, SINT32(part.width), SINT32(part.height)};
}

void LiveSession::next_window() {
    const auto &windows = runner_.windows();
    if (windows.size() < 2) {
        shown_window_ = 0;
        message_ = "the panel has one window: nothing to move to";
        return;
    }
    shown_window_ = (shown_window_ + 1) % (windows.size() + 1);
    if (shown_window_ == 0) {
        message_ = "showing every window (" + std::to_string(windows.size()) + ")";
        return;
    }
    const ConfigWindow &w = windows[shown_window_ - 1]->window;
    message_ = "showing " + w.name() + (w.title.empty() ? "" : " \"" + w.title + "\"") + ", " +
               std::to_string(shown_window_) + " of " + std::to_string(windows.size());
}

void LiveSession::toggle_click_areas() {
    click_areas_ = !click_areas_;
    message_ = click_areas_ ? "click areas outlined (magenta)" : "click areas hidden";
}

void LiveSession::set_sound_device(const std::string &name) { sound_device_ = name; }

std::string LiveSession::sound_device_line() const {
    return sound_device_.empty() ? "no sound device: the clicks are silent" : "sound device: " + sound_device_;
}

std::string LiveSession::account() const {
    std::string text = "live panel closed after " + plural(cycles_, "cycle", "cycles") + ": " +
                       plural(clicks_, "click", "clicks") + " (" + std::to_string(clicks_taken_) + " on a gauge" +
                       (clicks_taken_ == 0 ? ""
                                           : std::string(clicks_taken_ == 1 ? ", its sound " : ", their sounds ") +
                                                 (sound_device_.empty() ? "not played: no sound device"
                                                                        : "played on " + sound_device_)) +
                       "), " +
                       plural(key_events_, "key event", "key events") + ", ";
    if (snapshots_written_.empty()) return text + "no snapshot";
    text += plural(snapshots_written_.size(), "snapshot", "snapshots") + " (" + snapshots_written_.front();
    if (snapshots_written_.size() > 1) text += " to " + snapshots_written_.back();
    return text + ")";
}

void LiveSession::toggle_lights() {
    const bool lit = lights_lit();
    Command c = line(Verb::set_var, std::string("set var 10 ") + (lit ? "0" : "1"));
    c.id = HOST_VARIABLE_NAV_LIGHTS;
    c.real = lit ? 0.0 : 1.0;
    run(c);
    message_ = lit ? "the simulator's lights switched off" : "the simulator's lights switched on";
}

void LiveSession::toggle_publishers() {
    if (dropped_.empty()) {
        for (const char *name : power_flag_names) {
            const Registration *r = panel_.registry.find(name);
            if (r == nullptr || r->publisher != "bench") continue;
            dropped_.emplace_back(name, *static_cast<const SINT32 *>(r->address));
            Command c = line(Verb::withdraw, std::string("withdraw ") + name);
            c.name = name;
            run(c);
        }
        message_ = dropped_.empty() ? "the bench publishes no stand-in flags"
                                    : "dropped " + std::to_string(dropped_.size()) + " stand-in publishers";
        return;
    }
    for (const auto &[name, value] : dropped_) {
        Command c = line(Verb::publish, "publish " + name + " " + std::to_string(value));
        c.name = name;
        c.value = value;
        run(c);
    }
    message_ = "restored " + std::to_string(dropped_.size()) + " stand-in publishers";
    dropped_.clear();
    initialize_running("");
}

void LiveSession::initialize_running(const std::string &except) {
    std::vector<std::string> names;
    for (const auto &g : panel_.gauges())
        if (g->life == GaugeLife::initialized && g->name != except) names.push_back(g->name);
    for (const std::string &name : names) {
        Command c = line(Verb::initialize, "initialize " + name);
        c.gauge = name;
        run(c);
    }
}

std::string LiveSession::configured_module_file(const std::string &name) const {
    for (const auto &window : runner_.windows())
        for (const WindowGauge &g : window->gauges)
            if (g.name == name && !g.module_file.empty()) {
                std::error_code error;
                const std::filesystem::path absolute = std::filesystem::absolute(std::filesystem::u8path(g.module_file), error);
                return error ? g.module_file : absolute.u8string();
            }
    return "";
}

void LiveSession::reload_at(PIXPOINT point) {
    PlacedGauge *g = gauge_at(point);
    if (g == nullptr) {
        message_ = "point at a gauge to reload it";
        return;
    }
    const std::string name = g->name;
    const PIXPOINT place = g->place;
    const PIXSIZE size = g->placed_size;
    Command unload = line(Verb::unload, "unload " + name);
    unload.gauge = name;
    run(unload);

    Command load = load_lines_.count(name) ? load_lines_[name] : Command{};
    load.line = next_line_++;
    load.verb = Verb::load;
    load.gauge = name;
    if (load.text.empty()) {
        // A gauge line of a panel configuration is loaded again from the module file it found.
        load.name = configured_module_file(name);
        load.text = "load " + name + (load.name.empty() ? "" : " " + load.name);
    }
    Command placed = line(Verb::place, "place " + name + " " + std::to_string(place.x) + " " + std::to_string(place.y) +
                                           (size.width != 0 ? " " + std::to_string(size.width) + " " +
                                                                  std::to_string(size.height)
                                                            : ""));
    placed.gauge = name;
    placed.point = place;
    placed.size = size;
    Command start = line(Verb::start, "start " + name);
    start.gauge = name;
    try {
        run(load);
        run(placed);
        run(start);
    } catch (const BenchError &error) {
        // A rebuilt module that cannot be loaded or started leaves the panel (the old one is gone
        // already); the rest of the panel keeps running without it.
        if (panel_.find(name) != nullptr) {
            Command away = line(Verb::unload, "unload " + name);
            away.gauge = name;
            run(away);
        }
        message_ = std::string("reload failed, ") + name + " is off the panel: " + error.what();
        return;
    }
    initialize_running(name);
    message_ = "reloaded " + name + " from its file";
}

void LiveSession::snapshot(uint32_t scale) {
    Command c = line(Verb::snapshot, "");
    c.name = "live_" + std::to_string(++snapshots_) + "_cycle_" + std::to_string(cycles_) + ".png";
    c.scale = scale;
    c.click_areas = click_areas_;  // the picture as the window shows it
    c.text = "snapshot " + c.name + (scale > 1 ? " x" + std::to_string(scale) : "") + (click_areas_ ? " --click-areas" : "");
    const size_t before = runner_.files_written().size();
    try {
        run(c);
        // The key's files appear at once, not when the session ends as a run's outputs do.
        for (size_t i = before; i < runner_.files_written().size(); ++i) commit_output(runner_.files_written()[i]);
    } catch (const BenchError &error) {
        // A snapshot that cannot be written is told; the panel runs on.
        message_ = std::string("snapshot failed: ") + error.what();
        return;
    }
    snapshots_written_.push_back(runner_.files_written()[before]);
    message_ = "wrote " + runner_.files_written()[before];
}

std::vector<FlagLamp> LiveSession::flag_lamps() const { return ::flag_lamps(panel_); }
