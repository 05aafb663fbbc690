#pragma once
// The three places where a switch gauge's click sound comes in: the sound start-up point at the end
// of install's frame steps, the sound shut-down point after the elements are killed, and the click
// point that opens every mouse function.
#include "gauge_frame/host_records.h"

inline void sound_start_up_point(MODULE_HANDLE) {}
inline void sound_shut_down_point() {}
inline void click_point() {}
