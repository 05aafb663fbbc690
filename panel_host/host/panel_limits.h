#pragma once
// The size of a panel the bench draws: a scenario's `panel W H` and the panel that `place` grows,
// and a panel configuration's windows and gauges, are held to it.
#include <cstdint>

enum : uint32_t {
    PANEL_MAX_SIDE = 4096,  // pixels, each way
};
