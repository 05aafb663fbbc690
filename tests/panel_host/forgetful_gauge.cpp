// A gauge module that publishes a power flag and forgets to unregister it: its install registers
// "batt1_on" at a variable of its own image, and its kill leaves the name registered. When it is
// unloaded, the variable goes with its image while the host still knows the address, which is
// what the bench's registry must not let a master go on writing. It draws nothing and takes no
// click. Built for both builds, as the crashing gauge is: natively a .so among the fixtures, for
// Windows a .gau among the Windows test programs.
#include "gauge_frame/host_records.h"

#if defined(_WIN32)
#include <windows.h>
#define FORGETFUL_EXPORT __declspec(dllexport)
#else
#include "platform/native/module_resources.h"
#define FORGETFUL_EXPORT __attribute__((visibility("default")))
#endif

extern "C" {
FORGETFUL_EXPORT GAUGESIMPORT ImportTable = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
}

static PANELS *panels() { return ImportTable.PANELSentry.fnptr; }

extern GAUGEHDR forgetful_header;

static ELEMENT_STATIC_IMAGE background = {
    {ELEMENT_TYPE_STATIC_IMAGE, 0x1000, {0, 0}, 1, &forgetful_header, nullptr, nullptr}, nullptr, 0};
static ELEMENT_HEADER *element_list[1] = {&background.header};

static SINT32 battery_on = 0;

static void GAUGE_CALL install(MODULE_HANDLE) {
    panels()->register_var_by_name(&battery_on, VAR_TYPE_SINT32, "batt1_on");
}
static void GAUGE_CALL nothing(void) {}  // the kill among them: the unregister is forgotten
static void GAUGE_CALL nothing_with_phase(UINT32) {}

GAUGEHDR forgetful_header = {610,     "Forgetful Publisher", element_list, nothing, install, nothing, nothing,
                             nothing_with_phase, nothing, nothing, 0, 38, {}};

extern "C" {
FORGETFUL_EXPORT GAUGES Linkage = {GAUGE_MODULE_ID, nothing, nothing, 0, 0, nullptr, &forgetful_header};
}

#if !defined(_WIN32)
extern "C" {
FORGETFUL_EXPORT PLATFORM_MODULE gauge_module_resources = {nullptr, 0};
}
#endif
