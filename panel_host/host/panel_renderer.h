#pragma once
// Drawing: element_list_plot draws a gauge's shown elements onto the gauge's own surface, black
// see-through; a snapshot lays every gauge's surface at its panel place, scaled to its placed size,
// over the panel colour.
#include <cstdint>
#include <vector>

#include "gauge_frame/host_records.h"

enum : uint32_t {
    SURFACE_DRAWN = 0xFF000000u,  // alpha of a pixel that an element drew; 0 is see-through
};

// A gauge's drawing surface: 0xAARRGGBB, alpha SURFACE_DRAWN or 0.
struct Surface {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;

    void reset(uint32_t w, uint32_t h);  // all see-through
};

// Copies `image` onto `surface` with its top-left corner at `position`, clipped to the surface.
// Pure black (0, 0, 0) is see-through by colour, whatever palette index it came from.
void draw_see_through(const IMAGE &image, PIXPOINT position, Surface &surface);

// Clears `surface` and draws, in order, every element of `elements` whose hidden bit is clear and
// that has a picture. Returns the elements it drew.
std::vector<const ELEMENT_HEADER *> plot_elements(const std::vector<ELEMENT_HEADER *> &elements, Surface &surface);

// 8-bit RGB rows, top-down: what a snapshot writes.
struct PanelPicture {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgb;  // width * height * 3
};

struct PlacedSurface {
    const Surface *surface;
    PIXPOINT place;  // top-left corner on the panel
    PIXSIZE size;    // drawn at this size (nearest pixel), 0 for the surface's own
};

// The panel: `colour` (0xRRGGBB) with each surface laid on it in order, later ones on top.
PanelPicture compose_panel(PIXSIZE panel, uint32_t colour, const std::vector<PlacedSurface> &gauges);

// Where a click lands, drawn over a snapshot: a colour that no gauge picture uses.
enum : uint32_t { CLICK_AREA_COLOUR = 0xFF00FF };

// A one-pixel outline of each box (panel pixels, clipped to the picture) in `colour` (0xRRGGBB).
void outline_boxes(PanelPicture &picture, const std::vector<PIXBOX> &boxes, uint32_t colour);

// The part of `picture` inside `box` (panel pixels), clipped to the picture; the whole picture when
// they do not meet.
PanelPicture cropped(const PanelPicture &picture, const PIXBOX &box);

// Each pixel becomes a factor x factor block.
PanelPicture scale_up(const PanelPicture &picture, uint32_t factor);
