// The module frame of the master switch: its element tree, mouse rectangles, gauge header and the
// seven gauge routines with the switch's steps at their places.
#define MODULE_DEINIT_SHARES_INIT
#include "gauge_frame/module_setup.h"
#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "ombrix/ombrix_gauge.h"

// The tree is a chain, built from its leaf: background, then the OFF icon, then the ON icon.
ELEMENT_ICON pwr_on = switch_icon(BMP_ON, {21, 20}, ICON_HIDDEN_FLAGS, &gauge_header, nullptr);
static ELEMENT_HEADER *plist1[] = {&pwr_on.header, nullptr};
ELEMENT_ICON pwr_off = switch_icon(BMP_OFF, {20, 20}, ICON_SHOWN_FLAGS, &gauge_header, plist1);
static ELEMENT_HEADER *plist2[] = {&pwr_off.header, nullptr};
ELEMENT_STATIC_IMAGE background = switch_background(&gauge_header, plist2);
ELEMENT_HEADER *list[1] = {&background.header};

MOUSERECT mouse_rect[4] = SWITCH_MOUSE_RECTS(power_switch);

MODULE_SETUP(SWITCH_HEADER_VERSION, SWITCH_SIZE_VALUE, "Toggle-type Master Switch", list)

void GAUGE_CALL install_routine(MODULE_HANDLE module) {
    install_frame(background, module, mouse_rect, &gauge_header);
    sound_start_up_point(module);
}

void GAUGE_CALL initialize_routine(void) {
    bind_power_flags();
    PANELS_TABLE()->element_list_initialize(list[0]);
}

void GAUGE_CALL update_routine(void) {
    write_power_flags();
    PANELS_TABLE()->element_list_update(list[0]);
}

void GAUGE_CALL generate_routine(UINT32 phase) { PANELS_TABLE()->element_list_generate(list[0], phase); }

void GAUGE_CALL draw_routine(void) { PANELS_TABLE()->element_list_plot(list[0]); }

void GAUGE_CALL kill_routine(void) {
    kill_frame(background, mouse_rect, &gauge_header);
    sound_shut_down_point();
}
