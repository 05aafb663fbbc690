// The live panel's session: each action of the person becomes a scenario command on the panel.
#include "panel_host/live/live_session.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <set>
#include <system_error>

#include "gauge_frame/power_flag_names.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"
#include "panel_host/host/mouse_list.h"
#include "panel_host/host/host_variables.h"
#include "panel_host/panel_config/panel_config.h"
#include "panel_host/os/file_names.h"
#include "panel_host/text/error_text.h"
#include "panel_host/output/output_files.h"

namespace {

// The lines that build a panel rather than run it: what the live panel takes from a scenario.
bool sets_up(Verb verb) {
    // start() stops at the first verb this refuses, so a set-up line further down, after a line
    // that runs the panel, is not taken.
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
    // Errors go into `error` and are not thrown, both when the folder is opened and when the walk
    // moves on; either one ends the loop with the highest number found so far.
    for (std::filesystem::directory_iterator it(filesystem_path(dir.empty() ? "." : dir), error), end; !error && it != end; it.increment(error)) {
        const std::string name = name_of(it->path().filename());
        if (name.rfind("live_", 0) != 0) continue;
        // Digits start at 5, after "live_", and at most 18 are read so that `number` cannot
        // overflow 64 bits. "live_12_cycle_340.png" gives 12.
        size_t i = 5;
        uint64_t number = 0;
        while (i < name.size() && i < 5 + 18 && name[i] >= '0' && name[i] <= '9') number = number * 10 + uint64_t(name[i++] - '0');
        // A '_' must follow the digits. That also passes over a number of 19 digits or more, whose
        // next character is still a digit.
        if (i > 5 && i < name.size() && name[i] == '_') highest = std::max(highest, number);
    }
    return highest;
}

std::string plural(uint64_t n, const char *one, const char *many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

}  // namespace

// Matches the whole name from left to right: "live_7_cycle_120.png" and "live_7_cycle_120_x2.png"
// pass, while "live_7.png" or anything after ".png" does not.
bool is_live_snapshot_name(const std::string &file_name) {
    size_t i = 0;
    // Moves `i` on only when the text matches, so the optional "_x" can be tried and the ".png"
    // then looked for at the same place.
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

Scenario live_panel_config_scenario(const std::string &config_file) { return panel_config_scenario(config_file, ""); }

std::string live_key_event_text(const LiveKeyEvent &e) { return e.event + " x" + std::to_string(e.count); }

// The snapshot number is read from the member out_dir_, since the parameter has been moved from by
// then. Members are initialized in the order the class declares them, so out_dir_ must stay
// declared ahead of snapshots_.
LiveSession::LiveSession(Panel &panel, ScenarioRunner &runner, std::string out_dir)
    : panel_(panel), runner_(runner), out_dir_(std::move(out_dir)), snapshots_(highest_snapshot_number(out_dir_)),
      edit_(panel, runner) {}

// Runs the scenario's leading set-up lines, starts what they left unstarted, and returns how many
// lines of the scenario were not run.
size_t LiveSession::start(const Scenario &scenario) {
    Scenario setup{scenario.file, {}};
    for (const Command &c : scenario.commands) {
        if (!sets_up(c.verb)) break;
        setup.commands.push_back(c);
        // Kept so that reload_gauge() can repeat the gauge's own load line. A later load of the
        // same gauge replaces the earlier one.
        if (c.verb == Verb::load) load_lines_[c.gauge] = c;
    }
    file_ = scenario.file;
    next_line_ = scenario.commands.empty() ? 1 : scenario.commands.back().line + 1;
    runner_.run(setup);
    bool waiting = false;
    // A single gauge that is loaded or killed is enough to send one start command that names no
    // gauge.
    for (const auto &g : panel_.gauges()) waiting = waiting || g->life == GaugeLife::loaded || g->life == GaugeLife::killed;
    if (waiting) run(line(Verb::start, "start"));
    say("ran " + std::to_string(setup.commands.size()) + " set-up lines of " + file_);
    watch_files();  // a change from now on is seen
    return scenario.commands.size() - setup.commands.size();
}

// Takes the next number when the command is built, not when it runs, so commands built ahead of
// time are numbered in the order they were built.
Command LiveSession::line(Verb verb, const std::string &text) {
    Command c;
    c.line = next_line_++;
    c.text = text;
    c.verb = verb;
    return c;
}

// Runs one command, then collects the key events logged since the last one. When run_line()
// throws, events_seen_ stays where it was and the next command collects them.
void LiveSession::run(const Command &c) {
    runner_.run_line(c);
    for (const KeyEventRun &run : panel_.key_events.since(events_seen_)) {
        const std::string event = key_event_text(run.id);
        key_events_ += run.count;
        // The same event again from the same gauge lengthens the entry the list shows.
        if (!recent_.empty() && recent_.back().gauge == run.gauge && recent_.back().event == event) {
            recent_.back().last_cycle = cycles_;
            recent_.back().count += run.count;
            counts_changed_ = true;
            continue;
        }
        events_changed_ = true;
        recent_.push_back({cycles_, cycles_, run.gauge, event, run.count});
        // The oldest entry goes once the list is over its limit; key_events_ still counts what has
        // dropped out.
        if (recent_.size() > RECENT_KEY_EVENTS) recent_.pop_front();
    }
    events_seen_ = panel_.key_events.total();
}

void LiveSession::cycle() {
    run(line(Verb::cycle, "cycle"));
    // Counted after the run, so key events sent during the first cycle are listed under cycle 0.
    ++cycles_;
}

// Sends the event to the panel as a scenario command and returns the name of the gauge that took
// it, empty when none did. Clicks are counted for the left button alone, which is why the other
// events return before the counters.
std::string LiveSession::click(PIXPOINT point, UINT32 event) {
    const std::string where = std::to_string(point.x) + " " + std::to_string(point.y);
    Command c = line(Verb::click_at, "click at " + where + (event == MOUSE_EVENT_LEFT_CLICK ? "" : " event " + std::to_string(event)));
    c.point = point;
    c.has_point = true;
    c.event = event;
    run(c);
    const std::string &hit = runner_.last_click();
    const std::string what = mouse_event_text(event);
    if (event != MOUSE_EVENT_LEFT_CLICK) {
        // The right button and the wheel make no click sound of the bench's: the gauge's mouse
        // function does what it does with them.
        say(hit.empty() ? what + " at " + std::to_string(point.x) + "," + std::to_string(point.y) +
                              ": no gauge there takes it (each gauge's mouse rectangles say which events it takes)"
                        : what + " went to " + hit + "'s mouse function");
        return hit;
    }
    ++clicks_;
    if (hit.empty()) {
        say("click at " + std::to_string(point.x) + "," + std::to_string(point.y) + ": no clickable area there, no sound");
        return hit;
    }
    ++clicks_taken_;
    say("clicked " + hit + (sound_device_.empty() ? "; its sound not played: no sound device"
                                                  : "; its sound played on " + sound_device_));
    return hit;
}

SINT32 LiveSession::cursor_at(PIXPOINT point) {
    // Stays -1 when no mouse rectangle is hit. The test asks for the left click, whatever other
    // events a rectangle takes.
    SINT32 cursor = -1;
    panel_.gauge_under(point, [&](PlacedGauge &g, PIXPOINT at) {
        PIXPOINT in_frame{};
        const MOUSERECT *rect = panel_.hit_at(g, at, MOUSE_EVENT_LEFT_CLICK, in_frame);
        if (rect != nullptr) cursor = rect->cursor;
        return true;  // the topmost gauge's own pointer, whether a rectangle of it is hit or not
    });
    return cursor;
}

bool LiveSession::lights_lit() const { return nav_lights_lit(panel_); }

PanelPicture LiveSession::picture() {
    PanelPicture picture = runner_.panel_picture();
    // The click areas go on first and edit mode's outlines after them, so where the two meet the
    // edit outlines are seen.
    if (click_areas_) outline_boxes(picture, panel_.click_areas(), CLICK_AREA_COLOUR);
    edit_.draw(picture);
    return picture;
}

PIXBOX LiveSession::shown_window() const {
    const auto &windows = runner_.windows();
    // shown_window_ is 0 for all windows and otherwise the window's index plus one. The empty box
    // stands for the whole panel; snapshot() tests its width to tell the two apart.
    if (shown_window_ == 0 || shown_window_ > windows.size()) return {0, 0, 0, 0};
    const OpenedWindow &w = *windows[shown_window_ - 1];
    return {w.origin.x, w.origin.y, SINT32(w.pixels.width), SINT32(w.pixels.height)};
}

std::vector<LivePart> LiveSession::parts() {
    const auto &windows = runner_.windows();
    std::vector<LivePart> parts;
    if (windows.empty()) {
        // A scenario's panel: one part, the whole panel, unlabelled.
        LivePart whole;
        const PIXSIZE size = runner_.panel_size_now();
        whole.source = {0, 0, SINT32(size.width), SINT32(size.height)};
        parts.push_back(whole);
        return parts;
    }
    for (size_t i = 0; i < windows.size(); ++i) {
        if (shown_window_ != 0 && shown_window_ != i + 1) continue;
        const OpenedWindow &w = *windows[i];
        LivePart part;
        part.source = {w.origin.x, w.origin.y, SINT32(w.pixels.width), SINT32(w.pixels.height)};
        char number[8];
        // At least two digits: window 3 with the title "Radio" is labelled "03 Radio".
        std::snprintf(number, sizeof number, "%02d", w.window.number);
        part.label = std::string(number) + (w.window.title.empty() ? "" : " " + w.window.title);
        part.framed = w.background.width == 0;
        part.hidden = w.window.visible == "0";
        if (part.hidden) part.label += "  (visible=0)";
        // The index among all the windows, not among the parts. With one window shown alone there
        // is a single part, and readout() still needs the right window.
        part.window = i;
        parts.push_back(part);
    }
    return parts;
}

std::string LiveSession::readout(size_t window, PIXPOINT point) const {
    const auto &windows = runner_.windows();
    const std::string pixels = std::to_string(point.x) + "," + std::to_string(point.y) + " px";
    if (windows.empty()) {
        if (const PlacedGauge *g = panel_.gauge_under(point))
            return "panel " + pixels + "   " + g->name + " at " + std::to_string(g->place.x) + "," + std::to_string(g->place.y);
        return "panel " + pixels;
    }
    // An index that no longer names a window, as after a reload with fewer windows, gives an empty
    // line.
    if (window >= windows.size()) return "";
    const OpenedWindow &w = *windows[window];
    // Design units from window pixels: the inverse of the window's scale, rounded down.
    const int64_t px = int64_t(point.x) - w.origin.x, py = int64_t(point.y) - w.origin.y;
    // Multiplied before dividing to keep the precision: 3 pixels in a window of 1000 units over
    // 400 pixels read as 3000 / 400 = 7. The max() prevents a division by zero.
    const int64_t dx = px * w.design.width / std::max<UINT32>(w.pixels.width, 1);
    const int64_t dy = py * w.design.height / std::max<UINT32>(w.pixels.height, 1);
    std::string text = w.window.name() + ": " + std::to_string(dx) + "," + std::to_string(dy) + " design, " +
                       std::to_string(px) + "," + std::to_string(py) + " px";
    // From the last gauge line back, because later lines lie on top; the first box that holds the
    // point is reported and ends the search.
    for (auto it = w.gauges.rbegin(); it != w.gauges.rend(); ++it) {
        const PIXBOX &b = it->box;
        if (point.x < b.x || point.y < b.y || int64_t(point.x) >= int64_t(b.x) + b.width || int64_t(point.y) >= int64_t(b.y) + b.height)
            continue;
        text += "   " + it->line.key + " at line " + std::to_string(it->line.line) + ": " + it->line.text;
        if (!it->not_run.empty()) text += " (does not run)";
        break;
    }
    return text;
}

namespace {

// FNV-1a over a gauge's surface: whether it drew otherwise since it was last painted.
uint64_t surface_hash(const Surface &s) {
    // Width and height go into the start value, in separate halves of the 64 bits, so that
    // surfaces of 100 x 200 and 200 x 100 with the same pixels start out differently.
    uint64_t h = 1469598103934665603ull ^ s.width ^ (uint64_t(s.height) << 32);
    for (const uint32_t p : s.pixels) h = (h ^ p) * 1099511628211ull;
    return h;
}

bool same_lamps(const std::vector<FlagLamp> &a, const std::vector<FlagLamp> &b) {
    if (a.size() != b.size()) return false;
    // Names are compared as text, since equal names need not share one address.
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].state != b[i].state || a[i].value != b[i].value || a[i].publisher != b[i].publisher ||
            std::strcmp(a[i].name, b[i].name) != 0)
            return false;
    return true;
}

}  // namespace

// Tells what has changed since the previous call and takes the present state as the new base. The
// flags are cleared on the way, so a second call right after the first reports nothing, and one
// caller has to act on everything it gets.
LiveChanges LiveSession::take_changes() {
    LiveChanges changes;
    changes.parts = parts_changed_;
    parts_changed_ = false;
    std::map<std::string, GaugeLook> looks;
    for (const auto &g : panel_.gauges()) {
        const PIXSIZE size = g->shown_size();
        // A gauge that has not drawn gets hash 0 and its surface is left unread; `drawn` is
        // compared as well, so its first drawing is noticed whatever the hash.
        const GaugeLook look{{g->place.x, g->place.y, SINT32(size.width), SINT32(size.height)}, g->drawn,
                             g->drawn ? surface_hash(g->surface) : 0};
        const auto was = looks_.find(g->name);
        if (was == looks_.end() || was->second.drawn != look.drawn || was->second.hash != look.hash ||
            std::memcmp(&was->second.box, &look.box, sizeof look.box) != 0) {
            // A gauge that moved adds two boxes, the new one to be painted and the old one to be
            // cleared.
            changes.panel_boxes.push_back(look.box);
            if (was != looks_.end() && std::memcmp(&was->second.box, &look.box, sizeof look.box) != 0)
                changes.panel_boxes.push_back(was->second.box);
        }
        looks[g->name] = look;
    }
    for (const auto &[name, look] : looks_)
        if (looks.count(name) == 0) changes.panel_boxes.push_back(look.box);  // a gauge gone
    looks_ = std::move(looks);

    // The lamps and the lights are compared with what the last call saw, so a change made by a
    // gauge is noticed as well as one made by a key.
    std::vector<FlagLamp> lamps = flag_lamps();
    const bool lit = lights_lit();
    changes.side = side_changed_ || lit != lights_shown_ || !same_lamps(lamps, lamps_shown_);
    side_changed_ = false;
    lamps_shown_ = std::move(lamps);
    lights_shown_ = lit;
    changes.events = events_changed_;
    changes.event_counts = counts_changed_;
    events_changed_ = counts_changed_ = false;
    // Compared by version and not by text, so saying the same message twice still counts as a
    // change.
    changes.status = status_version_ != status_shown_;
    status_shown_ = status_version_;
    return changes;
}

void LiveSession::tell(const std::string &text) {
    if (!text.empty()) say(text);
    parts_changed_ = true;
    // A save in edit mode changes the file on disk. Taking new stamps here keeps look_at_files()
    // from treating the session's own write as a change and reloading the panel.
    if (edit_.take_written()) watch_files();
}

void LiveSession::say(const std::string &message) {
    message_ = message;
    message_cycle_ = cycles_;
    ++status_version_;
}

void LiveSession::next_window() {
    const auto &windows = runner_.windows();
    parts_changed_ = true;
    if (windows.size() < 2) {
        shown_window_ = 0;
        say("the panel has one window: nothing to move to");
        return;
    }
    // Steps through the windows and then back to all of them: with three windows the values go 0,
    // 1, 2, 3, 0.
    shown_window_ = (shown_window_ + 1) % (windows.size() + 1);
    if (shown_window_ == 0) {
        say("showing every window (" + std::to_string(windows.size()) + ")");
        return;
    }
    const ConfigWindow &w = windows[shown_window_ - 1]->window;
    say("showing " + w.name() + (w.title.empty() ? "" : " \"" + shown_text(w.title) + "\"") + " alone, " +
        std::to_string(shown_window_) + " of " + std::to_string(windows.size()) + " (W: the next)");
}

void LiveSession::toggle_click_areas() {
    click_areas_ = !click_areas_;
    parts_changed_ = true;
    say(click_areas_ ? "click areas outlined (magenta)" : "click areas hidden");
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
    // With one snapshot its name stands alone; with several the text names the first and the last.
    if (snapshots_written_.size() > 1) text += " to " + snapshots_written_.back();
    return text + ")";
}

void LiveSession::toggle_lights() {
    // Asked of the panel at every press and not remembered, so the key does the right thing after
    // the lights were switched in some other way. The value is kept because the message is said
    // after the change.
    const bool lit = lights_lit();
    Command c = line(Verb::set_var, std::string("set var 10 ") + (lit ? "0" : "1"));
    c.id = HOST_VARIABLE_NAV_LIGHTS;
    c.real = lit ? 0.0 : 1.0;
    run(c);
    say(lit ? "the simulator's lights switched off" : "the simulator's lights switched on");
}

void LiveSession::toggle_publishers() {
    if (!stand_ins_added_.empty()) {
        for (const std::string &name : stand_ins_added_) {
            Command c = line(Verb::withdraw, "withdraw " + name);
            c.name = name;
            run(c);
        }
        say("withdrew the " + plural(stand_ins_added_.size(), "stand-in publisher", "stand-in publishers") +
            " P had added; the running gauges initialized again, as a panel reload does");
        stand_ins_added_.clear();
        initialize_running("");
        return;
    }
    if (dropped_.empty()) {
        for (const char *name : power_flag_names) {
            const Registration *r = panel_.registry.find(name);
            if (r == nullptr || r->publisher != "bench") continue;
            // The value is read ahead of the withdrawal, while the registration still exists, so
            // that restoring publishes the flag with the value it had.
            dropped_.emplace_back(name, *static_cast<const SINT32 *>(r->address));
            Command c = line(Verb::withdraw, std::string("withdraw ") + name);
            c.name = name;
            run(c);
        }
        if (!dropped_.empty()) {
            say("dropped " + std::to_string(dropped_.size()) + " stand-in publishers");
            return;
        }
        // The bench publishes none (a panel configuration): a stand-in for every flag nobody
        // publishes, then every running gauge initialized again so that a master binds them.
        for (const char *name : power_flag_names) {
            // A flag that some gauge publishes is left to that gauge. Only names added here go
            // into stand_ins_added_, so the next press withdraws exactly these.
            if (panel_.registry.find(name) != nullptr) continue;
            Command c = line(Verb::publish, std::string("publish ") + name + " 0");
            c.name = name;
            c.value = 0;
            run(c);
            stand_ins_added_.push_back(name);
        }
        if (stand_ins_added_.empty()) {
            say("every power flag has a publisher already: no stand-in added");
            return;
        }
        initialize_running("");
        say("published " + plural(stand_ins_added_.size(), "stand-in flag", "stand-in flags") +
            " for the flags no gauge publishes, and initialized the running gauges again so that a master "
            "binds them, as a panel reload does (P again withdraws them)");
        return;
    }
    for (const auto &[name, value] : dropped_) {
        Command c = line(Verb::publish, "publish " + name + " " + std::to_string(value));
        c.name = name;
        c.value = value;
        run(c);
    }
    say("restored " + std::to_string(dropped_.size()) + " stand-in publishers");
    dropped_.clear();
    initialize_running("");
}

// Initializes every running gauge but `except`, the one that has just been started on its own. An
// empty `except` leaves none out.
void LiveSession::initialize_running(const std::string &except) {
    // The names are gathered before the first command runs, so the loop does not depend on the
    // gauge list staying as it is while gauges are initialized.
    std::vector<std::string> names;
    for (const auto &g : panel_.gauges())
        if (g->life == GaugeLife::initialized && g->name != except) names.push_back(g->name);
    for (const std::string &name : names) {
        Command c = line(Verb::initialize, "initialize " + name);
        c.gauge = name;
        run(c);
    }
}

// Gives the absolute path of the module file recorded in the gauge's window, or the path as
// recorded when no absolute one can be made. Empty for a gauge that is in no window, such as one
// of a scenario's panel.
std::string LiveSession::configured_module_file(const std::string &name) const {
    for (const auto &window : runner_.windows())
        for (const WindowGauge &g : window->gauges)
            if (g.name == name && !g.module_file.empty()) {
                std::error_code error;
                const std::filesystem::path absolute = std::filesystem::absolute(filesystem_path(g.module_file), error);
                const std::string name = error ? std::string() : name_of(absolute);
                return name.empty() ? g.module_file : name;
            }
    return "";
}

void LiveSession::reload_at(PIXPOINT point) {
    PlacedGauge *g = panel_.gauge_under(point);
    if (g == nullptr) {
        say("point at a gauge to reload it");
        return;
    }
    // Copied, because the gauge that `g` points to is unloaded by the reload.
    const std::string name = g->name;
    // A reload that fails has already said why, so that message is left standing.
    if (!reload_gauge(name)) return;
    initialize_running(name);
    say("reloaded " + name + " from its file");
}

// Unloads the gauge, then loads, places and starts it again under the same name. The other gauges
// are not initialized here: the callers do that once, after all their reloads.
bool LiveSession::reload_gauge(const std::string &name) {
    PlacedGauge *g = panel_.find(name);
    if (g == nullptr) return false;
    // Place and size are copied before the unload; `g` must not be used after it.
    const PIXPOINT place = g->place;
    const PIXSIZE size = g->placed_size;
    Command unload = line(Verb::unload, "unload " + name);
    unload.gauge = name;
    run(unload);

    // The gauge's own load line is repeated when there is one, with whatever else that line
    // carried; only its number is new. Without one, the command starts empty and is filled in
    // below.
    Command load = load_lines_.count(name) ? load_lines_[name] : Command{};
    load.line = next_line_++;
    load.verb = Verb::load;
    load.gauge = name;
    if (load.text.empty()) {
        // A gauge line of a panel configuration is loaded again from the module file it found.
        load.name = configured_module_file(name);
        load.text = "load " + name + (load.name.empty() ? "" : " " + load.name);
    }
    // The size is written only when the gauge was placed with one. A width of 0 means it was not,
    // and the gauge is placed by its position alone.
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
        say(std::string("reload failed, ") + name + " is off the panel: " + error.what());
        return false;
    }
    return true;
}

void LiveSession::move_gauge(PlacedGauge &g, const PIXBOX &box) {
    const PIXSIZE size{UINT32(box.width), UINT32(box.height)};
    // The size is given even when the configuration line has none, since the box was already
    // worked out from the gauge's own size.
    Command placed = line(Verb::place, "place " + g.name + " " + std::to_string(box.x) + " " + std::to_string(box.y) + " " +
                                           std::to_string(size.width) + " " + std::to_string(size.height));
    placed.gauge = g.name;
    placed.point = {box.x, box.y};
    placed.size = size;
    run(placed);
}

void LiveSession::snapshot(uint32_t scale) {
    Command c = line(Verb::snapshot, "");
    // The number is used up before anything is written, so a snapshot that fails leaves a gap and
    // the next one does not take its name.
    c.name = "live_" + std::to_string(++snapshots_) + "_cycle_" + std::to_string(cycles_) + ".png";
    c.scale = scale;
    c.click_areas = click_areas_;  // the picture as the window shows it
    c.region = shown_window();  // W's one window, or the whole panel
    c.text = "snapshot " + c.name + (scale > 1 ? " x" + std::to_string(scale) : "") + (click_areas_ ? " --click-areas" : "") +
             (c.region.width > 0 ? "  # " + runner_.windows()[shown_window_ - 1]->window.name() + " alone, as shown" : "");
    // The runner adds to one list for the whole session; the entries from here on belong to this
    // snapshot.
    const size_t before = runner_.files_written().size();
    try {
        run(c);
        // The key's files appear at once, not when the session ends as a run's outputs do.
        for (size_t i = before; i < runner_.files_written().size(); ++i) commit_output(runner_.files_written()[i]);
    } catch (const BenchError &error) {
        // A snapshot that cannot be written is told; the panel runs on.
        say(std::string("snapshot failed: ") + error.what());
        return;
    }
    snapshots_written_.push_back(runner_.files_written()[before]);
    std::string files;
    // Joins the names as a sentence would: "a", "a and b", "a, b and c".
    for (size_t i = before; i < runner_.files_written().size(); ++i)
        files += (i == before ? "" : i + 1 == runner_.files_written().size() ? " and " : ", ") + runner_.files_written()[i];
    say("wrote " + files + (c.region.width > 0 ? " (" + runner_.windows()[shown_window_ - 1]->window.name() + " alone, as shown)" : ""));
}

// The :: is needed, since the method hides the free function of the same name and would otherwise
// call itself.
std::vector<FlagLamp> LiveSession::flag_lamps() const { return ::flag_lamps(panel_); }

std::shared_ptr<const PanelConfig> LiveSession::config() const {
    const auto &windows = runner_.windows();
    // Null for a scenario's panel, which has no windows. reload() goes by this to choose between
    // reloading modules and applying a configuration.
    return windows.empty() ? nullptr : windows.front()->config;
}

namespace {

WatchedFile stamp_of(const std::string &file) {
    WatchedFile w;
    w.file = file;
    std::error_code error;
    const auto path = filesystem_path(file);
    w.size = std::filesystem::file_size(path, error);
    // `exists` stays false when the size or the time cannot be had. The size is then without
    // meaning, and same_stamp() does not look at it.
    if (error) return w;
    w.time = std::filesystem::last_write_time(path, error);
    w.exists = !error;
    return w;
}

bool same_stamp(const WatchedFile &a, const WatchedFile &b) {
    // Two missing files are the same, whatever their other fields; a file that appears or
    // disappears counts as a change.
    return a.exists == b.exists && (!a.exists || (a.size == b.size && a.time == b.time));
}

std::string base_name_of(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string box_text(const ConfigGauge &line) {
    return std::to_string(line.x) + "," + std::to_string(line.y) +
           (line.width != 0 ? "," + std::to_string(line.width) : "") + (line.height != 0 ? "," + std::to_string(line.height) : "");
}

}  // namespace

// Builds the list anew from the windows and gauges the panel has now, with fresh stamps. Anything
// that changed before this call will not be reported, so it comes after a reload and not ahead of
// it.
void LiveSession::watch_files() {
    std::vector<std::string> files;
    for (const auto &w : runner_.windows()) {
        files.push_back(w->config_file);
        if (!w->background_file.empty()) files.push_back(w->background_file);
    }
    for (const auto &g : panel_.gauges()) files.push_back(g->module.file);
    // Several gauges may share a module. unique() removes equal neighbours only, so the list is
    // sorted first.
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end()), files.end());
    watched_.clear();
    for (const std::string &file : files) watched_.push_back(stamp_of(file));
}

bool LiveSession::look_at_files() {
    std::vector<std::string> changed;
    for (WatchedFile &w : watched_) {
        const WatchedFile now = stamp_of(w.file);
        if (same_stamp(now, w)) continue;
        changed.push_back(w.file);
        // The new stamp replaces the old one, so that one change is reported once.
        w = now;
    }
    if (changed.empty()) return false;
    // Called once, after the loop and with all the changes together: reload() rebuilds watched_,
    // which would leave the loop's reference dangling.
    reload(changed);
    return true;
}

void LiveSession::reload(const std::vector<std::string> &changed) {
    const std::shared_ptr<const PanelConfig> old = config();
    // No changed files means that the reload was asked for by key. Otherwise the first file is
    // named and the rest are counted, as in "panel.cfg and 2 other files changed".
    std::string what = changed.empty() ? "F5" : base_name_of(changed.front()) +
                                                    (changed.size() > 1 ? " and " + plural(changed.size() - 1, "other file", "other files") : "") +
                                                    " changed";
    if (old == nullptr) {
        // A scenario's panel: a module file changed is reloaded as R does.
        std::vector<std::string> names;
        for (const auto &g : panel_.gauges())
            if (changed.empty() || std::find(changed.begin(), changed.end(), g->module.file) != changed.end())
                names.push_back(g->name);
        std::string done;
        for (const std::string &name : names)
            if (reload_gauge(name)) done += (done.empty() ? "" : ", ") + name;
        if (!done.empty()) initialize_running("");
        watch_files();
        say(what + ": " + (done.empty() ? "nothing to reload" : "reloaded " + done));
        return;
    }
    PanelConfig config;
    try {
        config = read_panel_config_file(old->file);
    } catch (const BenchError &error) {
        // Stamps the file as it is now, so a configuration that cannot be read is told once and
        // tried again when it next changes.
        watch_files();
        say(what + ": not applied, the panel runs on as it was: " + one_line(error.what()));
        return;
    }
    // Only those changed files that some gauge was loaded from. The configuration itself and the
    // pictures need no entry, since apply_config() goes through them in any case.
    std::vector<std::string> modules;
    for (const std::string &file : changed)
        for (const auto &g : panel_.gauges())
            if (g->module.file == file) modules.push_back(file);
    apply_config(config, modules);
    // apply_config() leaves its outcome in message_; it is said again with the cause in front.
    say(what + ": " + message_);
}

// Brings the running panel to what the configuration now says. The new windows are sized and
// placed first, where a failure returns with the panel untouched. Then old lines are matched to
// new ones, and the differences are carried out in order: unload, move, open, replace the windows,
// reload changed modules.
void LiveSession::apply_config(const PanelConfig &read, const std::vector<std::string> &changed_modules) {
    const auto config = std::make_shared<const PanelConfig>(read);
    const auto &old_windows = runner_.windows();
    // The windows to show: every window of the file when every one was open, else those by name.
    bool all = old_windows.empty() || (old_windows.front()->config && old_windows.size() == old_windows.front()->config->windows.size());
    std::vector<const ConfigWindow *> chosen;
    for (const ConfigWindow &w : config->windows) {
        bool was_open = false;
        for (const auto &o : old_windows) was_open = was_open || lower(o->window.name()) == lower(w.name());
        if (all || was_open) chosen.push_back(&w);
    }

    // Each new window's size and picture, before anything on the panel changes.
    std::vector<std::unique_ptr<OpenedWindow>> windows;
    std::vector<PIXBOX> placed;
    FileFinder files;
    for (const ConfigWindow *w : chosen) {
        auto opened = std::make_unique<OpenedWindow>();
        opened->config_file = config->file;
        opened->config = config;
        opened->window = *w;
        const bool drawable = read_window_picture(*config, *opened, files);
        // place_window() gets the boxes placed so far, so the windows must be gone through in
        // order and each box added to `placed` before the next.
        if (!drawable || !place_window(placed, opened->pixels, opened->origin)) {
            watch_files();
            say(std::string("not applied, the panel runs on as it was: ") + w->name() + ": " +
                (opened->findings.empty() ? "it fits nowhere on the panel" : shown_text(opened->findings.back().text)));
            return;
        }
        placed.push_back({opened->origin.x, opened->origin.y, SINT32(opened->pixels.width), SINT32(opened->pixels.height)});
        windows.push_back(std::move(opened));
    }

    // The old gauge lines that ran, by window: those a new line of the same module and gauge name takes over.
    struct OldLine {
        const OpenedWindow *window;
        const WindowGauge *gauge;
        bool taken = false;
    };
    // The pointers lead into the runner's present windows and hold until replace_windows() below.
    // A line that did not run is not listed, so it matches nothing, counts as new and is tried
    // again.
    std::vector<OldLine> old_lines;
    for (const auto &o : old_windows)
        for (const WindowGauge &g : o->gauges)
            if (g.not_run.empty() && panel_.find(g.name) != nullptr) old_lines.push_back({o.get(), &g});

    std::vector<std::string> said;
    std::vector<std::pair<size_t, ConfigGauge>> new_lines;  // window index, line
    std::vector<std::pair<PlacedGauge *, PIXBOX>> moves;
    std::vector<std::pair<std::string, std::string>> reloads;  // gauge, why
    const std::vector<std::string> folders = module_folders(*config, runner_.options().gauges_dir);
    for (size_t i = 0; i < windows.size(); ++i) {
        OpenedWindow &opened = *windows[i];
        for (const ConfigGauge &line : gauges_in_load_order(opened.window)) {
            OldLine *match = nullptr;
            for (OldLine &o : old_lines) {
                if (o.taken || lower(o.window->window.name()) != lower(opened.window.name())) continue;
                if (lower(o.gauge->line.module) != lower(line.module) || o.gauge->line.gauge_name != line.gauge_name) continue;
                // The first candidate is kept unless one with the same key turns up. Where old
                // lines A and B use the same module and gauge, the new line B takes over B and not
                // A.
                if (match == nullptr || o.gauge->line.key == line.key) match = &o;  // the same key first
                if (o.gauge->line.key == line.key) break;
            }
            if (match == nullptr) {
                new_lines.emplace_back(i, line);
                continue;
            }
            match->taken = true;
            // Not null: the list holds only gauges that were found on the panel, and nothing has
            // been unloaded since.
            PlacedGauge *g = panel_.find(match->gauge->name);
            WindowGauge wg = *match->gauge;
            wg.line = line;
            wg.box = gauge_line_box(opened, line, g->own_size());
            const PIXSIZE shown = g->shown_size();
            // Compared with where the gauge is on the panel and not with its old line, so a gauge
            // moved by hand and not saved returns to the place in the file.
            if (wg.box.x != g->place.x || wg.box.y != g->place.y || UINT32(wg.box.width) != shown.width ||
                UINT32(wg.box.height) != shown.height) {
                moves.emplace_back(g, wg.box);
                said.push_back(line.key + (UINT32(wg.box.width) != shown.width || UINT32(wg.box.height) != shown.height
                                               ? " placed at " : " moved to ") + box_text(line));
            }
            // The line's module found in another file now (a build put in the panel's folder): loaded from there.
            const std::string found = find_module(line, folders, gauge_module_extension(), files);
            if (!found.empty() && found != wg.module_file) {
                // Recorded in the new window, where configured_module_file() finds it when the
                // gauge is reloaded at the end.
                wg.module_file = found;
                reloads.emplace_back(wg.name, "now found as " + found);
            } else if (std::find(changed_modules.begin(), changed_modules.end(), g->module.file) != changed_modules.end()) {
                reloads.emplace_back(wg.name, "");
            }
            opened.gauges.push_back(std::move(wg));
        }
    }
    // Gone: the old lines no new line took over.
    for (const OldLine &o : old_lines) {
        if (o.taken) continue;
        Command c = line(Verb::unload, "unload " + o.gauge->name);
        c.gauge = o.gauge->name;
        run(c);
        said.push_back(o.gauge->line.key + " (" + o.gauge->line.module + ") removed");
    }
    // These pointers belong to matched gauges, none of which was unloaded above.
    for (auto &[g, box] : moves) move_gauge(*g, box);
    bool started = false;
    // New lines: opened as a window of only those lines opens them, at the window's place.
    std::set<std::string> taken;
    // Collected after the unloads, so the name of a removed gauge is free for a new line.
    for (const auto &g : panel_.gauges()) taken.insert(g->name);
    for (size_t i = 0; i < windows.size(); ++i) {
        OpenedWindow &opened = *windows[i];
        // A copy of the window that holds just its new lines, so that opening it leaves alone the
        // gauges already running there.
        ConfigWindow only = opened.window;
        only.gauges.clear();
        for (const auto &[w, line] : new_lines)
            if (w == i) only.gauges.push_back(line);
        if (only.gauges.empty()) continue;
        const std::vector<std::string> names = window_gauge_names(only, taken);
        // Opening does not go through run(), so the trace gets a numbered remark in place of a
        // command.
        if (panel_.trace) panel_.trace("# " + std::to_string(next_line_++) + ": opening the new lines of " + only.name());
        std::unique_ptr<OpenedWindow> added;
        std::vector<ConfigFinding> findings;  // the window's own, said when it was sized above
        try {
            added = open_panel_window(panel_, *config, only, names, runner_.options().gauges_dir, opened.origin, files,
                                      findings);
        } catch (const BenchError &error) {
            said.push_back(std::string("a new line not run: ") + one_line(error.what()));
            // The new lines of this window are given up; the other windows still get theirs.
            continue;
        }
        if (!added) continue;
        for (WindowGauge &wg : added->gauges) {
            said.push_back(wg.line.key + (wg.not_run.empty() ? " (" + wg.line.module + ") new, running"
                                                             : " (" + wg.line.module + ") new, does not run: " + one_line(wg.not_run)));
            started = started || wg.not_run.empty();
            opened.gauges.push_back(std::move(wg));
        }
        // Brings the lines taken over and the new ones back into the order of their numbers.
        // readout() and edit mode take the last box at a point as the topmost, so the order
        // decides which gauge they find.
        std::stable_sort(opened.gauges.begin(), opened.gauges.end(),
                         [](const WindowGauge &a, const WindowGauge &b) { return a.line.number < b.line.number; });
    }
    // A new or reloaded gauge may publish what a master binds: every running gauge initialized
    // again, as the panel's first opening does.
    if (started) initialize_running("");
    // Names the lines that do not run, except those already told: a message beginning with the key
    // and " (" is the one given above for a new or removed line.
    for (const auto &w : windows)
        for (const WindowGauge &g : w->gauges)
            if (!g.not_run.empty() && std::none_of(said.begin(), said.end(), [&](const std::string &s) {
                    return s.rfind(g.line.key + " (", 0) == 0;
                }))
                said.push_back(g.line.key + " does not run: " + one_line(g.not_run));
    // Counted now, because old_windows refers to the runner's own list and shows the new windows
    // after the next line.
    const size_t before = runner_.windows().size();
    runner_.replace_windows(std::move(windows));
    // Reloaded as R does, from the module file each line finds now.
    for (const auto &[name, why] : reloads) {
        // This looks the file up in the runner's windows, which is why the reloads wait until
        // those have been replaced.
        const std::string file = base_name_of(configured_module_file(name));
        if (reload_gauge(name)) said.push_back(name + " reloaded from " + file + (why.empty() ? "" : " (" + why + ")"));
        else said.push_back(message_);
        started = true;
    }
    if (!reloads.empty()) initialize_running("");
    // When the window shown alone is past the end of the new list, the view goes back to all
    // windows.
    if (shown_window_ > runner_.windows().size()) shown_window_ = 0;
    if (before != runner_.windows().size()) said.push_back(plural(runner_.windows().size(), "window", "windows") + " now");
    parts_changed_ = true;
    watch_files();
    edit_.read_again();  // edit mode's bytes, as this panel is read now
    std::string text;
    for (const std::string &s : said) text += (text.empty() ? "" : "; ") + s;
    say(text.empty() ? "read again, nothing to change" : text);
}
