// The master switch's own logic: the click, the binding of the power flags by name and their
// writing on every update.
#include "gauge_frame/module_setup.h"
#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "ombrix/ombrix_gauge.h"

SINT32 nSwitch = 0;

const char *const power_flag_names[POWER_FLAG_COUNT] = {
    "batt1_on",      "volts_on",       "startvolts1_on", "gen_on",    "nav_on",   "land_on",
    "pitot_on",      "strobe_on",      "av_on",          "lowvolts_on", "gen2_on", "volts2_on",
    "startvolts2_on", "batt2_on",      "flaps_on",       "gen3_on",   "volts3_on", "startvolts3_on",
    "batt3_on",      "gen4_on",        "volts4_on",      "startvolts4_on", "batt4_on",
};

MODULE_VAR power_flags[POWER_FLAG_COUNT] = {};

SINT32 GAUGE_CALL power_switch(UINT32, UINT32) {
    click_point();
    if (nSwitch == 0) {
        apply_on_transition(pwr_on, pwr_off);
        nSwitch = 1;
    } else {
        apply_off_transition(pwr_on, pwr_off);
        nSwitch = 0;
    }
    return 0;  // the new position reaches the flags at the next update
}

// Every call binds all names afresh; a name nobody has registered now stays unbound until the next.
void bind_power_flags() {
    for (UINT32 i = 0; i < POWER_FLAG_COUNT; ++i)
        PANELS_TABLE()->initialize_var_by_name(&power_flags[i], power_flag_names[i]);
}

// Stored on every update whether or not it changed, without reading the flag first.
void write_power_flags() {
    const SINT32 value = nSwitch == 1 ? 1 : 0;
    for (MODULE_VAR &flag : power_flags)
        if (flag.var_ptr != nullptr) *static_cast<SINT32 *>(flag.var_ptr) = value;
}
