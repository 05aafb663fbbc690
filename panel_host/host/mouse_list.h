#pragma once
// A gauge's mouse rectangles as the host holds them: the list given at mouse_list_install, the size
// its boxes are relative to, and whether it is registered. A click is hit-tested against the
// list's child rectangles (kind 2): the event must be in the child's mask and the point in its box.
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"

enum : UINT32 {
    MAX_MOUSE_RECTS = 64,  // records before the end record (kind 0) at most
};

// The mouse events the bench's host sends, each one bit of a mouse rectangle's event mask: a
// rectangle takes the events whose bits its mask holds. The left click is the gauges' own
// (MOUSE_EVENT_LEFT_CLICK); the others are the bench's choice of bits.
enum : UINT32 {
    MOUSE_EVENT_RIGHT_CLICK = 0x80000000u,
    MOUSE_EVENT_MIDDLE_CLICK = 0x40000000u,
    MOUSE_EVENT_WHEEL_UP = 0x00002000u,
    MOUSE_EVENT_WHEEL_DOWN = 0x00001000u,
};

// "left click", "right click", "wheel up", ...; the bits in hex for any other mask.
std::string mouse_event_text(UINT32 event);

struct MouseList {
    MOUSERECT *rects = nullptr;  // as given at install; null before the first install
    PIXSIZE size{};              // the size given at install, copied then: the boxes' frame
    bool registered = false;
};

// The records of `rects` up to (not including) the end record. Returns what is wrong (no end record
// within MAX_MOUSE_RECTS), or an empty string.
std::string collect_mouse_rects(const MOUSERECT *rects, std::vector<const MOUSERECT *> &records);

// The child rectangle that a click at `point` (gauge pixels, in the frame of list.size) with
// `event` hits, or null: none while the list is not registered, none outside every child's box or
// mask, none for a child without a mouse function. The first child in list order wins.
const MOUSERECT *hit_test(const MouseList &list, PIXPOINT point, UINT32 event);

// A point within a gauge placed at `placed` size, turned into the frame of the size given at
// mouse_list_install (`frame`): the placed gauge is that frame scaled. Computed in 64 bits; a point
// beyond what a coordinate holds stays at its largest or smallest value.
PIXPOINT to_mouse_frame(PIXPOINT placed_point, PIXSIZE placed, PIXSIZE frame);

// The frame a gauge's boxes are relative to: the size given at install, else its shown size.
PIXSIZE mouse_frame(const MouseList &list, PIXSIZE shown);

// The pixels of a gauge shown at `shown` whose clicks land in `box` of `frame`, by the same mapping
// and the same 64-bit comparisons as to_mouse_frame and hit_test, clipped to the gauge: exactly the
// points p within the gauge for which box holds to_mouse_frame(p). Width or height 0 when none.
PIXBOX placed_area(const PIXBOX &box, PIXSIZE frame, PIXSIZE shown);

// The first value a mouse function is given: x in the low 16 bits, y in the high 16 bits.
UINT32 mouse_point_value(PIXPOINT point);
