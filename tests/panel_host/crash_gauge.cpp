// A gauge module that crashes, for the bench's crash guard: built once for each place a fault can
// come from, by a definition:
//   CRASH_IN_UPDATE  its update routine stores through a null pointer;
//   CRASH_IN_MOUSE   its mouse function does (one child rectangle, 20 x 20, for left clicks);
//   CRASH_IN_LOAD    its module's start-up code does (DllMain on Windows, a constructor natively).
// Every other routine does nothing, so the fault is the only thing it shows. Built for both builds:
// natively as a .so beside the fixture gauge, for Windows as a .gau among the Windows test programs.
#include "gauge_frame/host_records.h"

#if defined(_WIN32)
#include <windows.h>
#define CRASH_EXPORT __declspec(dllexport)
#else
#include "platform/native/module_resources.h"
#define CRASH_EXPORT __attribute__((visibility("default")))
#endif

namespace {

// Volatile, so that the compiler cannot see the null and turn the store into a trap instruction:
// the fault is a real access violation at address 0.
int *volatile nowhere = nullptr;

void store_through_null() { *nowhere = 1; }

}  // namespace

extern "C" {
CRASH_EXPORT GAUGESIMPORT ImportTable = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
}

static PANELS *panels() { return ImportTable.PANELSentry.fnptr; }

extern GAUGEHDR crash_header;

static ELEMENT_STATIC_IMAGE background = {{ELEMENT_TYPE_STATIC_IMAGE, 0x1000, {0, 0}, 1, &crash_header, nullptr, nullptr},
                                          nullptr, 0};
static ELEMENT_HEADER *element_list[1] = {&background.header};
static PIXSIZE mouse_size = {20, 20};

static SINT32 GAUGE_CALL crash_mouse(UINT32, UINT32) {
#if defined(CRASH_IN_MOUSE)
    store_through_null();
#endif
    return 0;
}

static MOUSERECT rects[] = {
    {MOUSE_RECT_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
    {MOUSE_RECT_CHILD, {0, 0, 20, 20}, 5, 0, MOUSE_EVENT_LEFT_CLICK, crash_mouse},
    {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
    {MOUSE_RECT_EOL, {0, 0, 0, 0}, -1, 0, 0, nullptr},
};

static void GAUGE_CALL install(MODULE_HANDLE) {
    panels()->mouse_list_install(rects, &crash_header, &mouse_size);
    panels()->mouse_list_register(rects, &crash_header);
}
static void GAUGE_CALL kill(void) { panels()->mouse_list_unregister(rects, &crash_header); }
static void GAUGE_CALL update(void) {
#if defined(CRASH_IN_UPDATE)
    store_through_null();
#endif
}
static void GAUGE_CALL nothing(void) {}
static void GAUGE_CALL nothing_with_phase(UINT32) {}

GAUGEHDR crash_header = {610, "Crash Fixture", element_list, nothing, install, nothing, update, nothing_with_phase,
                         nothing, kill, 0, 38, {}};

extern "C" {
CRASH_EXPORT GAUGES Linkage = {GAUGE_MODULE_ID, nothing, nothing, 0, 0, nullptr, &crash_header};
}

#if defined(_WIN32)
extern "C" BOOL WINAPI DllMain(HINSTANCE, DWORD reason, LPVOID) {
#if defined(CRASH_IN_LOAD)
    if (reason == DLL_PROCESS_ATTACH) store_through_null();
#else
    (void)reason;
#endif
    return TRUE;
}
#else
#if defined(CRASH_IN_LOAD)
__attribute__((constructor)) static void crash_at_load() { store_through_null(); }
#endif
extern "C" {
CRASH_EXPORT PLATFORM_MODULE gauge_module_resources = {nullptr, 0};
}
#endif
