#pragma once
// The host's lamps: the 23 power flags as a master switch powers them, and the simulator's nav
// lights (host variable 10). The live window shows them beside the panel, and a snapshot with
// `--lamps` draws them in a strip under it, in the same colours, so that a picture of the panel
// shows what the gauges did to the aircraft as well as how they look.
#include <string>
#include <vector>

#include "panel_host/host/panel.h"
#include "panel_host/host/panel_renderer.h"

enum class LampState { lit, unlit, unbound };

// One of the 23 power flags as its lamp shows it.
struct FlagLamp {
    const char *name;
    LampState state;        // unbound: no gauge has bound the name (the master cannot power it)
    SINT32 value;           // the flag's value while it is published, else 0
    std::string publisher;  // the gauge (or "bench") that publishes it; "" when nobody does
};

// Lamp colours (0xRRGGBB); an unbound lamp is an empty frame in LAMP_UNBOUND.
enum : uint32_t {
    LAMP_LIT = 0xFFBE00,
    LAMP_UNLIT = 0x5A4000,
    LAMP_UNBOUND = 0x808080,
    LAMP_STRIP_COLOUR = 0x181A1E,  // the strip under a snapshot's panel
};
enum : uint32_t {
    LAMP_SIDE = 10,  // a lamp's side, pixels
    LAMP_GAP = 2,    // between lamps and around the strip
};

// The flags in binding order, each lit (1), unlit or unbound.
std::vector<FlagLamp> flag_lamps(const Panel &panel);
// Host variable 10 ordered not equal to zero: NaN and 0 are unlit.
bool nav_lights_lit(const Panel &panel);

// The panel picture with a strip under it: one lamp a flag in binding order, then, one place
// apart, the nav lights' lamp; as many lamps a row as the panel's width holds.
PanelPicture with_lamp_strip(const PanelPicture &panel, const std::vector<FlagLamp> &flags, bool lights_lit);
