/*
 * Answers the panel services with functions that do little more than bump a counter, so a test can
 * put this table in place, run gauge routines and read how many host calls they made. The global
 * operator new is replaced here too, for the whole program, and its count is added to that of the
 * platform heap. A reset zeroes the service counts but not the allocation count, so a test reads
 * that one before and after and compares.
 */
#include "tests/support/counting_panels.h"

#include <cstdlib>
#include <new>

#include "platform/native/platform_control.h"

static PanelCounts counts;
static unsigned long news;

#define COUNT(service) ++counts.calls[service]
static void GAUGE_CALL query(ELEMENT_HEADER *) { COUNT(QUERY); }
static IMAGE background_image = {0, {60, 78}, 60, nullptr};
static void GAUGE_CALL install(ELEMENT_HEADER *head, MODULE_HANDLE) {
    COUNT(INSTALL);
    reinterpret_cast<ELEMENT_STATIC_IMAGE *>(head)->image = &background_image;
}
static void GAUGE_CALL initialize(ELEMENT_HEADER *) { COUNT(INITIALIZE); }
static void GAUGE_CALL update(ELEMENT_HEADER *) { COUNT(UPDATE); }
static void GAUGE_CALL generate(ELEMENT_HEADER *, UINT32) { COUNT(GENERATE); }
static void GAUGE_CALL plot(ELEMENT_HEADER *) { COUNT(PLOT); }
static void GAUGE_CALL kill(ELEMENT_HEADER *) { COUNT(KILL); }
static void GAUGE_CALL mouse_install(MOUSERECT *, GAUGEHDR *, PIXSIZE *) { COUNT(MOUSE_INSTALL); }
static void GAUGE_CALL mouse_register(MOUSERECT *, GAUGEHDR *) { COUNT(MOUSE_REGISTER); }
static void GAUGE_CALL mouse_unregister(MOUSERECT *, GAUGEHDR *) { COUNT(MOUSE_UNREGISTER); }
static SINT32 GAUGE_CALL key_event(UINT32, UINT32) { return COUNT(KEY_EVENT), 0; }
static SINT32 GAUGE_CALL register_var(void *, UINT32, const char *) { return COUNT(REGISTER_VAR), 1; }
// Leaves var_ptr as it was, so pointers bound through another table stay in place after a switch
// to this one.
static SINT32 GAUGE_CALL initialize_var(MODULE_VAR *, const char *) { return COUNT(INITIALIZE_VAR), 1; }
static void GAUGE_CALL lookup(MODULE_VAR *) { COUNT(LOOKUP_VAR); }
static SINT32 GAUGE_CALL unregister_var(const char *) { return COUNT(UNREGISTER_VAR), 1; }
#undef COUNT

// The entries are positional and must follow the member order of PANELS; query, initialize,
// update, plot and kill share one signature, so swapping two of them would still compile.
static PANELS table = {query,      install,       initialize,     update,         generate,
                       plot,       kill,          mouse_install,  mouse_register, mouse_unregister,
                       key_event,  register_var,  initialize_var, lookup,         unregister_var};

PANELS *reset_counting_panels() {
    counts = PanelCounts{};
    return &table;
}

const PanelCounts &panel_counts() { return counts; }

unsigned long allocations_so_far() { return news + platform_heap_counts().allocations; }

void *operator new(std::size_t size) {
    ++news;
    // malloc may return null for size 0, but operator new must not, so a request for 0 bytes asks
    // for 1.
    if (void *p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void *p) noexcept { std::free(p); }
void operator delete(void *p, std::size_t) noexcept { std::free(p); }
