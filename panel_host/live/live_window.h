#pragma once
// The live panel in a window (the Windows bench): the scenario's set-up lines, then the panel run
// at its cycle rate, drawn by the bench's renderer, clicked with the mouse, with the power flags,
// the nav lights and the last key events beside it. Closing the window returns; the caller then
// closes the panel and writes the trace and the summary as after a scenario run.
#include <cstdint>
#include <string>

#include "panel_host/text/bench_error.h"
#include "panel_host/text/word_forms.h"

#include "panel_host/host/panel.h"
#include "panel_host/scenario/scenario.h"
#include "panel_host/scenario/scenario_runner.h"

struct LiveWindowOptions {
    uint32_t scale = 0;      // whole-number scale of the panel at the start; 0 fits it to the screen
    uint32_t cycle_ms = 55;  // one panel cycle
    std::string out_dir;     // where the snapshot key writes
    bool verbose = false;    // tell each layout of the panel's parts on the standard output
};

// Runs until the window is closed, and returns what the live run did (cycles, clicks, snapshots).
// Throws BenchError for a set-up line or gauge call that cannot run, and where this build of the
// bench has no window.
std::string run_live_window(Panel &panel, ScenarioRunner &runner, const Scenario &scenario, const LiveWindowOptions &options);

// The value of --scale: a whole number from 1 to 16. Throws BenchError naming what was given.
inline uint32_t read_live_scale(const std::string &text) {
    uint32_t scale = 0;
    if (!read_option_number(text, 1, 16, scale))
        throw BenchError("--scale must be a whole number from 1 to 16, not \"" + text + "\"");
    return scale;
}
