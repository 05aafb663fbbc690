// The live panel's edit mode: selection, drags, the arrow keys, undo, and saving into panel.cfg.
#include "panel_host/live/live_edit.h"

#include <algorithm>
#include <utility>

#include "panel_host/host/panel_limits.h"
#include "panel_host/input/input_file.h"
#include "panel_host/panel_config/panel_window.h"
#include "panel_host/text/bench_error.h"

namespace {

// Division in C++ rounds toward zero, so negative values take their own branch: floor_div(-7, 2)
// gives -((7 + 1) / 2) = -4, not -3. The formula holds for a positive b.
int64_t floor_div(int64_t a, int64_t b) { return a >= 0 ? a / b : -((-a + b - 1) / b); }

// Panel pixels along one side as whole design units of the window, rounded to the nearest.
int64_t design_units(int64_t pixels_moved, uint32_t design, uint32_t pixels) {
    // Rounds by taking the floor of (2 * moved * design + pixels) / (2 * pixels). With 1000 design
    // units over 400 pixels, 3 pixels are 7.5 units and give 8, and -3 pixels give -7, so halves
    // go up on both sides of zero. The max() keeps the divisor above zero for a window without
    // pixels.
    return floor_div(2 * pixels_moved * int64_t(design) + int64_t(pixels), 2 * int64_t(std::max<uint32_t>(pixels, 1)));
}

// A coordinate moved by hand stays within its window's design space, unless the line put it
// outside already (then it may go as far back as it was).
int32_t kept_in_window(int64_t value, int32_t before, uint32_t design) {
    // Both ends are stretched to take in `before`: in a window 100 units wide a gauge at -20 may
    // take -20 to 99, and one at 120 may take 0 to 120. drag() passes the start of the drag, while
    // nudge() passes the current place, so there the extra room shrinks with every step inward.
    const int64_t low = std::min<int64_t>(0, before), high = std::max<int64_t>(int64_t(design) - 1, before);
    return int32_t(std::clamp<int64_t>(value, low, high));
}

// At least 1, because a width or height of 0 stands for a number the line does not give.
uint32_t side(int64_t value) { return uint32_t(std::clamp<int64_t>(value, 1, PANEL_CONFIG_MAX_DESIGN_SIDE)); }

// The four numbers alone decide. Key, line number and text are left out, so a line that merely
// shifted within the file still counts as unmoved.
bool same_numbers(const ConfigGauge &a, const ConfigGauge &b) {
    return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

// The right and bottom edges are outside: a box at 10 with width 5 covers 10 to 14. The sums are
// 64-bit so that a box near the end of the 32-bit range does not overflow.
bool inside(PIXPOINT p, const PIXBOX &b) {
    return int64_t(p.x) >= b.x && int64_t(p.y) >= b.y && int64_t(p.x) < int64_t(b.x) + b.width &&
           int64_t(p.y) < int64_t(b.y) + b.height;
}

std::string plural(size_t n, const char *one, const char *many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

}  // namespace

// Null for a line that does not run, and for one whose gauge has left the panel. The callers
// handle both: the null goes on to place_window_gauge(), or drag() uses the outline's size
// instead.
PlacedGauge *LiveEdit::running(const WindowGauge &wg) const {
    return wg.not_run.empty() ? panel_.find(wg.name) : nullptr;
}

// The pointer points into files_, so it must not be kept across read_files(), which adds and
// removes entries. Null means that the window's file has not been read, which keeps its gauges out
// of hit() and draw().
LiveEdit::ReadFile *LiveEdit::file_of(const OpenedWindow &w) {
    for (ReadFile &f : files_)
        if (f.path == w.config_file) return &f;
    return nullptr;
}

const LiveEdit::ReadFile *LiveEdit::file_of(const OpenedWindow &w) const {
    for (const ReadFile &f : files_)
        if (f.path == w.config_file) return &f;
    return nullptr;
}

// Walks windows and gauges from the last to the first and stops at the first box that holds the
// point. `found` is written only when the result is true.
bool LiveEdit::hit(PIXPOINT point, Ref &found) const {
    const auto &windows = runner_.windows();
    for (size_t w = windows.size(); w-- > 0;) {
        if (file_of(*windows[w]) == nullptr) continue;
        const auto &gauges = windows[w]->gauges;
        // The topmost first: a later line is drawn over an earlier one.
        for (size_t g = gauges.size(); g-- > 0;)
            if (inside(point, gauges[g].box)) {
                found = {w, g};
                return true;
            }
    }
    return false;
}

int LiveEdit::action_at(PIXPOINT point, int32_t corner) const {
    Ref r;  // hit() finds only what is valid
    if (!on_ || !hit(point, r)) return 0;
    const PIXBOX &b = gauge_of(r).box;
    // hit() has already made sure that the point lies inside the box, so the lower bounds are
    // enough. With a box at x 100, width 50 and corner 8, x from 142 to 149 counts as the corner;
    // a gauge no larger than `corner` can only be resized.
    const bool at_corner = int64_t(point.x) >= int64_t(b.x) + b.width - corner &&
                           int64_t(point.y) >= int64_t(b.y) + b.height - corner;
    return at_corner ? 2 : 1;
}

// The one way in which drag(), nudge() and undo() change a line. It also keeps read_ in step, so
// that unsaved() and save() know what differs from the file.
bool LiveEdit::place(const Ref &r, ConfigGauge numbers) {
    OpenedWindow &w = window_of(r);
    WindowGauge &wg = gauge_of(r);
    const ConfigGauge before = wg.line;
    const int32_t reach = PANEL_CONFIG_MAX_COORDINATE;
    numbers.x = std::clamp(numbers.x, -reach, reach);
    numbers.y = std::clamp(numbers.y, -reach, reach);
    PlacedGauge *g = running(wg);
    place_window_gauge(w, wg, numbers, g);
    // The size in pixels is known only once the gauge has been placed, so the limit is tested
    // afterwards and a gauge too large is put back to `before`. read_ is not touched in that case.
    if (uint32_t(wg.box.width) > PANEL_MAX_SIDE || uint32_t(wg.box.height) > PANEL_MAX_SIDE) {
        place_window_gauge(w, wg, before, g);
        return false;
    }
    // Must follow the placing, since value_text() builds the text from the numbers the line now
    // holds.
    wg.line.text = value_text(r);
    const auto known = std::find_if(read_.begin(), read_.end(), [&](const AsRead &a) { return a.ref == r; });
    if (known == read_.end()) {
        // No entry means that the line stood where the file has it, so `before` holds the file's
        // numbers. Moving x from 10 to 12 adds an entry with 10, going on to 15 leaves that entry
        // alone, and returning to 10 erases it.
        if (!same_numbers(before, wg.line)) read_.push_back({r, before});
    }
    else if (same_numbers(known->line, wg.line)) read_.erase(known);  // back where the file has it
    return true;
}

GaugePlacement LiveEdit::placement(const Ref &r) const {
    const ConfigGauge &line = gauge_of(r).line;
    return {window_of(r).window.name(), line.key, line.line, line.x, line.y, line.width, line.height};
}

std::string LiveEdit::value_text(const Ref &r) const {
    const ReadFile *file = file_of(window_of(r));
    std::string text;
    // When the writer refuses the line, the text it had is kept.
    try {
        text = placed_gauge_line(file->path, file->bytes, placement(r));
    } catch (const BenchError &) {
        return gauge_of(r).line.text;
    }
    // As the reader keeps it: after the '=', without the comment and the spaces around.
    text = text.substr(0, std::min(text.find("//"), text.find(';')));
    // Without an '=', find() gives npos and npos + 1 wraps to 0, so the whole text stays. "key =
    // a, 10,20 ; note" ends up as "a, 10,20".
    text = text.substr(std::min(text.find('=') + 1, text.size()));
    const size_t first = text.find_first_not_of(" \t"), last = text.find_last_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, last - first + 1);
}

std::string LiveEdit::line_text(const Ref &r) const {
    const OpenedWindow &w = window_of(r);
    const ConfigGauge &line = gauge_of(r).line;
    const ReadFile *file = file_of(w);
    const bool moved = std::any_of(read_.begin(), read_.end(), [&](const AsRead &a) { return a.ref == r; });
    const std::string state = moved ? "   (not written: Ctrl+S writes it)" : "";
    try {
        return w.window.name() + " line " + std::to_string(line.line) + ": " +
               placed_gauge_line(file->path, file->bytes, placement(r)) + state;
    } catch (const BenchError &error) {
        return w.window.name() + " " + line.key + ": " + error.what();
    }
}

// Takes the file's bytes as they are now, drops the moves and undo steps of its windows, and
// places every matched line whose numbers differ. On a read or parse error it returns early, with
// bytes, moves and steps as they were.
LiveEdit::Reread LiveEdit::reread(ReadFile &file) {
    Reread found;
    PanelConfig config;
    try {
        // Bytes the reader refuses are not taken: a save then compares with the bytes read before,
        // which the file no longer holds, and writes nothing.
        std::string bytes = read_input_file(file.path, "panel configuration", PANEL_CONFIG_MAX_BYTES);
        config = parse_panel_config_text(file.path, bytes);
        file.bytes = std::move(bytes);
    } catch (const BenchError &error) {
        found.text = std::string("cannot read it again: ") + error.what();
        return found;
    }
    found.read = true;
    const auto &windows = runner_.windows();
    // The index is checked first, because a kept Ref may name a window that a reload has taken
    // away.
    const auto of_file = [&](size_t w) { return w < windows.size() && windows[w]->config_file == file.path; };
    read_.erase(std::remove_if(read_.begin(), read_.end(), [&](const AsRead &a) { return of_file(a.ref.window); }),
                read_.end());
    undo_.erase(std::remove_if(undo_.begin(), undo_.end(), [&](const Step &s) { return of_file(s.ref.window); }),
                undo_.end());
    for (size_t w = 0; w < windows.size(); ++w) {
        if (!of_file(w)) continue;
        OpenedWindow &opened = *windows[w];
        // Null when the file no longer has this window; `lines` is then empty and each of the
        // window's gauges counts as unmatched.
        const ConfigWindow *now = config.window(opened.window.name());
        const std::vector<ConfigGauge> lines = now != nullptr ? gauges_in_load_order(*now) : std::vector<ConfigGauge>{};
        std::vector<bool> taken(lines.size(), false);
        for (WindowGauge &wg : opened.gauges) {
            // The line of the same key, the first not yet matched (two lines of one key keep their order).
            size_t i = 0;
            while (i < lines.size() && (taken[i] || lines[i].key != wg.line.key)) ++i;
            if (i == lines.size()) {
                ++found.unmatched;
                continue;
            }
            taken[i] = true;
            wg.line.line = lines[i].line;
            wg.line.text = lines[i].text;
            if (same_numbers(wg.line, lines[i])) continue;
            // Placed directly and not through place(), which would record the file's own numbers
            // as a move still to be written.
            place_window_gauge(opened, wg, lines[i], running(wg));
            ++found.moved;
        }
        // Lines of the file that no gauge took. A renamed key thus counts twice, once as gone and
        // once as new.
        found.unmatched += size_t(std::count(taken.begin(), taken.end(), false));
    }
    found.text = "read again: " + plural(found.moved, "gauge line", "gauge lines") + " placed as the file has them";
    if (found.unmatched != 0)
        found.text += "; " + plural(found.unmatched, "line is", "lines are") +
                      " new or gone (they run as the file has them once it is opened again)";
    return found;
}

std::string LiveEdit::read_files() {
    std::string told;
    for (const auto &w : runner_.windows()) {
        // A file already in files_ is not read again, so moves not yet written outlive edit mode
        // being switched off and on.
        if (w->config_file.empty() || file_of(*w) != nullptr) continue;
        // The entry goes in first because reread() fills it in place. It is taken out again on
        // failure, so that file_of() does not find a file whose bytes were not read.
        files_.push_back({w->config_file, ""});
        const Reread found = reread(files_.back());
        if (!found.read) {
            told += "; " + w->config_file + ": " + found.text;
            files_.pop_back();
            continue;
        }
        // Read as the panel opened it: nothing to tell. Else the file changed since.
        if (found.moved != 0 || found.unmatched != 0)
            told += "; " + w->config_file + " changed since the panel opened it, " + found.text;
    }
    return told;
}

void LiveEdit::read_again() {
    selected_ = false;
    drag_ = Drag::none;
    // reread() matches against the runner's windows, so a reload must have put the new windows in
    // place before it calls this.
    for (ReadFile &file : files_) reread(file);
}

bool LiveEdit::valid(const Ref &r) const {
    const auto &windows = runner_.windows();
    return r.window < windows.size() && r.gauge < windows[r.window]->gauges.size() &&
           file_of(*windows[r.window]) != nullptr;
}

// The panel's windows may be opened anew (a reload): what no longer exists is forgotten.
void LiveEdit::forget_what_is_gone() {
    // The drag ends together with the selection, since a drag works on selection_.
    if (selected_ && !valid(selection_)) selected_ = false, drag_ = Drag::none;
    read_.erase(std::remove_if(read_.begin(), read_.end(), [&](const AsRead &a) { return !valid(a.ref); }), read_.end());
    undo_.erase(std::remove_if(undo_.begin(), undo_.end(), [&](const Step &s) { return !valid(s.ref); }), undo_.end());
}

std::string LiveEdit::toggle() {
    forget_what_is_gone();
    if (on_) {
        on_ = false;
        drag_ = Drag::none;
        return "edit mode off" + (read_.empty() ? std::string() : ": " + plural(read_.size(), "gauge line", "gauge lines") +
                                                                      " moved and not written (Ctrl+S writes them)");
    }
    const std::string told = read_files();
    // One file that can be read is enough to turn the mode on; the others are named in `told` and
    // their gauges stay out of reach.
    if (files_.empty())
        return told.empty() ? "edit mode places the gauge lines of a panel.cfg: this panel was opened from none"
                            : "edit mode stays off" + told;
    on_ = true;
    return "edit mode: drag a gauge to move it, its corner to resize it, arrows move it (Shift: ten); Ctrl+S writes, "
           "Ctrl+Z undoes" + told;
}

std::string LiveEdit::press(PIXPOINT point, int32_t corner) {
    forget_what_is_gone();
    Ref r;
    if (!hit(point, r)) {
        selected_ = false;
        return "no gauge line here: click a gauge to select it";
    }
    selected_ = true;
    selection_ = r;
    drag_ = action_at(point, corner) == 2 ? Drag::resize : Drag::move;
    drag_from_ = point;
    drag_start_ = gauge_of(r).line;
    return line_text(r);
}

std::string LiveEdit::drag(PIXPOINT point) {
    forget_what_is_gone();
    if (drag_ == Drag::none || !selected_) return "";
    const OpenedWindow &w = window_of(selection_);
    const WindowGauge &wg = gauge_of(selection_);
    // Measured from the point of the press and not from the last pointer event, so rounding does
    // not add up. At 1000 units over 400 pixels, ten steps of one pixel would give 3 units each,
    // 30 in all, where the whole way is 25.
    const int64_t dx = design_units(int64_t(point.x) - drag_from_.x, w.design.width, w.pixels.width);
    const int64_t dy = design_units(int64_t(point.y) - drag_from_.y, w.design.height, w.pixels.height);
    ConfigGauge numbers = drag_start_;
    if (drag_ == Drag::move) {
        numbers.x = kept_in_window(drag_start_.x + dx, drag_start_.x, w.design.width);
        numbers.y = kept_in_window(drag_start_.y + dy, drag_start_.y, w.design.height);
    } else {
        // The size the line gives now, in design units: its W and H, else the gauge's own size
        // (which the reader takes as design units), else that of the outline of a line not run.
        const PlacedGauge *g = running(wg);
        const PIXSIZE own = g != nullptr ? g->own_size() : PIXSIZE{NOT_RUN_SIDE, NOT_RUN_SIDE};
        const int64_t width = drag_start_.width != 0 ? drag_start_.width : own.width;
        // A line without W gets one only when the pointer has moved sideways: own width 120 and dx
        // 5 write 125, while a purely vertical drag leaves the line without W.
        if (drag_start_.width != 0 || dx != 0) numbers.width = side(width + dx);
        // A line with W alone keeps W alone: the gauge keeps its proportions.
        if (drag_start_.height != 0) numbers.height = side(int64_t(drag_start_.height) + dy);
    }
    // place() has put back the numbers from before this call, so the gauge stays at the last size
    // that fitted.
    if (!place(selection_, numbers)) return line_text(selection_) + "   (no larger: a gauge is at most 4096 pixels a side)";
    return line_text(selection_);
}

std::string LiveEdit::release(PIXPOINT point) {
    if (drag_ == Drag::none) return "";
    const std::string text = drag(point);
    if (drag_ == Drag::none) return text;  // the gauge went meanwhile
    drag_ = Drag::none;
    // One step for the whole drag, from its start to its end. A plain click changes no numbers and
    // adds none.
    if (!same_numbers(gauge_of(selection_).line, drag_start_)) undo_.push_back({selection_, drag_start_});
    return text;
}

std::string LiveEdit::nudge(int32_t dx, int32_t dy) {
    forget_what_is_gone();
    if (!selected_) return "click a gauge to select it; the arrows then move it";
    // Ignored during a drag, which computes from drag_start_ and would overwrite the step at the
    // next pointer move.
    if (drag_ != Drag::none) return line_text(selection_);
    const OpenedWindow &w = window_of(selection_);
    const ConfigGauge before = gauge_of(selection_).line;
    ConfigGauge numbers = before;
    numbers.x = kept_in_window(int64_t(before.x) + dx, before.x, w.design.width);
    numbers.y = kept_in_window(int64_t(before.y) + dy, before.y, w.design.height);
    if (place(selection_, numbers) && !same_numbers(gauge_of(selection_).line, before))
        undo_.push_back({selection_, before});
    return line_text(selection_);
}

std::string LiveEdit::undo() {
    forget_what_is_gone();
    if (drag_ != Drag::none) return "";
    if (undo_.empty()) return "nothing to undo";
    const Step step = undo_.back();
    undo_.pop_back();
    // Goes through place(), so the list of unsaved moves follows: undoing a move that was already
    // saved makes the line unsaved again.
    place(step.ref, step.before);
    selected_ = true;
    selection_ = step.ref;
    return "undone: " + line_text(step.ref);
}

std::string LiveEdit::save() {
    forget_what_is_gone();
    if (drag_ != Drag::none) return "";
    if (read_.empty()) return "nothing to write: no gauge line moved since the panel.cfg was read";
    std::string told;
    // Each file is written on its own, so one that fails does not keep the others from being
    // saved.
    for (ReadFile &file : files_) {
        std::vector<GaugePlacement> placements;
        for (const AsRead &a : read_)
            if (window_of(a.ref).config_file == file.path) placements.push_back(placement(a.ref));
        if (placements.empty()) continue;
        if (!told.empty()) told += "; ";
        try {
            const std::string updated = place_gauges_in_config(file.path, file.bytes, placements);
            // file.bytes serves twice: as the text the new numbers are put into, and as what the
            // file on disk must still hold for the write to go ahead.
            if (write_panel_config_file(file.path, file.bytes, updated) == ConfigWrite::changed_on_disk) {
                // Read again, the file's places replace the moves; a file that cannot be read
                // keeps them, and nothing is written over it.
                const Reread again = reread(file);
                told += file.path + " changed on disk since it was read: not written" +
                        (again.read ? ", " + plural(placements.size(), "move", "moves") + " dropped; " : "; ") + again.text;
                continue;
            }
            // What was just written becomes the base of the next save. The undo steps are kept, so
            // a saved move can still be taken back.
            file.bytes = updated;
            written_ = true;
        } catch (const BenchError &error) {
            told += std::string("not written: ") + error.what();
            continue;
        }
        read_.erase(std::remove_if(read_.begin(), read_.end(),
                                   [&](const AsRead &a) { return window_of(a.ref).config_file == file.path; }),
                    read_.end());
        told += "wrote " + plural(placements.size(), "gauge line", "gauge lines") + " into " + file.path +
                " (the older file is " + file.path + ".bak)";
    }
    return told;
}

void LiveEdit::draw(PanelPicture &picture) const {
    if (!on_) return;
    const bool selection_shown = selected_ && valid(selection_);
    std::vector<PIXBOX> boxes;
    for (const auto &w : runner_.windows())
        if (file_of(*w) != nullptr)
            for (const WindowGauge &wg : w->gauges) boxes.push_back(wg.box);
    outline_boxes(picture, boxes, EDIT_OUTLINE_COLOUR);
    if (!selection_shown) return;
    const PIXBOX b = gauge_of(selection_).box;
    outline_boxes(picture, {b}, EDIT_SELECTED_COLOUR);
    // The corner handle: a filled square inside the bottom-right corner.
    const int64_t side_px = std::min<int64_t>({EDIT_HANDLE_SIDE, b.width, b.height});
    for (int64_t y = int64_t(b.y) + b.height - side_px; y < int64_t(b.y) + b.height; ++y)
        for (int64_t x = int64_t(b.x) + b.width - side_px; x < int64_t(b.x) + b.width; ++x) {
            // A gauge may lie partly outside the panel, so each pixel is checked before it is
            // written.
            if (x < 0 || y < 0 || x >= int64_t(picture.width) || y >= int64_t(picture.height)) continue;
            uint8_t *p = &picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3];
            p[0] = uint8_t(EDIT_SELECTED_COLOUR >> 16);
            p[1] = uint8_t(EDIT_SELECTED_COLOUR >> 8);
            p[2] = uint8_t(EDIT_SELECTED_COLOUR);
        }
}
