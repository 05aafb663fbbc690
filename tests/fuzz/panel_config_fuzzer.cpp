// libFuzzer target for the panel configuration reader: whatever the bytes, the reader returns a
// configuration whose every window and gauge line keeps within the limits it promises, with its
// findings at lines of the file (never an error for a line, never another exception), and never
// a read outside the input (AddressSanitizer watches it).
//
// Built and run for a fixed number of inputs by the test run (tests/fuzz/CMakeLists.txt). A longer
// run by hand, from the native build folder:
//   mkdir -p /tmp/panel_config_corpus
//   tests/fuzz/panel_config_fuzzer -max_total_time=3600 /tmp/panel_config_corpus ../../tests/fuzz/panel_config_corpus
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "panel_host/panel_config/panel_config.h"

static void check(bool holds) {
    if (!holds) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (size > PANEL_CONFIG_MAX_BYTES) return 0;
    const PanelConfig config = parse_panel_config_text("fuzz.cfg", text);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    for (const ConfigFinding &f : config.findings) {
        check(f.line >= 0 && size_t(f.line) <= lines);
        check(!f.text.empty() && f.text.find('\n') == std::string::npos && f.text.find('\r') == std::string::npos);
    }
    check(!config.windows.empty() || !config.findings.empty());
    for (const ConfigWindow &w : config.windows) {
        check(w.number >= 0 && w.number <= int(PANEL_CONFIG_MAX_NUMBER));
        check(w.design_width <= PANEL_CONFIG_MAX_DESIGN_SIDE && w.design_height <= PANEL_CONFIG_MAX_DESIGN_SIDE);
        check((w.design_width == 0) == (w.design_height == 0));
        for (const ConfigGauge &g : w.gauges) {
            if (g.not_read.empty()) {
                check(!g.module.empty() && (!g.named || !g.gauge_name.empty()));
                check(g.module.find_first_of("/\\:") == std::string::npos);
            }
            check(g.x >= -int32_t(PANEL_CONFIG_MAX_COORDINATE) && g.x <= int32_t(PANEL_CONFIG_MAX_COORDINATE));
            check(g.width <= PANEL_CONFIG_MAX_DESIGN_SIDE && g.height <= PANEL_CONFIG_MAX_DESIGN_SIDE);
            check(g.height == 0 || g.width != 0);
            for (const ConfigSpan &span : g.numbers) check(span.begin <= span.end && span.end <= size);
        }
    }
    return 0;
}
