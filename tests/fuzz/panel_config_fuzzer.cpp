// libFuzzer target for the panel configuration reader: whatever the bytes, the reader returns a
// configuration whose every window and gauge line keeps within the limits it promises, or throws
// BenchError with one line that starts with the file's name; never another exception, and never a
// read outside the input (AddressSanitizer watches it).
//
// Built with the C++ library's assertions and checked iterators on, and run for a fixed number of
// inputs from a fixed seed by the test run (tests/fuzz/CMakeLists.txt). Longer runs by hand: see
// tests/fuzz/README.md.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "panel_host/panel_config/panel_config.h"
#include "panel_host/text/bench_error.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string window_text(const ConfigWindow &w, size_t i) {
    return "window " + std::to_string(i) + " numbered " + std::to_string(w.number) + ", design " +
           std::to_string(w.design_width) + "x" + std::to_string(w.design_height);
}

std::string gauge_text(const ConfigGauge &g) {
    return "gauge module \"" + g.module + "\" name \"" + g.gauge_name + "\" at " + std::to_string(g.x) + ", " +
           std::to_string(g.y) + " size " + std::to_string(g.width) + "x" + std::to_string(g.height);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const PanelConfig config = parse_panel_config_text("fuzz.cfg", text);
        FUZZ_CHECK(!config.windows.empty(), "no window");
        for (size_t i = 0; i < config.windows.size(); ++i) {
            const ConfigWindow &w = config.windows[i];
            FUZZ_CHECK(w.number == int(i), window_text(w, i));
            FUZZ_CHECK(w.design_width <= PANEL_CONFIG_MAX_DESIGN_SIDE && w.design_height <= PANEL_CONFIG_MAX_DESIGN_SIDE,
                       window_text(w, i));
            FUZZ_CHECK((w.design_width == 0) == (w.design_height == 0), window_text(w, i));
            for (const ConfigGauge &g : w.gauges) {
                FUZZ_CHECK(!g.module.empty() && !g.gauge_name.empty(), gauge_text(g));
                FUZZ_CHECK(g.module.find_first_of("/\\:") == std::string::npos, gauge_text(g));
                FUZZ_CHECK(g.x >= -int32_t(PANEL_CONFIG_MAX_COORDINATE) && g.x <= int32_t(PANEL_CONFIG_MAX_COORDINATE),
                           gauge_text(g));
                FUZZ_CHECK(g.width <= PANEL_CONFIG_MAX_DESIGN_SIDE && g.height <= PANEL_CONFIG_MAX_DESIGN_SIDE,
                           gauge_text(g));
                FUZZ_CHECK(g.height == 0 || g.width != 0, gauge_text(g));
            }
        }
    } catch (const BenchError &error) {
        const std::string said = error.what();
        FUZZ_CHECK(said.rfind("fuzz.cfg", 0) == 0, "the error " + said);
        FUZZ_CHECK(said.find('\n') == std::string::npos && said.find('\r') == std::string::npos, "the error " + said);
    }
    return 0;
}
