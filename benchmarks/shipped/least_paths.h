#pragma once
// The least code for each measured path: a hand-written minimal gauge that does the same job as the
// shipped modules, on the same data and through the same stand-ins, so that both are counted in the
// same run. It keeps every rule the gauges keep: the panel table read afresh at each call, the 23
// names bound in table order at each initialize, every bound flag stored on every update without a
// read first, the nav update's decision table, the click sound started before the switch moves, and
// install and kill with the same platform calls.
#include <stdint.h>

#include "gauge_frame/host_records.h"

extern "C" {
extern GAUGESIMPORT least_import;   // the host writes its table here, as into a module's ImportTable
extern ELEMENT_HEADER *least_list[1];
extern SINT32 least_nav_on;         // the nav switch's power flag (registered as "nav_on")
extern SINT32 least_switch;         // nSwitch of either gauge
extern SINT32 least_check;          // nCheck: the one-time sync has fired
extern SINT32 least_owed;           // nBattCheck: an on-event is owed
extern MODULE_VAR least_nav1;       // host variable 10
extern MODULE_VAR least_flags[23];  // the master's power flags, in the names' order
extern ELEMENT_ICON least_on, least_off;

// The click's sound: the wave in the module's resource and the one buffer that plays it.
struct LeastSound {
    const uint8_t *data;
    uint32_t size;
    void *buffer;
};
extern LeastSound *least_sound;
// Writes `size` bytes of `data` into the buffer through its lock; false when the lock fails.
bool least_fill(void *buffer, const uint8_t *data, uint32_t size);

void GAUGE_CALL least_install_master(MODULE_HANDLE module);
void GAUGE_CALL least_install_nav(MODULE_HANDLE module);
void GAUGE_CALL least_initialize_master(void);
void GAUGE_CALL least_initialize_nav(void);
void GAUGE_CALL least_update_master(void);
void GAUGE_CALL least_update_nav(void);
void GAUGE_CALL least_generate(UINT32 phase);
void GAUGE_CALL least_draw(void);
void GAUGE_CALL least_kill_master(void);
void GAUGE_CALL least_kill_nav(void);
SINT32 GAUGE_CALL least_click_master(UINT32 point, UINT32 event);
SINT32 GAUGE_CALL least_click_nav(UINT32 point, UINT32 event);
}
