#pragma once
// The three places where a switch gauge's click sound comes in: the sound start-up point at the end
// of install's frame steps, the sound shut-down point after the elements are killed, and the click
// point that opens every mouse function. Each gauge module that includes this header has its own
// sound element `master` and sound list `sound_list`, as it has its own copy of the sound library.
#include "gauge_frame/host_records.h"
#include "sound/gauge_sounds.h"

// The click: the RCDATA wave "CLICK" of the module.
constinit inline ELEMENT_SOUND master = {"CLICK", nullptr};
// The sound list, which never changes: read-only, so that install and kill know its entries as
// they are compiled.
inline constexpr PELEMENT_SOUND sound_list[] = {&master, nullptr};

// Opens DirectSound and makes the click's sound object from the module's resources. A failure
// leaves the gauge running without sound.
inline void sound_start_up_point(MODULE_HANDLE module) { InitGaugeSounds(sound_list, static_cast<HMODULE>(module)); }

// Releases the click's buffers and the device.
inline void sound_shut_down_point() { FreeGaugeSounds(sound_list); }

// Starts the click before the switch changes state; a click that cannot sound (no device, no
// object, the single buffer still playing the last click) changes nothing else.
inline void click_point() { PlayGaugeSound(&master, 0); }
