#pragma once
// The sound elements of a gauge and the operations a gauge calls on them: start and release the
// sounds of a sound list, play and stop an element's sound, and set its volume, pan and frequency.
// A null element is treated like an element without a sound object, a null list like an empty one.
#include "platform/platform.h"
#include "sound/sound_objects.h"

// A sound of the gauge, statically initialised.
struct ELEMENT_SOUND {
    char resource_name[32];  // the RCDATA wave resource, zero-terminated: at most 31 characters
    SNDOBJ *sound_object;    // null at load; the element's object after InitGaugeSounds (null when
                             // making it failed); null again after FreeGaugeSounds
};
typedef ELEMENT_SOUND *PELEMENT_SOUND;
// A sound list: PELEMENT_SOUND entries ended by a null entry.

// Settings' ranges, in DirectSound's units.
enum : LONG {
    SOUND_VOLUME_LOWEST = -10000,  // hundredths of a decibel of attenuation
    SOUND_VOLUME_HIGHEST = 0,      // full volume
    SOUND_PAN_LEFT = -10000,       // hundredths of a decibel; full left
    SOUND_PAN_RIGHT = 10000,       // full right
};
enum : DWORD {
    SOUND_FREQUENCY_LOWEST = 100,     // samples per second
    SOUND_FREQUENCY_HIGHEST = 100000,
};

// Records `module` as the module whose wave resources are read (even when what follows fails),
// opens DirectSound, cooperates with the active window at the normal level, and makes one
// single-buffer sound object per element of `list`. Without a device no element is touched.
// Called again without a FreeGaugeSounds between, it first releases the device and the objects of
// `list` that the earlier start-up made (as FreeGaugeSounds would), so that nothing leaks and one
// shut-down always releases everything.
void InitGaugeSounds(const PELEMENT_SOUND *list, HMODULE module);
// Without a device: nothing. Otherwise destroys every element's object (every buffer of it), clears
// it, and releases the device last. `sound_module` keeps its value.
void FreeGaugeSounds(const PELEMENT_SOUND *list);
// 1 when the element's sound started; `flags` bit 0 asks for looping.
BOOL PlayGaugeSound(PELEMENT_SOUND element, DWORD flags);
// 1, or 0 when the element has no sound object.
BOOL StopGaugeSound(PELEMENT_SOUND element);
// Each setter lands on the buffer that the next play uses, chosen as a play chooses it, with the
// value clamped into its range; nothing is set when no buffer is free.
void SetGaugeSoundVolume(PELEMENT_SOUND element, LONG volume);
void SetGaugeSoundPan(PELEMENT_SOUND element, LONG pan);
void SetGaugeSoundFrequency(PELEMENT_SOUND element, DWORD frequency);
