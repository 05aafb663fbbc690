// The live view's arithmetic, in 64 bits so that no size can wrap in the 32-bit Windows bench.
#include "panel_host/live/live_view.h"

#include <algorithm>
#include <cstdio>

namespace {

// The lower bound keeps a shrunk part at least one pixel a side, which shown_span needs because it
// divides by the shown length: 20 panel pixels at scale 32 give 20 * 32 / 1024 = 0, raised to 1.
uint32_t side(uint64_t length) { return uint32_t(std::clamp<uint64_t>(length, 1, LIVE_MAX_SHOWN)); }

// Places every part at `scale` in rows no wider than `room` (a part wider than the room has a row
// of its own); returns the size of what was laid out.
PIXSIZE place_in_rows(std::vector<LivePart> &parts, PIXSIZE room, uint32_t scale) {
    int64_t x = 0, y = 0, row_height = 0, widest = 0;
    for (LivePart &p : parts) {
        // A zero or negative source side counts as 1 before the cast, since a negative number
        // turned unsigned would become a huge length.
        const int64_t w = side(uint64_t(std::max<SINT32>(p.source.width, 1)) * scale / LIVE_SCALE_ONE);
        const int64_t h = side(uint64_t(std::max<SINT32>(p.source.height, 1)) * scale / LIVE_SCALE_ONE);
        const int64_t label = p.label.empty() ? 0 : int64_t(LIVE_LABEL_HEIGHT);
        // The test on x keeps the first part of a row from wrapping, so a part wider than the room
        // doesn't leave an empty row above it.
        if (x > 0 && x + w > int64_t(room.width)) {
            y += row_height + LIVE_PART_GAP;
            x = 0;
            row_height = 0;
        }
        // The shown box holds the pixels alone and starts below the label row. Every call
        // overwrites it, which lets lay_out try one scale after another on the same parts.
        p.shown = {SINT32(x), SINT32(y + label), SINT32(w), SINT32(h)};
        // Taken before the gap is added, so the gap after the last part of a row doesn't count
        // towards the width.
        widest = std::max(widest, x + w);
        x += w + LIVE_PART_GAP;
        row_height = std::max(row_height, label + h);
    }
    return {UINT32(widest), UINT32(y + row_height)};
}

bool inside(PIXSIZE size, PIXSIZE room) { return size.width <= room.width && size.height <= room.height; }

}  // namespace

LiveLayout lay_out(std::vector<LivePart> parts, PIXSIZE room, uint32_t scale) {
    LiveLayout layout;
    layout.parts = std::move(parts);
    if (scale != 0) {
        // A scale asked for may go below LIVE_MIN_SCALE, which bounds only the fitted search. It
        // is kept even when the rows overflow; the caller reads `fits` and decides.
        layout.scale = std::clamp<uint32_t>(scale, 1, LIVE_MAX_SCALE * LIVE_SCALE_ONE);
        layout.size = place_in_rows(layout.parts, room, layout.scale);
        layout.fits = inside(layout.size, room);
        return layout;
    }
    // The largest scale that fits, found by halving: a larger scale makes every part larger.
    uint32_t low = LIVE_MIN_SCALE, high = LIVE_MAX_SCALE * LIVE_SCALE_ONE;
    // The smallest scale is tried first. If it overflows, the search is skipped and the parts are
    // laid out at it with `fits` false.
    layout.fits = inside(place_in_rows(layout.parts, room, low), room);
    if (layout.fits) {
        while (low < high) {
            // Rounded up so that the loop ends: with low 100 and high 101 the middle is 101, and
            // either branch closes the range. Rounded down it would be 100, and a fit would leave
            // low unchanged for ever. Low is at each step a scale that was seen to fit.
            const uint32_t middle = low + (high - low + 1) / 2;
            if (inside(place_in_rows(layout.parts, room, middle), room)) low = middle;
            else high = middle - 1;
        }
    }
    layout.scale = low;
    // Laid out once more because the last trial may have been a rejected scale, whose boxes are
    // still in the parts.
    layout.size = place_in_rows(layout.parts, room, low);
    return layout;
}

// Needs `shown` above 0 and `at` below `shown`, which keeps the span inside the panel side.
// Shrinking 10 panel pixels to 4 gives [0,2), [2,5), [5,7), [7,10): each span starts where the one
// before ends, so no panel pixel is skipped.
LiveSpan shown_span(uint64_t at, uint32_t panel, uint32_t shown) {
    const uint32_t first = uint32_t(at * panel / shown);
    const uint32_t end = uint32_t((at + 1) * panel / shown);
    // When enlarging, both divisions can give the same number: 4 panel pixels shown as 10 give 0
    // and 0 for pixel 1, widened here to [0,1).
    return {first, std::max(end, first + 1)};
}

uint32_t landing_pixel(uint64_t at, uint32_t panel, uint32_t shown) {
    const LiveSpan s = shown_span(at, panel, shown);
    // An even span takes the lower of its two middle pixels: [2,5) gives 3, [0,2) gives 0.
    return s.first + (s.end - s.first - 1) / 2;
}

bool view_point(const LiveLayout &layout, int64_t x, int64_t y, size_t &part, PIXPOINT &point) {
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const LivePart &p = layout.parts[i];
        const int64_t dx = x - p.shown.x, dy = y - p.shown.y;
        // Only the pixel box counts, so a label row or a gap is off every part. `part` and `point`
        // are left untouched when nothing is hit.
        if (dx < 0 || dy < 0 || dx >= p.shown.width || dy >= p.shown.height) continue;
        part = i;
        point = {SINT32(p.source.x + int64_t(landing_pixel(uint64_t(dx), UINT32(p.source.width), UINT32(p.shown.width)))),
                 SINT32(p.source.y + int64_t(landing_pixel(uint64_t(dy), UINT32(p.source.height), UINT32(p.shown.height))))};
        return true;
    }
    return false;
}

// `box` is both input and result: on return its width is the row length of the pixels, and the
// caller must place them by it.
std::vector<uint32_t> shown_pixels(const PanelPicture &picture, const LiveLayout &layout, size_t part, PIXBOX &box) {
    std::vector<uint32_t> pixels;
    if (part >= layout.parts.size()) {
        box.width = box.height = 0;
        return pixels;
    }
    const LivePart &p = layout.parts[part];
    // The edges are worked out in 64 bits, because a position plus a width could overflow SINT32.
    const int64_t x0 = std::max<int64_t>(box.x, p.shown.x), y0 = std::max<int64_t>(box.y, p.shown.y);
    const int64_t x1 = std::min<int64_t>(int64_t(box.x) + std::max<SINT32>(box.width, 0), int64_t(p.shown.x) + p.shown.width);
    const int64_t y1 = std::min<int64_t>(int64_t(box.y) + std::max<SINT32>(box.height, 0), int64_t(p.shown.y) + p.shown.height);
    box = {SINT32(x0), SINT32(y0), SINT32(std::max<int64_t>(x1 - x0, 0)), SINT32(std::max<int64_t>(y1 - y0, 0))};
    // The part's source must lie inside the picture (it does: the parts are windows of this panel).
    const bool source_inside = p.source.x >= 0 && p.source.y >= 0 && p.source.width > 0 && p.source.height > 0 &&
                               int64_t(p.source.x) + p.source.width <= int64_t(picture.width) &&
                               int64_t(p.source.y) + p.source.height <= int64_t(picture.height);
    // The averaging loop indexes the picture's bytes without further checks, so a source reaching
    // outside the picture must stop here.
    if (box.width == 0 || box.height == 0 || !source_inside) {
        box.width = box.height = 0;
        return pixels;
    }
    pixels.resize(size_t(box.width) * size_t(box.height));
    // The column spans are the same for every row, so they are computed once.
    std::vector<LiveSpan> columns(size_t(box.width));
    for (int64_t x = x0; x < x1; ++x)
        columns[size_t(x - x0)] = shown_span(uint64_t(x - p.shown.x), UINT32(p.source.width), UINT32(p.shown.width));
    uint32_t *out = pixels.data();
    for (int64_t y = y0; y < y1; ++y) {
        const LiveSpan rows = shown_span(uint64_t(y - p.shown.y), UINT32(p.source.height), UINT32(p.shown.height));
        for (const LiveSpan &column : columns) {
            uint64_t sum[3] = {0, 0, 0};
            for (uint32_t sy = rows.first; sy < rows.end; ++sy) {
                // Rows are picture.width * 3 bytes apart with no padding, and the source position
                // turns the part's own coordinates into panel ones.
                const uint8_t *at = &picture.rgb[((size_t(p.source.y) + sy) * picture.width + size_t(p.source.x) + column.first) * 3];
                for (uint32_t sx = column.first; sx < column.end; ++sx, at += 3) sum[0] += at[0], sum[1] += at[1], sum[2] += at[2];
            }
            // At least 1, since no span is empty. Adding n / 2 rounds the average to the nearest:
            // a sum of 5 over 2 pixels gives 3.
            const uint64_t n = uint64_t(rows.end - rows.first) * (column.end - column.first);
            *out++ = uint32_t((sum[0] + n / 2) / n) << 16 | uint32_t((sum[1] + n / 2) / n) << 8 | uint32_t((sum[2] + n / 2) / n);
        }
    }
    return pixels;
}

std::vector<PIXBOX> shown_boxes(const LiveLayout &layout, const PIXBOX &panel_box) {
    std::vector<PIXBOX> boxes;
    // Parts may show the same panel pixels, so one panel box can yield several view boxes.
    for (const LivePart &p : layout.parts) {
        const int64_t x0 = std::max<int64_t>(panel_box.x, p.source.x), y0 = std::max<int64_t>(panel_box.y, p.source.y);
        const int64_t x1 = std::min<int64_t>(int64_t(panel_box.x) + panel_box.width, int64_t(p.source.x) + p.source.width);
        const int64_t y1 = std::min<int64_t>(int64_t(panel_box.y) + panel_box.height, int64_t(p.source.y) + p.source.height);
        // This also keeps a zero source side from reaching the divisions below.
        if (x1 <= x0 || y1 <= y0 || p.source.width <= 0 || p.source.height <= 0) continue;
        // Generous by a pixel each way: a shown pixel whose span touches the box is painted again.
        const auto shown_at = [](int64_t v, int64_t from, SINT32 source, SINT32 shown) {
            return (v - from) * shown / source;
        };
        // With 100 panel pixels shown as 50, a change over [10,13) gives 5 - 1 = 4 and 6 + 2 = 8,
        // so pixels 4 to 7 are repainted; those really touched are 5 and 6.
        const int64_t sx0 = shown_at(x0, p.source.x, p.source.width, p.shown.width) - 1;
        const int64_t sy0 = shown_at(y0, p.source.y, p.source.height, p.shown.height) - 1;
        const int64_t sx1 = shown_at(x1, p.source.x, p.source.width, p.shown.width) + 2;
        const int64_t sy1 = shown_at(y1, p.source.y, p.source.height, p.shown.height) + 2;
        // Still relative to the part: the added margin is cut off at its edges, so it doesn't
        // spill into the label or the gap.
        const int64_t cx0 = std::max<int64_t>(sx0, 0), cy0 = std::max<int64_t>(sy0, 0);
        const int64_t cx1 = std::min<int64_t>(sx1, p.shown.width), cy1 = std::min<int64_t>(sy1, p.shown.height);
        if (cx1 <= cx0 || cy1 <= cy0) continue;
        boxes.push_back({SINT32(p.shown.x + cx0), SINT32(p.shown.y + cy0), SINT32(cx1 - cx0), SINT32(cy1 - cy0)});
    }
    return boxes;
}

std::string layout_text(const LiveLayout &layout, PIXPOINT origin) {
    char scale[32];
    // A scale of 850 is written as x0.83.
    std::snprintf(scale, sizeof scale, "x%.2f", double(layout.scale) / LIVE_SCALE_ONE);
    std::string text = std::string("live view ") + scale + ":";
    for (size_t i = 0; i < layout.parts.size(); ++i) {
        const LivePart &p = layout.parts[i];
        // Only the shown position is moved by `origin`; the source box stays in panel pixels.
        text += std::string(i == 0 ? " " : ", ") + "part " + std::to_string(p.window) + " at " +
                std::to_string(int64_t(origin.x) + p.shown.x) + "," + std::to_string(int64_t(origin.y) + p.shown.y) + " " +
                std::to_string(p.shown.width) + "x" + std::to_string(p.shown.height) + " from " + std::to_string(p.source.x) +
                "," + std::to_string(p.source.y) + " " + std::to_string(p.source.width) + "x" + std::to_string(p.source.height);
    }
    return text;
}
