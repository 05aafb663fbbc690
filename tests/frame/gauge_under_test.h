#pragma once
// Lets one frame test run against either deliverable: the build compiles it once per gauge.
#if defined(TEST_LUMATOG)
#include "lumatog/lumatog_gauge.h"
#define ON_ICON navon
#define OFF_ICON nav_off
#define MOUSE_FUNCTION_OF_GAUGE lumatog
#define NAME_OF_GAUGE "ZEL Nav Lights Switch"
#elif defined(TEST_OMBRIX)
#include "ombrix/ombrix_gauge.h"
#define ON_ICON pwr_on
#define OFF_ICON pwr_off
#define MOUSE_FUNCTION_OF_GAUGE power_switch
#define NAME_OF_GAUGE "Toggle-type Master Switch"
#endif
#include "gauge_frame/switch_frame.h"
