#pragma once
// The nav lights switch "ZEL Nav Lights Switch": its records and module-wide state words.
#include "gauge_frame/module_setup.h"

extern ELEMENT_STATIC_IMAGE background;
extern ELEMENT_ICON nav_off;  // OFF icon, shown at load
extern ELEMENT_ICON navon;    // ON icon, hidden at load
extern ELEMENT_HEADER *list[1];
extern MOUSERECT mouse_rect[4];

// State words: zero at load, never reset by install or kill.
extern SINT32 nSwitch;     // 0 off, 1 on; 1 exactly when navon is shown
extern SINT32 nCheck;      // 1 once the one-time sync with host variable 10 has fired in this load
extern SINT32 nBattCheck;  // 1 while an on-event is owed: the last event an update sent was the off-event
extern SINT32 nav_on;      // power flag published as "nav_on": 1 powered, 0 unpowered
extern MODULE_VAR nav1;    // host variable 10, looked up at every update

SINT32 GAUGE_CALL lumatog(UINT32 point, UINT32 event);  // the mouse function
void nav_update_steps();
void register_nav_on();
void withdraw_nav_on();
