// Host variables and the key events that set them.
#include "panel_host/host/host_variables.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include "panel_host/text/error_text.h"

namespace {

struct KnownEvent {
    UINT32 id;
    const char *name;
    UINT32 variable;   // the host variable it sets
    FLOAT64 value;     // to this value
};

constexpr KnownEvent known_events[] = {
    {NAV_LIGHTS_ON_EVENT, "NAV_LIGHTS_ON_EVENT", HOST_VARIABLE_NAV_LIGHTS, 1.0},
    {NAV_LIGHTS_OFF_EVENT, "NAV_LIGHTS_OFF_EVENT", HOST_VARIABLE_NAV_LIGHTS, 0.0},
};

const KnownEvent *find_event(UINT32 id) {
    for (const KnownEvent &e : known_events)
        if (e.id == id) return &e;
    return nullptr;
}

}  // namespace

FLOAT64 HostVariables::value(UINT32 id) const {
    auto found = values_.find(id);
    return found == values_.end() ? 0.0 : found->second;
}

void HostVariables::set(UINT32 id, FLOAT64 value) { values_[id] = value; }

bool HostVariables::act_on_key_event(UINT32 event_id) {
    const KnownEvent *event = find_event(event_id);
    if (event == nullptr) return false;
    set(event->variable, event->value);
    return true;
}

const char *key_event_name(UINT32 event_id) {
    const KnownEvent *event = find_event(event_id);
    return event == nullptr ? nullptr : event->name;
}

std::string key_event_text(UINT32 event_id) {
    const char *name = key_event_name(event_id);
    return name != nullptr ? name : hex_text(event_id);
}

std::optional<UINT32> key_event_by_name(const std::string &name) {
    for (const KnownEvent &e : known_events)
        if (name == e.name) return e.id;
    return std::nullopt;
}

std::string float_text(FLOAT64 value) {
    // Spelled out by hand so that both builds of the bench write the same text.
    if (std::isnan(value)) return "nan";
    if (std::isinf(value)) return value < 0 ? "-inf" : "inf";
    if (value == 0.0) return std::signbit(value) ? "-0" : "0";
    char text[40];
    std::snprintf(text, sizeof text, "%.17g", value);
    // Prefer the shortest text that reads back as the same value.
    for (int digits = 1; digits < 17; ++digits) {
        char shorter[40];
        std::snprintf(shorter, sizeof shorter, "%.*g", digits, value);
        if (std::strtod(shorter, nullptr) == value) return shorter;
    }
    return text;
}

bool same_float(FLOAT64 a, FLOAT64 b) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
    return a == b && std::signbit(a) == std::signbit(b);
}
