// libFuzzer target for the panel configuration reader: whatever the bytes, the reader returns a
// configuration whose every window and gauge line keeps within the limits it promises, with its
// findings at lines of the file (never an error for a line, never another exception), and never
// a read outside the input (AddressSanitizer watches it).
//
// Built with the C++ library's assertions and checked iterators on, and run for a fixed number of
// inputs from a fixed seed by the test run (tests/fuzz/CMakeLists.txt). Longer runs by hand: see
// tests/fuzz/README.md.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "panel_host/panel_config/panel_config.h"
#include "tests/fuzz/fuzz_check.h"

namespace {

std::string window_text(const ConfigWindow &w) {
    return w.name() + ", design " + std::to_string(w.design_width) + "x" + std::to_string(w.design_height);
}

std::string gauge_text(const ConfigGauge &g) {
    return "gauge line " + std::to_string(g.line) + " module \"" + g.module + "\" name \"" + g.gauge_name + "\" at " +
           std::to_string(g.x) + ", " + std::to_string(g.y) + " size " + std::to_string(g.width) + "x" +
           std::to_string(g.height) + (g.not_read.empty() ? "" : " (not read: " + g.not_read + ")");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);
    if (size > PANEL_CONFIG_MAX_BYTES) return 0;
    const PanelConfig config = parse_panel_config_text("fuzz.cfg", text);
    size_t lines = 1;
    for (char c : text) lines += c == '\n';
    for (const ConfigFinding &f : config.findings) {
        FUZZ_CHECK(f.line >= 0 && size_t(f.line) <= lines, "a finding at line " + std::to_string(f.line) + " of " +
                                                               std::to_string(lines) + ": " + f.text);
        FUZZ_CHECK(!f.text.empty() && f.text.find('\n') == std::string::npos && f.text.find('\r') == std::string::npos,
                   "the finding " + f.text);
    }
    FUZZ_CHECK(!config.windows.empty() || !config.findings.empty(), "no window and no finding");
    for (const ConfigWindow &w : config.windows) {
        FUZZ_CHECK(w.number >= 0 && w.number <= int(PANEL_CONFIG_MAX_NUMBER), window_text(w));
        FUZZ_CHECK(w.design_width <= PANEL_CONFIG_MAX_DESIGN_SIDE && w.design_height <= PANEL_CONFIG_MAX_DESIGN_SIDE,
                   window_text(w));
        FUZZ_CHECK((w.design_width == 0) == (w.design_height == 0), window_text(w));
        for (const ConfigGauge &g : w.gauges) {
            if (g.not_read.empty()) {
                FUZZ_CHECK(!g.module.empty() && (!g.named || !g.gauge_name.empty()), gauge_text(g));
                FUZZ_CHECK(g.module.find_first_of("/\\:") == std::string::npos, gauge_text(g));
            }
            FUZZ_CHECK(g.x >= -int32_t(PANEL_CONFIG_MAX_COORDINATE) && g.x <= int32_t(PANEL_CONFIG_MAX_COORDINATE),
                       gauge_text(g));
            FUZZ_CHECK(g.width <= PANEL_CONFIG_MAX_DESIGN_SIDE && g.height <= PANEL_CONFIG_MAX_DESIGN_SIDE, gauge_text(g));
            FUZZ_CHECK(g.height == 0 || g.width != 0, gauge_text(g));
            for (const ConfigSpan &span : g.numbers)
                FUZZ_CHECK(span.begin <= span.end && span.end <= size, gauge_text(g) + ": a number's bytes outside the file");
        }
    }
    return 0;
}
