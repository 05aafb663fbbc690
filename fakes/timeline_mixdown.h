#pragma once
// The recording side of the native DirectSound: each Play of a fake buffer becomes an entry on the
// bench's timeline, and the timeline can be mixed down into one WAV file.
#include <stddef.h>
#include <stdint.h>

#include "fakes/directsound_control.h"

struct TimelineEntry {
    FAKE_TIMELINE_PLAY play;  // which buffer, from when to when on the clock, with which flags
    const uint8_t *samples;   // the buffer's memory as it was at Play (a copy the timeline holds)
    DWORD size;               // bytes of samples
    DWORD start_position;     // byte offset that the play started from
    WORD channels, bits;
    DWORD frequency;          // samples per second
    LONG volume;              // hundredths of a decibel of attenuation
};

// Mixes every entry, at its start time and for as long as it played (up to the clock, or to its
// end when that comes later), into one mono 16-bit 22050 Hz WAV at `path`. Written under PATH.tmp
// and renamed, so the file appears whole or not at all; false on an I/O error.
bool write_timeline_mixdown(const TimelineEntry *entries, size_t count, uint64_t clock_ms, const char *path);
// The same WAV file's bytes, in a buffer of malloc's that the caller frees, its length in `size`;
// null when the mix is too long for a WAV file or there is no memory for it.
uint8_t *timeline_mixdown(const TimelineEntry *entries, size_t count, uint64_t clock_ms, size_t *size);
