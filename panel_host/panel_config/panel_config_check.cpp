// The panel configuration check: the file's own findings, then the panel opened and judged.
#include "panel_host/panel_config/panel_config_check.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <tuple>
#include <vector>

#include "panel_host/panel_config/config_findings.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/os/crash_guard.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/text/word_forms.h"

namespace {

// The findings of the whole file, gathered as the panel is opened, then printed in line order.
struct Findings {
    // The check copies the reader's findings in first, and open_sized_window appends to this same
    // vector, so entries are not in line order until the sort before printing.
    std::vector<ConfigFinding> found;
    void problem(int line, const std::string &kind, const std::string &what) { found.push_back({line, true, kind, what}); }
    // A note is printed and counted but leaves the result at 0; only a problem turns it to 1.
    void note(int line, const std::string &kind, const std::string &what) { found.push_back({line, false, kind, what}); }
};

// Every key the bench keeps without acting on it, once a key name: what the preview leaves out.
void check_kept_keys(const PanelConfig &config, Findings &findings) {
    // `first` points into the local `keys`, so that vector must not grow or be reordered once the
    // counting loop has begun. `more` counts the lines after the first: a key written on three
    // lines ends with 2.
    struct Seen {
        const ConfigKey *first;
        int more;
    };
    std::map<std::string, Seen> seen;
    // The map iterates alphabetically; this list keeps the names in the order they first appear in
    // the file.
    std::vector<std::string> order;
    // A copy, because position=, visible= and ident= live in fields of each window rather than in
    // `unknown` and are added here. A line of 0 means the window did not write the key.
    std::vector<ConfigKey> keys = config.unknown;
    for (const ConfigWindow &w : config.windows)
        for (const auto &[key, line, value] : {std::tuple<const char *, int, const std::string *>{"position", w.position_line, &w.position},
                                               {"visible", w.visible_line, &w.visible}, {"ident", w.ident_line, &w.ident}})
            if (line != 0) keys.push_back({line, w.name(), key, *value});
    // Sorting has to come before any pointer is taken, and it makes the first key met for a name
    // the one highest in the file.
    std::stable_sort(keys.begin(), keys.end(), [](const ConfigKey &a, const ConfigKey &b) { return a.line < b.line; });
    for (const ConfigKey &k : keys) {
        const std::string name = lower(k.key);
        // try_emplace leaves an existing entry alone, so `first` stays at the earliest line and a
        // repeat only raises `more`. Names are compared in lower case, while the note shows the
        // first spelling.
        auto [it, fresh] = seen.try_emplace(name, Seen{&k, 0});
        if (fresh) order.push_back(name);
        else ++it->second.more;
    }
    for (const std::string &name : order) {
        const Seen &s = seen[name];
        findings.note(s.first->line, "kept",
                      config.text(s.first->key) + "= (in [" + config.text(s.first->section) + "]" +
                          (s.more == 0 ? "" : " and " + std::to_string(s.more) + " more line" + (s.more == 1 ? "" : "s")) +
                          ") is kept, not acted on: the preview does without it");
    }
}

// Right and bottom edges are exclusive: in a window 100 wide at 0, a box at 60 of width 40 ends at
// 100 and is inside, and one of width 41 is not. The sums are made in 64 bits so that large
// coordinates cannot overflow.
bool inside(const PIXBOX &box, const OpenedWindow &w) {
    return box.x >= w.origin.x && box.y >= w.origin.y &&
           int64_t(box.x) + box.width <= int64_t(w.origin.x) + w.pixels.width &&
           int64_t(box.y) + box.height <= int64_t(w.origin.y) + w.pixels.height;
}

// Boxes that merely touch do not overlap: one at 0 of width 10 and one at 10 fail the test 10 < 0
// + 10.
bool overlap(const PIXBOX &a, const PIXBOX &b) {
    return a.x < int64_t(b.x) + b.width && b.x < int64_t(a.x) + a.width && a.y < int64_t(b.y) + b.height &&
           b.y < int64_t(a.y) + a.height;
}

// Boxes are held in the panel's coordinates, and the message gives them relative to the window: x
// 1034 in a window whose origin is 1024 reads as 10.
std::string box_text(const OpenedWindow &w, const PIXBOX &box) {
    return std::to_string(box.x - w.origin.x) + "," + std::to_string(box.y - w.origin.y) + " " +
           std::to_string(box.width) + "x" + std::to_string(box.height);
}

// Needs the window already opened in `panel`, since the second half asks the panel for the click
// areas of its running gauges. The first half works from the boxes alone.
void check_placement(Panel &panel, const OpenedWindow &w, Findings &findings) {
    const PIXBOX window{w.origin.x, w.origin.y, SINT32(w.pixels.width), SINT32(w.pixels.height)};
    for (const WindowGauge &g : w.gauges) {
        // A gauge that does not run is judged only when its line writes both W and H, so that its
        // box does not rest on a size the gauge would have to supply.
        const bool sized = g.not_run.empty() || (g.line.width != 0 && g.line.height != 0);
        if (!sized || g.box.width == 0 || inside(g.box, w)) continue;
        // Tells the two messages apart: in a window 100 wide, a box at 90 of width 20 is partly
        // outside, and one at 100 is wholly outside.
        const bool seen = overlap(g.box, window);
        findings.problem(g.line.line, "outside",
                         "[" + w.window.name() + "] " + g.line.key + " lies " + (seen ? "partly" : "wholly") +
                             " outside its window: at " + box_text(w, g.box) + " pixels in a window of " +
                             std::to_string(w.pixels.width) + "x" + std::to_string(w.pixels.height) +
                             (seen ? ": the part outside is drawn over what lies beside the window"
                                   : ": it cannot be seen or clicked in the window"));
    }
    // Each pair is met once, with i the later line and j an earlier one. The finding stands at the
    // later line, whose gauge takes the click.
    for (size_t i = 0; i < w.gauges.size(); ++i) {
        const PlacedGauge *later = w.gauges[i].not_run.empty() ? panel.find(w.gauges[i].name) : nullptr;
        if (later == nullptr) continue;
        for (size_t j = 0; j < i; ++j) {
            const PlacedGauge *earlier = w.gauges[j].not_run.empty() ? panel.find(w.gauges[j].name) : nullptr;
            if (earlier == nullptr) continue;
            // A gauge may have several click areas; the flag stops at the first overlapping pair,
            // so two gauges give one finding at most.
            bool found = false;
            for (const PIXBOX &a : panel.click_areas_of(*later))
                for (const PIXBOX &b : panel.click_areas_of(*earlier))
                    if (!found && overlap(a, b)) {
                        found = true;
                        findings.problem(w.gauges[i].line.line, "overlap",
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
    // Both maps are filled from all windows before any lookup and hold the running gauges alone.
    // `line_of` points into the opened windows, which must stay unchanged meanwhile.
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
                    // The count test must come first: operator[] would insert a missing binder
                    // with window 0 and make it look like a gauge of the first window. A binder in
                    // the same window or a later one is passed over, as only an earlier window
                    // opened without this publisher.
                    if (window_of.count(binder) == 0 || window_of[binder] >= i) continue;
                    const OpenedWindow &earlier = *windows[window_of[binder]];
                    findings.note(g.line.line, "late publisher",
                                  "[" + windows[i]->window.name() + "] " + g.line.key + " (" + g.name + ") publishes " +
                                      quoted(name) + ", which " + line_of[binder]->line.key + " (" + binder + ") of " +
                                      earlier.window.name() + " bound at its initialize, before " +
                                      windows[i]->window.name() + " opened: it is bound at " + binder + "'s next initialize");
                }
        }
}

// "panel.cfg:14: window: [Window00] "Main" shows background panel.bmp (file_1024=), 1024x768 pixels, ..."
void tell_window(const std::string &file, const PanelConfig &config, const OpenedWindow &w, std::ostream &out) {
    const int line = w.window.section_line;
    out << file << ":" << line << ": window: [" << w.window.name() << "]"
        << (w.window.title.empty() ? "" : " " + quoted_text(w.window.title)) << " shows " << picture_text(w) << ", "
        << w.pixels.width << "x" << w.pixels.height << " pixels, design space " << w.design.width << "x" << w.design.height
        << "\n";
    (void)config;
}

// The cycles a preview runs before it is looked at: each cycle every running gauge of the window is
// updated, then generated, then drawn, as a scenario's `cycle` does.
enum : int { PREVIEW_CYCLES = 3 };

// The first BenchError ends the remaining steps and cycles of this window with one finding. It is
// caught here, so the caller goes on to the next window.
void run_preview_cycles(Panel &panel, const OpenedWindow &w, Findings &findings) {
    std::vector<std::pair<const WindowGauge *, PlacedGauge *>> running;
    for (const WindowGauge &g : w.gauges)
        if (PlacedGauge *placed = g.not_run.empty() ? panel.find(g.name) : nullptr) running.emplace_back(&g, placed);
    // Declared outside the try and set before each call, so that the handler can name the gauge
    // that threw.
    const WindowGauge *current = nullptr;
    try {
        for (int cycle = 1; cycle <= PREVIEW_CYCLES; ++cycle) {
            // Finishes one step for all running gauges before the next begins, so a gauge
            // generates only after its neighbours have updated.
            const auto each = [&](const char *step, auto &&call) {
                for (const auto &[g, placed] : running) {
                    current = g;
                    // Set anew before each call, so that the crash guard holds the line, gauge,
                    // step and cycle being run.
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
        findings.problem(current->line.line, "preview cycle",
                         "[" + w.window.name() + "] " + current->line.key + " fails in a preview cycle: " + error.what());
    }
}

}  // namespace

// Opens the windows one by one in a single panel, then makes the checks that need all of them,
// runs the cycles and closes the panel. The window lines are written as the windows open; findings
// wait until the end.
int check_panel_config_file(const std::string &file, const std::string &gauges_dir, std::ostream &out) {
    PanelConfig config;
    try {
        config = read_panel_config_file(file);
    } catch (const BenchError &error) {
        // Only a failure to read the file as a whole leaves by exception; the prefix is put before
        // the reader's own message.
        throw BenchError(std::string("not a panel configuration the bench can read: ") + error.what());
    }
    const auto shared = std::make_shared<const PanelConfig>(config);
    Findings findings;
    findings.found = config.findings;
    FileFinder files;
    if (!files.readable(gauges_dir))
        findings.problem(0, "gauges folder", "--gauges " + gauges_dir +
                                                 ": no such folder: the gauge lines find their modules in the configuration's folder alone");
    check_kept_keys(config, findings);

    // One panel serves all windows, so that publishers and binders of different windows meet in
    // the same registry.
    Panel panel;
    std::vector<std::unique_ptr<OpenedWindow>> windows;
    std::vector<PIXBOX> placed;
    std::set<std::string> taken;
    int told = 0;  // windows told, as many as findings of one kind
    for (const ConfigWindow &w : config.windows) {
        const std::vector<std::string> names = window_gauge_names(w, taken);
        // The picture read once: for the window's size and place, then for the window opened.
        auto sized = std::make_unique<OpenedWindow>();
        sized->window = w;
        PIXPOINT origin{};
        // Without a picture the window is not opened and takes no part in the later checks. Its
        // findings sit in `sized`, which is destroyed on `continue`, so they are copied out first.
        if (!read_window_picture(config, *sized, files)) {
            findings.found.insert(findings.found.end(), sized->findings.begin(), sized->findings.end());
            continue;
        }
        // The box is recorded for the windows placed after it. When place_window returns false
        // nothing is recorded, yet the window is still opened at `origin`.
        if (place_window(placed, sized->pixels, origin))
            placed.push_back({origin.x, origin.y, SINT32(sized->pixels.width), SINT32(sized->pixels.height)});
        set_crash_where(file + ": opening " + w.name());
        std::unique_ptr<OpenedWindow> opened =
            open_sized_window(panel, config, std::move(sized), names, gauges_dir, origin, files, findings.found);
        opened->config = shared;
        // `told` keeps counting past the limit, so the line after the loop can give the rest:
        // three windows over the limit read as "and 3 more windows".
        if (++told <= FindingPrinter::LINES_PER_KIND) tell_window(file, config, *opened, out);
        // A line with `not_read` set is left out, because the reader has already reported it; this
        // speaks of lines that were read well but whose gauge did not run.
        for (const WindowGauge &g : opened->gauges)
            if (!g.not_run.empty() && g.line.not_read.empty())
                findings.problem(g.line.line, "not run",
                                 "[" + w.name() + "] " + g.line.key + " " + line_gauge_text(*opened, g.line) +
                                     " does not run: " + g.not_run);
        check_placement(panel, *opened, findings);
        windows.push_back(std::move(opened));
    }
    if (told > FindingPrinter::LINES_PER_KIND)
        out << file << ": window: ... and " << told - FindingPrinter::LINES_PER_KIND << " more windows\n";
    // Runs after the last window has opened, as it compares windows, and before the cycles, so
    // that it judges the registry as the openings left it.
    check_late_publishers(panel, windows, findings);
    for (const auto &opened : windows) run_preview_cycles(panel, *opened, findings);
    // Replaces the place of the last preview step, which would otherwise still stand while the
    // gauges are shut down.
    set_crash_where(file + ": closing the panel");
    panel.close();
    // Every gauge is gone: what the check says is decided, and nothing on another thread changes it.
    begin_verdict();

    // A stable sort keeps findings of one line in the order they were gathered, the reader's
    // first.
    std::stable_sort(findings.found.begin(), findings.found.end(),
                     [](const ConfigFinding &a, const ConfigFinding &b) { return a.line < b.line; });
    FindingPrinter printer(file, out);
    printer.say(findings.found);
    printer.cuts();
    out << file << ": ";
    // The counts are complete only after say(). The last line reads, for example, "clean, 2 notes"
    // or "1 problem, 1 note".
    if (printer.problems() == 0) out << "clean";
    else out << printer.problems() << (printer.problems() == 1 ? " problem" : " problems");
    if (printer.notes() != 0) out << ", " << printer.notes() << (printer.notes() == 1 ? " note" : " notes");
    out << "\n";
    return printer.problems() == 0 ? 0 : 1;
}
