// Hit-testing a gauge's registered child rectangles.
#include "panel_host/host/mouse_list.h"

std::string collect_mouse_rects(const MOUSERECT *rects, std::vector<const MOUSERECT *> &records) {
    records.clear();
    if (rects == nullptr) return "the mouse rectangle list is null";
    for (UINT32 i = 0; i < MAX_MOUSE_RECTS; ++i) {
        if (rects[i].rect_type == MOUSE_RECT_EOL) return {};
        records.push_back(&rects[i]);
    }
    return "the mouse rectangle list has no end record within " + std::to_string(MAX_MOUSE_RECTS) + " records";
}

static bool inside(const PIXBOX &box, PIXPOINT p) {
    return p.x >= box.x && p.y >= box.y && p.x - box.x < box.width && p.y - box.y < box.height;
}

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

PIXPOINT to_mouse_frame(PIXPOINT placed_point, PIXSIZE placed, PIXSIZE frame) {
    if (placed.width == 0 || placed.height == 0) return placed_point;
    const int64_t x = int64_t(placed_point.x) * frame.width / placed.width;
    const int64_t y = int64_t(placed_point.y) * frame.height / placed.height;
    return {SINT32(x), SINT32(y)};
}

UINT32 mouse_point_value(PIXPOINT point) { return (UINT32(point.x) & 0xFFFF) | (UINT32(point.y) & 0xFFFF) << 16; }
