// Scripted failures, the local heap with its counts, and the active window.
#include <stdlib.h>
#include <string.h>

#include "platform/native/platform_control.h"
#include "platform/native/windows_api.h"

// Unsynchronised file-level state links the controls to the calls they steer: LocalAlloc consults
// the failure counters before it touches the C heap or the counts.
static uint32_t failures_left[PLATFORM_CALL_COUNT];
static PLATFORM_HEAP_COUNTS heap;
static PLATFORM_WINDOW *active_window;

extern "C" void platform_fail_calls(PLATFORM_CALL call, uint32_t times) { failures_left[call] = times; }

extern "C" bool platform_call_fails(PLATFORM_CALL call) {
    // Stopping at 0 keeps the unsigned counter from wrapping. After a script of 2, two calls fail
    // and the third goes through.
    if (failures_left[call] == 0) return false;
    --failures_left[call];
    return true;
}

extern "C" PLATFORM_HEAP_COUNTS platform_heap_counts(void) { return heap; }

extern "C" void platform_set_active_window(PLATFORM_WINDOW *window) { active_window = window; }

extern "C" void platform_reset(void) {
    // The heap counts stay, since freeing a block that outlives the reset would wrap a zeroed
    // live_blocks.
    memset(failures_left, 0, sizeof failures_left);
    active_window = nullptr;
}

extern "C" HLOCAL WINAPI LocalAlloc(UINT flags, SIZE_T bytes) {
    if (platform_call_fails(PLATFORM_LOCAL_ALLOC)) return nullptr;
    // Zero bytes become one because malloc(0) may return null, which would look like a failure.
    void *block = (flags & LMEM_ZEROINIT) ? calloc(1, bytes ? bytes : 1) : malloc(bytes ? bytes : 1);
    if (block == nullptr) return nullptr;
    ++heap.allocations;
    ++heap.live_blocks;
    return block;
}

extern "C" HLOCAL WINAPI LocalFree(HLOCAL block) {
    if (block == nullptr) return nullptr;
    ++heap.frees;
    --heap.live_blocks;
    free(block);
    return nullptr;
}

extern "C" HWND WINAPI GetActiveWindow(void) { return active_window; }
