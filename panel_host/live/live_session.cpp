// The live panel's session: each action of the person becomes a scenario command on the panel.
#include "panel_host/live/live_session.h"

#include <filesystem>
#include <system_error>


#include "ombrix/power_flag_names.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/host/host_variables.h"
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

}  // namespace

LiveSession::LiveSession(Panel &panel, ScenarioRunner &runner) : panel_(panel), runner_(runner) {}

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
        // The same event again from the same gauge lengthens the run the list shows.
        if (!recent_.empty() && recent_.back().gauge == run.gauge && recent_.back().event == event) {
            recent_.back().count += run.count;
            continue;
        }
        recent_.push_back({cycles_, run.gauge, event, run.count});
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
    message_ = hit.empty() ? "click at " + std::to_string(point.x) + "," + std::to_string(point.y) + ": no clickable area there"
                           : "clicked " + hit;
    return hit;
}

SINT32 LiveSession::cursor_at(PIXPOINT point) {
    PlacedGauge *g = gauge_at(point);
    if (g == nullptr) return -1;
    const PIXPOINT at{point.x - g->place.x, point.y - g->place.y};
    const MOUSERECT *rect = hit_test(g->mouse, to_mouse_frame(at, g->shown_size(), g->mouse.size), MOUSE_EVENT_LEFT_CLICK);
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

bool LiveSession::lights_lit() const {
    const FLOAT64 value = panel_.variables.value(HOST_VARIABLE_NAV_LIGHTS);
    return value < 0.0 || value > 0.0;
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
    c.text = "snapshot " + c.name + (scale > 1 ? " x" + std::to_string(scale) : "");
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
    message_ = "wrote " + runner_.files_written()[before];
}

std::vector<FlagLamp> LiveSession::flag_lamps() const {
    std::vector<FlagLamp> lamps;
    for (const char *name : power_flag_names) {
        FlagLamp lamp{name, LampState::unbound, 0, ""};
        const Registration *r = panel_.registry.find(name);
        if (r != nullptr) {
            lamp.publisher = r->publisher;
            if (r->type_code == VAR_TYPE_SINT32 && r->address != nullptr) lamp.value = *static_cast<const SINT32 *>(r->address);
        }
        if (!panel_.registry.records_bound_to(name).empty()) lamp.state = lamp.value == 1 ? LampState::lit : LampState::unlit;
        lamps.push_back(lamp);
    }
    return lamps;
}
