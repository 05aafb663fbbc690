// The live view's arithmetic, in 64 bits so that no size can wrap in the 32-bit Windows bench.
#include "panel_host/live/live_view.h"

#include <algorithm>

namespace {

uint32_t side(uint64_t length) { return uint32_t(std::clamp<uint64_t>(length, 1, LIVE_MAX_SHOWN)); }

// The panel pixel (along one side) that shown pixel `at` shows: the nearest-pixel mapping.
uint32_t source(uint64_t at, uint32_t panel, uint32_t shown) { return uint32_t(at * panel / shown); }

}  // namespace

LiveView view_at_scale(PIXSIZE panel, uint32_t scale) {
    scale = std::clamp<uint32_t>(scale, 1, LIVE_MAX_SCALE);
    const PIXSIZE p{std::max<UINT32>(panel.width, 1), std::max<UINT32>(panel.height, 1)};
    return {p, {side(uint64_t(p.width) * scale), side(uint64_t(p.height) * scale)}};
}

LiveView view_fitting(PIXSIZE panel, PIXSIZE room) {
    const PIXSIZE p{std::max<UINT32>(panel.width, 1), std::max<UINT32>(panel.height, 1)};
    // The scale as a fraction room / panel along the tighter side, bounded by the extremes.
    uint64_t num = room.width, den = p.width;
    if (uint64_t(room.height) * p.width < uint64_t(room.width) * p.height) num = room.height, den = p.height;
    if (num * 4 < den) num = 1, den = 4;
    if (num > den * LIVE_MAX_SCALE) num = LIVE_MAX_SCALE, den = 1;
    return {p, {side(p.width * num / den), side(p.height * num / den)}};
}

bool panel_point_at(const LiveView &view, int64_t x, int64_t y, PIXPOINT &point) {
    if (x < 0 || y < 0 || x >= int64_t(view.shown.width) || y >= int64_t(view.shown.height)) return false;
    point = {SINT32(source(uint64_t(x), view.panel.width, view.shown.width)),
             SINT32(source(uint64_t(y), view.panel.height, view.shown.height))};
    return true;
}

std::vector<uint32_t> shown_pixels(const PanelPicture &picture, const LiveView &view, PIXBOX &box) {
    const int64_t x0 = std::max<int64_t>(box.x, 0), y0 = std::max<int64_t>(box.y, 0);
    const int64_t x1 = std::min<int64_t>(int64_t(box.x) + std::max<SINT32>(box.width, 0), view.shown.width);
    const int64_t y1 = std::min<int64_t>(int64_t(box.y) + std::max<SINT32>(box.height, 0), view.shown.height);
    box = {SINT32(x0), SINT32(y0), SINT32(std::max<int64_t>(x1 - x0, 0)), SINT32(std::max<int64_t>(y1 - y0, 0))};
    std::vector<uint32_t> pixels;
    if (box.width == 0 || box.height == 0 || picture.width != view.panel.width || picture.height != view.panel.height) {
        box.width = box.height = 0;
        return pixels;
    }
    pixels.resize(size_t(box.width) * size_t(box.height));
    std::vector<uint32_t> columns(size_t(box.width));
    for (int64_t x = x0; x < x1; ++x) columns[size_t(x - x0)] = source(uint64_t(x), view.panel.width, view.shown.width);
    uint32_t *out = pixels.data();
    for (int64_t y = y0; y < y1; ++y) {
        const uint8_t *row = &picture.rgb[size_t(source(uint64_t(y), view.panel.height, view.shown.height)) * picture.width * 3];
        for (const uint32_t column : columns) {
            const uint8_t *p = row + size_t(column) * 3;
            *out++ = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        }
    }
    return pixels;
}
