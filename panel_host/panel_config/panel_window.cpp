// Opening a configured window on the panel: its picture and scale, its gauge lines loaded and
// placed, then started together.
#include "panel_host/panel_config/panel_window.h"

#include <algorithm>
#include <cctype>

#include "panel_host/panel_config/background_picture.h"
#include "panel_host/panel_config/file_lookup.h"
#include "panel_host/host/panel_limits.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"

#include <stb_easy_font.h>

namespace {

bool is_scenario_name(const std::string &word) {
    if (word.empty() || !(std::isalpha(static_cast<unsigned char>(word[0])) || word[0] == '_')) return false;
    for (char c : word)
        if (!(std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.')) return false;
    return true;
}

int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// A design-space coordinate in pixels: v * pixels / design, rounded to the nearest pixel.
int64_t scaled(int64_t v, uint32_t pixels, uint32_t design) {
    return floor_div(2 * v * int64_t(pixels) + int64_t(design), 2 * int64_t(design));
}

std::string base_name(const std::string &path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Keys of sections other than the windows': [Window Titles], [Views], [fltsim] and the like.
bool key_is_outside_windows(const std::string &lowered_section, const PanelConfig &config) {
    for (const ConfigWindow &w : config.windows) {
        std::string name = w.name();
        for (char &ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
        if (name == lowered_section) return false;
    }
    return true;
}

std::string where(const PanelConfig &config, int line) { return config.file + ":" + std::to_string(line) + ": "; }

// Why a loaded gauge cannot run on this panel line, or "".
std::string mismatch(const PlacedGauge &g, const WindowGauge &wg) {
    const std::string held = gauge_name_held(g);
    if (wg.line.gauge_name != held)
        return base_name(wg.module_file) + " holds " + quoted(held) + ", not " + quoted(wg.line.gauge_name);
    if (g.header->gauge_header_version != 610)
        return base_name(wg.module_file) + " is built on other host records: its gauge header has version " +
               std::to_string(g.header->gauge_header_version) + ", not 610";
    return "";
}

std::string too_large(PIXSIZE size) {
    if (size.width <= PANEL_MAX_SIDE && size.height <= PANEL_MAX_SIDE) return "";
    return "it would be drawn " + std::to_string(size.width) + "x" + std::to_string(size.height) +
           " pixels; a gauge is at most " + std::to_string(PANEL_MAX_SIDE) + "x" + std::to_string(PANEL_MAX_SIDE);
}

// The size a gauge line gives, in pixels, once the gauge's own size is known (after install):
// W and H scaled; W alone with the gauge's own proportions; neither, its own size scaled.
PIXSIZE shown_size_of(const OpenedWindow &opened, const ConfigGauge &line, PIXSIZE own) {
    const PIXBOX placed = design_to_panel(opened, line.x, line.y, line.width, line.height);
    if (line.width != 0 && line.height != 0) return {UINT32(placed.width), UINT32(placed.height)};
    if (own.width == 0 || own.height == 0) return {0, 0};
    if (line.width == 0) {
        const PIXBOX box = design_to_panel(opened, line.x, line.y, own.width, own.height);
        return {UINT32(box.width), UINT32(box.height)};
    }
    // W alone: H = W * own height / own width in design units, then scaled as the rest.
    const int64_t top = scaled(line.y, opened.pixels.height, opened.design.height);
    const int64_t bottom_twice = 2 * (int64_t(line.y) * own.width + int64_t(line.width) * own.height) *
                                     opened.pixels.height + int64_t(opened.design.height) * own.width;
    const int64_t bottom = floor_div(bottom_twice, 2 * int64_t(opened.design.height) * own.width);
    return {UINT32(placed.width), UINT32(std::max<int64_t>(1, bottom - top))};
}

// A gauge that crashes while its window opens is told by its line of the configuration.
void crash_where(const OpenedWindow &opened, const ConfigGauge &line) {
    set_crash_where(opened.config_file + ":" + std::to_string(line.line) + ": [" + opened.window.name() + "] " + line.key);
}

void load_gauge(Panel &panel, WindowGauge &wg, std::vector<PlacedGauge *> &loaded) {
    // The bench runs one gauge of a module file: a second line of the same file is told apart by
    // the gauge name it asks for, read from the one already running.
    for (const auto &other : panel.gauges())
        if (other->module.file == wg.module_file) {
            wg.not_run = mismatch(*other, wg);
            if (wg.not_run.empty())
                wg.not_run = base_name(wg.module_file) + " already runs as " + other->name +
                             ", and the bench runs one gauge of a module file";
            return;
        }
    PlacedGauge *g = nullptr;
    try {
        g = &panel.load(wg.name, wg.module_file);
    } catch (const BenchError &error) {
        wg.not_run = error.what();
        return;
    }
    wg.not_run = mismatch(*g, wg);
    if (!wg.not_run.empty()) {
        panel.unload(*g);
        return;
    }
    g->place = {wg.box.x, wg.box.y};
    if (wg.line.width != 0 && wg.line.height != 0) g->placed_size = {UINT32(wg.box.width), UINT32(wg.box.height)};
    loaded.push_back(g);
}

// Every install, then the sizes that depend on the gauge's own, then every initialize: a master
// binds the flags of every publisher of its window.
void start_gauges(Panel &panel, OpenedWindow &opened, std::vector<PlacedGauge *> &loaded) {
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
        PlacedGauge *g = wg.not_run.empty() ? panel.find(wg.name) : nullptr;
        if (g == nullptr) continue;
        g->placed_size = shown_size_of(opened, wg.line, g->own_size());
        const PIXSIZE shown = g->shown_size();
        wg.box = {g->place.x, g->place.y, SINT32(shown.width), SINT32(shown.height)};
        wg.not_run = too_large(shown);
        if (wg.not_run.empty()) continue;
        panel.unload(*g);
        loaded.erase(std::find(loaded.begin(), loaded.end(), g));
    }
    for (PlacedGauge *g : loaded) {
        crash_where(opened, line_of(g));
        panel.initialize(*g);
    }
}

}  // namespace

std::vector<ConfigGauge> gauges_in_load_order(const ConfigWindow &window) {
    std::vector<ConfigGauge> lines = window.gauges;
    std::stable_sort(lines.begin(), lines.end(),
                     [](const ConfigGauge &a, const ConfigGauge &b) { return a.number < b.number; });
    return lines;
}

std::vector<std::string> window_gauge_names(const ConfigWindow &window, std::set<std::string> &taken) {
    std::vector<std::string> names;
    for (const ConfigGauge &line : gauges_in_load_order(window)) {
        std::string name = line.module;
        if (!is_scenario_name(name) || taken.count(name) != 0) name = window.name() + "." + line.key;
        taken.insert(name);
        names.push_back(name);
    }
    return names;
}

void plan_panel_window(PanelWindowPlan &plan, std::set<std::string> &taken) {
    plan.config = std::make_shared<const PanelConfig>(read_panel_config_file(plan.file));
    plan.chosen = plan.config->window(plan.window);
    if (plan.chosen == nullptr) {
        std::string windows;
        for (const ConfigWindow &w : plan.config->windows) windows += (windows.empty() ? "" : ", ") + w.name();
        throw BenchError(plan.file + ": no window " + quoted(plan.window) + " (its windows: " + windows + ")");
    }
    plan.names = window_gauge_names(*plan.chosen, taken);
}

std::vector<std::string> files_read_by(const PanelWindowPlan &plan, const std::string &gauges_dir) {
    std::vector<std::string> files{plan.file};
    if (!plan.config || plan.chosen == nullptr) return files;
    if (!plan.chosen->file.empty()) {
        const std::string picture = find_in_folder(plan.config->folder, plan.chosen->file);
        if (!picture.empty()) files.push_back(picture);
    }
    const std::vector<std::string> folders = module_folders(*plan.config, gauges_dir);
    for (const ConfigGauge &line : plan.chosen->gauges) {
        const std::string module = find_module(line, folders, gauge_module_extension());
        if (!module.empty()) files.push_back(module);
    }
    return files;
}

std::vector<std::string> module_folders(const PanelConfig &config, const std::string &gauges_dir) {
    return {config.folder, gauges_dir};
}

std::string find_module(const ConfigGauge &line, const std::vector<std::string> &folders, const char *extension) {
    return find_in_folders(folders, line.module + extension);
}

PIXBOX design_to_panel(const OpenedWindow &opened, int64_t x, int64_t y, int64_t width, int64_t height) {
    const PIXSIZE p = opened.pixels, d = opened.design;
    const int64_t left = scaled(x, p.width, d.width), right = scaled(x + width, p.width, d.width);
    const int64_t top = scaled(y, p.height, d.height), bottom = scaled(y + height, p.height, d.height);
    return {SINT32(opened.origin.x + left), SINT32(opened.origin.y + top), SINT32(std::max<int64_t>(1, right - left)),
            SINT32(std::max<int64_t>(1, bottom - top))};
}

PIXBOX gauge_line_box(const OpenedWindow &opened, const ConfigGauge &line, PIXSIZE own) {
    const PIXBOX at = design_to_panel(opened, line.x, line.y, 1, 1);
    const PIXSIZE size = shown_size_of(opened, line, own);
    return {at.x, at.y, SINT32(size.width != 0 ? size.width : own.width), SINT32(size.height != 0 ? size.height : own.height)};
}

void read_window_picture(const PanelConfig &config, OpenedWindow &opened) {
    const ConfigWindow &w = opened.window;
    if (w.section_line == 0)
        throw BenchError(where(config, w.title_line) + w.name() + " has no [" + w.name() + "] section");
    if (!w.file.empty()) {
        opened.background_file = find_in_folder(config.folder, w.file);
        if (opened.background_file.empty())
            throw BenchError(where(config, w.file_line) + "[" + w.name() + "] file: no picture " + quoted(w.file) +
                             " in " + config.folder);
        try {
            opened.background = read_background_picture(opened.background_file);
        } catch (const BenchError &error) {
            throw BenchError(where(config, w.file_line) + "[" + w.name() + "] file: " + error.what());
        }
        opened.pixels = {opened.background.width, opened.background.height};
        opened.design = w.design_width != 0 ? PIXSIZE{w.design_width, w.design_height} : opened.pixels;
        return;
    }
    if (w.design_width == 0)
        throw BenchError(where(config, w.section_line) + "[" + w.name() +
                         "] has neither file= nor size_mm=: the bench cannot tell its size");
    if (w.design_width > PANEL_MAX_SIDE || w.design_height > PANEL_MAX_SIDE)
        throw BenchError(where(config, w.size_line) + "[" + w.name() + "] size_mm: a window without a picture is drawn at its size_mm, and " +
                         std::to_string(w.design_width) + "x" + std::to_string(w.design_height) +
                         " is more than a panel's " + std::to_string(PANEL_MAX_SIDE) + "x" + std::to_string(PANEL_MAX_SIDE));
    opened.design = opened.pixels = {w.design_width, w.design_height};
}

std::unique_ptr<OpenedWindow> open_panel_window(Panel &panel, const PanelConfig &config, const ConfigWindow &window,
                                                const std::vector<std::string> &names, const std::string &gauges_dir,
                                                PIXPOINT origin) {
    auto opened = std::make_unique<OpenedWindow>();
    opened->config_file = config.file;
    opened->window = window;
    opened->origin = origin;
    read_window_picture(config, *opened);
    const std::vector<std::string> folders = module_folders(config, gauges_dir);
    const std::vector<ConfigGauge> lines = gauges_in_load_order(window);
    std::vector<PlacedGauge *> loaded;
    for (size_t i = 0; i < lines.size(); ++i) {
        WindowGauge wg;
        wg.line = lines[i];
        wg.name = i < names.size() ? names[i] : window.name() + "." + lines[i].key;
        const uint32_t width = wg.line.width != 0 ? wg.line.width : NOT_RUN_SIDE;
        wg.box = design_to_panel(*opened, wg.line.x, wg.line.y, width, wg.line.height != 0 ? wg.line.height : width);
        wg.module_file = find_module(wg.line, folders, gauge_module_extension());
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
    start_gauges(panel, *opened, loaded);
    return opened;
}

void place_window_gauge(const OpenedWindow &opened, WindowGauge &wg, const ConfigGauge &line, PlacedGauge *running) {
    wg.line.x = line.x;
    wg.line.y = line.y;
    wg.line.width = line.width;
    wg.line.height = line.height;
    if (running == nullptr) {
        const uint32_t width = line.width != 0 ? line.width : NOT_RUN_SIDE;
        wg.box = design_to_panel(opened, line.x, line.y, width, line.height != 0 ? line.height : width);
        return;
    }
    wg.box = gauge_line_box(opened, wg.line, running->own_size());
    running->place = {wg.box.x, wg.box.y};
    running->placed_size = {UINT32(wg.box.width), UINT32(wg.box.height)};
}

void draw_not_run(PanelPicture &picture, const OpenedWindow &opened) {
    for (const WindowGauge &wg : opened.gauges) {
        if (wg.not_run.empty()) continue;
        outline_boxes(picture, {wg.box}, NOT_RUN_COLOUR);
        // The label, "gauge03" over "ghost", inside the outline: stb_easy_font's quads filled as boxes.
        // A label of a few words: what would not fit the outline is cut anyway.
        std::string label = wg.line.key + "\n" + wg.line.module.substr(0, 40);
        std::vector<float> quads(label.size() * 400);  // 16 bytes a vertex, four a quad, some quads a letter
        const int count = stb_easy_font_print(0, 0, label.data(), nullptr, quads.data(), int(quads.size() * sizeof(float)));
        for (int q = 0; q < count; ++q) {
            const float *v = quads.data() + q * 16;
            const int x0 = int(v[0]), y0 = int(v[1]), x1 = int(v[8]), y1 = int(v[9]);
            for (int y = y0; y < y1; ++y) {
                const int64_t py = int64_t(wg.box.y) + 3 + y;
                if (py >= int64_t(wg.box.y) + wg.box.height - 1 || py >= int64_t(picture.height) || py < 0) continue;
                for (int x = x0; x < x1; ++x) {
                    const int64_t px = int64_t(wg.box.x) + 3 + x;
                    if (px >= int64_t(wg.box.x) + wg.box.width - 1 || px >= int64_t(picture.width) || px < 0) continue;
                    uint8_t *out = &picture.rgb[(size_t(py) * picture.width + size_t(px)) * 3];
                    out[0] = uint8_t(NOT_RUN_COLOUR >> 16);
                    out[1] = uint8_t(NOT_RUN_COLOUR >> 8);
                    out[2] = uint8_t(NOT_RUN_COLOUR);
                }
            }
        }
    }
}

std::string gauge_line_text(const OpenedWindow &opened, const ConfigGauge &line) {
    return opened.window.name() + " " + line.key + " (line " + std::to_string(line.line) + ")";
}

std::vector<ConfigKey> plan_config_keys(const OpenedWindow &opened, bool other_sections) {
    std::vector<ConfigKey> keys;
    if (!opened.config) return keys;
    std::string own = opened.window.name();
    for (char &ch : own) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    for (const ConfigKey &k : opened.config->unknown) {
        std::string section = k.section;
        for (char &ch : section) ch = char(std::tolower(static_cast<unsigned char>(ch)));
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
    std::string text;
    std::string not_run;
    for (const auto &w : windows) {
        text += "  " + w->window.name() + " " + quoted(w->window.title) + " of " + w->config_file + ": " +
                std::to_string(w->pixels.width) + "x" + std::to_string(w->pixels.height) + " pixels at panel " +
                std::to_string(w->origin.x) + "," + std::to_string(w->origin.y) + ", design space " +
                std::to_string(w->design.width) + "x" + std::to_string(w->design.height) + ", background " +
                (w->background_file.empty() ? "none" : base_name(w->background_file)) + "\n";
        for (const std::string &kept : kept_window_keys(w->window)) text += "    " + kept + " (kept, not acted on)\n";
        for (const WindowGauge &g : w->gauges) {
            if (g.not_run.empty())
                text += "    " + g.line.key + ": " + g.name + " at " + std::to_string(g.box.x) + "," +
                        std::to_string(g.box.y) + ", " + std::to_string(g.box.width) + "x" + std::to_string(g.box.height) + "\n";
            else
                not_run += "  " + gauge_line_text(*w, g.line) + " " + one_line(g.line.module + "!" + g.line.gauge_name) +
                           ": " + one_line(g.not_run) + "\n";
        }
    }
    if (text.empty()) return "";
    return "windows:\n" + text + "not run:" + (not_run.empty() ? " none\n" : "\n" + not_run);
}
