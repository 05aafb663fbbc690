// Opening a configured window on the panel: its picture and scale, its gauge lines loaded and
// placed, then started together.
#include "panel_host/panel_config/panel_window.h"

#include <algorithm>

#include "panel_host/panel_config/background_picture.h"
#include "panel_host/panel_config/file_lookup.h"
#include "panel_host/host/panel_limits.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"

#include <stb_easy_font.h>

namespace {

// Process-wide: read_window_picture() reads it each time it picks a picture, and planning a window
// already does so. It must therefore be set before plan_panel_window() runs, or the planned size
// and picture follow the old choice.
bool preview_file_pictures = false;  // set_preview_file_pictures()

// Rounds toward minus infinity, where plain C++ division rounds toward zero; b must be above 0.
// For example -7 by 4 gives -((7 + 3) / 4) = -2, not -1. Coordinates left of or above the window
// thus round the same way as those inside it.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A design-space coordinate in pixels: v * pixels / design, rounded to the nearest pixel.
int64_t scaled(int64_t v, uint32_t pixels, uint32_t design) {
    // Adds one half and floors, all in integers: the fraction v * pixels / design + 1/2 is brought
    // to the denominator 2 * design. With 3 pixels on 2 units, v = 5 (7.5 pixels) gives 32 / 4 =
    // 8, and v = -5 gives -28 / 4 = -7: halves go up on both sides of zero. `design` must not be
    // 0.
    return floor_div(2 * v * int64_t(pixels) + int64_t(design), 2 * int64_t(design));
}

std::string base_name(const std::string &path) {
    // Both separators count, as a path may mix them; a path without either is returned whole.
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keys of sections other than the windows': [Window Titles], [Views], [fltsim] and the like.
bool key_is_outside_windows(const std::string &lowered_section, const PanelConfig &config) {
    // The section must come in lowered already: only the window names are lowered here.
    for (const ConfigWindow &w : config.windows) {
        if (lower(w.name()) == lowered_section) return false;
    }
    return true;
}

// Why a loaded gauge cannot run on this panel line, or "".
std::string mismatch(const PlacedGauge &g, const WindowGauge &wg) {
    // The name is compared as raw bytes, and only when the line names a gauge; the conversion is
    // for the message alone. It is checked before the header version, so a line that fails both is
    // told about the name.
    const std::string held = gauge_name_held(g);
    if (wg.line.named && wg.line.gauge_name != held)
        return base_name(wg.module_file) + " holds " + quoted_text(windows_1252_or_utf8(held)) + ", not " +
               quoted_text(windows_1252_or_utf8(wg.line.gauge_name));
    if (g.header->gauge_header_version != 610)
        return base_name(wg.module_file) + " is built on other host records: its gauge header has version " +
               std::to_string(g.header->gauge_header_version) + ", not 610";
    return "";
}

std::string too_large(PIXSIZE size) {
    // A side of exactly PANEL_MAX_SIDE still passes.
    if (size.width <= PANEL_MAX_SIDE && size.height <= PANEL_MAX_SIDE) return "";
    return "it would be drawn " + std::to_string(size.width) + "x" + std::to_string(size.height) +
           " pixels; a gauge is at most " + std::to_string(PANEL_MAX_SIDE) + "x" + std::to_string(PANEL_MAX_SIDE);
}

// The size a gauge line gives, in pixels, once the gauge's own size is known (after install):
// W and H scaled; W alone with the gauge's own proportions; neither, its own size scaled.
PIXSIZE shown_size_of(const OpenedWindow &opened, const ConfigGauge &line, PIXSIZE own) {
    // Scaled with the line's own W and H, either of which may be 0 here: design_to_panel() then
    // gives that side 1 pixel, and the branches below use only the sides the line really gave.
    const PIXBOX placed = design_to_panel(opened, line.x, line.y, line.width, line.height);
    if (line.width != 0 && line.height != 0) return {UINT32(placed.width), UINT32(placed.height)};
    // Without an own size there are no proportions to follow, and own.width is a divisor below.
    // The zero size tells gauge_line_box() to fall back on the own size.
    if (own.width == 0 || own.height == 0) return {0, 0};
    if (line.width == 0) {
        const PIXBOX box = design_to_panel(opened, line.x, line.y, own.width, own.height);
        return {UINT32(box.width), UINT32(box.height)};
    }
    // W alone: H = W * own height / own width in design units, then scaled as the rest.
    const int64_t top = scaled(line.y, opened.pixels.height, opened.design.height);
    // The bottom edge, y + W * own height / own width, is kept as one fraction and rounded once;
    // rounding H to design units first could shift the edge by a pixel. With y = 10, W = 50, an
    // own size of 100x60 and 200 pixels on 100 units, it is 1610000 / 20000, floored to 80; top is
    // 20, so the height is 60.
    const int64_t bottom_twice = 2 * (int64_t(line.y) * own.width + int64_t(line.width) * own.height) *
                                     opened.pixels.height + int64_t(opened.design.height) * own.width;
    const int64_t bottom = floor_div(bottom_twice, 2 * int64_t(opened.design.height) * own.width);
    return {UINT32(placed.width), UINT32(std::max<int64_t>(1, bottom - top))};
}

// A gauge that crashes while its window opens is told by its line of the configuration.
void crash_where(const OpenedWindow &opened, const ConfigGauge &line) {
    // Set anew before each load, install and initialize, since those run in separate passes over
    // the gauges: without it a crash would be told by the line handled last. It reads like
    // "panel.cfg:12: [Window00] gauge03".
    set_crash_where(opened.config_file + ":" + std::to_string(line.line) + ": [" + opened.window.name() + "] " + line.key);
}

void load_gauge(Panel &panel, WindowGauge &wg, std::vector<PlacedGauge *> &loaded) {
    // The bench runs one gauge of a module file: a second line of the same file is told apart by
    // the gauge name it asks for, read from the one already running.
    for (const auto &other : panel.gauges())
        if (other->module.file == wg.module_file) {
            // The mismatch comes first because it is the more useful reason: a line asking for a
            // gauge the file does not hold is told so, and only a line that would fit is told that
            // the file is taken.
            wg.not_run = mismatch(*other, wg);
            if (wg.not_run.empty())
                wg.not_run = base_name(wg.module_file) + " already runs as " + other->name +
                             ", and the bench runs one gauge of a module file";
            return;
        }
    PlacedGauge *g = nullptr;
    try {
        // A BenchError from the load becomes this line's reason, and the other lines of the window
        // go on loading. Exceptions of other types pass through.
        g = &panel.load(wg.name, wg.module_file);
    } catch (const BenchError &error) {
        wg.not_run = error.what();
        return;
    }
    // The name held and the header version can be checked only now, as both are read from the
    // loaded gauge. One that fails is unloaded before it reaches `loaded`, so start_gauges() never
    // installs it.
    wg.not_run = mismatch(*g, wg);
    if (!wg.not_run.empty()) {
        panel.unload(*g);
        return;
    }
    g->place = {wg.box.x, wg.box.y};
    // Only a line with both W and H has its final size here. The others depend on the gauge's own
    // size, which start_gauges() asks for after the install.
    if (wg.line.width != 0 && wg.line.height != 0) g->placed_size = {UINT32(wg.box.width), UINT32(wg.box.height)};
    loaded.push_back(g);
}

// Every install, then the sizes that depend on the gauge's own, then every initialize: a master
// binds the flags of every publisher of its window.
void start_gauges(Panel &panel, OpenedWindow &opened, std::vector<PlacedGauge *> &loaded) {
    // Finds a gauge's line by its name among the lines still running, which relies on the names
    // being distinct. The last return needs at least one line; that holds whenever `loaded` has a
    // gauge, because open_sized_window() stores a line for each gauge it loads.
    const auto line_of = [&opened](const PlacedGauge *g) -> const ConfigGauge & {
        for (const WindowGauge &wg : opened.gauges)
            if (wg.name == g->name && wg.not_run.empty()) return wg.line;
        return opened.gauges.front().line;
    };
    for (PlacedGauge *g : loaded) {
        crash_where(opened, line_of(g));
        panel.install(*g);
    }
    for (WindowGauge &wg : opened.gauges) {
        // Looked up by name, as a WindowGauge keeps no pointer to its gauge. Lines that already
        // have a reason are passed over and keep the outline box they were given.
        PlacedGauge *g = wg.not_run.empty() ? panel.find(wg.name) : nullptr;
        if (g == nullptr) continue;
        g->placed_size = shown_size_of(opened, wg.line, g->own_size());
        const PIXSIZE shown = g->shown_size();
        wg.box = {g->place.x, g->place.y, SINT32(shown.width), SINT32(shown.height)};
        // Lines with both W and H were checked before loading; for a line without H this is the
        // first moment its size is known. The box is set before the check, so a gauge refused here
        // is outlined at the size it would have had.
        wg.not_run = too_large(shown);
        if (wg.not_run.empty()) continue;
        panel.unload(*g);
        // Taken out of the list so that the pass below does not initialize a gauge that has been
        // unloaded.
        loaded.erase(std::find(loaded.begin(), loaded.end(), g));
    }
    // A pass of its own, after the refused gauges are gone: initialize runs only once each
    // remaining gauge of the window is installed and has its size.
    for (PlacedGauge *g : loaded) {
        crash_where(opened, line_of(g));
        panel.initialize(*g);
    }
}

}  // namespace

std::vector<ConfigGauge> gauges_in_load_order(const ConfigWindow &window) {
    std::vector<ConfigGauge> lines = window.gauges;
    // The sort must be stable and the same for all callers: window_gauge_names() and
    // open_sized_window() each sort the lines themselves and then pair names with lines by index.
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ConfigGauge &a, const ConfigGauge &b) { return a.number < b.number; });
    return lines;
}

std::vector<std::string> window_gauge_names(const ConfigWindow &window, std::set<std::string> &taken) {
    std::vector<std::string> names;
    for (const ConfigGauge &line : gauges_in_load_order(window)) {
        std::string name = line.module;
        // `taken` spans all windows planned with the same set, so a module used twice keeps its
        // plain name only the first time. Two lines of "lumatog" in Window00, the second being
        // gauge03, become "lumatog" and "Window00.gauge03".
        if (!is_name(name) || taken.count(name) != 0) name = window.name() + "." + line.key;
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

bool place_window(const std::vector<PIXBOX> &placed, PIXSIZE size, PIXPOINT &origin) {
    // Checked by itself, since a first window is put at 0,0 without any other test. `origin` is
    // written only when the result is true, and the caller adds the new box to `placed`.
    if (size.width > PANEL_MAX_SIDE || size.height > PANEL_MAX_SIDE) return false;
    if (placed.empty()) {
        origin = {0, 0};
        return true;
    }
    const PIXBOX &last = placed.back();
    // The row goes on from the last window only, at that window's top. The sums are 64-bit so that
    // they cannot overflow before they are compared with the limit.
    int64_t x = int64_t(last.x) + last.width + WINDOW_GAP, y = last.y;
    if (x + size.width > PANEL_MAX_SIDE) {
        x = 0;
        // A new row starts below the lowest window of all rows, not just below the last one: with
        // bottoms at 480 and 600 and a gap of 10, it starts at 610. A tall window earlier in the
        // row is thus not overlapped.
        for (const PIXBOX &box : placed) y = std::max<int64_t>(y, int64_t(box.y) + box.height + WINDOW_GAP);
    }
    if (y + size.height > PANEL_MAX_SIDE) return false;
    origin = {SINT32(x), SINT32(y)};
    return true;
}

void plan_panel_window(PanelWindowPlan &plan, std::set<std::string> &taken, const std::shared_ptr<PanelReads> &reads) {
    plan.reads = reads;
    // insert() reports true only for a file not yet in the set, so exactly one plan of a run is
    // the first of its configuration.
    plan.first_of_file = reads->planned.insert(plan.file).second;
    // A reference into the map, so the configuration read below is stored for later plans of the
    // same file. If the read throws, the entry stays null and a later plan reads the file again.
    auto &read = reads->configs[plan.file];
    if (!read) read = std::make_shared<const PanelConfig>(read_panel_config_file(plan.file));
    plan.config = read;
    // Points into *plan.config; the shared pointer in the plan keeps it valid for as long as the
    // plan holds it.
    plan.chosen = plan.config->window(plan.window);
    if (plan.chosen == nullptr) {
        std::string windows;
        for (const ConfigWindow &w : plan.config->windows) windows += (windows.empty() ? "" : ", ") + w.name();
        throw BenchError(plan.file + ": no window " + quoted(plan.window) +
                         (windows.empty() ? " (it has no window the bench can open)" : " (its windows: " + windows + ")"));
    }
    plan.names = window_gauge_names(*plan.chosen, taken);
    // Its size and place now, before anything runs: a panel that cannot hold it is refused at once.
    plan.sized = std::make_unique<OpenedWindow>();
    OpenedWindow &sized = *plan.sized;
    sized.window = *plan.chosen;
    plan.drawable = read_window_picture(*plan.config, sized, reads->files);
    // Not an error: the window takes no room on the panel, and the findings saying why stay in
    // plan.sized.
    if (!plan.drawable) return;
    if (!place_window(reads->placed, sized.pixels, plan.origin))
        throw BenchError(plan.file + ": " + plan.chosen->name() + " (" + std::to_string(sized.pixels.width) + "x" +
                         std::to_string(sized.pixels.height) + " pixels) fits nowhere on the panel beside and below the " +
                         std::to_string(reads->placed.size()) + " windows opened before it; a panel is at most " +
                         std::to_string(PANEL_MAX_SIDE) + "x" + std::to_string(PANEL_MAX_SIDE));
    // Recorded only once it fits, so that the next plan is placed beside it. The layout therefore
    // depends on the order in which the windows are planned.
    reads->placed.push_back({plan.origin.x, plan.origin.y, SINT32(sized.pixels.width), SINT32(sized.pixels.height)});
}

std::vector<std::string> files_read_by(const PanelWindowPlan &plan, const std::string &gauges_dir) {
    std::vector<std::string> files{plan.file};
    // A plan that stopped early, at an unreadable configuration or an unknown window, still names
    // the configuration itself.
    if (!plan.config || plan.chosen == nullptr || !plan.reads) return files;
    // Both pictures are listed whichever is shown, because read_window_picture() reads both: the
    // file= one may set the design space while the file_1024= one is on screen.
    for (const std::string *picture : {&plan.chosen->file_1024, &plan.chosen->file}) {
        if (picture->empty()) continue;
        const std::string found = plan.reads->files.find(plan.config->folder, *picture);
        if (!found.empty()) files.push_back(found);
    }
    const std::vector<std::string> folders = module_folders(*plan.config, gauges_dir);
    for (const ConfigGauge &line : plan.chosen->gauges) {
        // Skipped as in open_sized_window(), which looks for no module for a line the reader
        // refused.
        if (!line.not_read.empty()) continue;
        const std::string module = find_module(line, folders, gauge_module_extension(), plan.reads->files);
        if (!module.empty()) files.push_back(module);
    }
    return files;
}

std::vector<std::string> module_folders(const PanelConfig &config, const std::string &gauges_dir) {
    // The order is the search order, and open_sized_window() names exactly these two entries in
    // its "no module" message: a change of their number must be made there too.
    return {config.folder, gauges_dir};
}

std::string find_module(const ConfigGauge &line, const std::vector<std::string> &folders, const char *extension,
                        FileFinder &files) {
    return files.find(folders, line.module + extension);
}

void set_preview_file_pictures(bool file_pictures) { preview_file_pictures = file_pictures; }

PIXBOX design_to_panel(const OpenedWindow &opened, int64_t x, int64_t y, int64_t width, int64_t height) {
    const PIXSIZE p = opened.pixels, d = opened.design;
    // The edges are scaled, not the width, so neighbours in design space still touch on the panel.
    // With 3 pixels on 2 units, boxes 0 to 1 and 1 to 2 become pixels 0 to 2 and 2 to 3; scaling
    // each width by itself would give 2 + 2 = 4 pixels. A box that would vanish keeps 1 pixel a
    // side.
    const int64_t left = scaled(x, p.width, d.width), right = scaled(x + width, p.width, d.width);
    const int64_t top = scaled(y, p.height, d.height), bottom = scaled(y + height, p.height, d.height);
    return {SINT32(opened.origin.x + left), SINT32(opened.origin.y + top), SINT32(std::max<int64_t>(1, right - left)),
            SINT32(std::max<int64_t>(1, bottom - top))};
}

PIXBOX gauge_line_box(const OpenedWindow &opened, const ConfigGauge &line, PIXSIZE own) {
    // Only the corner is used; the 1x1 size is a filler, as the size comes from shown_size_of().
    const PIXBOX at = design_to_panel(opened, line.x, line.y, 1, 1);
    const PIXSIZE size = shown_size_of(opened, line, own);
    // A side is 0 here only when the gauge's own size has a zero side and the line does not give
    // both W and H; the own size then stands in for it.
    return {at.x, at.y, SINT32(size.width != 0 ? size.width : own.width), SINT32(size.height != 0 ? size.height : own.height)};
}

bool read_window_picture(const PanelConfig &config, OpenedWindow &opened, FileFinder &files) {
    // `opened.window` must be filled in before the call: sizes, names and line numbers are all
    // taken from it.
    const ConfigWindow &w = opened.window;
    const auto finding = [&](int line, const std::string &text) {
        opened.findings.push_back({line, true, "picture", "[" + w.name() + "] " + text});
    };
    if (w.is_vcockpit()) {
        if (w.size_line == 0) {
            finding(w.section_line, "has no pixel_size=W,H: the bench cannot tell its size and does not open it");
            return false;
        }
        // Pixels and design space are equal, so a virtual cockpit's gauges are drawn one pixel to
        // a unit.
        opened.pixels = opened.design = {w.design_width, w.design_height};
        if (w.design_width > PANEL_MAX_SIDE || w.design_height > PANEL_MAX_SIDE) {
            finding(w.size_line, "pixel_size " + std::to_string(w.design_width) + "x" + std::to_string(w.design_height) +
                                     " is more than a panel's " + std::to_string(PANEL_MAX_SIDE) + "x" +
                                     std::to_string(PANEL_MAX_SIDE) + ": the bench does not open it");
            return false;
        }
        opened.background.reset(w.design_width, w.design_height);
        for (uint32_t &p : opened.background.pixels) p = SURFACE_DRAWN | w.background_color;
        opened.blank_label = w.texture.empty() ? w.name() : w.texture;
        return true;
    }
    // The pictures named, in the order the bench tries them.
    struct Named {
        const char *key;
        const std::string *name;
        int line;
    };
    std::vector<Named> named;
    // A key present with an unusable name is listed too. It is skipped in the loop below, but
    // still decides the blank label and which of the two "cannot tell its size" findings is given.
    if (w.file_1024_line != 0) named.push_back({"file_1024", &w.file_1024, w.file_1024_line});
    if (w.file_line != 0) named.insert(preview_file_pictures ? named.begin() : named.end(), {"file", &w.file, w.file_line});
    PIXSIZE file_size{};  // the file= picture's, when it was read
    bool shown = false;
    // The loop does not stop at the first picture shown: the other may be the file= one, whose
    // size is needed as the design space, and a missing one is reported even when it is not needed
    // for display.
    for (size_t i = 0; i < named.size(); ++i) {
        const Named &n = named[i];
        if (n.name->empty()) continue;  // a name the reader refused: said there
        const std::string path = files.find(config.folder, *n.name);
        std::string wrong = path.empty() ? "no picture " + quoted(*n.name) + " in " + config.folder : "";
        Surface picture;
        if (wrong.empty()) {
            try {
                picture = read_background_picture(path);
            } catch (const BenchError &error) {
                wrong = error.what();
            }
        }
        if (!wrong.empty()) {
            // The list has at most two entries, so when a later one has a name it is the very
            // next, which is why the finding can name named[i + 1].
            const bool later = std::any_of(named.begin() + long(i) + 1, named.end(), [](const Named &m) { return !m.name->empty(); });
            finding(n.line, std::string(n.key) + "=" + *n.name + ": " + wrong +
                                (shown ? ": the bench shows the " + opened.picture_key + "= picture" : later ? ": the bench tries " + std::string(named[i + 1].key) + "= instead"
                                        : w.size_line != 0 ? ": the bench draws the window blank at its size_mm" : ""));
            continue;
        }
        // Compared as a string, since n.key is a plain character pointer. The size is noted before
        // the `shown` test, so a file= picture that is read but not shown still counts.
        if (std::string(n.key) == "file") file_size = {picture.width, picture.height};
        if (shown) continue;
        shown = true;
        opened.background_file = path;
        opened.picture_key = n.key;
        opened.pixels = {picture.width, picture.height};
        opened.background = std::move(picture);
    }
    // The design space without size_mm is the file= picture's, read above even when the
    // file_1024= one is shown.
    if (shown) {
        // With a size_mm of 640x480 and a picture of 1024x768, a gauge at x = 320 lands on pixel
        // 512. Without size_mm, a 640x480 file= picture gives the same design space even while a
        // 1024x768 file_1024= one is shown.
        if (w.design_width != 0) opened.design = {w.design_width, w.design_height};
        else opened.design = file_size.width != 0 ? file_size : opened.pixels;
        return true;
    }
    // The first entry settles the label. Its "KEY= not usable" form is taken apart again by
    // picture_text(), so both texts must change together. With no key at all the label stays
    // empty, and draw_not_run() draws no window outline.
    for (const Named &n : named)
        if (opened.blank_label.empty()) opened.blank_label = *n.name != "" ? *n.name : std::string(n.key) + "= not usable";
    if (w.design_width == 0) {
        finding(w.section_line, named.empty() ? "has neither file= nor size_mm=: the bench cannot tell its size and does not open it"
                                              : "shows no picture and has no size_mm=: the bench cannot tell its size and does not open it");
        return false;
    }
    // Needed only on this path, where size_mm becomes pixels. With a picture it is just a scale
    // and may be larger than a panel.
    if (w.design_width > PANEL_MAX_SIDE || w.design_height > PANEL_MAX_SIDE) {
        finding(w.size_line, "size_mm: a window without a picture is drawn at its size_mm, and " +
                                 std::to_string(w.design_width) + "x" + std::to_string(w.design_height) + " is more than a panel's " +
                                 std::to_string(PANEL_MAX_SIDE) + "x" + std::to_string(PANEL_MAX_SIDE) + ": the bench does not open it");
        return false;
    }
    opened.design = opened.pixels = {w.design_width, w.design_height};
    return true;
}

std::unique_ptr<OpenedWindow> open_panel_window(Panel &panel, const PanelConfig &config, const ConfigWindow &window,
                                                const std::vector<std::string> &names, const std::string &gauges_dir,
                                                PIXPOINT origin, FileFinder &files, std::vector<ConfigFinding> &findings) {
    auto sized = std::make_unique<OpenedWindow>();
    sized->window = window;
    const bool drawable = read_window_picture(config, *sized, files);
    if (!drawable) {
        // Copied here because `sized` is dropped on return; for a drawable window
        // open_sized_window() copies them, so they are added once either way.
        findings.insert(findings.end(), sized->findings.begin(), sized->findings.end());
        return nullptr;
    }
    return open_sized_window(panel, config, std::move(sized), names, gauges_dir, origin, files, findings);
}

std::unique_ptr<OpenedWindow> open_sized_window(Panel &panel, const PanelConfig &config, std::unique_ptr<OpenedWindow> opened,
                                                const std::vector<std::string> &names, const std::string &gauges_dir,
                                                PIXPOINT origin, FileFinder &files, std::vector<ConfigFinding> &findings) {
    // Refers into the object that `opened` owns, which stays where it is while the pointer is
    // handed on.
    const ConfigWindow &window = opened->window;
    opened->config_file = config.file;
    opened->origin = origin;
    findings.insert(findings.end(), opened->findings.begin(), opened->findings.end());
    const std::vector<std::string> folders = module_folders(config, gauges_dir);
    const std::vector<ConfigGauge> lines = gauges_in_load_order(window);
    std::vector<PlacedGauge *> loaded;
    for (size_t i = 0; i < lines.size(); ++i) {
        WindowGauge wg;
        wg.line = lines[i];
        // names[i] belongs to lines[i] because both follow gauges_in_load_order(). A list that is
        // too short falls back on the form "Window00.gauge03".
        wg.name = i < names.size() ? names[i] : window.name() + "." + lines[i].key;
        // A provisional box, which serves as the outline if the line does not run: W alone gives a
        // square, and no size gives NOT_RUN_SIDE both ways. A line that was not placed keeps an
        // empty box, which draw_not_run() skips.
        const uint32_t width = wg.line.width != 0 ? wg.line.width : NOT_RUN_SIDE;
        if (wg.line.placed)
            wg.box = design_to_panel(*opened, wg.line.x, wg.line.y, width, wg.line.height != 0 ? wg.line.height : width);
        if (!wg.line.not_read.empty()) {
            wg.not_run = wg.line.not_read;
            opened->gauges.push_back(std::move(wg));
            continue;
        }
        // Each step from here on runs only while the line has no reason yet: module found, given
        // size within the limit, then the load. A gauge whose given size is too large is thus
        // never loaded.
        wg.module_file = find_module(wg.line, folders, gauge_module_extension(), files);
        if (wg.module_file.empty())
            wg.not_run = "no module " + quoted(wg.line.module + gauge_module_extension()) + " in " + folders[0] +
                         " or " + folders[1];
        else if (wg.line.width != 0 && wg.line.height != 0)
            wg.not_run = too_large({UINT32(wg.box.width), UINT32(wg.box.height)});
        if (wg.not_run.empty()) {
            crash_where(*opened, wg.line);
            load_gauge(panel, wg, loaded);
        }
        opened->gauges.push_back(std::move(wg));
    }
    // Called once all lines are stored, since it looks up each loaded gauge's line in
    // opened->gauges.
    start_gauges(panel, *opened, loaded);
    return opened;
}

void place_window_gauge(const OpenedWindow &opened, WindowGauge &wg, const ConfigGauge &line, PlacedGauge *running) {
    // Only the four numbers are taken over; the line keeps its key, module and line number.
    wg.line.x = line.x;
    wg.line.y = line.y;
    wg.line.width = line.width;
    wg.line.height = line.height;
    // The same provisional outline as at opening, so a line that does not run can be moved as
    // well.
    if (running == nullptr) {
        const uint32_t width = line.width != 0 ? line.width : NOT_RUN_SIDE;
        wg.box = design_to_panel(opened, line.x, line.y, width, line.height != 0 ? line.height : width);
        return;
    }
    wg.box = gauge_line_box(opened, wg.line, running->own_size());
    // The gauge's place and size are copied from the box, so the two agree after a move.
    running->place = {wg.box.x, wg.box.y};
    running->placed_size = {UINT32(wg.box.width), UINT32(wg.box.height)};
}

namespace {

// `label` in NOT_RUN_COLOUR inside `box` (3 pixels in), what does not fit it cut: stb_easy_font's
// quads filled as boxes.
void draw_label(PanelPicture &picture, const PIXBOX &box, const std::string &label) {
    // 400 floats a letter are 1600 bytes, room for 25 quads of 64 bytes; the extra 400 keep the
    // buffer from being empty for an empty label. The font stops when the buffer is full.
    std::vector<float> quads(label.size() * 400 + 400);  // 16 bytes a vertex, four a quad, some quads a letter
    // A copy, because the font function takes a pointer to characters that are not const.
    std::string text = label;
    const int count = stb_easy_font_print(0, 0, text.data(), nullptr, quads.data(), int(quads.size() * sizeof(float)));
    for (int q = 0; q < count; ++q) {
        const float *v = quads.data() + q * 16;
        // A vertex is four floats wide (x, y, z and the packed colour), so v[0], v[1] are the
        // first corner and v[8], v[9] the third, opposite one.
        const int x0 = int(v[0]), y0 = int(v[1]), x1 = int(v[8]), y1 = int(v[9]);
        for (int y = y0; y < y1; ++y) {
            const int64_t py = int64_t(box.y) + 3 + y;
            // Cut to the box and to the picture, as a box may hang over the panel's edge. The
            // box's last row is left to the outline: a box at y = 100 with height 20 takes letters
            // on rows 103 to 118.
            if (py >= int64_t(box.y) + box.height - 1 || py >= int64_t(picture.height) || py < 0) continue;
            for (int x = x0; x < x1; ++x) {
                const int64_t px = int64_t(box.x) + 3 + x;
                if (px >= int64_t(box.x) + box.width - 1 || px >= int64_t(picture.width) || px < 0) continue;
                uint8_t *out = &picture.rgb[(size_t(py) * picture.width + size_t(px)) * 3];
                out[0] = uint8_t(NOT_RUN_COLOUR >> 16);
                out[1] = uint8_t(NOT_RUN_COLOUR >> 8);
                out[2] = uint8_t(NOT_RUN_COLOUR);
            }
        }
    }
}

// Printable ASCII for the label font, which has no other letters.
std::string label_text(const std::string &text) {
    std::string shown;
    for (char c : text.substr(0, 40)) shown += (c >= 0x20 && c < 0x7F) ? c : '?';
    return shown;
}

}  // namespace

void draw_not_run(PanelPicture &picture, const OpenedWindow &opened) {
    const PIXBOX window{opened.origin.x, opened.origin.y, SINT32(opened.pixels.width), SINT32(opened.pixels.height)};
    if (opened.window.is_vcockpit()) {
        // No outline: the flat background colour already shows where a virtual cockpit lies.
        draw_label(picture, window, label_text(opened.blank_label));
    } else if (!opened.blank_label.empty()) {
        // A window whose picture is missing: its outline, its name and the picture it lacks.
        outline_boxes(picture, {window}, NOT_RUN_COLOUR);
        draw_label(picture, window, opened.window.name() + "\n" + label_text(opened.blank_label));
    }
    for (const WindowGauge &wg : opened.gauges) {
        // A width of 0 marks a line that never got a place, so there is nowhere to draw it.
        if (wg.not_run.empty() || wg.box.width == 0) continue;
        outline_boxes(picture, {wg.box}, NOT_RUN_COLOUR);
        // The label, "gauge03" over "ghost", inside the outline.
        draw_label(picture, wg.box, wg.line.key + "\n" + label_text(wg.line.module));
    }
}

std::string picture_text(const OpenedWindow &w) {
    if (w.window.is_vcockpit())
        return "virtual cockpit " + quoted_text(w.blank_label) + " shown flat in its background_color " + hex_text(w.window.background_color);
    if (!w.background_file.empty()) return "background " + base_name(w.background_file) + " (" + w.picture_key + "=)";
    const std::string refused = "= not usable";
    // Recognises the label read_window_picture() makes for an unusable name: "file_1024= not
    // usable" is cut to "file_1024" for the message. The length test comes first so that the
    // subtraction cannot wrap around.
    if (w.blank_label.size() > refused.size() && w.blank_label.compare(w.blank_label.size() - refused.size(), refused.size(), refused) == 0)
        return "background none: its " + w.blank_label.substr(0, w.blank_label.size() - refused.size()) +
               "= line names no picture the bench may open, the window drawn blank";
    if (!w.blank_label.empty()) return "background none: " + quoted_text(w.blank_label) + " is not shown, the window drawn blank";
    return "background none";
}

std::string line_gauge_text(const OpenedWindow &opened, const ConfigGauge &line) {
    const PanelConfig *config = opened.config.get();
    // Without a configuration to convert them, the bytes are passed on as they are.
    const auto text = [config](const std::string &bytes) { return config != nullptr ? config->text(bytes) : bytes; };
    return text(line.module) + (line.named ? "!" + text(line.gauge_name) : "");
}

std::string gauge_line_text(const OpenedWindow &opened, const ConfigGauge &line) {
    return opened.window.name() + " " + line.key + " (line " + std::to_string(line.line) + ")";
}

std::vector<ConfigKey> plan_config_keys(const OpenedWindow &opened, bool other_sections) {
    std::vector<ConfigKey> keys;
    if (!opened.config) return keys;
    const std::string own = lower(opened.window.name());
    for (const ConfigKey &k : opened.config->unknown) {
        const std::string section = lower(k.section);
        // Sections are compared lowered on both sides. Keys in another window's section are left
        // out even with `other_sections`; they belong to that window's own list.
        if (section == own || (other_sections && key_is_outside_windows(section, *opened.config))) keys.push_back(k);
    }
    return keys;
}

std::vector<std::string> kept_window_keys(const ConfigWindow &window) {
    std::vector<std::string> kept;
    const std::pair<const char *, const std::string *> keys[] = {
        {"position", &window.position}, {"visible", &window.visible}, {"ident", &window.ident}};
    for (const auto &[key, value] : keys)
        if (!value->empty()) kept.push_back(std::string(key) + "=" + one_line(*value));
    return kept;
}

std::string windows_summary(const std::vector<std::unique_ptr<OpenedWindow>> &windows) {
    // The lines that did not run are gathered apart while the windows are walked, so they follow
    // as one list after the last window, each naming its window.
    std::string text;
    std::string not_run;
    for (const auto &w : windows) {
        // Only a virtual cockpit can lack its title here; other windows show theirs in quotes even
        // when it is empty.
        const bool untitled = w->window.is_vcockpit() && w->window.title.empty();
        text += "  " + w->window.name() + (untitled ? "" : " " + quoted_text(w->window.title)) + " of " + w->config_file + ": " +
                std::to_string(w->pixels.width) + "x" + std::to_string(w->pixels.height) + " pixels at panel " +
                std::to_string(w->origin.x) + "," + std::to_string(w->origin.y) + ", design space " +
                std::to_string(w->design.width) + "x" + std::to_string(w->design.height) + ", " + picture_text(*w) + "\n";
        for (const std::string &kept : kept_window_keys(w->window)) text += "    " + kept + " (kept, not acted on)\n";
        for (const WindowGauge &g : w->gauges) {
            if (g.not_run.empty())
                text += "    " + g.line.key + ": " + g.name + " at " + std::to_string(g.box.x) + "," +
                        std::to_string(g.box.y) + ", " + std::to_string(g.box.width) + "x" + std::to_string(g.box.height) + "\n";
            else
                not_run += "  " + gauge_line_text(*w, g.line) +
                           (g.line.module.empty() ? "" : " " + shown_text(line_gauge_text(*w, g.line))) + ": " +
                           shown_text(g.not_run) + "\n";
        }
    }
    // Empty only when no window was opened, as each window adds at least its own line; the "not
    // run:" part is then left out as well.
    if (text.empty()) return "";
    return "windows:\n" + text + "not run:" + (not_run.empty() ? " none\n" : "\n" + not_run);
}
