// The native bench has no window: the live panel is the Windows bench's (run it under Wine).
#include "panel_host/text/bench_error.h"
#include "panel_host/live/live_window.h"

std::string run_live_window(Panel &, ScenarioRunner &, const Scenario &, const LiveWindowOptions &) {
    throw BenchError("--window: the live panel is part of the Windows bench, dist/panel_host.exe "
                     "(on Linux run it under Wine, as ./run live does)");
}
