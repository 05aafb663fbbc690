// The live panel's Win32 window. It shows what the live session holds and passes on what the
// person does: a timer runs the panel's cycles, a left click on the panel becomes a click at that
// panel point, and the keys act on the session. In edit mode (live_edit.*) a press, a drag and the
// arrows place gauges instead. The window can be resized: the panel is shown at the size that fits
// (live_view.*), and clicks land where that size puts them. Nothing about gauges is decided here.
#include "panel_host/live/live_window.h"

#include <windows.h>
#include <windowsx.h>
#include <dsound.h>

#include <algorithm>
#include <string>
#include <vector>

#include "gauge_frame/power_flag_names.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/live/live_session.h"
#include "panel_host/live/live_view.h"

namespace {

enum : int {
    MARGIN = 8,          // around the panel and the side column, pixels
    SIDE_WIDTH = 330,    // the column of lamps and key events
    ROW = 16,            // one line of the side column
    LAMP = 10,           // a lamp's side
    STATUS_HEIGHT = 40,  // two lines at the bottom
    MIN_WIDTH = 760,     // room for the status line's key list
    CYCLE_TIMER = 1,
};

const COLORREF BACKGROUND = RGB(24, 26, 30);
const COLORREF TEXT = RGB(220, 220, 220);
const COLORREF DIM_TEXT = RGB(150, 150, 150);

COLORREF colour_ref(uint32_t rgb) { return RGB(rgb >> 16 & 0xFF, rgb >> 8 & 0xFF, rgb & 0xFF); }

const char KEYS_TEXT[] = "L lights   P publishers   R reload the gauge under the pointer   A click areas   "
                         "W next window   S snapshot   E edit mode   Q quit";
const char EDIT_KEYS_TEXT[] = "EDIT MODE: drag a gauge to move it, its corner to resize it   arrows 1 unit (Shift 10)   "
                              "Ctrl+S write panel.cfg   Ctrl+Z undo   E end";
const int EDIT_CORNER = 8;  // window pixels of a gauge's bottom-right corner that resize it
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

// An off-screen picture of the window, drawn whole and copied in one go so that a cycle's redraw
// does not flicker. Every GDI object it makes is released when it goes, painting done or thrown
// out of. `dc` is null when the system could not make it: the window is then drawn on screen.
struct Canvas {
    HDC dc = nullptr;
    HBITMAP bitmap = nullptr;
    HGDIOBJ old_bitmap = nullptr;
    Canvas(HDC screen, int width, int height) {
        dc = CreateCompatibleDC(screen);
        if (dc == nullptr) return;
        bitmap = CreateCompatibleBitmap(screen, std::max(width, 1), std::max(height, 1));
        old_bitmap = bitmap != nullptr ? SelectObject(dc, bitmap) : nullptr;
        if (old_bitmap == nullptr || old_bitmap == HGDI_ERROR) {
            if (bitmap != nullptr) DeleteObject(bitmap);
            DeleteDC(dc);
            dc = nullptr;
            bitmap = nullptr;
        }
    }
    ~Canvas() {
        if (dc == nullptr) return;
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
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

struct LiveWindow {
    LiveWindow(LiveSession &s, const LiveWindowOptions &o, std::string t) : session(s), options(o), title(std::move(t)) {}

    LiveSession &session;
    LiveWindowOptions options;
    std::string title;
    HWND hwnd = nullptr;
    LiveView view;
    bool sizing = false;     // the window is being sized for the panel, not by the person
    bool on_screen = false;  // the last paint had no off-screen canvas
    std::string fatal;  // a failure inside a window call, raised again once the window is gone

    // The side column: heading, the flags, the nav lights, the sound line, heading, the key events,
    // and the gaps between.
    static int side_height() {
        const int rows = 1 + int(POWER_FLAG_COUNT) + 1 + 1 + 1 + int(LiveSession::RECENT_KEY_EVENTS) + 2;
        return 2 * MARGIN + rows * ROW + 2 * MARGIN;
    }

    // The smallest client area that holds the side column and the status line.
    static SIZE least_client_size() { return {MIN_WIDTH, side_height() + STATUS_HEIGHT}; }

    SIZE client_size() const {
        const int width = std::max<int>(MIN_WIDTH, int(view.shown.width) + 3 * MARGIN + SIDE_WIDTH);
        const int height = std::max<int>(int(view.shown.height) + 2 * MARGIN, side_height()) + STATUS_HEIGHT;
        return {width, height};
    }

    // The room that a client area of this size gives the panel.
    static PIXSIZE room_in(int width, int height) {
        return {UINT32(std::max(width - 3 * MARGIN - SIDE_WIDTH, 1)), UINT32(std::max(height - 2 * MARGIN - STATUS_HEIGHT, 1))};
    }

    // The panel point under a client point, or false when it is off the shown part of the panel.
    bool panel_point(int x, int y, PIXPOINT &point) const {
        PIXPOINT shown{};
        if (!panel_point_at(view, int64_t(x) - MARGIN, int64_t(y) - MARGIN, shown)) return false;
        point = session.panel_point(shown);
        return true;
    }

    // The panel point under a client point, the point first brought onto the shown panel: a drag
    // that leaves the panel goes on along its edge.
    PIXPOINT panel_point_within(int x, int y) const {
        const int64_t right = int64_t(MARGIN) + std::max<UINT32>(view.shown.width, 1) - 1;
        const int64_t bottom = int64_t(MARGIN) + std::max<UINT32>(view.shown.height, 1) - 1;
        PIXPOINT point{};
        panel_point(int(std::clamp<int64_t>(x, MARGIN, right)), int(std::clamp<int64_t>(y, MARGIN, bottom)), point);
        return point;
    }

    // The window pixels of the resizing corner, in panel pixels at the shown size.
    int32_t edit_corner() const {
        const uint64_t pixels = (uint64_t(EDIT_CORNER) * view.panel.width + view.shown.width - 1) / std::max<UINT32>(view.shown.width, 1);
        return int32_t(std::clamp<uint64_t>(pixels, 1, 64));
    }

    bool pointer_on_panel(PIXPOINT &point) const {
        POINT p;
        return GetCursorPos(&p) && ScreenToClient(hwnd, &p) && panel_point(p.x, p.y, point);
    }

    // Sizes the window for the panel as it is now, at the chosen scale or the largest whole scale
    // that fits the screen. Only the part on screen is ever painted, so any scale can be shown.
    void fit_to_panel() {
        const PanelPicture picture = session.picture();
        const PIXSIZE panel{picture.width, picture.height};
        uint32_t scale = options.scale;
        if (scale == 0) {
            RECT work{0, 0, 1024, 768};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            const PIXSIZE room = room_in(work.right - work.left - 16, work.bottom - work.top - 48);
            scale = std::max<uint32_t>(1, std::min(room.width / std::max<UINT32>(panel.width, 1),
                                                   room.height / std::max<UINT32>(panel.height, 1)));
        }
        view = view_at_scale(panel, scale);
        const SIZE size = client_size();
        RECT frame{0, 0, size.cx, size.cy};
        AdjustWindowRectEx(&frame, GetWindowLongA(hwnd, GWL_STYLE), FALSE, GetWindowLongA(hwnd, GWL_EXSTYLE));
        sizing = true;
        SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        sizing = false;
    }

    // The person resized the window: the panel is shown at the size that fits the new room.
    void resized(int width, int height) {
        if (sizing || width <= 0 || height <= 0) return;
        view = view_fitting(view.panel, room_in(width, height));
    }

    // Another part of the panel shown: at the size that fits the window as it is.
    void refit_in_room() {
        const PanelPicture picture = session.picture();
        RECT client;
        GetClientRect(hwnd, &client);
        view = view_fitting({picture.width, picture.height}, room_in(client.right, client.bottom));
    }

    // A reload can change the panel's size when it fits its gauges: the window follows.
    void follow_panel_size() {
        const PanelPicture picture = session.picture();
        if (picture.width != view.panel.width || picture.height != view.panel.height) fit_to_panel();
    }

    // The whole-number scale nearest the shown size, for the snapshot key's enlargement.
    uint32_t snapshot_scale() const {
        const uint32_t scale = (view.shown.width + view.panel.width / 2) / view.panel.width;
        return std::clamp<uint32_t>(scale, 1, LIVE_MAX_SCALE);
    }

    void text(HDC dc, int x, int y, const std::string &line, COLORREF colour) {
        SetTextColor(dc, colour);
        // A tab (a gauge line as a designer wrote it) is drawn as the space it stands for.
        std::string shown;
        for (char c : line) shown += c == '\t' ? std::string("    ") : std::string(1, c);
        TextOutA(dc, x, y, shown.c_str(), int(shown.size()));
    }

    void lamp(HDC dc, int x, int y, LampState state) {
        RECT box{x, y + (ROW - LAMP) / 2, x + LAMP, y + (ROW - LAMP) / 2 + LAMP};
        Brush brush(colour_ref(state == LampState::lit ? LAMP_LIT : state == LampState::unlit ? LAMP_UNLIT : LAMP_UNBOUND));
        if (brush.brush == nullptr) return;
        if (state == LampState::unbound) FrameRect(dc, &box, brush.brush);
        else FillRect(dc, &box, brush.brush);
    }

    // The part of the shown panel inside `client`: never more pixels than the window has.
    void paint_panel(HDC dc, const RECT &client) {
        PIXBOX box{0, 0, SINT32(std::max<LONG>(client.right - MARGIN, 0)), SINT32(std::max<LONG>(client.bottom - MARGIN, 0))};
        const std::vector<uint32_t> pixels = shown_pixels(session.picture(), view, box);
        if (pixels.empty()) return;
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

    void paint_side(HDC dc, int x) {
        int y = MARGIN;
        text(dc, x, y, "Power flags (publisher)", DIM_TEXT);
        y += ROW + 4;
        for (const FlagLamp &flag : session.flag_lamps()) {
            lamp(dc, x, y, flag.state);
            text(dc, x + LAMP + 8, y, flag.name, TEXT);
            std::string who = flag.publisher.empty() ? "no publisher" : flag.publisher;
            if (flag.state == LampState::unbound) who += ", unbound";
            if (flag.value != 0 && flag.value != 1) who += ", = " + std::to_string(flag.value);
            text(dc, x + 140, y, who, DIM_TEXT);
            y += ROW;
        }
        y += 8;
        const bool lit = session.lights_lit();
        lamp(dc, x, y, lit ? LampState::lit : LampState::unlit);
        text(dc, x + LAMP + 8, y, std::string("nav lights (host variable 10): ") + (lit ? "on" : "off"), TEXT);
        y += ROW;
        text(dc, x, y, session.sound_device_line(), DIM_TEXT);
        y += ROW + 12;
        text(dc, x, y, "Key events (cycles, gauge, event x count)", DIM_TEXT);
        y += ROW + 4;
        const auto &events = session.recent_key_events();
        if (events.empty()) text(dc, x, y, "none yet", DIM_TEXT);
        for (auto it = events.rbegin(); it != events.rend(); ++it, y += ROW) {
            const std::string cycles = it->first_cycle == it->last_cycle
                                           ? std::to_string(it->first_cycle)
                                           : std::to_string(it->first_cycle) + "-" + std::to_string(it->last_cycle);
            text(dc, x, y, cycles + "   " + it->gauge + "   " + live_key_event_text(*it), TEXT);
        }
    }

    void paint_all(HDC dc, const RECT &client) {
        {
            Brush background(BACKGROUND);
            if (background.brush != nullptr) FillRect(dc, &client, background.brush);
        }
        FontScope font(dc, GetStockObject(DEFAULT_GUI_FONT));
        SetBkMode(dc, TRANSPARENT);
        paint_panel(dc, client);
        paint_side(dc, int(std::min<UINT32>(view.shown.width, UINT32(std::max<LONG>(client.right, 0)))) + 2 * MARGIN);
        const int status_y = client.bottom - STATUS_HEIGHT + 4;
        text(dc, MARGIN, status_y, session.edit().on() ? EDIT_KEYS_TEXT : KEYS_TEXT, session.edit().on() ? TEXT : DIM_TEXT);
        text(dc, MARGIN, status_y + ROW, "cycle " + std::to_string(session.cycles()) + ": " + session.message(), TEXT);
    }

    void paint() {
        PaintScope paint(hwnd);
        RECT client;
        GetClientRect(hwnd, &client);
        Canvas canvas(paint.dc, client.right, client.bottom);
        on_screen = canvas.dc == nullptr;
        if (on_screen) {  // no memory for an off-screen picture: drawn on screen, with some flicker
            paint_all(paint.dc, client);
            return;
        }
        paint_all(canvas.dc, client);
        BitBlt(paint.dc, 0, 0, client.right, client.bottom, canvas.dc, 0, 0, SRCCOPY);
    }

    // The keys of edit mode; false for a key it does not take (S without Ctrl is the snapshot).
    bool edit_key(WPARAM key) {
        LiveEdit &edit = session.edit();
        const bool control = GetKeyState(VK_CONTROL) < 0;
        const int32_t step = GetKeyState(VK_SHIFT) < 0 ? 10 : 1;
        // Ctrl+S and Ctrl+Z also once edit mode is left: what it moved can still be written or undone.
        if (key == 'S' && control) session.tell(edit.save());
        else if (key == 'Z' && control) session.tell(edit.undo());
        else if (key == 'E' && !control) session.tell(edit.toggle());
        else if (!edit.on()) return false;
        else if (key == VK_LEFT) session.tell(edit.nudge(-step, 0));
        else if (key == VK_RIGHT) session.tell(edit.nudge(step, 0));
        else if (key == VK_UP) session.tell(edit.nudge(0, -step));
        else if (key == VK_DOWN) session.tell(edit.nudge(0, step));
        else return false;
        InvalidateRect(hwnd, nullptr, FALSE);
        return true;
    }

    void key(WPARAM key) {
        PIXPOINT point{};
        if (edit_key(key)) return;
        switch (key) {
        case 'L': session.toggle_lights(); break;
        case 'P': session.toggle_publishers(); break;
        case 'A': session.toggle_click_areas(); break;
        case 'W':
            session.next_window();
            refit_in_room();
            break;
        case 'R':
            if (pointer_on_panel(point)) session.reload_at(point);
            else session.reload_at({-1, -1});
            break;
        case 'S': session.snapshot(snapshot_scale()); break;
        case 'Q':
        case VK_ESCAPE: PostMessageA(hwnd, WM_CLOSE, 0, 0); return;
        default: return;
        }
        follow_panel_size();
        InvalidateRect(hwnd, nullptr, FALSE);
    }

    LRESULT handle(UINT message, WPARAM wparam, LPARAM lparam) {
        switch (message) {
        case WM_TIMER:
            session.cycle();
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_LBUTTONDOWN: {
            PIXPOINT point{};
            if (panel_point(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam), point)) {
                // In edit mode a click places a gauge; it never reaches the gauge.
                if (session.edit().on()) {
                    session.tell(session.edit().press(point, edit_corner()));
                    if (session.edit().dragging()) SetCapture(hwnd);
                } else {
                    session.click(point);
                }
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        case WM_MOUSEMOVE:
            if (session.edit().dragging()) {
                const PIXPOINT point = panel_point_within(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam));
                // A button let go where the window did not hear it ends the drag there.
                session.tell((wparam & MK_LBUTTON) != 0 ? session.edit().drag(point) : session.edit().release(point));
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_CAPTURECHANGED:
            if (session.edit().dragging()) {  // the mouse taken away (another window, a menu): the drag ends
                POINT p{};
                GetCursorPos(&p);
                ScreenToClient(hwnd, &p);
                session.tell(session.edit().release(panel_point_within(p.x, p.y)));
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_LBUTTONUP:
            if (session.edit().dragging()) {
                session.tell(session.edit().release(panel_point_within(GET_X_LPARAM(lparam), GET_Y_LPARAM(lparam))));
                ReleaseCapture();
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        case WM_SETCURSOR: {
            PIXPOINT point{};
            if (LOWORD(lparam) != HTCLIENT) break;
            if (session.edit().on()) {
                const int action = pointer_on_panel(point) ? session.edit().action_at(point, edit_corner()) : 0;
                SetCursor(LoadCursorA(nullptr, action == 2 ? IDC_SIZENWSE : action == 1 ? IDC_SIZEALL : IDC_ARROW));
                return TRUE;
            }
            SetCursor(LoadCursorA(nullptr, cursor_shape(pointer_on_panel(point) ? session.cursor_at(point) : -1)));
            return TRUE;
        }
        case WM_SIZE:
            resized(LOWORD(lparam), HIWORD(lparam));
            InvalidateRect(hwnd, nullptr, FALSE);
            return 0;
        case WM_GETMINMAXINFO: {
            const SIZE least = least_client_size();
            RECT frame{0, 0, least.cx, least.cy};
            AdjustWindowRectEx(&frame, GetWindowLongA(hwnd, GWL_STYLE), FALSE, GetWindowLongA(hwnd, GWL_EXSTYLE));
            auto *limits = reinterpret_cast<MINMAXINFO *>(lparam);
            limits->ptMinTrackSize = {frame.right - frame.left, frame.bottom - frame.top};
            return 0;
        }
        case WM_KEYDOWN:
            // Not a key's auto-repeat, but for the arrows that move a gauge in edit mode.
            if ((lparam & (1 << 30)) == 0 || (wparam >= VK_LEFT && wparam <= VK_DOWN)) key(wparam);
            return 0;
        case WM_PAINT: paint(); return 0;
        case WM_ERASEBKGND: return 1;
        case WM_CLOSE: DestroyWindow(hwnd); return 0;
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
                                CW_USEDEFAULT, CW_USEDEFAULT, MIN_WIDTH, 400, nullptr, nullptr, window_class.hInstance,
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
        window.fit_to_panel();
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
