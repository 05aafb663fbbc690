// The live panel's Win32 window. It shows what the live session holds and passes on what the
// person does: a timer runs the panel's cycles, a left click on the panel becomes a click at that
// panel point, and five keys act on the session. Nothing about gauges is decided here.
#include "panel_host/live/live_window.h"

#include <windows.h>
#include <windowsx.h>

#include <algorithm>
#include <string>
#include <vector>

#include "ombrix/power_flag_names.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/live/live_session.h"

namespace {

enum : int {
    MARGIN = 8,          // around the panel and the side column, pixels
    SIDE_WIDTH = 330,    // the column of lamps and key events
    ROW = 16,            // one line of the side column
    LAMP = 10,           // a lamp's side
    STATUS_HEIGHT = 40,  // two lines at the bottom
    MIN_WIDTH = 600,     // room for the status line's key list
    MAX_SCALE = 16,
    MAX_SHOWN = 8192,    // pixels a side of the scaled panel
    CYCLE_TIMER = 1,
};

const COLORREF BACKGROUND = RGB(24, 26, 30);
const COLORREF TEXT = RGB(220, 220, 220);
const COLORREF DIM_TEXT = RGB(150, 150, 150);
const COLORREF LAMP_LIT = RGB(255, 190, 0);
const COLORREF LAMP_UNLIT = RGB(90, 64, 0);
const COLORREF LAMP_UNBOUND = RGB(128, 128, 128);  // drawn as an empty frame

const char KEYS_TEXT[] = "L lights on/off   P drop/restore publishers   R reload the gauge under the pointer   "
                         "S snapshot   Q quit";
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

struct LiveWindow {
    LiveWindow(LiveSession &s, const LiveWindowOptions &o, std::string t) : session(s), options(o), title(std::move(t)) {}

    LiveSession &session;
    LiveWindowOptions options;
    std::string title;
    HWND hwnd = nullptr;
    uint32_t scale = 1;
    PIXSIZE panel{1, 1};
    std::string fatal;  // a failure inside a window call, raised again once the window is gone
    std::vector<uint32_t> pixels;  // the scaled panel as 0x00RRGGBB, top row first

    SIZE client_size() const {
        // Heading, the flags, the nav lights, heading, the key events, and the gaps between.
        const int rows = 1 + int(POWER_FLAG_COUNT) + 1 + 1 + int(LiveSession::RECENT_KEY_EVENTS) + 2;
        const int side_height = 2 * MARGIN + rows * ROW + 2 * MARGIN;
        const int width = std::max<int>(MIN_WIDTH, int(panel.width * scale) + 3 * MARGIN + SIDE_WIDTH);
        const int height = std::max<int>(int(panel.height * scale) + 2 * MARGIN, side_height) + STATUS_HEIGHT;
        return {width, height};
    }

    // The panel point under a client point, or false when it is off the panel.
    bool panel_point(int x, int y, PIXPOINT &point) const {
        if (x < MARGIN || y < MARGIN) return false;
        const uint32_t px = uint32_t(x - MARGIN) / scale, py = uint32_t(y - MARGIN) / scale;
        if (px >= panel.width || py >= panel.height) return false;
        point = {SINT32(px), SINT32(py)};
        return true;
    }

    bool pointer_on_panel(PIXPOINT &point) const {
        POINT p;
        return GetCursorPos(&p) && ScreenToClient(hwnd, &p) && panel_point(p.x, p.y, point);
    }

    // Sizes the window for the panel as it is now, at the chosen scale or the largest that fits
    // the screen. Throws BenchError when the scaled panel would be too large to draw.
    void fit_to_panel() {
        const PanelPicture picture = session.picture();
        panel = {picture.width, picture.height};
        scale = options.scale;
        if (scale == 0) {
            RECT work{0, 0, 1024, 768};
            SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0);
            const int room_w = (work.right - work.left) - 3 * MARGIN - SIDE_WIDTH - 16;
            const int room_h = (work.bottom - work.top) - 2 * MARGIN - STATUS_HEIGHT - 48;
            const int fits = std::min(room_w / int(panel.width), room_h / int(panel.height));
            const int drawable = MAX_SHOWN / int(std::max(panel.width, panel.height));
            scale = uint32_t(std::clamp<int>(std::min(fits, drawable), 1, MAX_SCALE));
        }
        if (uint64_t(panel.width) * scale > MAX_SHOWN || uint64_t(panel.height) * scale > MAX_SHOWN)
            throw BenchError("--window: the panel, " + std::to_string(panel.width) + " x " + std::to_string(panel.height) +
                             " at scale " + std::to_string(scale) + ", would be more than " + std::to_string(int(MAX_SHOWN)) +
                             " pixels a side; choose a smaller --scale");
        const SIZE size = client_size();
        RECT frame{0, 0, size.cx, size.cy};
        AdjustWindowRectEx(&frame, GetWindowLongA(hwnd, GWL_STYLE), FALSE, GetWindowLongA(hwnd, GWL_EXSTYLE));
        SetWindowPos(hwnd, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    // A reload can change the panel's size when it fits its gauges: the window follows.
    void follow_panel_size() {
        const PanelPicture picture = session.picture();
        if (picture.width != panel.width || picture.height != panel.height) fit_to_panel();
    }

    void text(HDC dc, int x, int y, const std::string &line, COLORREF colour) {
        SetTextColor(dc, colour);
        TextOutA(dc, x, y, line.c_str(), int(line.size()));
    }

    void lamp(HDC dc, int x, int y, LampState state) {
        RECT box{x, y + (ROW - LAMP) / 2, x + LAMP, y + (ROW - LAMP) / 2 + LAMP};
        HBRUSH brush = CreateSolidBrush(state == LampState::lit ? LAMP_LIT : state == LampState::unlit ? LAMP_UNLIT : LAMP_UNBOUND);
        if (state == LampState::unbound) FrameRect(dc, &box, brush);
        else FillRect(dc, &box, brush);
        DeleteObject(brush);
    }

    void paint_panel(HDC dc) {
        const PanelPicture picture = scale_up(session.picture(), scale);
        if (picture.width != panel.width * scale || picture.height != panel.height * scale) return;
        pixels.resize(size_t(picture.width) * picture.height);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = uint32_t(picture.rgb[i * 3]) << 16 | uint32_t(picture.rgb[i * 3 + 1]) << 8 | picture.rgb[i * 3 + 2];
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = LONG(picture.width);
        info.bmiHeader.biHeight = -LONG(picture.height);  // rows top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        SetDIBitsToDevice(dc, MARGIN, MARGIN, picture.width, picture.height, 0, 0, 0, picture.height, pixels.data(),
                          &info, DIB_RGB_COLORS);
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
        y += ROW + 12;
        text(dc, x, y, "Key events (cycle, gauge, event)", DIM_TEXT);
        y += ROW + 4;
        const auto &events = session.recent_key_events();
        if (events.empty()) text(dc, x, y, "none yet", DIM_TEXT);
        for (auto it = events.rbegin(); it != events.rend(); ++it, y += ROW)
            text(dc, x, y, std::to_string(it->cycle) + "   " + it->gauge + "   " + it->event, TEXT);
    }

    void paint() {
        PAINTSTRUCT ps;
        HDC screen = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        // Drawn off screen and copied in one go, so that a cycle's redraw does not flicker.
        HDC dc = CreateCompatibleDC(screen);
        HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
        HGDIOBJ old_bitmap = SelectObject(dc, bitmap);
        HGDIOBJ old_font = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
        HBRUSH background = CreateSolidBrush(BACKGROUND);
        FillRect(dc, &client, background);
        DeleteObject(background);
        SetBkMode(dc, TRANSPARENT);

        paint_panel(dc);
        paint_side(dc, int(panel.width * scale) + 2 * MARGIN);
        const int status_y = client.bottom - STATUS_HEIGHT + 4;
        text(dc, MARGIN, status_y, KEYS_TEXT, DIM_TEXT);
        text(dc, MARGIN, status_y + ROW, "cycle " + std::to_string(session.cycles()) + ": " + session.message(), TEXT);

        BitBlt(screen, 0, 0, client.right, client.bottom, dc, 0, 0, SRCCOPY);
        SelectObject(dc, old_font);
        SelectObject(dc, old_bitmap);
        DeleteObject(bitmap);
        DeleteDC(dc);
        EndPaint(hwnd, &ps);
    }

    void key(WPARAM key) {
        PIXPOINT point{};
        switch (key) {
        case 'L': session.toggle_lights(); break;
        case 'P': session.toggle_publishers(); break;
        case 'R':
            if (pointer_on_panel(point)) session.reload_at(point);
            else session.reload_at({-1, -1});
            break;
        case 'S': session.snapshot(scale); break;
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
                session.click(point);
                InvalidateRect(hwnd, nullptr, FALSE);
            }
            return 0;
        }
        case WM_SETCURSOR: {
            PIXPOINT point{};
            if (LOWORD(lparam) != HTCLIENT) break;
            SetCursor(LoadCursorA(nullptr, cursor_shape(pointer_on_panel(point) ? session.cursor_at(point) : -1)));
            return TRUE;
        }
        case WM_KEYDOWN:
            if ((lparam & (1 << 30)) == 0) key(wparam);  // not the key's auto-repeat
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

void run_live_window(Panel &panel, ScenarioRunner &runner, const Scenario &scenario, const LiveWindowOptions &options) {
    LiveSession session(panel, runner);
    LiveWindow window(session, options, "panel_host: " + scenario.file);

    WNDCLASSA window_class{};
    window_class.lpfnWndProc = window_procedure;
    window_class.hInstance = GetModuleHandleA(nullptr);
    window_class.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    window_class.lpszClassName = WINDOW_CLASS;
    if (RegisterClassA(&window_class) == 0) throw BenchError("--window: cannot register the window class");
    // The window is shown and active before any gauge is installed: the click sound's DirectSound
    // takes the active window at install.
    HWND hwnd = CreateWindowExA(0, WINDOW_CLASS, window.title.c_str(), WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX,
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
}
