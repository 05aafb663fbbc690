// The least gauge's records, and its initialize routines (which no path measures): one set of
// records serves either gauge, since a run drives one of them only.
#include "benchmarks/shipped/least_paths.h"

#include <stddef.h>

#include "gauge_frame/power_flag_names.h"

#define PANELS_NOW() (least_import.PANELSentry.fnptr)

extern "C" {

GAUGESIMPORT least_import = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
SINT32 least_switch = 0;
SINT32 least_nav_on = 0;
SINT32 least_check = 0, least_owed = 0;
MODULE_VAR least_nav1 = {HOST_VARIABLE_NAV_LIGHTS, nullptr, 0, 0.0, 0.0};
MODULE_VAR least_flags[POWER_FLAG_COUNT];

GAUGEHDR least_gauge;
MOUSERECT least_rects[4];
// The ON icon hidden, the OFF icon shown: the switch is off, as least_switch says.
ELEMENT_ICON least_on = {{ELEMENT_TYPE_ICON, 0x2000, {21, 20}, IMAGE_HIDDEN | 3, &least_gauge, nullptr, nullptr},
                         nullptr, 2, 0, 0, 0, 0, nullptr};
static ELEMENT_HEADER *least_plist1[] = {&least_on.header, nullptr};
ELEMENT_ICON least_off = {{ELEMENT_TYPE_ICON, 0x2003, {20, 20}, 3, &least_gauge, nullptr, least_plist1},
                          nullptr, 2, 0, 0, 0, 0, nullptr};
static ELEMENT_HEADER *least_plist2[] = {&least_off.header, nullptr};
ELEMENT_STATIC_IMAGE least_background = {{ELEMENT_TYPE_STATIC_IMAGE, 0x1000, {0, 0}, 1, &least_gauge, nullptr, least_plist2},
                                         nullptr, 0};
ELEMENT_HEADER *least_list[1] = {&least_background.header};

// {279AFA86-4981-11CE-A521-0020AF0BE560}
const uint32_t least_interface_3d[4] = {0x279AFA86u, 0x11CE4981u, 0x200021A5u, 0x60E50BAFu};
const char least_nav_on_name[] = "nav_on";

void *least_device = nullptr;
LeastSoundElement least_master = {"CLICK", nullptr};
static_assert(offsetof(LeastSoundElement, sound_object) == 32, "least_paths.S reads the sound object there");

void GAUGE_CALL least_initialize_master(void) {
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i)
        PANELS_NOW()->initialize_var_by_name(&least_flags[i], power_flag_names[i]);
    PANELS_NOW()->element_list_initialize(least_list[0]);
}

void GAUGE_CALL least_initialize_nav(void) { PANELS_NOW()->element_list_initialize(least_list[0]); }

}  // extern "C"
