// libFuzzer target for the panel configuration reader: whatever the bytes, the reader returns a
// configuration whose every window and gauge line keeps within the limits it promises, or throws
// BenchError with one line that starts with the file's name; never another exception, and never a
// read outside the input (AddressSanitizer watches it).
//
// Built and run for a fixed number of inputs by the test run (tests/fuzz/CMakeLists.txt). A longer
// run by hand, from the native build folder:
//   mkdir -p /tmp/panel_config_corpus
//   tests/fuzz/panel_config_fuzzer -max_total_time=3600 /tmp/panel_config_corpus ../../tests/fuzz/panel_config_corpus
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "panel_host/panel_config/panel_config.h"
#include "panel_host/text/bench_error.h"

static void check(bool holds) {
    if (!holds) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    try {
        const PanelConfig config = parse_panel_config_text("fuzz.cfg", text);
        check(!config.windows.empty());
        for (size_t i = 0; i < config.windows.size(); ++i) {
            const ConfigWindow &w = config.windows[i];
            check(w.number == int(i));
            check(w.design_width <= PANEL_CONFIG_MAX_DESIGN_SIDE && w.design_height <= PANEL_CONFIG_MAX_DESIGN_SIDE);
            check((w.design_width == 0) == (w.design_height == 0));
            for (const ConfigGauge &g : w.gauges) {
                check(!g.module.empty() && !g.gauge_name.empty());
                check(g.module.find_first_of("/\\:") == std::string::npos);
                check(g.x >= -int32_t(PANEL_CONFIG_MAX_COORDINATE) && g.x <= int32_t(PANEL_CONFIG_MAX_COORDINATE));
                check(g.width <= PANEL_CONFIG_MAX_DESIGN_SIDE && g.height <= PANEL_CONFIG_MAX_DESIGN_SIDE);
                check(g.height == 0 || g.width != 0);
            }
        }
    } catch (const BenchError &error) {
        const std::string said = error.what();
        check(said.rfind("fuzz.cfg", 0) == 0);
        check(said.find('\n') == std::string::npos && said.find('\r') == std::string::npos);
    }
    return 0;
}
