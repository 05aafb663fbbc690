// The live panel's Win32 window. It shows what the live session holds and passes on what the
// person does: a timer runs the panel's cycles, a mouse event on a shown part of the panel becomes
// that event at the panel point under it (live_view.*: the one mapping of paint and click), and
// the keys act on the session. The panel's parts are laid out to fit the room the window gives
// them, at its opening (the screen's work area), at every resize and after a reload. Only what
// changed is painted again: a gauge's box, the lamp column, the status line. Nothing about gauges
// is decided here.
#include "panel_host/live/live_window.h"

#include <windows.h>
#include <windowsx.h>
#include <dsound.h>

#include <algorithm>
#include <iostream>
#include <cstdio>
#include <string>
#include <vector>

#include "gauge_frame/power_flag_names.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/live/live_session.h"
#include "panel_host/live/live_view.h"
#include "panel_host/host/mouse_list.h"

namespace {

enum : int {
    MARGIN = 8,           // around the panel and the side column, pixels
    SIDE_WIDTH = 330,     // the column of lamps and key events
    ROW = 16,             // one line of the side column and of the status line
    LAMP = 10,            // a lamp's side
    STATUS_ROWS = 3,      // the pointer readout, the message, the keys
    STATUS_HEIGHT = STATUS_ROWS * ROW + 8,
    MIN_CLIENT_WIDTH = 360,
    MIN_CLIENT_HEIGHT = 220,
    CYCLE_TIMER = 1,
    FILES_EVERY = 8,      // cycles between two looks at the panel's files (under half a second)
    COUNTS_EVERY = 18,    // cycles between two paints of a key event's growing count (about a second)
};

const COLORREF BACKGROUND = RGB(24, 26, 30);
const COLORREF TEXT = RGB(220, 220, 220);
const COLORREF DIM_TEXT = RGB(150, 150, 150);

COLORREF colour_ref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

const COLORREF FRAME = RGB(120, 124, 132);   // the border of a window without a picture
const COLORREF HIDDEN_TEXT = RGB(200, 150, 90);  // the label of a visible=0 window

const char KEYS_TEXT[] = "H/F1 keys  L lights  P publishers  R reload  F5 reread  A areas  W window  S snapshot  "
                         "C lamps  Q quit";
// What H and F1 show over the panel, one key a line.
const char *const HELP_LINES[] = {
    "Keys of the live panel",
    "left click, right click, wheel   the gauge under the pointer, as its mouse rectangles take them",
    "L      the simulator's nav lights (host variable 10) on / off",
    "P      stand-in publishers of the power flags: dropped / restored, or added where nobody publishes",
    "R      reload the gauge under the pointer from its module file",
    "F5     read the panel configuration again (also done within a second of a change on disk)",
    "A      click areas outlined in magenta / hidden",
    "W      the next window alone, as large as fits; after the last, every window",
    "S      snapshot of what is shown (the status line names the files)",
    "C      lamp column folded away / shown",
    "H, F1  these keys / hidden",
    "Q, Esc quit at once (also the window's close button)",
};
const char WINDOW_CLASS[] = "panel_host_live";

// The shape for a mouse rectangle's cursor code, where Windows has one that fits: 1 and 2 point
// up and down, 3 and 4 left and right, 5 is a hand, 6 a crosshair, 7 a grab.
LPCSTR cursor_shape(SINT32 code) {
    switch (code) {
    case 1:
    case 2: return IDC_SIZENS;
    case 3:
    case 4: return IDC_SIZEWE;
    case 5: return IDC_HAND;
    case 6: return IDC_CROSS;
    case 7: return IDC_SIZEALL;
    default: return IDC_ARROW;
    }
}

// DirectSound's device list: the first device's description, then stop. The first entry without a
// GUID is the primary driver's alias, not a device.
BOOL CALLBACK first_sound_device(LPGUID guid, LPCSTR description, LPCSTR, LPVOID found) {
    if (guid == nullptr) return TRUE;
    *static_cast<std::string *>(found) = description != nullptr && *description != 0 ? description : "a sound device";
    return FALSE;
}

// The sound device DirectSound would play the gauges' clicks on: the first device it lists, or ""
// when it lists none (no sound driver, or no device behind it). dsound.dll is loaded for the
// question only, so that the bench itself never depends on it.
std::string sound_device_name() {
    HMODULE dsound = LoadLibraryA("dsound.dll");
    if (dsound == nullptr) return "";
    using Enumerate = HRESULT(WINAPI *)(LPDSENUMCALLBACKA, LPVOID);
    auto enumerate = reinterpret_cast<Enumerate>(reinterpret_cast<void *>(GetProcAddress(dsound, "DirectSoundEnumerateA")));
    std::string name;
    if (enumerate != nullptr) enumerate(first_sound_device, &name);
    FreeLibrary(dsound);
    return name;
}

// What BeginPaint hands out, given back however the painting ends.
struct PaintScope {
    HWND hwnd;
    PAINTSTRUCT ps{};
    HDC dc;
    explicit PaintScope(HWND h) : hwnd(h), dc(BeginPaint(h, &ps)) {}
    ~PaintScope() { EndPaint(hwnd, &ps); }
    PaintScope(const PaintScope &) = delete;
    PaintScope &operator=(const PaintScope &) = delete;
};

// A solid brush, deleted when it goes.
struct Brush {
    HBRUSH brush;
    explicit Brush(COLORREF colour) : brush(CreateSolidBrush(colour)) {}
    ~Brush() {
        if (brush != nullptr) DeleteObject(brush);
    }
    Brush(const Brush &) = delete;
    Brush &operator=(const Brush &) = delete;
};

// A font selected into a device context, and the one before it put back when it goes.
struct FontScope {
    HDC dc;
    HGDIOBJ old;
    FontScope(HDC d, HGDIOBJ font) : dc(d), old(SelectObject(d, font)) {}
    ~FontScope() {
        if (old != nullptr && old != HGDI_ERROR) SelectObject(dc, old);
    }
    FontScope(const FontScope &) = delete;
    FontScope &operator=(const FontScope &) = delete;
};

// The pixels of the whole window, kept between paints: only what changed is drawn again, and only
// the part to be painted is copied to the screen. `dc` is null when the system could not make it:
// the window is then drawn on screen, whole.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    int width = 0, height = 0;
    void make(HDC screen, int w, int h) {
        release();
        width = std::max(w, 1), height = std::max(h, 1);
        dc = CreateCompatibleDC(screen);
        if (dc == nullptr) return;
        bitmap = CreateCompatibleBitmap(screen, width, height);
        old_bitmap = bitmap != nullptr ? SelectObject(dc, bitmap) : nullptr;
        if (old_bitmap == nullptr || old_bitmap == HGDI_ERROR) {
            if (bitmap != nullptr) DeleteObject(bitmap);
            DeleteDC(dc);
            dc = nullptr;
            bitmap = nullptr;
        }
    }
    void release() {
        if (dc == nullptr) return;
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        dc = nullptr;
    }
    ~Canvas() { release(); }
};

struct LiveWindow {
    LiveWindow(LiveSession &s, const LiveWindowOptions &o, std::string t) : session(s), options(o), title(std::move(t)) {}

    LiveSession &session;
    LiveWindowOptions options;
    std::string title;
    HWND hwnd = nullptr;
    LiveLayout layout;
    Canvas canvas;
    PanelPicture composed;         // the panel as last composed; composed again only when it changed
    bool composed_stale = true;
    bool lamps_folded = false;
    bool help_shown = false;
    bool whole = true;             // the next paint draws every part of the window
    uint64_t ticks = 0;
    std::string pointer;           // the pointer readout shown
    SIZE laid_out_for{0, 0};       // the client size of the last layout
    uint32_t chosen_scale = 0;     // the scale kept until the window is resized (--scale); 0 fits
    int events_top = 0;            // where the side column lists the key events
    bool counts_due = false;       // a count in the key events grew since they were painted
    std::string fatal;  // a failure inside a window call, raised again once the window is gone

    RECT client() const {
        RECT c;
        GetClientRect(hwnd, &c);
        return c;
    }
    int side_left(const RECT &c) const { return int(c.right) - SIDE_WIDTH - MARGIN; }
    // The room the client area gives the panel's parts.
    PIXSIZE room_in(int width, int height) const {
        const int side = lamps_folded ? 0 : SIDE_WIDTH + MARGIN;
        return {UINT32(std::max(width - 2 * MARGIN - side, 1)), UINT32(std::max(height - 2 * MARGIN - STATUS_HEIGHT, 1))};
    }
    RECT panel_rect(const RECT &c) const {
        return {MARGIN, MARGIN, lamps_folded ? c.right - MARGIN : side_left(c) - MARGIN / 2, c.bottom - STATUS_HEIGHT};
    }
    RECT side_rect(const RECT &c) const {
        return {lamps_folded ? c.right : side_left(c), 0, c.right, c.bottom - STATUS_HEIGHT};
    }
    RECT status_rect(const RECT &c) const { return {0, c.bottom - STATUS_HEIGHT, c.right, c.bottom}; }
    RECT readout_rect(const RECT &c) const {
        const RECT s = status_rect(c);
        return {s.left, s.top, s.right, s.top + 4 + ROW};
    }

    // The part and panel point under a client point, or false off every part.
    bool panel_point(int x, int y, size_t &part, PIXPOINT &point) const {
        return view_point(layout, int64_t(x) - MARGIN, int64_t(y) - MARGIN, part, point);
    }
    bool pointer_on_panel(size_t &part, PIXPOINT &point) const {
        POINT p;
        return GetCursorPos(&p) && ScreenToClient(hwnd, &p) && panel_point(p.x, p.y, part, point);
    }

    // The whole client area when the layout or the window changed.
    void repaint_all() {
        whole = true;
        InvalidateRect(hwnd, nullptr, FALSE);
    }

    // The parts laid out at `scale` (0: as large as fits) in the room of the client area.
    void lay_out_in(const RECT &c, uint32_t scale) {
        laid_out_for = {c.right, c.bottom};
        chosen_scale = scale;
        layout = lay_out(session.parts(), room_in(c.right, c.bottom), scale);
        if (!layout.fits && scale != 0) {
            chosen_scale = 0;
            layout = lay_out(session.parts(), room_in(c.right, c.bottom), 0);
        }
        if (options.verbose) std::cout << layout_text(layout, {MARGIN, MARGIN}) << std::endl;
        composed_stale = true;
        repaint_all();
    }

    // Opens at the size the panel needs, within the screen's work area: the parts fitted to the
    // work area, or at --scale when that fits it (else fitted, and said so).
    void fit_to_screen() {
        RECT work{0, 0, 1024, 768};
        SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
        const DWORD style = DWORD(GetWindowLongA(hwnd, GWL_STYLE)), ex_style = DWORD(GetWindowLongA(hwnd, GWL_EXSTYLE));
        RECT frame{0, 0, 0, 0};
        AdjustWindowRectEx(&frame, style, FALSE, ex_style);
        const int most_width = int(work.right - work.left) - int(frame.right - frame.left);
        const int most_height = int(work.bottom - work.top) - int(frame.bottom - frame.top);
        const PIXSIZE room = room_in(most_width, most_height);
        LiveLayout at = lay_out(session.parts(), room, options.scale * LIVE_SCALE_ONE);
        if (options.scale == 0 || !at.fits) at = lay_out(session.parts(), room, 0);
        if (options.scale != 0 && at.scale != options.scale * LIVE_SCALE_ONE)
            session.set_note("--scale " + std::to_string(options.scale) + " does not fit the screen's work area: fitted at " +
                             scale_text(at.scale));
        const int side = lamps_folded ? 0 : SIDE_WIDTH + MARGIN;
        const int width = std::clamp(int(at.size.width) + 2 * MARGIN + side, int(MIN_CLIENT_WIDTH), std::max(most_width, 1));
        const int side_height = side_rows_wanted() * ROW + 2 * MARGIN;
        const int height = std::clamp(std::max(int(at.size.height) + 2 * MARGIN, side_height) + STATUS_HEIGHT,
                                      int(MIN_CLIENT_HEIGHT), std::max(most_height, 1));
        RECT outer{0, 0, width, height};
        AdjustWindowRectEx(&outer, style, FALSE, ex_style);
        SetWindowPos(hwnd, nullptr, work.left, work.top, outer.right - outer.left, outer.bottom - outer.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        const RECT c = client();
        // The client area the system gave may differ from the one asked for: laid out in it.
        lay_out_in(c, at.scale == options.scale * LIVE_SCALE_ONE ? at.scale : 0);
    }

    static std::string scale_text(uint32_t scale) {
        char text[32];
        std::snprintf(text, sizeof text, "x%.2f", double(scale) / LIVE_SCALE_ONE);
        return text;
    }

    // The whole-number scale nearest the shown size, for the snapshot key's enlargement.
    uint32_t snapshot_scale() const {
        return std::clamp<uint32_t>((layout.scale + LIVE_SCALE_ONE / 2) / LIVE_SCALE_ONE, 1, LIVE_MAX_SCALE);
    }

    void text(HDC dc, int x, int y, const std::string &line, COLORREF colour) {
        SetTextColor(dc, colour);
        // The bench's texts are UTF-8 (a title in the era's code page was read into it): drawn as
        // such, whatever the system's code page.
        std::wstring wide(line.size() + 1, L'\0');
        const int length = MultiByteToWideChar(CP_UTF8, 0, line.data(), int(line.size()), wide.data(), int(wide.size()));
        if (length > 0) TextOutW(dc, x, y, wide.data(), length);
        else TextOutA(dc, x, y, line.c_str(), int(line.size()));
    }
    // A line cut with "..." where it does not fit between x and `right`.
    void text_in(HDC dc, int x, int y, int right, const std::string &line, COLORREF colour) {
        SetTextColor(dc, colour);
        RECT box{x, y, std::max(right, x), y + ROW};
        DrawTextA(dc, line.c_str(), int(line.size()), &box, DT_SINGLELINE | DT_NOPREFIX | DT_END_ELLIPSIS | DT_LEFT | DT_TOP);
    }

    void lamp(HDC dc, int x, int y, LampState state) {
        RECT box{x, y + (ROW - LAMP) / 2, x + LAMP, y + (ROW - LAMP) / 2 + LAMP};
        Brush brush(colour_ref(state == LampState::lit ? LAMP_LIT : state == LampState::unlit ? LAMP_UNLIT : LAMP_UNBOUND));
        if (brush.brush == nullptr) return;
        if (state == LampState::unbound) FrameRect(dc, &box, brush.brush);
        else FillRect(dc, &box, brush.brush);
    }

    void fill(HDC dc, const RECT &box, COLORREF colour) {
        Brush brush(colour);
        if (brush.brush != nullptr) FillRect(dc, &box, brush.brush);
    }

    // The shown parts inside `area` (client pixels): their pixels, frames and labels, and the
    // keys over them while H shows them.
    void paint_panel(HDC dc, const RECT &area, const RECT &c) {
        const RECT room = panel_rect(c);
        RECT clip;
        if (!IntersectRect(&clip, &area, &room)) return;
        fill(dc, clip, BACKGROUND);
        if (composed_stale) {
            composed = session.picture();
            composed_stale = false;
        }
        for (size_t i = 0; i < layout.parts.size(); ++i) {
            const LivePart &part = layout.parts[i];
            PIXBOX box{SINT32(clip.left - MARGIN), SINT32(clip.top - MARGIN), SINT32(clip.right - clip.left),
                       SINT32(clip.bottom - clip.top)};
            const std::vector<uint32_t> pixels = shown_pixels(composed, layout, i, box);
            if (!pixels.empty()) {
                BITMAPINFO info{};
                info.bmiHeader.biSize = sizeof info.bmiHeader;
                info.bmiHeader.biWidth = LONG(box.width);
                info.bmiHeader.biHeight = -LONG(box.height);  // rows top-down
                info.bmiHeader.biPlanes = 1;
                info.bmiHeader.biBitCount = 32;
                info.bmiHeader.biCompression = BI_RGB;
                SetDIBitsToDevice(dc, MARGIN + box.x, MARGIN + box.y, DWORD(box.width), DWORD(box.height), 0, 0, 0,
                                  UINT(box.height), pixels.data(), &info, DIB_RGB_COLORS);
            }
            const RECT shown{MARGIN + part.shown.x, MARGIN + part.shown.y, MARGIN + part.shown.x + part.shown.width,
                             MARGIN + part.shown.y + part.shown.height};
            if (part.framed) {
                const RECT frame{shown.left - 1, shown.top - 1, shown.right + 1, shown.bottom + 1};
                Brush brush(FRAME);
                if (brush.brush != nullptr) FrameRect(dc, &frame, brush.brush);
            }
            if (!part.label.empty()) {
                // Cut at the part's right edge: a label never runs into the next part's.
                text_in(dc, shown.left, shown.top - LIVE_LABEL_HEIGHT, std::min<int>(shown.right + 4, room.right), part.label,
                        part.hidden ? HIDDEN_TEXT : TEXT);
            }
        }
        if (help_shown) paint_help(dc, room);
    }

    void paint_help(HDC dc, const RECT &room) {
        const int lines = int(sizeof HELP_LINES / sizeof HELP_LINES[0]);
        RECT box{room.left + 4, room.top + 4, std::min<LONG>(room.right - 4, room.left + 640), 0};
        box.bottom = std::min<LONG>(room.bottom - 4, box.top + 12 + lines * ROW);
        fill(dc, box, RGB(40, 44, 52));
        Brush border(FRAME);
        if (border.brush != nullptr) FrameRect(dc, &box, border.brush);
        for (int i = 0; i < lines && box.top + 6 + (i + 1) * ROW <= box.bottom; ++i)
            text_in(dc, box.left + 8, box.top + 6 + i * ROW, box.right - 8, HELP_LINES[i], i == 0 ? DIM_TEXT : TEXT);
    }

    // Rows the side column takes when each flag has a row of its own.
    static int side_rows_wanted() { return 1 + int(POWER_FLAG_COUNT) + 1 + 1 + 1 + int(LiveSession::RECENT_KEY_EVENTS) + 2; }

    void paint_side(HDC dc, const RECT &area, const RECT &c) {
        const RECT side = side_rect(c);
        RECT clip;
        if (lamps_folded || !IntersectRect(&clip, &area, &side)) return;
        fill(dc, clip, BACKGROUND);
        const int x = side.left, bottom = side.bottom - MARGIN;
        int y = MARGIN;
        // Each flag on a row of its own where the height allows, else in two columns of names.
        const bool one_column = side_rows_wanted() * ROW + 2 * MARGIN <= bottom;
        text(dc, x, y, "Power flags (publisher)", DIM_TEXT);
        y += ROW + (one_column ? 4 : 0);
        const std::vector<FlagLamp> flags = session.flag_lamps();
        for (size_t i = 0; i < flags.size(); ++i) {
            const FlagLamp &flag = flags[i];
            const int column = one_column ? 0 : int(i % 2), fx = x + column * (SIDE_WIDTH / 2);
            lamp(dc, fx, y, flag.state);
            text_in(dc, fx + LAMP + 6, y, fx + (one_column ? 140 : SIDE_WIDTH / 2 - 4), flag.name, TEXT);
            if (one_column) {
                std::string who = flag.publisher.empty() ? "no publisher" : flag.publisher;
                if (flag.state == LampState::unbound) who += ", unbound";
                if (flag.value != 0 && flag.value != 1) who += ", = " + std::to_string(flag.value);
                text_in(dc, x + 140, y, x + SIDE_WIDTH, who, DIM_TEXT);
            }
            if (one_column || column == 1 || i + 1 == flags.size()) y += ROW;
        }
        y += 4;
        const bool lit = session.lights_lit();
        lamp(dc, x, y, lit ? LampState::lit : LampState::unlit);
        text(dc, x + LAMP + 8, y, std::string("nav lights (host variable 10): ") + (lit ? "on" : "off"), TEXT);
        y += ROW;
        text_in(dc, x, y, x + SIDE_WIDTH, session.sound_device_line(), DIM_TEXT);
        y += ROW + 8;
        if (y + 2 * ROW > bottom) return;
        text(dc, x, y, "Key events (cycles, gauge, event x count)", DIM_TEXT);
        y += ROW + 4;
        events_top = y;
        const auto &events = session.recent_key_events();
        if (events.empty()) text(dc, x, y, "none yet", DIM_TEXT);
        for (auto it = events.rbegin(); it != events.rend() && y + ROW <= bottom; ++it, y += ROW) {
            const std::string cycles = it->first_cycle == it->last_cycle
                                           ? std::to_string(it->first_cycle)
                                           : std::to_string(it->first_cycle) + "-" + std::to_string(it->last_cycle);
            text_in(dc, x, y, x + SIDE_WIDTH, cycles + "   " + it->gauge + "   " + live_key_event_text(*it), TEXT);
        }
    }

    void paint_status(HDC dc, const RECT &area, const RECT &c) {
        const RECT status = status_rect(c);
        RECT clip;
        if (!IntersectRect(&clip, &area, &status)) return;
        fill(dc, clip, BACKGROUND);
        const int y = status.top + 4, right = c.right - MARGIN;
        text_in(dc, MARGIN, y, right, pointer.empty() ? "pointer: off the panel" : pointer, DIM_TEXT);
        text_in(dc, MARGIN, y + ROW, right, "cycle " + std::to_string(session.message_cycle()) + ": " + session.message(), TEXT);
        text_in(dc, MARGIN, y + 2 * ROW, right, KEYS_TEXT, DIM_TEXT);
    }

    void paint_into(HDC dc, const RECT &area, const RECT &c) {
        FontScope font(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        // The strip between the panel and the side column, and whatever lies outside the three.
        if (whole) fill(dc, c, BACKGROUND);
        paint_panel(dc, area, c);
        paint_side(dc, area, c);
        paint_status(dc, area, c);
    }

    void paint() {
        PaintScope paint(hwnd);
        const RECT c = client();
        RECT area = paint.ps.rcPaint;
        if (whole) area = c;
        if (canvas.dc == nullptr || canvas.width != c.right || canvas.height != c.bottom) {
            canvas.make(paint.dc, c.right, c.bottom);
            area = c;
            whole = true;
        }
        if (canvas.dc == nullptr) {  // no memory for an off-screen picture: drawn on screen, with some flicker
            paint_into(paint.dc, c, c);
            return;
        }
        paint_into(canvas.dc, area, c);
        whole = false;
        BitBlt(paint.dc, area.left, area.top, area.right - area.left, area.bottom - area.top, canvas.dc, area.left, area.top,
               SRCCOPY);
    }

    // After anything the session did: what changed is painted again, nothing else.
    void show_changes() {
        const LiveChanges changes = session.take_changes();
        const RECT c = client();
        if (changes.parts) {
            lay_out_in(c, chosen_scale);
            update_pointer();  // what lies under the pointer may have moved
            return;
        }
        if (!changes.panel_boxes.empty()) {
            composed_stale = true;
            if (help_shown) {
                const RECT room = panel_rect(c);
                InvalidateRect(hwnd, &room, FALSE);
            }
            for (const PIXBOX &panel_box : changes.panel_boxes)
                for (const PIXBOX &b : shown_boxes(layout, panel_box)) {
                    const RECT r{MARGIN + b.x, MARGIN + b.y, MARGIN + b.x + b.width, MARGIN + b.y + b.height};
                    InvalidateRect(hwnd, &r, FALSE);
                }
        }
        if (changes.side && !lamps_folded) {
            const RECT side = side_rect(c);
            InvalidateRect(hwnd, &side, FALSE);
        } else if (!lamps_folded && events_top > 0) {
            // The list of key events alone: a new entry at once; a count that grows every cycle
            // (a switch holding the lights off) about once a second, which a reader can follow.
            counts_due = counts_due || changes.event_counts;
            if (changes.events || (counts_due && ticks % COUNTS_EVERY == 0)) {
                RECT events = side_rect(c);
                events.top = events_top;
                InvalidateRect(hwnd, &events, FALSE);
                counts_due = false;
            }
        }
        if (changes.status) {
            const RECT status = status_rect(c);
            InvalidateRect(hwnd, &status, FALSE);
        }
    }

    void update_pointer() {
        size_t part = 0;
        PIXPOINT point{};
        const std::string now = pointer_on_panel(part, point) ? session.readout(layout.parts[part].window, point) : "";
        if (now == pointer) return;
        pointer = now;
        const RECT r = readout_rect(client());
        InvalidateRect(hwnd, &r, FALSE);
    }

    void quit() {
        // Not DestroyWindow: under Wine without a window manager's answer it waits two seconds for
        // the window to be withdrawn. The loop ends now; the window goes with the process.
        KillTimer(hwnd, CYCLE_TIMER);
        PostQuitMessage(0);
    }

    void key(WPARAM key) {
        size_t part = 0;
        PIXPOINT point{};
        const RECT c = client();
        switch (key) {
        case 'L': session.toggle_lights(); break;
        case 'P': session.toggle_publishers(); break;
        case 'A': session.toggle_click_areas(); break;
        case 'W':
            session.next_window();
            chosen_scale = 0;  // the window alone as large as fits
            break;
        case 'R':
            if (pointer_on_panel(part, point)) session.reload_at(point);
            else session.reload_at({-1, -1});
            break;
        case VK_F5: session.reload(); break;
        case 'S': session.snapshot(snapshot_scale()); break;
        case 'C':
            lamps_folded = !lamps_folded;
            session.set_note(lamps_folded ? "lamp column folded away (C shows it)" : "lamp column shown");
            lay_out_in(c, 0);
            break;
        case 'H':
        case VK_F1: {
            help_shown = !help_shown;
            const RECT room = panel_rect(c);
            InvalidateRect(hwnd, &room, FALSE);
            composed_stale = composed_stale || !help_shown;
            break;
        }
        case 'Q':
        case VK_ESCAPE: quit(); return;
        default: return;
        }
        show_changes();
        update_pointer();
    }

    void mouse(int x, int y, UINT32 event) {
        size_t part = 0;
        PIXPOINT point{};
        if (!panel_point(x, y, part, point)) return;
        session.click(point, event);
        show_changes();
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
        case WM_TIMER:
            session.cycle();
            if (++ticks % FILES_EVERY == 0) session.look_at_files();
            show_changes();
            return 0;
        case WM_LBUTTONDOWN: mouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), MOUSE_EVENT_LEFT_CLICK); return 0;
        case WM_RBUTTONDOWN: mouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), MOUSE_EVENT_RIGHT_CLICK); return 0;
        case WM_MBUTTONDOWN: mouse(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), MOUSE_EVENT_MIDDLE_CLICK); return 0;
        case WM_MOUSEWHEEL: {
            POINT p{GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam)};  // screen coordinates
            if (ScreenToClient(hwnd, &p))
                mouse(p.x, p.y, GET_WHEEL_DELTA_WPARAM(wparam) > 0 ? MOUSE_EVENT_WHEEL_UP : MOUSE_EVENT_WHEEL_DOWN);
            return 0;
        }
        case WM_MOUSEMOVE: update_pointer(); return 0;
        case WM_SETCURSOR: {
            size_t part = 0;
            PIXPOINT point{};
            if (LOWORD(lparam) != HTCLIENT) break;
            SetCursor(LoadCursorA(nullptr, cursor_shape(pointer_on_panel(part, point) ? session.cursor_at(point) : -1)));
            return TRUE;
        }
        case WM_SIZE:
            // A size the layout was made for already (the system telling again what it gave)
            // keeps the layout and its --scale; any other is fitted anew.
            if (LOWORD(lparam) > 0 && HIWORD(lparam) > 0 &&
                (LOWORD(lparam) != laid_out_for.cx || HIWORD(lparam) != laid_out_for.cy))
                lay_out_in(client(), 0);
            return 0;
        case WM_GETMINMAXINFO: {
            RECT frame{0, 0, MIN_CLIENT_WIDTH, MIN_CLIENT_HEIGHT};
            AdjustWindowRectEx(&frame, GetWindowLongA(hwnd, GWL_STYLE), FALSE, GetWindowLongA(hwnd, GWL_EXSTYLE));
            auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_KEYDOWN:
            if ((lparam & (1 << 30)) == 0) key(wparam);  // not the key's auto-repeat
            return 0;
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE: quit(); return 0;
        case WM_DESTROY:
            KillTimer(hwnd, CYCLE_TIMER);
            PostQuitMessage(0);
            return 0;
        }
        return DefWindowProcA(hwnd, message, wparam, lparam);
    }
};

LRESULT CALLBACK window_procedure(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_NCCREATE)
        SetWindowLongPtrA(hwnd, GWLP_USERDATA, LONG_PTR(reinterpret_cast<CREATESTRUCTA *>(lparam)->lpCreateParams));
    auto *window = reinterpret_cast<LiveWindow *>(GetWindowLongPtrA(hwnd, GWLP_USERDATA));
    if (window == nullptr || window->hwnd == nullptr) return DefWindowProcA(hwnd, message, wparam, lparam);
    // No exception may leave through the system's frames: keep the first failure, close the window
    // and raise it again once the message loop has ended.
    try {
        return window->handle(message, wparam, lparam);
    } catch (const std::exception &error) {
        if (window->fatal.empty()) window->fatal = error.what();
        KillTimer(hwnd, CYCLE_TIMER);
        DestroyWindow(hwnd);
        return 0;
    }
}

}  // namespace

std::string run_live_window(Panel &panel, ScenarioRunner &runner, const Scenario &scenario, const LiveWindowOptions &options) {
    LiveSession session(panel, runner, options.out_dir);
    session.set_sound_device(sound_device_name());
    LiveWindow window(session, options, "panel_host: " + scenario.file);

    WNDCLASSA window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.lpszClassName = WINDOW_CLASS;
    if (RegisterClassA(&window_class) == 0) throw BenchError("--window: cannot register the window class");
    // The window is shown and active before any gauge is installed: the click sound's DirectSound
    // takes the active window at install.
    HWND hwnd = CreateWindowExA(0, WINDOW_CLASS, window.title.c_str(), WS_OVERLAPPEDWINDOW,
                                CW_USEDEFAULT, CW_USEDEFAULT, 760, 480, nullptr, nullptr, window_class.hInstance,
                                &window);
    if (hwnd == nullptr) throw BenchError("--window: cannot open a window (is there a display?)");
    window.hwnd = hwnd;
    ShowWindow(hwnd, SW_SHOWNORMAL);
    SetForegroundWindow(hwnd);
    UpdateWindow(hwnd);

    try {
        const size_t left_out = session.start(scenario);
        if (left_out != 0)
            window.title += "  (set-up lines only: " + std::to_string(left_out) + " later lines left out)";
        SetWindowTextA(hwnd, window.title.c_str());
        window.fit_to_screen();
    } catch (...) {
        window.hwnd = nullptr;
        DestroyWindow(hwnd);
        throw;
    }
    InvalidateRect(hwnd, nullptr, FALSE);
    SetTimer(hwnd, CYCLE_TIMER, options.cycle_ms, nullptr);

    MSG message;
    while (GetMessageA(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageA(&message);
    }
    UnregisterClassA(WINDOW_CLASS, window_class.hInstance);
    if (!window.fatal.empty()) throw BenchError(window.fatal);
    return session.account();
}
