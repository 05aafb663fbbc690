// The nav lights switch's own logic: the click, the update steps with the one-time sync, and the
// publication of its power flag "nav_on".
#include "gauge_frame/module_setup.h"
#include "gauge_frame/sound_hooks.h"
#include "gauge_frame/switch_frame.h"
#include "lumatog/lumatog_gauge.h"

SINT32 nSwitch = 0;
SINT32 nCheck = 0;
SINT32 nBattCheck = 0;
SINT32 nav_on = 0;
constinit MODULE_VAR nav1 = {HOST_VARIABLE_NAV_LIGHTS, nullptr, 0, 0.0, 0.0};

static const char nav_on_name[] = "nav_on";

SINT32 GAUGE_CALL lumatog(UINT32, UINT32) {
    click_point();
    if (nSwitch == 0) {
        nSwitch = 1;
        apply_on_transition(navon, nav_off);
        if (nav_on == 1) PANELS_TABLE()->trigger_key_event(NAV_LIGHTS_ON_EVENT, 0);
    } else {
        // The off-event follows at the next update.
        nSwitch = 0;
        apply_off_transition(navon, nav_off);
    }
    return 0;
}

// Lit means an ordered "not equal to zero": NaN, +0.0 and -0.0 all read as unlit.
static bool lights_lit(FLOAT64 value) { return value < 0.0 || value > 0.0; }

void nav_update_steps() {
    PANELS_TABLE()->lookup_var(&nav1);

    // Once per load the switch follows lights that the host already has on while powered.
    if (lights_lit(nav1.var_value) && nCheck == 0 && nav_on == 1) {
        nCheck = 1;
        nSwitch = 1;
        apply_on_transition(navon, nav_off);
    }

    if (nav_on == 1 && nSwitch == 1) {
        if (nBattCheck == 1) {
            PANELS_TABLE()->trigger_key_event(NAV_LIGHTS_ON_EVENT, 0);
            nBattCheck = 0;
        }
    } else if (nav_on == 0 || nSwitch == 0) {
        // Held off on every update, unthrottled, for as long as this holds.
        PANELS_TABLE()->trigger_key_event(NAV_LIGHTS_OFF_EVENT, 0);
        nBattCheck = 1;
    }
    // Otherwise nav_on holds a value other than 0 and 1 with the switch on: nothing is sent.
}

void register_nav_on() { PANELS_TABLE()->register_var_by_name(&nav_on, VAR_TYPE_SINT32, nav_on_name); }

void withdraw_nav_on() { PANELS_TABLE()->unregister_var_by_name(nav_on_name); }
