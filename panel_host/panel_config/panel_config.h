#pragma once
// The panel configuration a designer writes (panel.cfg): its windows, each with a background
// picture, a design space and the gauge lines placed in it. The file has no formal grammar; the
// reader takes it as designers write it:
//   - sections in square brackets, names case-insensitive; keys case-insensitive too;
//   - `//` and `;` start a comment; blank lines, CRLF line ends and spaces around `=` and `,` are fine;
//   - `[Window Titles]` lists Window00=TITLE, Window01=...; the windows are 00 upwards until a
//     number is missing, each described by its own `[WindowNN]` section;
//   - in `[WindowNN]`: file= (the background picture, in the configuration's folder), size_mm=W,H
//     (the design space of every gauge line), position=, visible=, ident= (kept and shown), and
//     gaugeNN=MODULE!GAUGE NAME, X, Y[, W[, H]];
//   - every other key is kept as written (listed by --verbose) and never an error.
// Every file is outside input: its size is bounded, every number is range-checked, and what
// cannot be read is an error "FILE:LINE: what".
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    PANEL_CONFIG_MAX_BYTES = 1u << 20,   // a designer's panel.cfg is a few kilobytes
    PANEL_CONFIG_MAX_COORDINATE = 100000,  // design units, either sign, of a gauge's X and Y
    PANEL_CONFIG_MAX_DESIGN_SIDE = 100000, // design units of size_mm and of a gauge's W and H
};

// A key that the bench keeps without acting on it.
struct ConfigKey {
    int line = 0;
    std::string section;  // as written, without brackets; "" before the first section
    std::string key;      // as written
    std::string value;
};

// gaugeNN=MODULE!GAUGE NAME, X, Y[, W[, H]]
struct ConfigGauge {
    int line = 0;
    std::string key;         // "gauge03", lower case
    int number = 0;          // 3
    std::string module;      // the module file's name without its extension, as written
    std::string gauge_name;  // the gauge's name after the '!', as written
    int32_t x = 0, y = 0;    // top left, design units
    uint32_t width = 0;      // design units; 0: not given
    uint32_t height = 0;     // design units; 0: not given (then kept in the gauge's own proportions)
    std::string text;        // the value as written, for messages
};

struct ConfigWindow {
    int number = 0;
    std::string title;
    int title_line = 0;
    int section_line = 0;          // 0: there is no [WindowNN] section
    std::string file;              // background picture; "" for none
    int file_line = 0;
    uint32_t design_width = 0;     // size_mm; 0 when not given
    uint32_t design_height = 0;
    int size_line = 0;
    std::string position, visible, ident;  // kept and shown, not acted on
    std::vector<ConfigGauge> gauges;       // in the file's order

    std::string name() const;      // "Window00"
};

struct PanelConfig {
    std::string file;    // as given
    std::string folder;  // the folder holding it: where its pictures and modules are looked up first
    std::vector<ConfigWindow> windows;       // 00 upwards until a number is missing
    std::vector<ConfigKey> unknown;          // kept, listed by --verbose
    std::vector<ConfigKey> unopened;         // titles and sections of windows past the first missing number

    // The window "WindowNN" (any case), or null.
    const ConfigWindow *window(const std::string &name) const;
};

// Reads and checks a panel configuration. Throws BenchError "FILE:LINE: what" for a line it
// cannot read, "FILE: what" for a file it cannot read at all.
PanelConfig read_panel_config_file(const std::string &file);
PanelConfig parse_panel_config_text(const std::string &file, const std::string &text);

// "window07" for ("window", 7): the key or section name of a number, as the file writes it.
std::string numbered_key(const char *prefix, int number);
