#pragma once
// The names of the power flags, in binding order: what a master switch publishes and every gauge it
// powers reads, so they belong to no one gauge. Names are matched exactly as written: "gen_on" and
// "volts_on" carry no digit, "startvolts1_on" and "batt1_on" a 1. The bench reads this table too,
// to stand in for the publishers outside this system.
#include <stddef.h>

inline constexpr size_t POWER_FLAG_COUNT = 23;
inline constexpr const char *power_flag_names[POWER_FLAG_COUNT] = {
    "batt1_on",       "volts_on",  "startvolts1_on", "gen_on",         "nav_on",    "land_on",
    "pitot_on",       "strobe_on", "av_on",          "lowvolts_on",    "gen2_on",   "volts2_on",
    "startvolts2_on", "batt2_on",  "flaps_on",       "gen3_on",        "volts3_on", "startvolts3_on",
    "batt3_on",       "gen4_on",   "volts4_on",      "startvolts4_on", "batt4_on",
};
