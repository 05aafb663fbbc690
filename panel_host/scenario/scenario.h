#pragma once
// Scenario files: plain text, one command a line, `#` starts a comment. The grammar is in
// panel_host/README.md; parse_scenario reads a whole file before anything runs, so a bad line stops
// the run before any gauge is loaded or any file written.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/panel_limits.h"

// The sizes a scenario can ask for.
enum : uint32_t {
    SNAPSHOT_MAX_PIXELS = 4096u * 4096u,         // a snapshot, scaled or not: some seconds to write
    SNAPSHOT_SLOW_PIXELS = 2048u * 2048u,        // from here on a snapshot takes over a second
    EXPECTED_EVENTS_MAX = 1000000,               // `expect events`: the events of one line, all counts added
};

enum class Verb {
    load, place, panel, start, install, initialize, update, generate, draw, cycle, kill, unload,
    click, click_at, set_var, set_flag, publish, publish_all, withdraw, snapshot, wav,
    expect_events, expect_flag, expect_flags, expect_icon, expect_var, expect_clicked, panel_config,
};

struct PanelWindowPlan;  // panel_config: the configuration read, the window and its gauges' names

struct ExpectedEvent {
    UINT32 id;
    UINT32 count;  // the same event this many times in a row
};

struct Command {
    int line = 0;
    std::string text;                 // the line as written, without its comment
    Verb verb{};
    std::string gauge;                // the gauge it names; empty for "every gauge"
    std::string name;                 // a flag name, or the file of load / snapshot / wav
    UINT32 count = 1;                 // update, draw, generate, cycle
    UINT32 phase = 0;                 // generate
    PIXPOINT point{};                 // place, click (when has_point), click at
    bool has_point = false;
    PIXSIZE size{};                   // place (0: the gauge's own), panel
    UINT32 event = MOUSE_EVENT_LEFT_CLICK;  // click: the event bit, a left click unless given
    UINT32 id = 0;                    // set var, expect var: the host variable
    FLOAT64 real = 0.0;               // set var, expect var
    SINT32 value = 0;                 // flags: set, publish, expect
    UINT32 colour = 0;                // panel (when has_colour)
    bool has_colour = false;
    UINT32 scale = 1;                 // snapshot: also written this many times larger when > 1
    bool click_areas = false;         // snapshot: the registered child rectangles outlined
    PIXBOX region{};                  // snapshot: only this box of the panel (the live panel's one window); 0: all
    bool lamps = false;               // snapshot: the power flags' and nav lights' lamps under the panel
    std::vector<UINT32> icons;        // expect icon (empty: none)
    std::vector<ExpectedEvent> events;  // expect events (empty: none)
    std::vector<std::string> except;  // publish all, expect flags all
    bool none = false;                // expect clicked none
    std::shared_ptr<PanelWindowPlan> panel_window;  // panel_config
};

struct Scenario {
    std::string file;
    std::vector<Command> commands;
};

// A scenario line's words, and where its comment begins (the line's size when it has none). Words
// are separated by spaces or tabs; a word in double quotes holds spaces and # as they are (a file
// such as "C:\Users\Jurgen Muller\gauges\ombrix.gau") and ends at the next double quote, which
// must end the word. Nothing is escaped inside: no file name holds a double quote. A quote left
// open, "" and a quote inside an unquoted word are refused (std::invalid_argument).
struct LineWords {
    std::vector<std::string> words;
    size_t comment_at = 0;
};
LineWords split_line(const std::string &line);

// Reads and checks a whole scenario file. Throws BenchError "FILE:LINE: what" on the first bad
// line, or "FILE: cannot read" when there is no such file.
Scenario parse_scenario_file(const std::string &file);
// The same for text already read; `file` names it in messages.
Scenario parse_scenario_text(const std::string &file, const std::string &text);
// A scenario of one `panel_config` line: that window of `config_file` ("" for Window00), the file
// used as given. What the live panel runs for a panel configuration.
Scenario panel_config_scenario(const std::string &config_file, const std::string &window);
