// The host's lamps: read from the registry and the host variables, drawn as a strip of squares.
#include "panel_host/host/panel_lamps.h"

#include <algorithm>

#include "gauge_frame/power_flag_names.h"
#include "panel_host/host/host_variables.h"

// The publisher and value come from the registration, the state from the bound records, so the two
// are independent: a published flag with no bound record keeps its value but stays unbound, and a
// bound name that nobody publishes has value 0 and shows unlit.
std::vector<FlagLamp> flag_lamps(const Panel &panel) {
    std::vector<FlagLamp> lamps;
    for (const char *name : power_flag_names) {
        FlagLamp lamp{name, LampState::unbound, 0, ""};
        const Registration *r = panel.registry.find(name);
        if (r != nullptr) {
            lamp.publisher = r->publisher;
            // A flag registered with another type code must not be read through this cast: it
            // keeps value 0 although its publisher is named.
            if (r->type_code == VAR_TYPE_SINT32 && r->address != nullptr) lamp.value = *static_cast<const SINT32 *>(r->address);
        }
        // Exactly 1 lights the lamp; a value of 2 or -1 is unlit.
        if (!panel.registry.records_bound_to(name).empty()) lamp.state = lamp.value == 1 ? LampState::lit : LampState::unlit;
        lamps.push_back(lamp);
    }
    return lamps;
}

bool nav_lights_lit(const Panel &panel) {
    const FLOAT64 value = panel.variables.value(HOST_VARIABLE_NAV_LIGHTS);
    // Both comparisons are false for NaN, whereas value != 0.0 would be true and light the lamp.
    return value < 0.0 || value > 0.0;
}

namespace {

void fill(PanelPicture &picture, uint32_t x0, uint32_t y0, uint32_t side, uint32_t colour, bool frame_only) {
    for (uint32_t y = y0; y < y0 + side && y < picture.height; ++y)
        for (uint32_t x = x0; x < x0 + side && x < picture.width; ++x) {
            const bool edge = x == x0 || y == y0 || x == x0 + side - 1 || y == y0 + side - 1;
            if (frame_only && !edge) continue;
            uint8_t *p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            p[0] = uint8_t(colour >> 16);
            p[1] = uint8_t(colour >> 8);
            p[2] = uint8_t(colour);
        }
}

uint32_t lamp_colour(LampState state) {
    return state == LampState::lit ? LAMP_LIT : state == LampState::unlit ? LAMP_UNLIT : LAMP_UNBOUND;
}

}  // namespace

PanelPicture with_lamp_strip(const PanelPicture &panel, const std::vector<FlagLamp> &flags, bool lights_lit) {
    const uint32_t step = LAMP_SIDE + LAMP_GAP;
    // At least 2 + 12 = 14 pixels, so that per_row, a divisor below, is at least 1.
    const uint32_t width = std::max<uint32_t>(panel.width, LAMP_GAP + step);
    const uint32_t per_row = (width - LAMP_GAP) / step;
    const uint32_t places = uint32_t(flags.size()) + 2;  // the flags, a gap, the nav lights
    // Rounds up: 23 flags make 25 places, and a panel 100 wide holds (100 - 2) / 12 = 8 a row, so
    // 4 rows.
    const uint32_t rows = (places + per_row - 1) / per_row;

    PanelPicture picture;
    picture.width = width;
    picture.height = panel.height + LAMP_GAP + rows * step;
    picture.rgb.resize(size_t(picture.width) * picture.height * 3);
    // A square of the longer side, clipped by fill, covers the whole picture.
    fill(picture, 0, 0, std::max(picture.width, picture.height), LAMP_STRIP_COLOUR, false);
    for (uint32_t y = 0; y < panel.height; ++y)
        std::copy_n(&panel.rgb[size_t(y) * panel.width * 3], size_t(panel.width) * 3, &picture.rgb[size_t(y) * width * 3]);

    auto place = [&](uint32_t index, LampState state) {
        const uint32_t x = LAMP_GAP + (index % per_row) * step, y = panel.height + LAMP_GAP + (index / per_row) * step;
        fill(picture, x, y, LAMP_SIDE, lamp_colour(state), state == LampState::unbound);
    };
    for (uint32_t i = 0; i < flags.size(); ++i) place(i, flags[i].state);
    // Index flags.size() is left out, which makes the gap before this lamp.
    place(places - 1, lights_lit ? LampState::lit : LampState::unlit);
    return picture;
}
