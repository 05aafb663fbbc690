#pragma once
// The panel configuration a designer writes (panel.cfg): its windows, each with a background
// picture, a design space and the gauge lines placed in it. The file has no formal grammar; the
// reader takes it as designers write it, and reads every line it can:
//   - sections in square brackets, names case-insensitive; keys case-insensitive too;
//   - `//` and `;` start a comment; blank lines, CRLF line ends, a UTF-8 byte-order mark and spaces
//     or tabs around `=` and `,` are fine;
//   - `[Window Titles]` lists Window00=TITLE, Window01=...; each titled window is described by its
//     own `[WindowNN]` section;
//   - in `[WindowNN]`: file= (the background picture, in the configuration's folder), file_1024=
//     (the picture for screens 1024 wide or more), size_mm=W,H (the design space of every gauge
//     line), position=, visible=, ident= (kept and shown), and gaugeNN=MODULE!GAUGE NAME, X, Y[, W[, H]];
//   - `[VcockpitNN]` (01 upwards, no title): pixel_size=W,H, texture=$NAME, background_color=R,G,B
//     and gauge lines, in the design space of its pixel_size;
//   - window and gauge numbers are written with two digits at least (Window00, gauge07, gauge123);
//     every number is read, and a missing number between two is one finding (the lines after it
//     are read all the same);
//   - every other key is kept as written (listed by `check` and --verbose) and never an error.
// Every file is outside input: its size is bounded and every number range-checked. A line the
// reader cannot take is a finding at its line, never the end of the file; only a file that cannot
// be read at all is an error.
//
// The records keep where each thing stands in the file (its line, the gauge line as written and
// the byte range of each of its numbers), so that a writer can change the numbers of a line alone.
#include <cstdint>
#include <string>
#include <vector>

enum : uint32_t {
    PANEL_CONFIG_MAX_BYTES = 1u << 20,   // a designer's panel.cfg is a few kilobytes
    PANEL_CONFIG_MAX_COORDINATE = 100000,  // design units, either sign, of a gauge's X and Y
    PANEL_CONFIG_MAX_DESIGN_SIDE = 100000, // design units of size_mm and of a gauge's W and H
    PANEL_CONFIG_MAX_NUMBER = 999,       // Window999, gauge999: three digits at most
};

// Something the reader or the check says about a line: a problem (the bench cannot run the line
// as written) or a note. `kind` groups findings of one sort, so that a long run of them is cut.
struct ConfigFinding {
    int line = 0;          // 0: the file as a whole
    bool problem = true;
    std::string kind;
    std::string text;      // UTF-8
};

// A key that the bench keeps without acting on it.
struct ConfigKey {
    int line = 0;
    std::string section;  // as written, without brackets; "" before the first section
    std::string key;      // as written
    std::string value;
};

// Where a number stands in the file: bytes [begin, end); begin == end when the line has none.
struct ConfigSpan {
    size_t begin = 0, end = 0;
};

// gaugeNN=MODULE!GAUGE NAME, X, Y[, W[, H]]
struct ConfigGauge {
    int line = 0;
    std::string key;         // "gauge03", lower case
    int number = 0;          // 3
    std::string module;      // the module file's name without its extension, as written
    std::string gauge_name;  // the gauge's name after the '!', as written; "" when the line has no '!'
    bool named = true;       // the line has a '!' (without one, the module's one gauge runs)
    int32_t x = 0, y = 0;    // top left, design units
    uint32_t width = 0;      // design units; 0: not given (or not usable)
    uint32_t height = 0;     // design units; 0: not given (then kept in the gauge's own proportions)
    bool placed = true;      // X and Y were read: the line has a place to be drawn at
    std::string not_read;    // why the line cannot run as read; "" when it can
    std::string text;        // the value as written, for messages
    std::string source;      // the whole line as written
    ConfigSpan numbers[4];   // X, Y, W, H in the file
};

enum class WindowKind { window, vcockpit };

struct ConfigWindow {
    WindowKind kind = WindowKind::window;
    int number = 0;
    std::string title;             // UTF-8 (see PanelConfig::text)
    int title_line = 0;
    int section_line = 0;          // 0: there is no [WindowNN] section
    std::string file;              // background picture; "" for none
    int file_line = 0;
    std::string file_1024;         // the picture for screens 1024 wide or more; "" for none
    int file_1024_line = 0;
    uint32_t design_width = 0;     // size_mm (pixel_size of a virtual cockpit); 0 when not given
    uint32_t design_height = 0;
    int size_line = 0;
    std::string texture;           // a virtual cockpit's texture=$NAME, as written
    int texture_line = 0;
    uint32_t background_color = 0; // a virtual cockpit's background_color=R,G,B as 0xRRGGBB
    std::string position, visible, ident;  // kept and shown, not acted on
    int position_line = 0, visible_line = 0, ident_line = 0;
    std::vector<ConfigGauge> gauges;       // in the file's order

    std::string name() const;      // "Window00", "Vcockpit01"
    bool is_vcockpit() const { return kind == WindowKind::vcockpit; }
};

struct PanelConfig {
    std::string file;    // as given
    std::string folder;  // the folder holding it: where its pictures and modules are looked up first
    bool utf8 = false;   // it starts with a UTF-8 byte-order mark, or all of it is UTF-8
    std::vector<ConfigWindow> windows;       // the titled windows in number order, then the virtual cockpits
    std::vector<ConfigKey> unknown;          // kept, listed by check and --verbose
    std::vector<ConfigFinding> findings;     // what the reader found, in line order

    // The window "WindowNN" or "VcockpitNN" (any case), or null.
    const ConfigWindow *window(const std::string &name) const;
    // A name or title from the file as UTF-8: as it is when it is UTF-8, else read as Windows-1252.
    std::string text(const std::string &bytes) const;
};

// Reads a panel configuration. Throws BenchError "FILE: what" for a file it cannot read at all;
// every line it cannot take is a finding in PanelConfig::findings.
PanelConfig read_panel_config_file(const std::string &file);
PanelConfig parse_panel_config_text(const std::string &file, const std::string &text);

// "window07" for ("window", 7): the key or section name of a number, as the file writes it.
std::string numbered_key(const char *prefix, int number);
