#pragma once
// Lets one frame test run against either deliverable: the build compiles it once per gauge.
#if defined(TEST_LUMATOG)
#include "lumatog/lumatog_gauge.h"
#define ON_ICON navon
#define OFF_ICON nav_off
#define MOUSE_FUNCTION_OF_GAUGE lumatog
#define NAME_OF_GAUGE "ZEL Nav Lights Switch"
// The gauge's own module-wide state beyond the frame's records, as {name, address, bytes}.
#define STATE_OF_GAUGE                                                                     \
    {"nSwitch", &nSwitch, sizeof nSwitch}, {"nCheck", &nCheck, sizeof nCheck},             \
        {"nBattCheck", &nBattCheck, sizeof nBattCheck}, {"nav_on", &nav_on, sizeof nav_on}, \
        {"nav1", &nav1, sizeof nav1}
#elif defined(TEST_OMBRIX)
#include "ombrix/ombrix_gauge.h"
#define ON_ICON pwr_on
#define OFF_ICON pwr_off
#define MOUSE_FUNCTION_OF_GAUGE power_switch
#define NAME_OF_GAUGE "Toggle-type Master Switch"
#define STATE_OF_GAUGE {"nSwitch", &nSwitch, sizeof nSwitch}, {"power_flags", power_flags, sizeof power_flags}
#endif
#include "gauge_frame/switch_frame.h"
