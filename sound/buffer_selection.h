#pragma once
// How a play chooses its buffer, in two parts: the choice for an object of a single buffer (both
// gauges' click) inline in every caller, and the choice in a ring of several buffers, with the
// restoring of a lost buffer, out of line.
//
// The inline part reads the object through the place that holds it, again after the platform's
// call rather than keeping it or its buffer in a register across the call. For the click that
// place is the gauge's own sound element, a record at a fixed address, so the click's path needs no
// saved register at all; for a caller that holds the object in a local it is the same object.
// Nothing that the platform calls can change a sound object, so every read gives the same value.
#include "sound/sound_objects.h"

// SelectFreeBuffer, step by step as for any ring: the current slot, its status, the ring moving
// on while it plays, the restoring of a lost buffer.
[[gnu::noinline]] IDirectSoundBuffer *select_in_ring(SNDOBJ *object);
// SelectFreeBuffer's step 5 for `buffer`, which is lost: restored and written again from the
// object's wave, or null when either fails.
[[gnu::noinline]] IDirectSoundBuffer *restore_lost_buffer(const SNDOBJ *object, IDirectSoundBuffer *buffer);

// SelectFreeBuffer of the object held at `object`. With a single buffer the current slot is
// always slot 0 (it lies below the buffer count).
[[gnu::always_inline]] inline IDirectSoundBuffer *select_free_buffer(SNDOBJ *const &object) {
    if (object == nullptr) return nullptr;
    if (object->buffer_count != 1) return select_in_ring(object);
    IDirectSoundBuffer *const only = object->buffers[0];
    if (only == nullptr) return nullptr;
    // A failed status query counts as status 0, neither playing nor lost: the buffer is handed out.
    DWORD status;
    if (FAILED(only->GetStatus(&status))) return object->buffers[0];
    // A single buffer that plays can be neither played nor set until it ends or is stopped.
    if (status & DSBSTATUS_PLAYING) return nullptr;
    if (status & DSBSTATUS_BUFFERLOST) return restore_lost_buffer(object, object->buffers[0]);
    return object->buffers[0];
}

// PlaySoundObject of the object held at `object`.
[[gnu::always_inline]] inline BOOL play_sound_object(SNDOBJ *const &object, DWORD flags) {
    if (object == nullptr) return 0;
    if ((flags & DSBPLAY_LOOPING) && object->buffer_count != 1) return 0;
    IDirectSoundBuffer *const buffer = select_free_buffer(object);
    if (buffer == nullptr) return 0;
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? 1 : 0;
}
