// click_driver: drives one real gauge module through a whole install as the panel system does, with
// clicks on its switch, so that Windows' own DirectSound plays the click.
//
//   click_driver PATH.gau CLICKS WAIT_MS
//
// Loads the module, fills ImportTable with a minimal panel services table of its own, then runs
// query, install, initialize, update, generate and draw; clicks the switch CLICKS times (each time
// through the mouse function that the gauge registered for its child rectangle), waits WAIT_MS
// after each click, updates and draws again, kills and unloads.
//
// Prints `key=value` lines on stdout:
//   directsound=ok | directsound=failed 0xHRESULT   whether this process can open a device at all
//                                                   (asked before the module is loaded, released at once)
//   click.N=R on=S            the mouse function's result R and whether the ON icon shows after click N
//   switch=on|off             what the icons show after the last click
//   done=1                    every step ran
// Any failure to load or drive the module prints one line "click_driver: error: ..." on stderr and
// exits 2.
#include <windows.h>
#include <mmreg.h>
#include <dsound.h>

#include <stdio.h>
#include <stdlib.h>

#include "gauge_frame/host_records.h"

namespace {

IMAGE background_image = {0, {60, 78}, 60, nullptr};
MOUSERECT *registered_rects = nullptr;

[[noreturn]] void fail(const char *what) {
    fprintf(stderr, "click_driver: error: %s (Windows error %lu)\n", what, GetLastError());
    fflush(stderr);
    ExitProcess(2);
}

void GAUGE_CALL element_query(ELEMENT_HEADER *) {}
void GAUGE_CALL element_install(ELEMENT_HEADER *head, MODULE_HANDLE) {
    // The background's first own field holds its image, whose size the gauge hands to the mouse list.
    reinterpret_cast<ELEMENT_STATIC_IMAGE *>(head)->image = &background_image;
}
void GAUGE_CALL element_initialize(ELEMENT_HEADER *) {}
void GAUGE_CALL element_update(ELEMENT_HEADER *) {}
void GAUGE_CALL element_generate(ELEMENT_HEADER *, UINT32) {}
void GAUGE_CALL element_plot(ELEMENT_HEADER *) {}
void GAUGE_CALL element_kill(ELEMENT_HEADER *head) { reinterpret_cast<ELEMENT_STATIC_IMAGE *>(head)->image = nullptr; }
void GAUGE_CALL mouse_install(MOUSERECT *, GAUGEHDR *, PIXSIZE *) {}
void GAUGE_CALL mouse_register(MOUSERECT *rects, GAUGEHDR *) { registered_rects = rects; }
void GAUGE_CALL mouse_unregister(MOUSERECT *, GAUGEHDR *) { registered_rects = nullptr; }
SINT32 GAUGE_CALL key_event(UINT32, UINT32) { return 0; }
SINT32 GAUGE_CALL register_var(void *, UINT32, const char *) { return 1; }
SINT32 GAUGE_CALL initialize_var(MODULE_VAR *var, const char *) {
    var->var_ptr = nullptr;
    return 1;
}
void GAUGE_CALL lookup_var(MODULE_VAR *var) { var->var_value = 0.0; }
SINT32 GAUGE_CALL unregister_var(const char *) { return 1; }

PANELS panels = {element_query,   element_install, element_initialize, element_update,  element_generate,
                 element_plot,    element_kill,    mouse_install,      mouse_register,  mouse_unregister,
                 key_event,       register_var,    initialize_var,     lookup_var,      unregister_var};

// Whether this process could open a DirectSound device, asked the way the gauge asks.
void report_directsound() {
    IDirectSound *device = nullptr;
    HRESULT result = DirectSoundCreate(nullptr, &device, nullptr);
    if (SUCCEEDED(result)) result = device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL);
    if (device) device->Release();
    if (SUCCEEDED(result))
        printf("directsound=ok\n");
    else
        printf("directsound=failed 0x%08lx\n", static_cast<unsigned long>(result));
}

// The registered child rectangle with a mouse function: the switch.
const MOUSERECT &switch_rect() {
    for (MOUSERECT *r = registered_rects; r && r->rect_type != MOUSE_RECT_EOL; ++r)
        if (r->rect_type == MOUSE_RECT_CHILD && r->mouse_function) return *r;
    fail("no clickable child rectangle is registered");
}

// The ON icon is the OFF icon's child, the OFF icon the background's: reached from the header's list.
bool on_icon_shown(GAUGEHDR *gauge) {
    ELEMENT_HEADER *background = gauge->elements_list[0];
    ELEMENT_HEADER *off_icon = background->next_element[0];
    ELEMENT_HEADER *on_icon = off_icon->next_element[0];
    return (on_icon->image_flags & IMAGE_HIDDEN) == 0 && (off_icon->image_flags & IMAGE_HIDDEN) != 0;
}

}  // namespace

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: click_driver PATH.gau CLICKS WAIT_MS\n");
        return 2;
    }
    const int clicks = atoi(argv[2]);
    const DWORD wait_ms = static_cast<DWORD>(atoi(argv[3]));
    setvbuf(stdout, nullptr, _IONBF, 0);
    report_directsound();

    HMODULE module = LoadLibraryA(argv[1]);
    if (!module) fail("LoadLibraryA failed");
    GAUGES *linkage = reinterpret_cast<GAUGES *>(GetProcAddress(module, "Linkage"));
    GAUGESIMPORT *imports = reinterpret_cast<GAUGESIMPORT *>(GetProcAddress(module, "ImportTable"));
    if (!linkage || !imports || !linkage->gauge_header_ptr) fail("Linkage or ImportTable not exported");
    imports->PANELSentry.fnptr = &panels;
    if (linkage->ModuleInit) linkage->ModuleInit();

    GAUGEHDR *gauge = linkage->gauge_header_ptr;
    gauge->query_routine();
    gauge->install_routine(module);
    gauge->initialize_routine();
    gauge->update_routine();
    gauge->generate_routine(0);
    gauge->draw_routine();
    for (int i = 1; i <= clicks; ++i) {
        // A click in the middle of the child's box, of the first event kind in its mask.
        const MOUSERECT &rect = switch_rect();
        const UINT32 point = UINT32(rect.relative_box.x + rect.relative_box.width / 2) |
                             UINT32(rect.relative_box.y + rect.relative_box.height / 2) << 16;
        const SINT32 result = rect.mouse_function(point, rect.event_mask & (0u - rect.event_mask));
        printf("click.%d=%ld on=%d\n", i, static_cast<long>(result), on_icon_shown(gauge) ? 1 : 0);
        Sleep(wait_ms);
        gauge->update_routine();
        gauge->draw_routine();
    }
    if (clicks == 0) Sleep(wait_ms);
    printf("switch=%s\n", on_icon_shown(gauge) ? "on" : "off");
    gauge->kill_routine();
    if (linkage->ModuleDeinit) linkage->ModuleDeinit();
    imports->PANELSentry.fnptr = nullptr;
    if (!FreeLibrary(module)) fail("FreeLibrary failed");
    printf("done=1\n");
    return 0;
}
