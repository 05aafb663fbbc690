// The bench's renderer: see-through blits onto gauge surfaces, then the panel.
#include "panel_host/host/panel_renderer.h"

#include <algorithm>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "panel_host/host/element_tree.h"

void Surface::reset(uint32_t w, uint32_t h) {
    width = w;
    height = h;
    pixels.assign(size_t(w) * h, 0);
}

void draw_see_through(const IMAGE &image, PIXPOINT position, Surface &surface) {
    if (image.pixels == nullptr) return;
    for (uint32_t y = 0; y < image.size.height; ++y) {
        // The sum is taken in 64 bits so that a position left of or above the surface stays
        // negative: at y -3, image row 2 gives -1 and is skipped, not wrapped to a huge row.
        const int64_t sy = int64_t(position.y) + y;
        if (sy < 0 || sy >= int64_t(surface.height)) continue;
        for (uint32_t x = 0; x < image.size.width; ++x) {
            const int64_t sx = int64_t(position.x) + x;
            if (sx < 0 || sx >= int64_t(surface.width)) continue;
            // Rows are row_pixels apart, which may differ from the image's width. The top byte is
            // masked off so that it cannot keep a black pixel from counting as see-through.
            const uint32_t colour = image.pixels[size_t(y) * image.row_pixels + x] & 0xFFFFFF;
            if (colour == 0) continue;
            // The mark in the top byte is what lay_surface tests to tell a drawn pixel from one
            // left clear.
            surface.pixels[size_t(sy) * surface.width + size_t(sx)] = SURFACE_DRAWN | colour;
        }
    }
}

std::vector<const ELEMENT_HEADER *> plot_elements(const std::vector<ELEMENT_HEADER *> &elements, Surface &surface) {
    // Starting from a clear surface keeps an element that has moved or been hidden since the last
    // plot from leaving its old pixels behind. The size stays as reset set it.
    surface.pixels.assign(surface.pixels.size(), 0);
    std::vector<const ELEMENT_HEADER *> drawn;
    for (ELEMENT_HEADER *element : elements) {
        if ((element->image_flags & IMAGE_HIDDEN) != 0) continue;
        const IMAGE *image = *element_image_field(*element);
        if (image == nullptr) continue;
        draw_see_through(*image, element->position, surface);
        // Counted as drawn once it is shown and has a picture, even if clipping or see-through
        // pixels left nothing of it on the surface.
        drawn.push_back(element);
    }
    return drawn;
}

// Walks the pixels of the placed rectangle and looks up the surface pixel for each, so that
// enlarging leaves no holes. Pixels that no element drew let the panel colour or an earlier gauge
// show through.
static void lay_surface(const PlacedSurface &placed, PanelPicture &panel) {
    const Surface &s = *placed.surface;
    const uint32_t w = placed.size.width != 0 ? placed.size.width : s.width;
    const uint32_t h = placed.size.height != 0 ? placed.size.height : s.height;
    // With a placed size given, the loops would otherwise index an empty pixel vector.
    if (s.width == 0 || s.height == 0) return;
    for (uint32_t y = 0; y < h; ++y) {
        const int64_t py = int64_t(placed.place.y) + y;
        if (py < 0 || py >= int64_t(panel.height)) continue;
        for (uint32_t x = 0; x < w; ++x) {
            const int64_t px = int64_t(placed.place.x) + x;
            if (px < 0 || px >= int64_t(panel.width)) continue;
            // Scales by rounding down: a surface 100 high shown 50 high takes row 98 for y 49, and
            // shown 200 high takes row 99 for y 199. As y < h, the row stays below s.height. The
            // products are 64-bit so that they do not wrap.
            const uint32_t pixel = s.pixels[size_t(uint64_t(y) * s.height / h) * s.width + size_t(uint64_t(x) * s.width / w)];
            if ((pixel & SURFACE_DRAWN) == 0) continue;
            uint8_t *out = &panel.rgb[(size_t(py) * panel.width + size_t(px)) * 3];
            out[0] = uint8_t(pixel >> 16);
            out[1] = uint8_t(pixel >> 8);
            out[2] = uint8_t(pixel);
        }
    }
}

PanelPicture compose_panel(PIXSIZE panel, uint32_t colour, const std::vector<PlacedSurface> &gauges) {
    PanelPicture picture;
    picture.width = panel.width;
    picture.height = panel.height;
    const uint64_t bytes = uint64_t(panel.width) * panel.height * 3;
    // Checked before the cast to size_t, which could drop high bits where size_t is 32 bits. A
    // panel of 4096x4096 needs 50331648 bytes, well under the limit.
    if (bytes > SIZE_MAX / 2) throw std::length_error("a panel of " + std::to_string(panel.width) + "x" +
                                                      std::to_string(panel.height) + " is too large");
    picture.rgb.resize(size_t(bytes));
    for (size_t i = 0; i < picture.rgb.size(); i += 3) {
        picture.rgb[i] = uint8_t(colour >> 16);
        picture.rgb[i + 1] = uint8_t(colour >> 8);
        picture.rgb[i + 2] = uint8_t(colour);
    }
    for (const PlacedSurface &placed : gauges) lay_surface(placed, picture);
    return picture;
}

// Drops points outside the picture, so outline_boxes may pass an edge that lies off it.
static void put_pixel(PanelPicture &picture, int64_t x, int64_t y, uint32_t colour) {
    if (x < 0 || y < 0 || x >= int64_t(picture.width) || y >= int64_t(picture.height)) return;
    uint8_t *out = &picture.rgb[(size_t(y) * picture.width + size_t(x)) * 3];
    out[0] = uint8_t(colour >> 16);
    out[1] = uint8_t(colour >> 8);
    out[2] = uint8_t(colour);
}

void outline_boxes(PanelPicture &picture, const std::vector<PIXBOX> &boxes, uint32_t colour) {
    for (const PIXBOX &box : boxes) {
        if (box.width <= 0 || box.height <= 0) continue;
        // The right and bottom edges are inclusive: a box at x 10 with width 5 ends at 14. 64 bits
        // keep a box near the end of the integer range from overflowing.
        const int64_t left = box.x, top = box.y, right = int64_t(box.x) + box.width - 1,
                      bottom = int64_t(box.y) + box.height - 1;
        // Only the part of each edge inside the picture is walked.
        for (int64_t x = std::max<int64_t>(left, 0); x <= std::min<int64_t>(right, int64_t(picture.width) - 1); ++x) {
            put_pixel(picture, x, top, colour);
            put_pixel(picture, x, bottom, colour);
        }
        for (int64_t y = std::max<int64_t>(top, 0); y <= std::min<int64_t>(bottom, int64_t(picture.height) - 1); ++y) {
            put_pixel(picture, left, y, colour);
            put_pixel(picture, right, y, colour);
        }
    }
}

PanelPicture cropped(const PanelPicture &picture, const PIXBOX &box) {
    const int64_t x0 = std::clamp<int64_t>(box.x, 0, picture.width), y0 = std::clamp<int64_t>(box.y, 0, picture.height);
    // The lower bound is x0, so a box with negative width, or one wholly outside, comes out empty
    // instead of reversed. In a picture 100 wide, x -5 and width 20 keep columns 0 to 14.
    const int64_t x1 = std::clamp<int64_t>(int64_t(box.x) + box.width, x0, picture.width);
    const int64_t y1 = std::clamp<int64_t>(int64_t(box.y) + box.height, y0, picture.height);
    if (x1 == x0 || y1 == y0) return picture;
    PanelPicture part{uint32_t(x1 - x0), uint32_t(y1 - y0), {}};
    part.rgb.resize(size_t(part.width) * part.height * 3);
    for (uint32_t y = 0; y < part.height; ++y)
        std::copy_n(&picture.rgb[((size_t(y0) + y) * picture.width + size_t(x0)) * 3], size_t(part.width) * 3,
                    &part.rgb[size_t(y) * part.width * 3]);
    return part;
}

PanelPicture scale_up(const PanelPicture &picture, uint32_t factor) {
    // Every size in 64 bits first: size_t is 32 bits in the Windows bench.
    const uint64_t bytes = uint64_t(picture.width) * factor * picture.height * factor * 3;
    if (bytes > SIZE_MAX / 2) throw std::length_error("a picture scaled x" + std::to_string(factor) + " is too large");
    PanelPicture big;
    big.width = picture.width * factor;
    big.height = picture.height * factor;
    big.rgb.resize(size_t(big.width) * big.height * 3);
    // Dividing the output position by the factor repeats the source pixel: at factor 3, columns 3,
    // 4 and 5 all read source column 1. A factor of 0 gives an empty picture, and the loops, with
    // their divisions, do not run.
    for (uint32_t y = 0; y < big.height; ++y)
        for (uint32_t x = 0; x < big.width; ++x)
            for (int c = 0; c < 3; ++c)
                big.rgb[(size_t(y) * big.width + x) * 3 + c] =
                    picture.rgb[(size_t(y / factor) * picture.width + x / factor) * 3 + c];
    return big;
}
