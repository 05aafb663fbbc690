// A placed gauge's sizes.
#include "panel_host/host/placed_gauge.h"

// Each size is taken as a pair: a preferred size with either dimension zero is passed over whole.
PIXSIZE PlacedGauge::own_size() const {
    if (mouse.rects != nullptr && mouse.size.width != 0 && mouse.size.height != 0) return mouse.size;
    return {surface.width, surface.height};
}

PIXSIZE PlacedGauge::shown_size() const {
    if (placed_size.width != 0 && placed_size.height != 0) return placed_size;
    return own_size();
}
