#pragma once
// The least code for each measured path: a hand-written minimal gauge that does the same job as the
// shipped modules, on the same data and through the same stand-ins, so that both are counted in the
// same run. It keeps every rule the gauges keep: the panel table read afresh before every service
// call, the 23 names bound in table order at each initialize, every bound flag stored on every
// update without a read first, the nav update's decision table with its one-time sync, the click
// sound started before the switch moves, through the current slot of the sound object's ring of
// buffer_count slots (a single playing buffer gives no sound, more move the ring on; a lost buffer
// is restored and written again first), and install and kill with the same platform calls: the
// bounded walk of the wave resource, the sound object taken zero-filled from the local heap (its
// four words and one slot) and given back at kill, its one buffer with the wave written in and the
// 3D interface asked for, every slot's buffer released at kill and the device after them. The icons change only through the two transitions (bit 30 set or cleared, every other bit
// kept) and the switch word is set to 1 or 0, never flipped.
//
// Its records are least_records.cpp; every measured path is least_paths.S.
#include <stdint.h>

#include "gauge_frame/host_records.h"

extern "C" {
extern GAUGESIMPORT least_import;   // the host writes its table here, as into a module's ImportTable
extern ELEMENT_HEADER *least_list[1];
extern SINT32 least_nav_on;         // the nav switch's power flag (registered as "nav_on")
extern SINT32 least_switch;         // nSwitch of either gauge: 0 or 1
extern SINT32 least_check;          // nCheck: the one-time sync has fired
extern SINT32 least_owed;           // nBattCheck: an on-event is owed
extern MODULE_VAR least_nav1;       // host variable 10
extern MODULE_VAR least_flags[23];  // the master's power flags, in the names' order

// The records that least_paths.S reads and writes.
extern ELEMENT_ICON least_on, least_off;
extern ELEMENT_STATIC_IMAGE least_background;
extern GAUGEHDR least_gauge;
extern MOUSERECT least_rects[4];
extern const uint32_t least_interface_3d[4];  // the 3D-buffer interface's id, as its four words
extern const char least_nav_on_name[];         // "nav_on"

// The sound: the device, and the click's sound element, whose sound object (a local-heap block of
// the wave's samples, their count, the slot count, the current slot and the one slot) install makes.
struct LeastSoundElement {
    char resource_name[32];  // "CLICK"
    void *sound_object;
};
extern void *least_device;
extern LeastSoundElement least_master;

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
