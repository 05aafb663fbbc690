#pragma once
// The module frame that both switch gauges share. MODULE_SETUP(header version, size value, gauge
// name, element list) produces, in the including deliverable:
//   gauge_header  the GAUGEHDR the host drives, naming the deliverable's seven routines;
//   Linkage       the exported module record (module id 0x13, one gauge);
//   ImportTable   the exported import record whose PANELS entry (id 0x0F) the host fills;
//   module_init, module_deinit  empty routines; a deliverable that defines
//                 MODULE_DEINIT_SHARES_INIT before including this file gets one empty routine that
//                 serves both fields of Linkage;
//   query_routine forwards to element_list_query with the head, read through the header;
//   DllMain       the library entry point: true for every reason code, nothing else.
// Every record is constinit: its value is in the module's data as the linker wrote it, so nothing
// has to run before the host's first call (a gauge module has no C runtime start-up).
// The deliverable defines install_routine, initialize_routine, update_routine, generate_routine,
// draw_routine and kill_routine itself, its element tree and its mouse rectangles.
#include "gauge_frame/host_records.h"

// Defined by MODULE_SETUP in the deliverable.
extern "C" {
GAUGE_EXPORT extern GAUGESIMPORT ImportTable;
GAUGE_EXPORT extern GAUGES Linkage;
int GAUGE_CALL DllMain(MODULE_HANDLE module, UINT32 reason, void *reserved);
}
extern GAUGEHDR gauge_header;

// The deliverable's own gauge routines, named by gauge_header.
void GAUGE_CALL install_routine(MODULE_HANDLE module);
void GAUGE_CALL initialize_routine(void);
void GAUGE_CALL update_routine(void);
void GAUGE_CALL generate_routine(UINT32 phase);
void GAUGE_CALL draw_routine(void);
void GAUGE_CALL kill_routine(void);

// The panel services table, as the host left it in the import entry. Read afresh at every call.
#define PANELS_TABLE() (ImportTable.PANELSentry.fnptr)

#if defined(MODULE_DEINIT_SHARES_INIT)
#define MODULE_SETUP_DEINIT_ROUTINE static constexpr MODULE_ROUTINE module_deinit = module_init;
#else
#define MODULE_SETUP_DEINIT_ROUTINE static void GAUGE_CALL module_deinit(void) {}
#endif

#define MODULE_SETUP(HEADER_VERSION, SIZE_VALUE, GAUGE_NAME, ELEMENT_LIST)                      \
    static void GAUGE_CALL query_routine(void);                                                \
    static const char gauge_name[] = GAUGE_NAME;                                               \
    constinit GAUGEHDR gauge_header = {                                                        \
        HEADER_VERSION, gauge_name,         ELEMENT_LIST,       query_routine, install_routine, \
        initialize_routine, update_routine, generate_routine, draw_routine,  kill_routine,    \
        0,              SIZE_VALUE,         {}};                                               \
    extern "C" {                                                                               \
    GAUGE_EXPORT constinit GAUGESIMPORT ImportTable = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}}; \
    }                                                                                          \
    static void GAUGE_CALL module_init(void) {}                                                \
    MODULE_SETUP_DEINIT_ROUTINE                                                                \
    extern "C" {                                                                               \
    GAUGE_EXPORT constinit GAUGES Linkage = {GAUGE_MODULE_ID, module_init, module_deinit, 0, 0, nullptr, \
                                   &gauge_header};                                             \
    int GAUGE_CALL DllMain(MODULE_HANDLE, UINT32, void *) { return 1; }                        \
    }                                                                                          \
    static void GAUGE_CALL query_routine(void) {                                               \
        PANELS_TABLE()->element_list_query(gauge_header.elements_list[0]);                     \
    }
