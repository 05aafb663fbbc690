// The module frame of the nav lights switch: its element tree, mouse rectangles, gauge header and
// the seven gauge routines with the switch's steps at their places.
#include "gauge_frame/module_setup.h"
#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "lumatog/lumatog_gauge.h"

// The tree is a chain, built from its leaf: background, then the OFF icon, then the ON icon.
ELEMENT_ICON navon = switch_icon(BMP_ON, {21, 20}, ICON_HIDDEN_FLAGS, &gauge_header, nullptr);
static ELEMENT_HEADER *plist1[] = {&navon.header, nullptr};
ELEMENT_ICON nav_off = switch_icon(BMP_OFF, {20, 20}, ICON_SHOWN_FLAGS, &gauge_header, plist1);
static ELEMENT_HEADER *plist2[] = {&nav_off.header, nullptr};
ELEMENT_STATIC_IMAGE background = switch_background(&gauge_header, plist2);
ELEMENT_HEADER *list[1] = {&background.header};

MOUSERECT mouse_rect[4] = SWITCH_MOUSE_RECTS(lumatog);

MODULE_SETUP(SWITCH_HEADER_VERSION, SWITCH_SIZE_VALUE, "ZEL Nav Lights Switch", list)

void GAUGE_CALL install_routine(MODULE_HANDLE module) {
    install_frame(background, module, mouse_rect, &gauge_header);
    sound_start_up_point(module);
    register_nav_on();
}

void GAUGE_CALL initialize_routine(void) { PANELS_TABLE()->element_list_initialize(list[0]); }

void GAUGE_CALL update_routine(void) {
    nav_update_steps();
    PANELS_TABLE()->element_list_update(list[0]);
}

void GAUGE_CALL generate_routine(UINT32 phase) { PANELS_TABLE()->element_list_generate(list[0], phase); }

void GAUGE_CALL draw_routine(void) { PANELS_TABLE()->element_list_plot(list[0]); }

void GAUGE_CALL kill_routine(void) {
    kill_frame(background, mouse_rect, &gauge_header);
    sound_shut_down_point();
    withdraw_nav_on();
}
