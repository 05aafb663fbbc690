#pragma once
// How the live window shows the panel: the shown size that fits the room the window gives it, the
// panel point under a window pixel, and the pixels of the part of the shown panel that is on
// screen. Every shown pixel takes the colour of the panel pixel that a click there lands on, so
// that what is drawn and what is clicked can never disagree, at any size.
#include <cstdint>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/panel_renderer.h"

enum : uint32_t {
    LIVE_MAX_SCALE = 16,     // the largest scale, whether chosen with --scale or fitted
    LIVE_MAX_SHOWN = 65536,  // pixels a side of the shown panel (4096 at x16); only its visible part is painted
};

struct LiveView {
    PIXSIZE panel{1, 1};  // the panel's pixels
    PIXSIZE shown{1, 1};  // its size in the window
};

// The panel at a whole-number scale (1 to LIVE_MAX_SCALE).
LiveView view_at_scale(PIXSIZE panel, uint32_t scale);
// The panel at the largest size that fits `room` and keeps its proportions, from a quarter of its
// size up to LIVE_MAX_SCALE times; never smaller than one pixel a side.
LiveView view_fitting(PIXSIZE panel, PIXSIZE room);

// The panel point shown at (x, y) of the shown panel; false off it.
bool panel_point_at(const LiveView &view, int64_t x, int64_t y, PIXPOINT &point);

// The shown panel's pixels in the box (x, y, width, height) of the shown panel, clipped to it, as
// 0x00RRGGBB rows top-down: the painted size is that of the box, never that of the whole shown
// panel. `box` is updated to the part that was on the shown panel.
std::vector<uint32_t> shown_pixels(const PanelPicture &picture, const LiveView &view, PIXBOX &box);
