#pragma once
// The live panel's session: a scenario's set-up lines, then the panel run by a person instead of a
// script. Every action (a cycle, a click, a key) becomes a command line run by the scenario runner
// on the same panel, so every rule is the one that scenarios follow, and the trace of a live run
// reads like a scenario's. The window (live_window.*) only shows what this holds and passes on
// what the person does; nothing here is specific to one platform.
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "panel_host/host/panel.h"
#include "panel_host/live/live_view.h"
#include "panel_host/host/panel_lamps.h"
#include "panel_host/live/live_edit.h"
#include "panel_host/scenario/scenario.h"
#include "panel_host/scenario/scenario_runner.h"

// Key events as the live panel lists them: a run of one gauge sending one event, with the cycles
// it spans (0 before the first cycle), so that a switch holding the lights off on every update is
// one entry with a count, not a list that scrolls away.
struct LiveKeyEvent {
    uint64_t first_cycle;
    uint64_t last_cycle;
    std::string gauge;
    std::string event;  // "NAV_LIGHTS_ON_EVENT", or the id in hex
    uint64_t count;     // how many in a row
};

// "NAV_LIGHTS_OFF_EVENT x847": the entry's event and how many times it came.
std::string live_key_event_text(const LiveKeyEvent &e);

// What `--window PANEL.cfg` opens without --panel-window: every window of the configuration, in
// order (00 upwards), as one panel system, so that W moves between them. Throws BenchError for a
// configuration that cannot be read.
Scenario live_panel_config_scenario(const std::string &config_file);

// Whether `file_name` is one that the S key may write into the output folder: live_N_cycle_M.png,
// or its larger copy live_N_cycle_M_xS.png. N and M are known only while the window runs, so an
// output of such a name there is refused before it opens.
bool is_live_snapshot_name(const std::string &file_name);

// What changed since the window last asked: what it must paint again, and nothing else.
struct LiveChanges {
    bool parts = false;               // the parts shown, their sizes or the panel's picture as a whole
    std::vector<PIXBOX> panel_boxes;  // panel boxes whose pixels changed (a gauge drew otherwise, moved)
    bool side = false;                // a lamp, the nav lights or the sound line
    bool events = false;              // a new entry in the key events listed
    bool event_counts = false;        // only the count of an entry grew (a switch holding the lights off every cycle)
    bool status = false;              // the message
};

// A file the live panel was made from, as it was on disk when last read.
struct WatchedFile {
    std::string file;
    bool exists = false;
    uintmax_t size = 0;
    std::filesystem::file_time_type time{};
};

class LiveSession {
public:
    enum : size_t { RECENT_KEY_EVENTS = 8 };  // how many key events the panel lists

    // Snapshots go to `out_dir`, numbered on from the highest live_K_... already there.
    LiveSession(Panel &panel, ScenarioRunner &runner, std::string out_dir);

    // Runs the scenario's set-up lines (its leading load, place, panel, publish, set, withdraw,
    // start, install and initialize lines; the rest is a script that a person replaces), then
    // starts every gauge still waiting. Returns how many later lines were left out.
    size_t start(const Scenario &scenario);

    // One panel cycle: update, generate and draw of every running gauge.
    void cycle();
    // A mouse event at a panel point (a left click unless `event` says another: the right button,
    // the wheel): the gauge under it with a registered child rectangle there whose mask holds the
    // event gets it, exactly as `click at` in a scenario. Returns the gauge's name, or "". The
    // message says whether the click's sound was played: a gauge's click sound plays on the sound
    // device, so it is played when a gauge took the click and there is a device.
    std::string click(PIXPOINT point, UINT32 event = MOUSE_EVENT_LEFT_CLICK);
    // The cursor code of the child rectangle a click at `point` would hit; -1 for none.
    SINT32 cursor_at(PIXPOINT point);

    // The simulator's own lights (host variable 10) switched on when unlit, off when lit.
    void toggle_lights();
    // Withdraws every stand-in power flag the bench publishes, or publishes them again; where the
    // bench publishes none (a panel configuration), publishes a stand-in for every power flag no
    // gauge publishes, or withdraws those again. Each time the running gauges are initialized
    // again, as a panel reload does, so that a master binds the flags afresh.
    void toggle_publishers();
    // Reloads the gauge under `point` from its file: kill, unload, load, install, initialize, at
    // its place; then initializes the other running gauges again, so that bindings to what it
    // publishes are made afresh. A module that no longer loads or installs leaves the gauge off the
    // panel and says so; the rest of the panel keeps running.
    void reload_at(PIXPOINT point);
    // Writes the panel as a PNG in the output folder (and `scale` times larger when above 1). A
    // file that cannot be written is told in the message; the panel runs on.
    void snapshot(uint32_t scale);

    // The click-area outlines on the live picture, or off again.
    void toggle_click_areas();
    bool click_areas_shown() const { return click_areas_; }
    // The sound device the gauges' sounds play on ("" for none), as the window found it.
    void set_sound_device(const std::string &name);
    // "sound device: NAME" or "no sound device: the clicks are silent".
    std::string sound_device_line() const;
    // A message of the window's own (a key it handles itself) on the status line.
    void set_note(const std::string &message) { say(message); }
    // What the live run did, for the line printed when the window closes.
    std::string account() const;

    // With a panel configuration of several windows: shows the next one alone, and after the last
    // every window again. The message names what is shown.
    void next_window();
    // What the window shows: each window of the configuration labelled with its number and title
    // (or the one shown alone), or the whole panel of a scenario.
    std::vector<LivePart> parts();

    // The whole panel as it is now, with the click areas outlined while they are shown.
    PanelPicture picture();

    // The pointer readout for panel point `point` in window `window` (LivePart::window): the
    // window, the point in its design units (as panel.cfg writes them) and in its pixels, and the
    // gauge line under it with its line number and text. "" off the panel.
    std::string readout(size_t window, PIXPOINT point) const;

    // What changed since the last call (the first call: everything).
    LiveChanges take_changes();

    // The files the panel was read from (its configuration, the pictures it names, the modules
    // its gauges were loaded from), looked at again: when one has changed on disk, the panel is
    // read again (reload). Returns whether anything had changed.
    bool look_at_files();
    // Reads the panel configuration again and applies it (F5, or a file changed): see apply_config.
    // `changed` names the files that changed ("" for a forced reload). A configuration that cannot
    // be read is told as a finding; the panel runs on as it was.
    void reload(const std::vector<std::string> &changed = {});
    // Makes the running panel what `config` says, keeping every gauge whose window, module and
    // gauge name stay (running, with its state): moved or resized gauges move, a new line is
    // loaded and started, a removed one unloaded, the windows laid out again. Gauges whose module
    // file is in `changed_modules` are reloaded as R does. A line that cannot run is kept as a
    // finding (WindowGauge::not_run). The message says what changed. This is also the way to move
    // a gauge at run time: change its line in a copy of the configuration and apply that.
    void apply_config(const PanelConfig &config, const std::vector<std::string> &changed_modules = {});
    // The configuration the panel runs on now (null for a scenario's panel).
    std::shared_ptr<const PanelConfig> config() const;
    std::vector<FlagLamp> flag_lamps() const;
    bool lights_lit() const;  // host variable 10, ordered not equal to zero
    const std::deque<LiveKeyEvent> &recent_key_events() const { return recent_; }
    uint64_t cycles() const { return cycles_; }
    const std::string &message() const { return message_; }  // what the last action did
    uint64_t message_cycle() const { return message_cycle_; }  // the cycle it was said at

    // Edit mode (live_edit.h): the gauge lines of the panel configuration placed by hand. Its
    // actions return what to tell, which tell() puts on the status line.
    LiveEdit &edit() { return edit_; }
    // Also paints the panel again whole (the outlines changed), and after a save takes the file
    // written as read (the panel shows what it holds: nothing to reload).
    void tell(const std::string &text);

private:
    Panel &panel_;
    ScenarioRunner &runner_;
    std::string file_;
    int next_line_ = 1;            // live lines are numbered on from the scenario's last line
    uint64_t cycles_ = 0;
    uint64_t events_seen_ = 0;     // panel key events already listed
    std::deque<LiveKeyEvent> recent_;
    std::string out_dir_;
    bool click_areas_ = false;
    size_t shown_window_ = 0;      // 0: the whole panel; N: the panel configuration's window N - 1
    std::string sound_device_;
    uint64_t clicks_ = 0, clicks_taken_ = 0, key_events_ = 0;
    std::vector<std::string> snapshots_written_;
    std::map<std::string, Command> load_lines_;            // each gauge's load line, for a reload
    std::vector<std::pair<std::string, SINT32>> dropped_;  // stand-ins withdrawn, with their values
    uint64_t snapshots_ = 0;       // the highest snapshot number so far, in this run or before
    std::string message_;
    uint64_t message_cycle_ = 0;

    std::vector<WatchedFile> watched_;
    uint64_t status_version_ = 0, status_shown_ = UINT64_MAX;
    bool side_changed_ = true, parts_changed_ = true, events_changed_ = true, counts_changed_ = false;
    std::vector<FlagLamp> lamps_shown_;
    bool lights_shown_ = false;
    struct GaugeLook {
        PIXBOX box;
        bool drawn;
        uint64_t hash;
    };
    std::map<std::string, GaugeLook> looks_;  // each gauge as last painted
    std::vector<std::string> stand_ins_added_;  // published by P for flags nobody published

    LiveEdit edit_;

    PIXBOX shown_window() const;  // the window shown alone; all zero for the whole panel
    void say(const std::string &message);
    void watch_files();
    void run(const Command &c);
    bool reload_gauge(const std::string &name);  // R's steps for one gauge; false, and the message says why, when it fails
    void move_gauge(PlacedGauge &g, const PIXBOX &box);
    // The module file a panel configuration's gauge line named `name` was loaded from; "" for none.
    std::string configured_module_file(const std::string &name) const;
    Command line(Verb verb, const std::string &text);
    void initialize_running(const std::string &except);
};
