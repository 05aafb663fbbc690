#pragma once
// A stand-in for the panel services table that only counts the calls of each service and
// allocates nothing, for measuring what a gauge's hot paths ask of the host.
#include "gauge_frame/host_records.h"

enum PanelService {
    QUERY, INSTALL, INITIALIZE, UPDATE, GENERATE, PLOT, KILL, MOUSE_INSTALL, MOUSE_REGISTER,
    MOUSE_UNREGISTER, KEY_EVENT, REGISTER_VAR, INITIALIZE_VAR, LOOKUP_VAR, UNREGISTER_VAR,
    SERVICE_COUNT
};

struct PanelCounts {
    unsigned long calls[SERVICE_COUNT];
    unsigned long total() const {
        unsigned long sum = 0;
        for (unsigned long n : calls) sum += n;
        return sum;
    }
};

// Zeroes the counts and returns the table to put into a module's ImportTable.
PANELS *reset_counting_panels();
const PanelCounts &panel_counts();

// Every allocation the test process made so far: operator new and the platform's local heap.
unsigned long allocations_so_far();
