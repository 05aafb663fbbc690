#pragma once
// The bench's sound timeline: each Play that starts a buffer becomes an entry, from the clock at
// Play to where the sound ends by itself or is stopped. An entry holds the buffer's samples as they
// were at Play; entries of unchanged memory share one copy, made at the first Play after the memory
// was last written, so a play costs no copy of its samples.
#include <stddef.h>
#include <stdint.h>

#include "fakes/directsound_control.h"

namespace fake_dsound {

class FakeBuffer;
struct SoundMemory;

// A copy of sound memory as it was, shared by the timeline entries and the memory it came from.
struct SampleSnapshot {
    uint8_t *bytes;
    DWORD size;
    uint32_t holders;
};

// A new entry for the play that `buffer` starts now; its index goes into buffer->timeline_index.
void add_play(FakeBuffer *buffer);
// The playing buffer's entry: new flags and end (a Play while it plays), or an earlier end (Stop).
void change_play(const FakeBuffer *buffer, DWORD flags, uint64_t end_ms);
void end_play_at(const FakeBuffer *buffer, uint64_t clock_ms);
// The memory was written or is going: later plays need a new copy.
void memory_changed(SoundMemory *memory);

size_t timeline_count();
FAKE_TIMELINE_PLAY timeline_play(size_t index);
bool write_timeline_wav(uint64_t clock_ms, const char *path);
uint8_t *timeline_wav(uint64_t clock_ms, size_t *size);
void forget_timeline();

}  // namespace fake_dsound
