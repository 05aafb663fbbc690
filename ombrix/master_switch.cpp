// The master switch's own logic: the click, the binding of the power flags by name and their
// writing on every update.
#include "gauge_frame/module_setup.h"
#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "ombrix/ombrix_gauge.h"

SINT32 nSwitch = 0;

constinit MODULE_VAR power_flags[POWER_FLAG_COUNT] = {};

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
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i)
        PANELS_TABLE()->initialize_var_by_name(&power_flags[i], power_flag_names[i]);
}

// Stored on every update whether or not it changed, without reading the flag first. The loop is
// written out in full: per record one load of its pointer, the null test and the store.
void write_power_flags() {
    const SINT32 value = nSwitch == 1 ? 1 : 0;
#pragma GCC unroll 23
    for (MODULE_VAR &flag : power_flags)
        if (flag.var_ptr != nullptr) *static_cast<SINT32 *>(flag.var_ptr) = value;
}
