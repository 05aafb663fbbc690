#pragma once
// What tests and the native bench can script and read in the stand-in platform: calls that fail on
// demand, and counts of local-heap blocks.
#include <stdint.h>

enum PLATFORM_CALL {
    PLATFORM_LOAD_RESOURCE,
    PLATFORM_LOCK_RESOURCE,
    PLATFORM_LOCAL_ALLOC,
    PLATFORM_CALL_COUNT
};

extern "C" {
// The next `times` calls of `call` fail (return null); 0 ends the failures.
void platform_fail_calls(PLATFORM_CALL call, uint32_t times);
// Consumes one scripted failure of `call`, if any is left.
bool platform_call_fails(PLATFORM_CALL call);

struct PLATFORM_HEAP_COUNTS {
    uint64_t allocations;  // successful LocalAlloc calls
    uint64_t frees;        // LocalFree calls with a block
    uint64_t live_blocks;  // allocated and not yet freed
};
PLATFORM_HEAP_COUNTS platform_heap_counts(void);

// Sets what GetActiveWindow returns (null by default).
void platform_set_active_window(struct PLATFORM_WINDOW *window);

// Clears every scripted failure and setting (not the heap counts of live blocks).
void platform_reset(void);
}
