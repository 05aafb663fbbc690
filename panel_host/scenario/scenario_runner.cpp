// The scenario runner: commands, expectations and the account of a run.
#include "panel_host/scenario/scenario_runner.h"

#include <algorithm>
#include <cstdio>
#include <sstream>

#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/host/panel_lamps.h"
#include "panel_host/output/output_files.h"
#include "panel_host/output/png_writer.h"
#include "gauge_frame/power_flag_names.h"
#include "panel_host/os/sound_clock.h"

namespace {

// A zero value is left out, so the text of a plain event is the same as that of its id alone; a
// value of 2 is shown as ":2" after it.
std::string event_text(UINT32 id, UINT32 value) {
    std::string result = key_event_text(id);
    if (value != 0) result += ":" + std::to_string(value);
    return result;
}

bool excepted(const Command &c, const std::string &name) {
    return std::find(c.except.begin(), c.except.end(), name) != c.except.end();
}

std::string point_text(PIXPOINT p) { return std::to_string(p.x) + "," + std::to_string(p.y); }

// An empty list reads "none", the word that `expect icon` takes for it.
std::string id_list_text(std::vector<UINT32> ids) {
    if (ids.empty()) return "none";
    std::string text;
    for (UINT32 id : ids) text += (text.empty() ? "" : " ") + resource_id_text(id);
    return text;
}

}  // namespace

// Runs of the same event and value, whichever gauge sent them: how expectations count events.
static std::vector<KeyEventRun> merged_runs(const std::vector<KeyEventRun> &runs) {
    std::vector<KeyEventRun> merged;
    for (const KeyEventRun &run : runs) {
        // Only neighbours are joined, so the order of events is kept: two of A, one of B and one
        // of A stay three runs. The sender's name is dropped, so one A from each of two gauges in
        // a row becomes a single run of two.
        if (!merged.empty() && merged.back().id == run.id && merged.back().value == run.value)
            merged.back().count += run.count;
        else
            merged.push_back({run.id, run.value, std::string(), run.count});
    }
    return merged;
}

// Written in the form that `expect events` reads, with "*N" for a repeat and "none" for nothing.
// Runs are merged first, whoever sent them.
std::string events_text(const std::vector<KeyEventRun> &events) {
    if (events.empty()) return "none";
    std::string text;
    for (const KeyEventRun &run : merged_runs(events)) {
        text += (text.empty() ? "" : " ") + event_text(run.id, run.value);
        if (run.count > 1) text += "*" + std::to_string(run.count);
    }
    return text;
}

ScenarioRunner::ScenarioRunner(Panel &panel, RunOptions options, std::ostream &out, std::ostream &errors)
    : panel_(panel), options_(std::move(options)), out_(out), errors_(errors) {}

// For the details of a normal run, shown with verbose on. What the user must see in either case is
// written to out_ or errors_ directly.
void ScenarioRunner::tell(const std::string &what) {
    if (options_.verbose) out_ << "    " << what << "\n";
}

// A failed expectation is counted and the run goes on; an error in a line leaves by exception from
// run_line and ends it. The result is the number of failed expectations, 0 when all were met.
int ScenarioRunner::run(const Scenario &scenario) {
    // Set before the first line runs, because messages and the place noted for a crash start with
    // it.
    scenario_file_ = scenario.file;
    for (const Command &c : scenario.commands) run_line(c);
    out_.flush();
    return failed_;
}

// The words of the line and the names of the gauges on the panel: what a message raised while the
// line runs may repeat from the scenario, to be shown there as the scenario's words are.
std::vector<std::string> ScenarioRunner::scenario_words(const Command &c) const {
    std::vector<std::string> words;
    try {
        // The words come back without their quotes, as the messages that repeat them have them.
        words = split_line(c.text).words;
    } catch (const std::invalid_argument &) {
        // A line of the live panel's own, written as text: its words as spaces part them.
        std::istringstream in(c.text);
        for (std::string word; in >> word;) words.push_back(word);
    }
    for (const auto &g : panel_.gauges()) words.push_back(g->name);
    return words;
}

std::string ScenarioRunner::error_line(const Command &c, const std::string &what) const {
    if (c.line == 0) {
        // The one line of a panel configuration run alone: its messages name the configuration
        // (and mostly its line) themselves.
        const std::string prefix = scenario_file_ + ":";
        // Keeps the name from standing twice: "p.cfg:12: no such key" is shown as it is, while "no
        // such key" becomes "p.cfg: no such key".
        return one_line(what.compare(0, prefix.size(), prefix) == 0 ? what : scenario_file_ + ": " + what);
    }
    // Names the file, the line number, the command and then the fault, so the message can be
    // understood without the scenario at hand.
    return scenario_file_ + ":" + std::to_string(c.line) + ": " + shown_line(c.text) + ": " +
           one_line(shown_in(what, scenario_words(c)));
}

int ScenarioRunner::run_line(const Command &c) {
    const std::string where = scenario_file_ + (c.line > 0 ? ":" + std::to_string(c.line) : std::string());
    // Noted before the line is executed, so the place is already known if a gauge's code brings
    // the program down during it.
    set_crash_where(where + ": " + shown_line(c.text));
    if (panel_.trace) panel_.trace("# " + std::to_string(c.line) + ": " + c.text);
    if (options_.verbose) out_ << std::to_string(c.line) << ": " << c.text << "\n";
    // Compared after the line with the new total, to tell whether it sent key events and from
    // which one on to list them.
    const uint64_t events_before = panel_.key_events.total();
    try {
        execute(c);
    } catch (const std::exception &failure) {  // std::bad_alloc and the like too, with the line
        // Whatever the command threw becomes a BenchError that carries the line, so the code below
        // execute need not know where it was called from.
        throw BenchError(error_line(c, failure.what()));
    }
    // `expect events` is left out because its own report already lists the events.
    if (options_.verbose && panel_.key_events.total() != events_before && c.verb != Verb::expect_events)
        tell("key events: " + events_text(panel_.key_events.since(events_before)));
    // The count of failures so far, not just this line's; a caller that runs single lines has to
    // compare it with the count before.
    return failed_;
}

// Looks the gauge up on the panel each time, so a gauge that is gone is reported with the line
// that names it. Needs c.gauge to be set; commands that allow an empty name test for that first.
PlacedGauge &ScenarioRunner::gauge(const Command &c) {
    PlacedGauge *g = panel_.find(c.gauge);
    if (g == nullptr) throw BenchError("no gauge named " + c.gauge + " is on the panel");
    return *g;
}

// Gauges that are loaded but not initialized, or have been killed, are left out, so the routines
// called for every gauge skip them.
std::vector<PlacedGauge *> ScenarioRunner::running_gauges() {
    std::vector<PlacedGauge *> running;
    for (const auto &g : panel_.gauges())
        if (g->life == GaugeLife::initialized) running.push_back(g.get());
    return running;
}

// The single place that knows the output names; snapshot and write_audio take theirs from it.
// "a.png" at scale 3 gives "a.png" and "a_x3.png", and the unscaled picture comes first. The cut
// of four characters relies on the parser having required ".png".
std::vector<std::string> files_written_by(const Command &c, const std::string &out_dir) {
    if (c.verb == Verb::wav) return {join_path(out_dir, c.name)};
    if (c.verb != Verb::snapshot) return {};
    const std::string path = join_path(out_dir, c.name);
    if (c.scale == 1) return {path};
    return {path, path.substr(0, path.size() - 4) + "_x" + std::to_string(c.scale) + ".png"};
}

std::string module_file_of(const Command &c, const std::string &modules_dir) {
    // Without a file on the `load` line the module is named after the gauge: the gauge's name with
    // the platform's module extension, in the modules folder.
    if (c.name.empty()) return join_path(modules_dir, c.gauge + gauge_module_extension());
    return join_path(modules_dir, c.name);
}

void ScenarioRunner::start(const Command &c) {
    // A named gauge is installed and initialized whatever its state; the choice by state further
    // down applies to `start` alone.
    if (!c.gauge.empty()) {
        PlacedGauge &g = gauge(c);
        panel_.install(g);
        panel_.initialize(g);
        return;
    }
    // Every install first, then every initialize, so that a master binds every flag whose
    // publisher is on the panel.
    std::vector<PlacedGauge *> started;
    // Collected before the first install, so that both loops go over the same gauges even though
    // installing changes their state. Gauges that are already running are not started again, while
    // killed ones are.
    for (const auto &g : panel_.gauges())
        if (g->life == GaugeLife::loaded || g->life == GaugeLife::killed) started.push_back(g.get());
    for (PlacedGauge *g : started) panel_.install(*g);
    for (PlacedGauge *g : started) panel_.initialize(*g);
    tell("started " + std::to_string(started.size()) + " gauge" + (started.size() == 1 ? "" : "s"));
}

// Runs in rounds: with a count of 3 and two gauges the order is A B A B A B, not A A A B B B. The
// gauges are looked up afresh in each round. A named gauge is called whatever its state.
void ScenarioRunner::repeat_routine(const Command &c, void (Panel::*routine)(PlacedGauge &)) {
    for (UINT32 i = 0; i < c.count; ++i) {
        if (!c.gauge.empty()) (panel_.*routine)(gauge(c));
        else
            for (PlacedGauge *g : running_gauges()) (panel_.*routine)(*g);
    }
}

void ScenarioRunner::cycle(const Command &c) {
    for (UINT32 i = 0; i < c.count; ++i) {
        // One list serves the three passes below. Every gauge finishes its update before the first
        // generate, and every generate comes before the first draw, so no gauge draws while
        // another has yet to update in the same cycle.
        const std::vector<PlacedGauge *> running = running_gauges();
        for (PlacedGauge *g : running) panel_.update(*g);
        for (PlacedGauge *g : running) panel_.generate(*g, 0);
        for (PlacedGauge *g : running) panel_.draw(*g);
        // The clock moves once per cycle, after the drawing. With cycle_ms at 50, `cycle 3` moves
        // it by 150, whatever the number of gauges.
        clock_ms_ += options_.cycle_ms;
        advance_sound_clock(clock_ms_, options_.real_time);
    }
}

void ScenarioRunner::click(const Command &c) {
    clicked_yet_ = true;
    // Cleared for each click, so one that hits nothing leaves the name empty. That is what `expect
    // clicked none` looks for, and the name from an earlier click cannot satisfy a later
    // expectation.
    last_click_.clear();
    if (c.verb == Verb::click_at) {
        PlacedGauge *hit = panel_.click_panel(c.point, c.event);
        if (hit != nullptr) last_click_ = hit->name;
        tell(hit != nullptr ? "called " + hit->name + "'s mouse function"
                            : "no registered child rectangle at panel point " + point_text(c.point));
        return;
    }
    PlacedGauge &g = gauge(c);
    // A point on the line wins, even 0,0; otherwise the panel picks one for the gauge.
    const PIXPOINT at = c.has_point ? c.point : panel_.click_point_of(g);
    // The name is recorded only when a mouse function was called, which is also how the message
    // below tells the two outcomes apart.
    if (panel_.click(g, at, c.event)) last_click_ = g.name;
    tell(last_click_.empty() ? "no registered child rectangle of " + g.name + " at " + point_text(at)
                             : "called " + g.name + "'s mouse function at " + point_text(at));
}

void ScenarioRunner::publish_all(const Command &c) {
    // Goes through the fixed list of power flags, so "all" means those and not other flags a gauge
    // may have registered.
    for (const char *name : power_flag_names)
        if (!excepted(c, name)) panel_.publish_stand_in(name, c.value);
}

PIXSIZE ScenarioRunner::panel_size() {
    // A width of 0 means that neither `panel` nor an opened window has set a size, and the panel
    // is then measured from its gauges.
    if (panel_size_.width != 0) return panel_size_;
    // Just large enough for every gauge, within the limit that `panel W H` has too.
    uint64_t width = 1, height = 1;
    for (const auto &g : panel_.gauges()) {
        const PIXSIZE s = g->shown_size();
        // Ten pixels of margin are added at the right and the bottom. A gauge at x 100 with width
        // 200 needs 310. One at -50 with width 30 gives -10, raised to 0, so a gauge off the panel
        // asks for no room; the signed 64-bit sum keeps such places from wrapping.
        const uint64_t right = uint64_t(std::max<int64_t>(0, int64_t(g->place.x) + s.width + 10));
        const uint64_t bottom = uint64_t(std::max<int64_t>(0, int64_t(g->place.y) + s.height + 10));
        // Checked gauge by gauge, so the message can name the first one that does not fit.
        if (right > PANEL_MAX_SIDE || bottom > PANEL_MAX_SIDE)
            throw BenchError("the panel would grow to " + std::to_string(std::max(width, right)) + "x" +
                             std::to_string(std::max(height, bottom)) + " to hold " + g->name + " at " +
                             point_text(g->place) + "; a panel is at most " + std::to_string(PANEL_MAX_SIDE) + "x" +
                             std::to_string(PANEL_MAX_SIDE) + " (place the gauges within it, or give `panel W H`)");
        width = std::max(width, right);
        height = std::max(height, bottom);
    }
    return {UINT32(width), UINT32(height)};
}

void ScenarioRunner::write_snapshot(const Command &c, const std::string &path, const PanelPicture &picture) {
    // A PNG takes about a second for every few million pixels: say so before a long one.
    if (uint64_t(picture.width) * picture.height >= SNAPSHOT_SLOW_PIXELS)
        out_ << scenario_file_ << ":" << c.line << ": writing " << path << " (" << picture.width << "x"
             << picture.height << "), which takes some seconds\n" << std::flush;
    write_png(path, picture);
    // Listed after the write has returned, so the summary does not name a file whose writing
    // threw.
    files_.push_back(path);
    tell("wrote " + path + " (" + std::to_string(picture.width) + "x" + std::to_string(picture.height) + ")");
}

PanelPicture ScenarioRunner::panel_picture() {
    // Holds pointers into the windows and gauges, so it must be used up before either changes.
    // Window backgrounds go in first and the gauges after them.
    std::vector<PlacedSurface> shown;
    for (const auto &w : windows_)
        if (w->background.width != 0) shown.push_back({&w->background, w->origin, {}});
    for (const auto &g : panel_.gauges())
        if (g->drawn) shown.push_back({&g->surface, g->place, g->shown_size()});
    // A gauge that has not drawn is absent from the picture. The marks for gauges that do not run
    // are put onto the composed picture afterwards.
    PanelPicture picture = compose_panel(panel_size(), panel_colour_, shown);
    for (const auto &w : windows_) draw_not_run(picture, *w);
    return picture;
}

void ScenarioRunner::replace_windows(std::vector<std::unique_ptr<OpenedWindow>> windows) {
    windows_ = std::move(windows);
    // Measured again from nothing, so the panel can shrink with the new windows. Windows of
    // 640x480 at 0,0 and 200x100 at 640,0 give 840x480. Without windows it stays 0, and
    // panel_size() goes by the gauges.
    panel_size_ = {};
    for (const auto &w : windows_)
        panel_size_ = {std::max(panel_size_.width, UINT32(int64_t(w->origin.x) + w->pixels.width)),
                       std::max(panel_size_.height, UINT32(int64_t(w->origin.y) + w->pixels.height))};
}

void ScenarioRunner::open_window(const Command &c) {
    const PanelWindowPlan &plan = *c.panel_window;
    const PanelConfig &config = *plan.config;
    std::vector<ConfigFinding> findings;
    // The file's own findings once a run, with the first line that opens it.
    if (plan.first_of_file) findings = config.findings;
    // Put in front of the file's own findings, because a missing gauges folder explains many of
    // the findings about modules that may follow.
    if (plan.first_of_file && !plan.reads->files.readable(options_.gauges_dir))
        findings.insert(findings.begin(), {0, true, "gauges folder",
                                           "--gauges " + options_.gauges_dir +
                                               ": no such folder: the gauge lines find their modules in the configuration's folder alone"});
    // Stays null when the plan is not drawable. The findings are still printed below, and then the
    // command ends without a window.
    std::unique_ptr<OpenedWindow> opened;
    if (plan.drawable && plan.sized)  // its picture read when the plan placed it
        opened = open_sized_window(panel_, config, std::move(plan.sized), plan.names, options_.gauges_dir, plan.origin,
                                   plan.reads->files, findings);
    else if (plan.drawable)
        opened = open_panel_window(panel_, config, *plan.chosen, plan.names, options_.gauges_dir, plan.origin,
                                   plan.reads->files, findings);
    else if (plan.sized)
        findings.insert(findings.end(), plan.sized->findings.begin(), plan.sized->findings.end());
    // Told whether or not --verbose is given: the designer's panel is not what the file says.
    print_findings(config.file, findings, out_);
    if (!opened) return;
    // The window shares ownership of the configuration, which therefore lives at least as long as
    // the window does.
    opened->config = plan.config;
    windows_.push_back(std::move(opened));
    const OpenedWindow &shown = *windows_.back();
    // Grows the panel to hold the new window and does not shrink it, so a larger size from `panel
    // W H` or an earlier window stays.
    panel_size_ = {std::max(panel_size_.width, UINT32(shown.origin.x + shown.pixels.width)),
                   std::max(panel_size_.height, UINT32(shown.origin.y + shown.pixels.height))};
    for (const WindowGauge &g : shown.gauges)
        if (!g.not_run.empty() && g.line.not_read.empty())  // the reader's own findings say the others
            out_ << shown.config_file << ":" << g.line.line << ": [" << shown.window.name() << "] " << g.line.key
                 << " does not run: " << shown_text(g.not_run) << "\n";
    tell_window(shown);
}

void ScenarioRunner::tell_window(const OpenedWindow &opened) {
    // Leaves early to spare the work of building the texts, which tell would drop anyway.
    if (!options_.verbose) return;
    const ConfigWindow &w = opened.window;
    tell("opened " + w.name() + " " + quoted_text(w.title) + " at panel " + point_text(opened.origin) + ", " +
         std::to_string(opened.pixels.width) + "x" + std::to_string(opened.pixels.height) + " pixels" +
         (opened.background_file.empty() ? " (" + picture_text(opened) + ")"
                                         : " from " + opened.background_file + " (" + opened.picture_key + "=)") + ", design space " +
         std::to_string(opened.design.width) + "x" + std::to_string(opened.design.height));
    for (const std::string &kept : kept_window_keys(w)) tell(kept + " (kept, not acted on)");
    for (const WindowGauge &g : opened.gauges)
        tell(g.line.key + "=" + g.line.text + ": " +
             (g.not_run.empty() ? g.name + " from " + g.module_file + " at " + point_text({g.box.x, g.box.y}) + ", " +
                                      std::to_string(g.box.width) + "x" + std::to_string(g.box.height)
                                : "not run: " + g.not_run));
    // The keys kept without acting on them: the window's own, and with the first window of a file
    // those of its other sections.
    bool first_of_file = true;
    // The window is already in windows_ by now, so it must skip itself; otherwise no window would
    // count as the first of its file.
    for (const auto &other : windows_)
        if (other.get() != &opened && other->config_file == opened.config_file) first_of_file = false;
    for (const ConfigKey &k : plan_config_keys(opened, first_of_file))
        tell("kept, not acted on: line " + std::to_string(k.line) + " [" + k.section + "] " + k.key + "=" + k.value);
}

void ScenarioRunner::snapshot(const Command &c) {
    // The steps below depend on their order. Click areas are outlined while the picture still has
    // the panel's coordinates, the crop comes next, and the lamp strip goes on last so that the
    // crop cannot cut it off.
    PanelPicture picture = panel_picture();
    if (c.click_areas) outline_boxes(picture, panel_.click_areas(), CLICK_AREA_COLOUR);
    // A region without width or height means the whole panel, which is what a scenario line gives.
    if (c.region.width > 0 && c.region.height > 0) picture = cropped(picture, c.region);
    if (c.lamps) picture = with_lamp_strip(picture, flag_lamps(panel_), nav_lights_lit(panel_));
    const std::vector<std::string> paths = files_written_by(c, options_.out_dir);
    {
        // A lamp strip makes even an unscaled picture of the largest panel a little larger.
        const uint64_t width = uint64_t(picture.width) * c.scale, height = uint64_t(picture.height) * c.scale;
        // Tested before either file is written, so a refused snapshot leaves none behind. The
        // limit is 16777216 pixels: 2048x1024 at x2 is 8388608 and passes, at x4 it is 33554432
        // and is refused. The product is taken in 64 bits.
        if (width * height > SNAPSHOT_MAX_PIXELS)
            throw BenchError("the snapshot scaled x" + std::to_string(c.scale) + " would be " + std::to_string(width) +
                             "x" + std::to_string(height) + " pixels; a snapshot is at most " +
                             std::to_string(SNAPSHOT_MAX_PIXELS) + " pixels (" + std::to_string(PANEL_MAX_SIDE) +
                             "x" + std::to_string(PANEL_MAX_SIDE) + ")");
    }
    write_snapshot(c, paths[0], picture);
    // The second path exists just when the scale is above 1, the same test that files_written_by
    // makes.
    if (c.scale > 1) write_snapshot(c, paths[1], scale_up(picture, c.scale));
}

void ScenarioRunner::write_audio(const Command &c) {
    const std::string path = files_written_by(c, options_.out_dir)[0];
    std::string wav, why;
    // On success `wav` holds the whole file's content; otherwise `why` holds the reason, which is
    // printed even without --verbose.
    if (click_audio(wav, why)) {
        write_text_file(path, wav);
        files_.push_back(path);
        tell("wrote " + path);
    } else {
        // Not an error: the same scenario runs on both builds, and only one can record.
        out_ << scenario_file_ << ":" << c.line << ": no click audio written: " << why << "\n";
    }
}

// An error leaves by exception, and run_line adds the line to it. A failed expectation does not
// throw, but is counted in expect().
void ScenarioRunner::execute(const Command &c) {
    switch (c.verb) {
    case Verb::load: {
        PlacedGauge &g = panel_.load(c.gauge, module_file_of(c, options_.modules_dir));
        tell("loaded " + g.module.file + ": \"" + gauge_name_held(g) + "\"");
        break;
    }
    case Verb::place: {
        PlacedGauge &g = gauge(c);
        // Only stores the place and size; the next picture takes them up. Without a size on the
        // line placed_size becomes 0 again, so a second `place` can undo an earlier size.
        g.place = c.point;
        g.placed_size = c.size;
        break;
    }
    case Verb::panel:
        panel_size_ = c.size;
        // A `panel` line without a colour changes the size and keeps the colour set before.
        if (c.has_colour) panel_colour_ = c.colour;
        break;
    case Verb::start: start(c); break;
    case Verb::install: panel_.install(gauge(c)); break;
    case Verb::initialize: panel_.initialize(gauge(c)); break;
    case Verb::update: repeat_routine(c, &Panel::update); break;
    case Verb::draw: repeat_routine(c, &Panel::draw); break;
    case Verb::generate:
        // Has a loop of its own because generate takes the phase as well, which the routine
        // pointer of repeat_routine has no room for. The order of rounds is the same.
        for (UINT32 i = 0; i < c.count; ++i) {
            if (!c.gauge.empty()) panel_.generate(gauge(c), c.phase);
            else
                for (PlacedGauge *g : running_gauges()) panel_.generate(*g, c.phase);
        }
        break;
    case Verb::cycle: cycle(c); break;
    case Verb::kill: panel_.kill(gauge(c)); break;
    case Verb::unload: panel_.unload(gauge(c)); break;
    case Verb::click:
    case Verb::click_at: click(c); break;
    case Verb::set_var: panel_.variables.set(c.id, c.real); break;
    case Verb::set_flag: panel_.write_flag(c.name, c.value); break;
    case Verb::publish: panel_.publish_stand_in(c.name, c.value); break;
    case Verb::publish_all: publish_all(c); break;
    case Verb::withdraw: panel_.withdraw_stand_in(c.name); break;
    case Verb::snapshot: snapshot(c); break;
    case Verb::wav: write_audio(c); break;
    case Verb::expect_events: expect_events(c); break;
    case Verb::expect_flag: expect_flag(c); break;
    case Verb::expect_flags: expect_flags(c); break;
    case Verb::expect_icon: expect_icon(c); break;
    case Verb::expect_var: expect_var(c); break;
    case Verb::expect_clicked: expect_clicked(c); break;
    case Verb::panel_config: open_window(c); break;
    }
}

// The common end of the expectations. `seen` is what was found and not what was wanted, since the
// failure message already shows the line that says what was wanted.
void ScenarioRunner::expect(const Command &c, bool met, const std::string &seen) {
    if (met) {
        ++met_;
        tell("met: " + seen);
        return;
    }
    ++failed_;
    errors_ << scenario_file_ << ":" << c.line << ": expectation failed: " << shown_line(c.text) << ": got "
            << one_line(shown_in(seen, scenario_words(c))) << "\n";
    // Flushed at once, so the failure is out even if a later line ends the program abruptly.
    errors_.flush();
}

void ScenarioRunner::expect_events(const Command &c) {
    const std::vector<KeyEventRun> sent = panel_.key_events.since(events_checked_);
    // Moved on before the comparison, so each event is judged by one expectation only, whether
    // that is met or not. The next `expect events` sees only what was sent after this one.
    events_checked_ = panel_.key_events.total();
    // Compared as runs, never event by event: a count of a million costs what a count of one does.
    std::vector<KeyEventRun> wanted;
    // The wanted value is 0, so an event sent with another value does not match, even when its id
    // does.
    for (const ExpectedEvent &e : c.events) wanted.push_back({e.id, 0, std::string(), e.count});
    // Both sides are merged, so it does not matter how the line spells it: "65 65 65" and "65*3"
    // both become one run of three. Events from several gauges are compared as one sequence.
    const std::vector<KeyEventRun> got = merged_runs(sent), expected = merged_runs(wanted);
    bool same = got.size() == expected.size();
    for (size_t i = 0; same && i < got.size(); ++i)
        same = got[i].id == expected[i].id && got[i].value == expected[i].value && got[i].count == expected[i].count;
    // Collects each sender once, in order of its first event. The closing bracket is added at the
    // end, and only if there was a sender.
    std::string from;
    std::vector<std::string> senders;
    for (const KeyEventRun &run : sent)
        if (std::find(senders.begin(), senders.end(), run.gauge) == senders.end()) {
            senders.push_back(run.gauge);
            from += (from.empty() ? " (from " : ", ") + run.gauge;
        }
    expect(c, same, events_text(sent) + (from.empty() ? "" : from + ")"));
}

void ScenarioRunner::expect_flag(const Command &c) {
    std::string note;
    // read_flag may fill `note`, which is put after the value in the report and plays no part in
    // the comparison.
    const SINT32 value = panel_.read_flag(c.name, &note);
    expect(c, value == c.value, c.name + " = " + std::to_string(value) + note);
}

void ScenarioRunner::expect_flags(const Command &c) {
    std::string wrong;
    for (const char *name : power_flag_names) {
        if (excepted(c, name)) continue;
        // A flag that cannot be read counts as wrong instead of ending the run, so one failure
        // message lists all the flags at fault.
        try {
            const SINT32 value = panel_.read_flag(name);
            if (value != c.value) wrong += std::string(wrong.empty() ? "" : ", ") + name + " = " + std::to_string(value);
        } catch (const BenchError &missing) {
            wrong += std::string(wrong.empty() ? "" : ", ") + missing.what();
        }
    }
    expect(c, wrong.empty(), wrong.empty() ? "every one " + std::to_string(c.value) : wrong);
}

void ScenarioRunner::expect_icon(const Command &c) {
    const PlacedGauge &g = gauge(c);
    // Fails even for `expect icon ... none`: a gauge that has not drawn says nothing about its
    // icons.
    if (!g.drawn) return expect(c, false, g.name + " has not drawn since it was installed");
    std::vector<UINT32> shown;
    for (const ELEMENT_HEADER *e : g.last_drawn)
        if (e->element_type == ELEMENT_TYPE_ICON) shown.push_back(e->resource_id);
    std::vector<UINT32> wanted = c.icons;
    // Both lists are sorted, so the order of drawing does not matter, but repeats do: icons 5 5 do
    // not match a line that names 5 once. With "none" the wanted list is empty and no icon may be
    // shown.
    std::sort(shown.begin(), shown.end());
    std::sort(wanted.begin(), wanted.end());
    expect(c, shown == wanted, "icons drawn at the last plot: " + id_list_text(shown));
}

void ScenarioRunner::expect_var(const Command &c) {
    const FLOAT64 value = panel_.variables.value(c.id);
    expect(c, same_float(value, c.real), "host variable " + std::to_string(c.id) + " = " + float_text(value));
}

void ScenarioRunner::expect_clicked(const Command &c) {
    // Before the first click even `expect clicked none` fails, so a scenario that forgot its click
    // does not pass.
    if (!clicked_yet_) return expect(c, false, "no click yet");
    const std::string who = last_click_.empty() ? "none" : last_click_;
    // After a click that hit nothing, "none" is met and a gauge's name is not. After one that
    // called ombrix, only `expect clicked ombrix` is met.
    expect(c, c.none ? last_click_.empty() : last_click_ == c.gauge,
           last_click_.empty() ? "the last click called no mouse function" : "the last click called " + who + "'s");
}

std::string ScenarioRunner::summary() const {
    std::ostringstream s;
    s << "scenario: " << scenario_file_ << "\n";
    s << "expectations: " << met_ << " met, " << failed_ << " failed\n";
    s << "gauges:\n";
    for (const auto &g : panel_.gauges()) {
        const PIXSIZE size = g->shown_size();
        s << "  " << g->name << ": \"" << gauge_name_held(*g) << "\" from "
          << g->module.file << ", at " << point_text(g->place) << ", " << size.width << "x" << size.height << ", "
          << life_text(g->life) << "\n";
    }
    const std::vector<KeyEventRun> &runs = panel_.key_events.runs();
    // In order of each gauge's first event, which is also the order of the lines below.
    std::vector<std::string> senders;
    for (const KeyEventRun &run : runs)
        if (std::find(senders.begin(), senders.end(), run.gauge) == senders.end()) senders.push_back(run.gauge);
    s << "key events: " << panel_.key_events.total() << " sent\n";
    for (const std::string &who : senders) {
        // With the other gauges' runs left out, runs of one gauge that they had parted become
        // neighbours, and events_text joins them: A from left, B from right, A from left shows as
        // two of A for left.
        std::vector<KeyEventRun> theirs;
        for (const KeyEventRun &run : runs)
            if (run.gauge == who) theirs.push_back(run);
        s << "  " << who << ": " << events_text(theirs) << "\n";
    }
    s << "host variable 10 (nav lights): " << float_text(panel_.variables.value(HOST_VARIABLE_NAV_LIGHTS)) << "\n";
    s << "power flags:";
    for (const char *name : power_flag_names) {
        const Registration *r = panel_.registry.find(name);
        s << " " << name << "=";
        // The address is read as an SINT32 only when the registration says it is one and has an
        // address; otherwise the flag shows as "-". The bench's own flags show the bare value, and
        // those of another publisher add its name, as in "1(ombrix)".
        if (r == nullptr || r->type_code != VAR_TYPE_SINT32 || r->address == nullptr) s << "-";
        else s << *static_cast<const SINT32 *>(r->address) << (r->publisher == "bench" ? "" : "(" + r->publisher + ")");
    }
    s << "\n" << windows_summary(windows_);
    s << "files:\n";
    // In the order they were written; a scaled snapshot has two entries.
    for (const std::string &file : files_) s << "  " << file << "\n";
    return s.str();
}
