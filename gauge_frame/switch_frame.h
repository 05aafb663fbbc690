#pragma once
// The parts of a two-position switch gauge that both deliverables build the same way: the shape of
// the element tree and the mouse rectangles, the two icon transitions, and the frame's steps of
// install and kill. Each deliverable declares its own records with these helpers.
#include "gauge_frame/host_records.h"
#include "gauge_frame/module_setup.h"
#include "gauge_frame/resource_ids.h"

enum : UINT32 {
    SWITCH_HEADER_VERSION = 610,
    SWITCH_SIZE_VALUE = 38,
    BACKGROUND_FLAGS = 1,
    ICON_SHOWN_FLAGS = 3,
    ICON_HIDDEN_FLAGS = IMAGE_HIDDEN | 3,
};

// Host cursor codes, for a mouse rectangle's signed cursor field: the hand over the clickable
// child, none over the others.
inline constexpr SINT32 MOUSE_CURSOR_HAND = 5;
inline constexpr SINT32 MOUSE_CURSOR_NONE = -1;

// The icons' failure list: host failure 1, then the all-zero end entry.
inline constexpr FAILURE_RECORD switch_failure_list[] = {{1, 0}, {0, 0}};

constexpr ELEMENT_STATIC_IMAGE switch_background(GAUGEHDR *gauge, ELEMENT_HEADER **next) {
    return {{ELEMENT_TYPE_STATIC_IMAGE, BMP_BACKGROUND, {0, 0}, BACKGROUND_FLAGS, gauge, nullptr, next},
            nullptr,
            0};
}

constexpr ELEMENT_ICON switch_icon(UINT32 bitmap, PIXPOINT position, UINT32 image_flags,
                                   GAUGEHDR *gauge, ELEMENT_HEADER **next) {
    return {{ELEMENT_TYPE_ICON, bitmap, position, image_flags, gauge, switch_failure_list, next},
            nullptr, 2, ICON_SWITCH_TYPE_SET_CUR_ICON, 0, 0, 0, nullptr};
}

// Parent, one clickable child 40 x 60 at the gauge's top-left corner, end of parent, end of list.
#define SWITCH_MOUSE_RECTS(MOUSE_FN)                                                          \
    {                                                                                         \
        {MOUSE_RECT_PARENT, {0, 0, 0, 0}, MOUSE_CURSOR_NONE, 0, 0, nullptr},                  \
        {MOUSE_RECT_CHILD, {0, 0, 40, 60}, MOUSE_CURSOR_HAND, 0, MOUSE_EVENT_LEFT_CLICK, MOUSE_FN}, \
        {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, MOUSE_CURSOR_NONE, 0, 0, nullptr},              \
        {MOUSE_RECT_EOL, {0, 0, 0, 0}, MOUSE_CURSOR_NONE, 0, 0, nullptr},                     \
    }

// The element tree of a switch: a chain from the head, `background`, whose next list `plist2`
// holds the OFF icon, whose next list `plist1` holds the ON icon. `list` names the head alone.
// All constinit: built by the compiler from constexpr helpers, never by start-up code.
#define SWITCH_ELEMENT_TREE(ON_ICON, OFF_ICON)                                                   \
    constinit ELEMENT_ICON ON_ICON = switch_icon(BMP_ON, {21, 20}, ICON_HIDDEN_FLAGS, &gauge_header, nullptr); \
    constinit static ELEMENT_HEADER *plist1[] = {&ON_ICON.header, nullptr};                     \
    constinit ELEMENT_ICON OFF_ICON = switch_icon(BMP_OFF, {20, 20}, ICON_SHOWN_FLAGS, &gauge_header, plist1); \
    constinit static ELEMENT_HEADER *plist2[] = {&OFF_ICON.header, nullptr};                    \
    constinit ELEMENT_STATIC_IMAGE background = switch_background(&gauge_header, plist2);       \
    constinit ELEMENT_HEADER *list[1] = {&background.header};

// generate_routine and draw_routine, which do nothing but forward to the host with the head.
#define SWITCH_FORWARDING_ROUTINES                                                              \
    void GAUGE_CALL generate_routine(UINT32 phase) { PANELS_TABLE()->element_list_generate(list[0], phase); } \
    void GAUGE_CALL draw_routine(void) { PANELS_TABLE()->element_list_plot(list[0]); }

inline void show_element(ELEMENT_HEADER &element) { element.image_flags &= ~IMAGE_HIDDEN; }
inline void hide_element(ELEMENT_HEADER &element) { element.image_flags |= IMAGE_HIDDEN; }

// ON transition: the ON icon shows and the OFF icon hides. Every other bit stays as it was.
inline void apply_on_transition(ELEMENT_ICON &on_icon, ELEMENT_ICON &off_icon) {
    show_element(on_icon.header);
    hide_element(off_icon.header);
}

// OFF transition: the OFF icon shows and the ON icon hides.
inline void apply_off_transition(ELEMENT_ICON &on_icon, ELEMENT_ICON &off_icon) {
    show_element(off_icon.header);
    hide_element(on_icon.header);
}

// Install steps 1 to 3: the elements, then the mouse rectangles sized by the background's image
// that the first step has just built, then their registration.
inline void install_frame(ELEMENT_STATIC_IMAGE &background, MODULE_HANDLE module, MOUSERECT *rects,
                          GAUGEHDR *gauge) {
    PANELS_TABLE()->element_list_install(&background.header, module);
    PANELS_TABLE()->mouse_list_install(rects, gauge, &background.image->size);
    PANELS_TABLE()->mouse_list_register(rects, gauge);
}

// Kill steps 1 and 2: no more clicks before the elements go.
inline void kill_frame(ELEMENT_STATIC_IMAGE &background, MOUSERECT *rects, GAUGEHDR *gauge) {
    PANELS_TABLE()->mouse_list_unregister(rects, gauge);
    PANELS_TABLE()->element_list_kill(&background.header);
}
