#pragma once
// How the live window shows the panel: its parts (the windows of a panel configuration, or the
// whole panel of a scenario) laid out in rows at one scale, as large as fits the room the window
// gives them; the panel point under a shown pixel; and the shown pixels themselves. One mapping
// serves both: a shown pixel covers a span of panel pixels along each side, it is painted with
// their average (so that a thin line shrunk stays visible), and a click there lands on the middle
// pixel of that span. When enlarged, a span is one pixel: the nearest pixel.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"
#include "panel_host/host/panel_renderer.h"

enum : uint32_t {
    LIVE_MAX_SCALE = 16,      // the largest scale, whether chosen with --scale or fitted
    LIVE_SCALE_ONE = 1024,    // a scale is LIVE_SCALE_ONE times the ratio shown / panel
    LIVE_MIN_SCALE = LIVE_SCALE_ONE / 32,  // the smallest fitted scale
    LIVE_MAX_SHOWN = 65536,   // pixels a side of a shown part (4096 at x16); only its visible part is painted
    LIVE_LABEL_HEIGHT = 16,   // the label row above a labelled part
    LIVE_PART_GAP = 12,       // pixels between parts, across and down
};

// One part of the panel as the live window shows it.
struct LivePart {
    PIXBOX source{};      // its pixels on the panel
    std::string label;    // "00 Main Panel"; "" for none (then no label row)
    bool framed = false;  // drawn with a border: a window without a picture
    bool hidden = false;  // a window the configuration keeps hidden (visible=0): marked
    size_t window = 0;    // which opened window it is (0 upwards); the whole panel is 0 too
    PIXBOX shown{};       // where its pixels are painted in the view (set by lay_out)
};

struct LiveLayout {
    std::vector<LivePart> parts;
    uint32_t scale = LIVE_SCALE_ONE;  // shown / panel, in 1/LIVE_SCALE_ONE
    PIXSIZE size{0, 0};               // the box that holds every part and label
    bool fits = true;                 // false when even the smallest scale overflows the room
};

// Lays `parts` out in rows, in order, at `scale` (in 1/LIVE_SCALE_ONE), or with scale 0 at the
// largest scale from LIVE_MIN_SCALE to LIVE_MAX_SCALE whose rows fit `room`.
LiveLayout lay_out(std::vector<LivePart> parts, PIXSIZE room, uint32_t scale);

// The span of panel pixels [first, end) that shown pixel `at` of a side `shown` long covers of a
// side `panel` long; and the one a click there lands on.
struct LiveSpan {
    uint32_t first, end;
};
LiveSpan shown_span(uint64_t at, uint32_t panel, uint32_t shown);
uint32_t landing_pixel(uint64_t at, uint32_t panel, uint32_t shown);

// The part and panel point shown at (x, y) of the view; false off every part.
bool view_point(const LiveLayout &layout, int64_t x, int64_t y, size_t &part, PIXPOINT &point);

// The shown pixels of part `part` inside `box` (view pixels), as 0x00RRGGBB rows top-down, each
// the average of the panel pixels it covers. `box` is clipped to the part; empty when they miss.
std::vector<uint32_t> shown_pixels(const PanelPicture &picture, const LiveLayout &layout, size_t part, PIXBOX &box);

// The view box (x, y, width, height) that shows the panel box `panel_box` in each part, clipped to
// the parts; empty boxes left out. What must be painted again when that panel box has changed.
std::vector<PIXBOX> shown_boxes(const LiveLayout &layout, const PIXBOX &panel_box);

// "live view x0.83: Window00 at 8,24 333x166, ..." with each part's shown box offset by `origin`
// (where the view lies in the window): what --verbose tells of each layout.
std::string layout_text(const LiveLayout &layout, PIXPOINT origin);
