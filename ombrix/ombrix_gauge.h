#pragma once
// The master switch "Toggle-type Master Switch": its records and module-wide state.
#include "gauge_frame/module_setup.h"
#include "gauge_frame/power_flag_names.h"

extern ELEMENT_STATIC_IMAGE background;
extern ELEMENT_ICON pwr_off;  // OFF icon, shown at load
extern ELEMENT_ICON pwr_on;   // ON icon, hidden at load
extern ELEMENT_HEADER *list[1];
extern MOUSERECT mouse_rect[4];

extern SINT32 nSwitch;  // 0 off, 1 on; 1 exactly when pwr_on is shown

// One record per name of power_flag_names, in the same order. Of each record only the variable
// pointer is used: null unbound, else the publisher's 32-bit flag.
extern MODULE_VAR power_flags[POWER_FLAG_COUNT];

SINT32 GAUGE_CALL power_switch(UINT32 point, UINT32 event);  // the mouse function
void bind_power_flags();
void write_power_flags();
