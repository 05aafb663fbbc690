#pragma once
// The simulator's own state as the bench stands in for it: host variables (read by lookup_var) and
// the key events that change them. Variable 10 is the navigation lights: the on-event sets it to
// 1.0, the off-event to 0.0. Every other variable reads 0.0 until a scenario sets it.
#include <map>
#include <optional>
#include <string>

#include "gauge_frame/host_records.h"

class HostVariables {
public:
    FLOAT64 value(UINT32 id) const;
    void set(UINT32 id, FLOAT64 value);

    // What the simulator does on a key event; events the bench knows no action for change nothing.
    // Returns true when the event changed a variable.
    bool act_on_key_event(UINT32 event_id);

private:
    std::map<UINT32, FLOAT64> values_;
};

// "NAV_LIGHTS_ON_EVENT" for 0x10208 and so on; null for an event the bench has no name for.
const char *key_event_name(UINT32 event_id);
// A key event as the trace and messages show it: its name, or its id in hex ("0x10210").
std::string key_event_text(UINT32 event_id);
// The id of a key event name, or nothing.
std::optional<UINT32> key_event_by_name(const std::string &name);

// A FLOAT64 as the trace and messages show it: "1", "0.5", "-0", "nan", "inf", "4.9406564584124654e-324".
std::string float_text(FLOAT64 value);
// Two values are the same host state: both NaN, or equal with the same sign (so -0 is not +0).
bool same_float(FLOAT64 a, FLOAT64 b);
