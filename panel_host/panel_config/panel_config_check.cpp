// The panel configuration check: the file's own findings, then the panel opened and judged.
#include "panel_host/panel_config/panel_config_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "panel_host/panel_config/panel_window.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"

namespace {

class Findings {
public:
    Findings(const std::string &file, std::ostream &out) : file_(file), out_(out) {}

    void problem(int line, const std::string &what) { say(line, "problem", what), ++problems_; }
    void note(int line, const std::string &what) { say(line, "note", what), ++notes_; }
    // An error of the bench's, "FILE:LINE: what", as a problem at its line.
    void problem(const BenchError &error) {
        std::string text = error.what();
        const std::string prefix = file_ + ":";
        int line = 0;
        if (text.compare(0, prefix.size(), prefix) == 0) {
            size_t at = prefix.size();
            while (at < text.size() && std::isdigit(static_cast<unsigned char>(text[at]))) line = line * 10 + (text[at++] - '0');
            if (text.compare(at, 2, ": ") == 0) text.erase(0, at + 2);
        }
        problem(line, text);
    }
    int finish() {
        // Every gauge is gone: what the check says is decided, and nothing on another thread changes it.
        begin_verdict();
        out_ << file_ << ": ";
        if (problems_ == 0) out_ << "clean";
        else out_ << problems_ << (problems_ == 1 ? " problem" : " problems");
        if (notes_ != 0) out_ << ", " << notes_ << (notes_ == 1 ? " note" : " notes");
        out_ << "\n";
        return problems_ == 0 ? 0 : 1;
    }

private:
    std::string file_;
    std::ostream &out_;
    int problems_ = 0;
    int notes_ = 0;

    void say(int line, const char *kind, const std::string &what) {
        out_ << file_ << (line > 0 ? ":" + std::to_string(line) : std::string()) << ": " << kind << ": " << one_line(what)
             << "\n";
    }
};

void check_unopened(const PanelConfig &config, Findings &findings) {
    const std::string after = config.windows.back().name();
    for (const ConfigKey &k : config.unopened) {
        if (k.section == "Window Titles")
            findings.problem(k.line, k.key + " is titled, but the windows are opened from Window00 up to the first missing number: " +
                                         k.key + " comes after " + after + " and a gap, and is never opened");
        else
            findings.problem(k.line, "[" + k.key + "] has no title in [Window Titles]: it is never opened");
    }
}

void check_numbers(const ConfigWindow &w, Findings &findings) {
    std::map<int, int> first_line;
    int highest = -1;
    for (const ConfigGauge &g : w.gauges) {
        auto [it, fresh] = first_line.emplace(g.number, g.line);
        if (!fresh)
            findings.problem(g.line, "[" + w.name() + "] " + g.key + " is given again (first at line " +
                                         std::to_string(it->second) + "): both lines are loaded");
        highest = std::max(highest, g.number);
    }
    for (int n = 0; n < highest; ++n)
        if (first_line.count(n) == 0)
            findings.problem(w.section_line, "[" + w.name() + "] has no " + numbered_key("gauge", n) + " (its gauges go from gauge00 to " +
                                                 numbered_key("gauge", highest) + ")");
}

bool inside(const PIXBOX &box, const OpenedWindow &w) {
    return box.x >= w.origin.x && box.y >= w.origin.y &&
           int64_t(box.x) + box.width <= int64_t(w.origin.x) + w.pixels.width &&
           int64_t(box.y) + box.height <= int64_t(w.origin.y) + w.pixels.height;
}

bool overlap(const PIXBOX &a, const PIXBOX &b) {
    return a.x < int64_t(b.x) + b.width && b.x < int64_t(a.x) + a.width && a.y < int64_t(b.y) + b.height &&
           b.y < int64_t(a.y) + a.height;
}

std::string box_text(const OpenedWindow &w, const PIXBOX &box) {
    return std::to_string(box.x - w.origin.x) + "," + std::to_string(box.y - w.origin.y) + " " +
           std::to_string(box.width) + "x" + std::to_string(box.height);
}

void check_placement(Panel &panel, const OpenedWindow &w, Findings &findings) {
    for (const WindowGauge &g : w.gauges) {
        const bool sized = g.not_run.empty() || (g.line.width != 0 && g.line.height != 0);
        if (sized && !inside(g.box, w))
            findings.problem(g.line.line, "[" + w.window.name() + "] " + g.line.key + " lies outside its window: at " +
                                              box_text(w, g.box) + " pixels in a window of " + std::to_string(w.pixels.width) + "x" +
                                              std::to_string(w.pixels.height));
    }
    for (size_t i = 0; i < w.gauges.size(); ++i) {
        const PlacedGauge *later = w.gauges[i].not_run.empty() ? panel.find(w.gauges[i].name) : nullptr;
        if (later == nullptr) continue;
        for (size_t j = 0; j < i; ++j) {
            const PlacedGauge *earlier = w.gauges[j].not_run.empty() ? panel.find(w.gauges[j].name) : nullptr;
            if (earlier == nullptr) continue;
            bool found = false;
            for (const PIXBOX &a : panel.click_areas_of(*later))
                for (const PIXBOX &b : panel.click_areas_of(*earlier))
                    if (!found && overlap(a, b)) {
                        found = true;
                        findings.problem(w.gauges[i].line.line,
                                         "[" + w.window.name() + "] " + w.gauges[i].line.key + "'s click area " + box_text(w, a) +
                                             " overlaps that of " + w.gauges[j].line.key + " (line " +
                                             std::to_string(w.gauges[j].line.line) + ") " + box_text(w, b) + ": a click there goes to " +
                                             w.gauges[i].line.key + ", the later one");
                    }
        }
    }
}

// A publisher whose window opened after the window of a gauge that bound its name found nobody:
// that gauge is bound to it only at its next initialize.
void check_late_publishers(const Panel &panel, const std::vector<std::unique_ptr<OpenedWindow>> &windows,
                           Findings &findings) {
    std::map<std::string, size_t> window_of;
    std::map<std::string, const WindowGauge *> line_of;
    for (size_t i = 0; i < windows.size(); ++i)
        for (const WindowGauge &g : windows[i]->gauges)
            if (g.not_run.empty()) window_of[g.name] = i, line_of[g.name] = &g;
    for (size_t i = 0; i < windows.size(); ++i)
        for (const WindowGauge &g : windows[i]->gauges) {
            if (!g.not_run.empty()) continue;
            for (const std::string &name : panel.registry.names_registered_by(g.name))
                for (const std::string &binder : panel.registry.unbound_binders(name)) {
                    if (window_of.count(binder) == 0 || window_of[binder] >= i) continue;
                    const OpenedWindow &earlier = *windows[window_of[binder]];
                    findings.note(g.line.line, "[" + windows[i]->window.name() + "] " + g.line.key + " (" + g.name + ") publishes " +
                                                   quoted(name) + ", which " + line_of[binder]->line.key + " (" + binder +
                                                   ") of " + earlier.window.name() + " bound at its initialize, before " +
                                                   windows[i]->window.name() + " opened: it is bound at " + binder +
                                                   "'s next initialize");
                }
        }
}

// The cycles a preview runs before it is looked at: each cycle every running gauge of the window is
// updated, then generated, then drawn, as a scenario's `cycle` does.
enum : int { PREVIEW_CYCLES = 3 };

void run_preview_cycles(Panel &panel, const OpenedWindow &w, Findings &findings) {
    std::vector<std::pair<const WindowGauge *, PlacedGauge *>> running;
    for (const WindowGauge &g : w.gauges)
        if (PlacedGauge *placed = g.not_run.empty() ? panel.find(g.name) : nullptr) running.emplace_back(&g, placed);
    const WindowGauge *current = nullptr;
    try {
        for (int cycle = 1; cycle <= PREVIEW_CYCLES; ++cycle) {
            const auto each = [&](const char *step, auto &&call) {
                for (const auto &[g, placed] : running) {
                    current = g;
                    set_crash_where(w.config_file + ":" + std::to_string(g->line.line) + ": [" + w.window.name() + "] " +
                                    g->line.key + ", " + step + " of preview cycle " + std::to_string(cycle));
                    call(*placed);
                }
            };
            each("update", [&](PlacedGauge &p) { panel.update(p); });
            each("generate", [&](PlacedGauge &p) { panel.generate(p, 0); });
            each("draw", [&](PlacedGauge &p) { panel.draw(p); });
        }
    } catch (const BenchError &error) {
        findings.problem(current->line.line, "[" + w.window.name() + "] " + current->line.key + " fails in a preview cycle: " +
                                                 error.what());
    }
}

}  // namespace

int check_panel_config_file(const std::string &file, const std::string &gauges_dir, std::ostream &out) {
    PanelConfig config;
    try {
        config = read_panel_config_file(file);
    } catch (const BenchError &error) {
        throw BenchError(std::string("not a panel configuration the bench can read: ") + error.what());
    }
    Findings findings(file, out);
    check_unopened(config, findings);
    for (const ConfigWindow &w : config.windows) check_numbers(w, findings);

    Panel panel;
    std::vector<std::unique_ptr<OpenedWindow>> windows;
    std::set<std::string> taken;
    int64_t left = 0;
    for (const ConfigWindow &w : config.windows) {
        const std::vector<std::string> names = window_gauge_names(w, taken);
        set_crash_where(file + ": opening " + w.name());
        try {
            windows.push_back(open_panel_window(panel, config, w, names, gauges_dir, {SINT32(std::min<int64_t>(left, 1 << 20)), 0}));
        } catch (const BenchError &error) {
            findings.problem(error);
            continue;
        }
        const OpenedWindow &opened = *windows.back();
        left += opened.pixels.width + WINDOW_GAP;
        for (const WindowGauge &g : opened.gauges)
            if (!g.not_run.empty())
                findings.problem(g.line.line, "[" + w.name() + "] " + g.line.key + " " + g.line.module + "!" + g.line.gauge_name +
                                                  " does not run: " + g.not_run);
        check_placement(panel, opened, findings);
    }
    check_late_publishers(panel, windows, findings);
    for (const auto &opened : windows) run_preview_cycles(panel, *opened, findings);
    set_crash_where(file + ": closing the panel");
    panel.close();
    return findings.finish();
}
