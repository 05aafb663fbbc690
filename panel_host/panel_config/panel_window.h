#pragma once
// A window of a panel configuration opened on the bench's panel: its background picture, the scale
// from design units to its pixels, and every gauge line loaded, placed and started.
//
// A window with a background picture is drawn at the picture's own size in pixels, and its
// size_mm (the design space of its gauge lines; without it, the size of its file= picture, else
// of the picture shown) is scaled onto it; a window without a picture, or whose picture is
// missing, is drawn blank at its size_mm. A virtual cockpit is drawn flat at its pixel_size in its
// background_color, labelled with its texture name. Several windows of one panel lie side by
// side on the bench's panel, left to right in the order they were opened, WINDOW_GAP pixels apart
// (a row that would pass the panel's width goes on below), so that `click at`, the click areas and a snapshot address them as one panel.
//
// A gauge line the bench cannot run (its module is missing, it names a gauge the module does not
// hold, the module is built on other host records, or it would be larger than a panel) is kept
// with its reason and drawn as a labelled outline at its place; the rest of the window runs.
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "panel_host/host/panel.h"
#include "panel_host/panel_config/file_lookup.h"
#include "panel_host/panel_config/panel_config.h"

enum : uint32_t {
    WINDOW_GAP = 10,                   // panel pixels between windows side by side
    NOT_RUN_COLOUR = 0xFFD800,         // a gauge line that could not run: its outline and label
    NOT_RUN_SIDE = 60,                 // design units of a gauge line that could not run and gives no size:
                                       // room for its label ("gauge01" over the module) at one pixel a unit
};

struct OpenedWindow;

// What the panel_config lines of one run read: each configuration once, each folder listed once,
// and the windows placed so far (a window's place is settled before the run).
struct PanelReads {
    std::map<std::string, std::shared_ptr<const PanelConfig>> configs;  // by the file as named
    FileFinder files;
    std::vector<PIXBOX> placed;  // the windows planned so far, on the panel
    std::set<std::string> planned;  // the configurations a plan has opened so far
};

// A `panel_config FILE [WindowNN]` line as read before the run: the configuration, the window
// chosen, the names its gauges will have and the window's place on the panel.
struct PanelWindowPlan {
    std::string file;    // the configuration as the bench opens it
    std::string window;  // "Window00" unless the line names another
    std::shared_ptr<const PanelConfig> config;
    const ConfigWindow *chosen = nullptr;  // in *config
    std::vector<std::string> names;        // in gauge number order
    std::shared_ptr<PanelReads> reads;
    bool first_of_file = false;  // the first line of the run that opens this configuration
    bool drawable = false;       // the window has a size the bench can draw (else it is not opened)
    PIXPOINT origin{};
    // The window with its picture read when the plan placed it, for the run to open without
    // reading the picture again; taken (null) once the window is opened.
    mutable std::unique_ptr<OpenedWindow> sized;
};

// Reads the plan's configuration (once a run: `reads` keeps it), names the chosen window's gauges
// (see window_gauge_names) and places the window on the panel. Throws BenchError for a
// configuration that cannot be read, has no such window, or a window that does not fit the panel.
void plan_panel_window(PanelWindowPlan &plan, std::set<std::string> &taken, const std::shared_ptr<PanelReads> &reads);

// The files opening the plan's window reads: the configuration, the background pictures and the
// module file of each gauge line, as far as they are found.
std::vector<std::string> files_read_by(const PanelWindowPlan &plan, const std::string &gauges_dir);

// Pictures: each window's file_1024= when it has one (the bench's screen is 1024 wide or more), else
// its file=; with `file_pictures`, file= where it is given (as on a screen under 1024 wide).
void set_preview_file_pictures(bool file_pictures);

// Where the next window of `size` goes on the panel, beside the ones `placed` before it (left to
// right, WINDOW_GAP apart, a new row below when a row is full). False when it fits nowhere.
bool place_window(const std::vector<PIXBOX> &placed, PIXSIZE size, PIXPOINT &origin);

// A gauge line as the window holds it.
struct WindowGauge {
    ConfigGauge line;
    std::string name;         // the scenario's name for it
    std::string module_file;  // the file found; "" when none
    std::string not_run;      // why it does not run; "" when it runs
    PIXBOX box{};             // where it is drawn on the panel (for one not run: its outline)
};

struct OpenedWindow {
    std::string config_file;
    std::shared_ptr<const PanelConfig> config;  // set by whoever keeps the window open
    ConfigWindow window;
    std::string background_file;  // the file found; "" for none
    std::string picture_key;      // the key that named it: "file_1024" or "file"; "" for none
    std::string blank_label;      // a window drawn blank: what its label says (the picture it lacks)
    Surface background;           // empty for none (a virtual cockpit: its background colour)
    std::vector<ConfigFinding> findings;  // what opening the window found (its pictures)
    PIXPOINT origin{};            // its top-left corner on the bench's panel
    PIXSIZE pixels{};             // its size on the panel
    PIXSIZE design{};             // its design space
    std::vector<WindowGauge> gauges;  // in gauge number order
};

// The names the gauges of `window` get, in its gauge number order: each the module's name as
// written when that is a scenario name not in `taken`, else "WindowNN.gaugeNN". Adds them to `taken`.
std::vector<std::string> window_gauge_names(const ConfigWindow &window, std::set<std::string> &taken);

// The window's gauge lines in the order the panel loads them: by gauge number, equal numbers in
// the file's order.
std::vector<ConfigGauge> gauges_in_load_order(const ConfigWindow &window);

// Where a window's gauges are looked for: its configuration's folder, then `gauges_dir`.
std::vector<std::string> module_folders(const PanelConfig &config, const std::string &gauges_dir);

// The module file of a gauge line ("lumatog" + this build's extension), found in `folders`.
std::string find_module(const ConfigGauge &line, const std::vector<std::string> &folders, const char *extension,
                        FileFinder &files);

// Opens `window` of `config` on `panel` at `origin`: reads its picture, loads every gauge line
// (named by `names`), places it, then starts the window's gauges (every install, then every
// initialize). A line that cannot run is kept with its reason. Null when the window has no size
// the bench can draw (its findings say why; they are added to `findings`).
std::unique_ptr<OpenedWindow> open_panel_window(Panel &panel, const PanelConfig &config, const ConfigWindow &window,
                                                const std::vector<std::string> &names, const std::string &gauges_dir,
                                                PIXPOINT origin, FileFinder &files, std::vector<ConfigFinding> &findings);
// The same for a window whose picture read_window_picture() has read already (`sized`).
std::unique_ptr<OpenedWindow> open_sized_window(Panel &panel, const PanelConfig &config, std::unique_ptr<OpenedWindow> sized,
                                                const std::vector<std::string> &names, const std::string &gauges_dir,
                                                PIXPOINT origin, FileFinder &files, std::vector<ConfigFinding> &findings);

// Reads the window's background picture and works out its size in pixels and its design space,
// without loading anything. A picture named and missing (or unreadable) is a finding, and the window
// is then drawn blank at its size_mm. False when the bench cannot tell the window's size.
bool read_window_picture(const PanelConfig &config, OpenedWindow &opened, FileFinder &files);

// A design-space box scaled to the window's pixels, on the panel.
PIXBOX design_to_panel(const OpenedWindow &opened, int64_t x, int64_t y, int64_t width, int64_t height);

// Where a gauge line puts a gauge whose own size is `own` (known after its install): its panel box,
// as opening the window places it.
PIXBOX gauge_line_box(const OpenedWindow &opened, const ConfigGauge &line, PIXSIZE own);

// Gives a gauge line of an opened window the numbers of `line` (X, Y, W, H): its box, and the place
// and shown size of `running`, the gauge the line runs as (null for a line that does not run).
// The gauge itself, its state and its bindings, stay as they are.
void place_window_gauge(const OpenedWindow &opened, WindowGauge &wg, const ConfigGauge &line, PlacedGauge *running);

// The outlines and labels of the gauge lines that did not run, of the windows drawn blank and the
// texture names of the virtual cockpits, drawn over `picture`.
void draw_not_run(PanelPicture &picture, const OpenedWindow &opened);

// The keys of the window's configuration kept without acting on them: those of its own section,
// and with `other_sections` those of every other section (as the first window of a file shows them).
std::vector<ConfigKey> plan_config_keys(const OpenedWindow &opened, bool other_sections);

// The window's keys that the bench keeps and shows without acting on them, as "position=7".
std::vector<std::string> kept_window_keys(const ConfigWindow &window);

// The windows' part of a run's summary: each window, its gauges and the lines that did not run.
std::string windows_summary(const std::vector<std::unique_ptr<OpenedWindow>> &windows);

// "background panel.bmp (file_1024=)": which picture the window shows, as the summary and check say.
std::string picture_text(const OpenedWindow &opened);

// "lumatog!ZEL Nav Lights Switch" of a gauge line, as UTF-8.
std::string line_gauge_text(const OpenedWindow &opened, const ConfigGauge &line);

// "Window01 gauge03 (line 12)": a gauge line as messages name it.
std::string gauge_line_text(const OpenedWindow &opened, const ConfigGauge &line);
