// The nav lights switch's own logic: the click, the update steps with the one-time sync, and the
// publication of its power flag "nav_on".
#include <stdint.h>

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

// Lit means an ordered "not equal to zero": NaN, +0.0 and -0.0 all read as unlit. Tested on the
// value's two words: the high word doubled (its sign bit shifted out), plus 1 when the low word is
// not zero, is 0 for a zero, lies from 1 (the smallest subnormal) up to 0xFFE00000 (infinity) for a
// lit value, and above that for every NaN. No floating-point register is needed, so the update
// keeps the plain 4-byte stack alignment of its callers instead of realigning its frame.
static bool lights_lit(const FLOAT64 &value) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the low word comes first");
    uint32_t words[2];  // low word, high word
    __builtin_memcpy(words, &value, sizeof words);
    const uint32_t folded = words[1] * 2 + (words[0] != 0 ? 1u : 0u);
    return folded - 1 < 0xFFE00000u;
}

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
