// Hit-testing a gauge's registered child rectangles, and where on the gauge each box lies. Every
// coordinate is compared in 64 bits: a box near either end of the 32-bit range must not wrap.
#include "panel_host/host/mouse_list.h"

#include <algorithm>
#include <climits>

#include "panel_host/text/error_text.h"

std::string collect_mouse_rects(const MOUSERECT *rects, std::vector<const MOUSERECT *> &records) {
    records.clear();
    if (rects == nullptr) return "the mouse rectangle list is null";
    for (UINT32 i = 0; i < MAX_MOUSE_RECTS; ++i) {
        if (rects[i].rect_type == MOUSE_RECT_EOL) return {};
        records.push_back(&rects[i]);
    }
    return "the mouse rectangle list has no end record within " + std::to_string(MAX_MOUSE_RECTS) + " records";
}

static bool within(int64_t p, SINT32 start, SINT32 length) { return p >= start && p < int64_t(start) + length; }

static bool inside(const PIXBOX &box, PIXPOINT p) { return within(p.x, box.x, box.width) && within(p.y, box.y, box.height); }

const MOUSERECT *hit_test(const MouseList &list, PIXPOINT point, UINT32 event) {
    if (!list.registered) return nullptr;
    std::vector<const MOUSERECT *> records;
    if (!collect_mouse_rects(list.rects, records).empty()) return nullptr;
    for (const MOUSERECT *rect : records) {
        if (rect->rect_type != MOUSE_RECT_CHILD || rect->mouse_function == nullptr) continue;
        if ((rect->event_mask & event) != 0 && inside(rect->relative_box, point)) return rect;
    }
    return nullptr;
}

static SINT32 clamped(int64_t value) { return SINT32(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX)); }

// One coordinate: p * frame / shown, rounded towards zero, then clamped.
static SINT32 to_frame(SINT32 p, UINT32 shown, UINT32 frame) { return clamped(int64_t(p) * frame / shown); }

PIXPOINT to_mouse_frame(PIXPOINT placed_point, PIXSIZE placed, PIXSIZE frame) {
    if (placed.width == 0 || placed.height == 0) return placed_point;
    return {to_frame(placed_point.x, placed.width, frame.width), to_frame(placed_point.y, placed.height, frame.height)};
}

PIXSIZE mouse_frame(const MouseList &list, PIXSIZE shown) {
    return list.size.width != 0 && list.size.height != 0 ? list.size : shown;
}

// The first gauge pixel p whose frame coordinate (to_frame) is at least `a`, or the end of the
// gauge's pixels when there is none. to_frame grows with p, so the pixels landing in [a, b) are
// [first(a), first(b)). The gauge's pixels end at its shown size, or where a coordinate ends.
static int64_t first_pixel_at(int64_t a, UINT32 frame, UINT32 shown) {
    const int64_t end = std::min<int64_t>(shown, INT32_MAX);
    if (a <= 0) return 0;
    if (a > INT32_MAX) return end;                               // clamped coordinates never reach it
    const int64_t p = (a * int64_t(shown) + frame - 1) / frame;  // ceil(a * shown / frame), below 2^63
    return std::min(p, end);
}

static void placed_span(SINT32 start, SINT32 length, UINT32 frame, UINT32 shown, SINT32 &first, SINT32 &size) {
    const int64_t from = first_pixel_at(start, frame, shown);
    const int64_t to = first_pixel_at(int64_t(start) + length, frame, shown);
    first = SINT32(from);
    size = SINT32(std::max<int64_t>(0, to - from));
}

PIXBOX placed_area(const PIXBOX &box, PIXSIZE frame, PIXSIZE shown) {
    PIXBOX area{};
    if (frame.width == 0 || frame.height == 0 || shown.width == 0 || shown.height == 0) return area;
    placed_span(box.x, box.width, frame.width, shown.width, area.x, area.width);
    placed_span(box.y, box.height, frame.height, shown.height, area.y, area.height);
    if (area.width == 0 || area.height == 0) area.width = area.height = 0;
    return area;
}

UINT32 mouse_point_value(PIXPOINT point) { return (UINT32(point.x) & 0xFFFF) | (UINT32(point.y) & 0xFFFF) << 16; }

std::string mouse_event_text(UINT32 event) {
    switch (event) {
    case MOUSE_EVENT_LEFT_CLICK: return "left click";
    case MOUSE_EVENT_RIGHT_CLICK: return "right click";
    case MOUSE_EVENT_MIDDLE_CLICK: return "middle click";
    case MOUSE_EVENT_WHEEL_UP: return "wheel up";
    case MOUSE_EVENT_WHEEL_DOWN: return "wheel down";
    default: break;
    }
    return "mouse event " + hex_text(event);
}
