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

[[gnu::always_inline]] inline void send_key_event(UINT32 event) { PANELS_TABLE()->trigger_key_event(event, 0); }

SINT32 GAUGE_CALL lumatog(UINT32, UINT32) {
    click_point();
    if (nSwitch == 0) {
        nSwitch = 1;
        apply_on_transition(navon, nav_off);
        if (nav_on == 1) send_key_event(NAV_LIGHTS_ON_EVENT);
    } else {
        // The off-event follows at the next update.
        nSwitch = 0;
        apply_off_transition(navon, nav_off);
    }
    return 0;
}

// Lit means an ordered "not equal to zero": NaN, +0.0 and -0.0 all read as unlit. Tested on the
// value's two words, with no floating-point register. With the sign shifted out of the high word
// (doubled: 0xFFE00000 for infinity and every NaN's exponent), a value is ordered and not zero
// exactly when the doubled high word, less one when the low word is zero, lies below 0xFFE00000:
// the zeros wrap round to 0xFFFFFFFF, infinity gives 0xFFDFFFFF and a NaN 0xFFE00000 or more.
static bool lights_lit(const FLOAT64 &value) {
    static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the low word comes first");
    uint32_t words[2];  // low word, high word
    __builtin_memcpy(words, &value, sizeof words);
    const uint32_t doubled_high = words[1] << 1;
    return doubled_high - (words[0] == 0 ? 1u : 0u) < 0xFFE00000u;
}

// The power flag is read once, after the lookup: nothing in between can write it. The one-time
// sync needs the flag at 1, so an unpowered update goes straight to its row. The flag is read as
// unsigned, so that every value other than 0 and 1 (negative ones included) lies above 1: one
// comparison with 1 tells powered, unpowered and any other value apart. The rows that send nothing
// or the on-event return early; rows 3, 4 and 5 meet at the end, where the lights are held off and
// an on-event is owed from then on.
void nav_update_steps() {
    PANELS_TABLE()->lookup_var(&nav1);
    const uint32_t power = static_cast<uint32_t>(nav_on);
    if (power == 1) {
        // Once per load the switch follows lights that the host already has on; once it has, the
        // lights are not looked at again.
        if (nCheck == 0 && lights_lit(nav1.var_value)) {
            nCheck = 1;
            nSwitch = 1;
            apply_on_transition(navon, nav_off);
        }
        if (nSwitch != 0) {
            if (nBattCheck == 1) {
                send_key_event(NAV_LIGHTS_ON_EVENT);  // row 1
                nBattCheck = 0;
            }
            return;  // row 1, or row 2: nothing owed, nothing sent
        }
        // Row 4: powered with the switch off.
    } else if (power > 1 && nSwitch != 0) {
        return;  // row 6: nav_on holds a value other than 0 and 1 with the switch on
    }
    // Rows 3, 4 and 5: held off on every update, unthrottled, for as long as this holds.
    send_key_event(NAV_LIGHTS_OFF_EVENT);
    nBattCheck = 1;
}

void register_nav_on() { PANELS_TABLE()->register_var_by_name(&nav_on, VAR_TYPE_SINT32, nav_on_name); }

void withdraw_nav_on() { PANELS_TABLE()->unregister_var_by_name(nav_on_name); }
