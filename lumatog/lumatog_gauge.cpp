// The module frame of the nav lights switch: its element tree, mouse rectangles, gauge header and
// the seven gauge routines with the switch's steps at their places.
#include "gauge_frame/module_setup.h"
#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "lumatog/lumatog_gauge.h"

SWITCH_ELEMENT_TREE(navon, nav_off)

constinit MOUSERECT mouse_rect[4] = SWITCH_MOUSE_RECTS(lumatog);

MODULE_SETUP(SWITCH_HEADER_VERSION, SWITCH_SIZE_VALUE, "ZEL Nav Lights Switch", list)

// Install and kill each run once per install. Each is compiled as one routine with everything it
// calls in this module (flatten): the frame's steps, the sound library's start-up or shut-down and
// the wave reader, with no calls between them and one set of saved registers.
[[gnu::flatten]] void GAUGE_CALL install_routine(MODULE_HANDLE module) {
    install_frame(background, module, mouse_rect, &gauge_header);
    sound_start_up_point(module);
    register_nav_on();
}

void GAUGE_CALL initialize_routine(void) { PANELS_TABLE()->element_list_initialize(list[0]); }

void GAUGE_CALL update_routine(void) {
    nav_update_steps();
    PANELS_TABLE()->element_list_update(list[0]);
}

SWITCH_FORWARDING_ROUTINES

[[gnu::flatten]] void GAUGE_CALL kill_routine(void) {
    kill_frame(background, mouse_rect, &gauge_header);
    sound_shut_down_point();
    withdraw_nav_on();
}
