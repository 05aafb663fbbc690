#pragma once
// Running a scenario on a panel: each command in turn, expectations checked against what the host
// saw (key events, flags, the icons drawn, host variables, who got a click).
#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "panel_host/host/panel.h"
#include "panel_host/panel_config/config_findings.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/scenario/scenario.h"

struct RunOptions {
    std::string modules_dir;   // where `load NAME` finds NAME.gau or NAME.so
    std::string gauges_dir;    // where panel_config's gauge lines are looked for after the configuration's folder
    std::string out_dir = "."; // where snapshots and audio go
    uint32_t cycle_ms = 55;    // one cycle of the panel (the simulator's 18 Hz)
    bool real_time = false;    // wait out each cycle
    bool verbose = false;      // tell what each command did
};

class ScenarioRunner {
public:
    ScenarioRunner(Panel &panel, RunOptions options, std::ostream &out, std::ostream &errors);

    // Runs every command. Returns the number of expectations that failed (each is reported on
    // `errors` with its line and what was seen). Throws BenchError "FILE:LINE: what" for a command
    // that cannot run.
    int run(const Scenario &scenario);

    // Runs one command as a line of the run, traced and told like a line of a scenario file: how
    // the live panel drives the panel, so that its trace reads like a scenario. Throws BenchError
    // "FILE:LINE: what" like run(); returns the expectations failed so far.
    int run_line(const Command &c);

    // The panel as a snapshot shows it now: every gauge that has drawn since its install, at its
    // place and shown size, over the panel colour.
    PanelPicture panel_picture();

    // A short account of the run: expectations, events, flags, host variable 10, files written.
    std::string summary() const;

    int expectations_met() const { return met_; }
    // The gauge whose mouse function the last click called; "" for none.
    const std::string &last_click() const { return last_click_; }
    const std::vector<std::string> &files_written() const { return files_; }
    // The windows that panel_config lines opened, in order, side by side on the panel.
    const std::vector<std::unique_ptr<OpenedWindow>> &windows() const { return windows_; }
    // Puts `windows` in the place of the opened ones (the live panel's configuration read again,
    // the gauges already moved to match): the panel's size follows them.
    void replace_windows(std::vector<std::unique_ptr<OpenedWindow>> windows);
    const RunOptions &options() const { return options_; }
    // The panel's size as a snapshot would have it now.
    PIXSIZE panel_size_now() { return panel_size(); }

private:
    Panel &panel_;
    RunOptions options_;
    std::ostream &out_;
    std::ostream &errors_;
    std::string scenario_file_;
    uint64_t events_checked_ = 0; // key events before this were covered by an earlier `expect events`
    std::string last_click_;      // the gauge whose mouse function the last click called; "" none
    bool clicked_yet_ = false;
    uint64_t clock_ms_ = 0;
    PIXSIZE panel_size_{};        // 0: fit every gauge
    uint32_t panel_colour_ = 0x46505A;
    int met_ = 0;
    int failed_ = 0;
    std::vector<std::string> files_;
    std::vector<std::unique_ptr<OpenedWindow>> windows_;

    void execute(const Command &c);
    std::vector<std::string> scenario_words(const Command &c) const;
    // "FILE:LINE: TEXT: what", the line and `what` shown as every error line shows them.
    std::string error_line(const Command &c, const std::string &what) const;
    void tell(const std::string &what);
    PlacedGauge &gauge(const Command &c);
    std::vector<PlacedGauge *> running_gauges();
    void start(const Command &c);
    void repeat_routine(const Command &c, void (Panel::*routine)(PlacedGauge &));
    void cycle(const Command &c);
    void click(const Command &c);
    void publish_all(const Command &c);
    void snapshot(const Command &c);
    void write_snapshot(const Command &c, const std::string &path, const PanelPicture &picture);
    void write_audio(const Command &c);
    void expect(const Command &c, bool met, const std::string &seen);
    void expect_events(const Command &c);
    void expect_flag(const Command &c);
    void expect_flags(const Command &c);
    void expect_icon(const Command &c);
    void expect_var(const Command &c);
    void expect_clicked(const Command &c);
    PIXSIZE panel_size();
    void open_window(const Command &c);
    void tell_window(const OpenedWindow &opened);
};

// The files that a line writes when it runs, in `out_dir`: a snapshot and its larger copy, the
// click audio; none for the other lines.
std::vector<std::string> files_written_by(const Command &c, const std::string &out_dir);

// The module file that a load line loads from `modules_dir`.
std::string module_file_of(const Command &c, const std::string &modules_dir);

// Key events as a scenario writes them: "NAV_LIGHTS_OFF_EVENT*3 NAV_LIGHTS_ON_EVENT", "none"; runs
// of the same event and value are counted together, whichever gauge sent them.
std::string events_text(const std::vector<KeyEventRun> &events);
