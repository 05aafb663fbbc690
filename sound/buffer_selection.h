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

// Chooses the buffer of the object held at `object`, which is not null and holds a single buffer,
// as SelectFreeBuffer does, and returns `use` of it, or `none` when it is not free. With a single
// buffer the current slot is always slot 0 (it lies below the buffer count), and a lost buffer is
// restored in its slot. A buffer that is neither playing nor lost, the common case, is found by one
// test of both bits and goes straight on to `use`; the other cases are laid out apart.
template <typename Result, typename Use>
[[gnu::always_inline]] inline Result with_single_buffer(SNDOBJ *const &object, Result none, Use use) {
    IDirectSoundBuffer *const only = object->buffers()[0];
    if (only == nullptr) return none;
    // A failed status query counts as status 0, neither playing nor lost: the buffer is handed out.
    DWORD &status = sound_status;
    if (FAILED(only->GetStatus(&status))) [[unlikely]]
        status = 0;
    if (status & (DSBSTATUS_PLAYING | DSBSTATUS_BUFFERLOST)) [[unlikely]] {
        // A single buffer that plays can be neither played nor set until it ends or is stopped.
        if (status & DSBSTATUS_PLAYING) return none;
        IDirectSoundBuffer *const restored = restore_lost_buffer(object, object->buffers()[0]);
        return restored != nullptr ? use(restored) : none;
    }
    return use(object->buffers()[0]);
}

// Chooses the buffer as SelectFreeBuffer of the object held at `object` does and returns `use` of
// it, or `none` when no buffer is free. Each way to a buffer ends in its own `use`, so the single
// free buffer goes to it with no further test.
template <typename Result, typename Use>
[[gnu::always_inline]] inline Result with_free_buffer(SNDOBJ *const &object, Result none, Use use) {
    if (object == nullptr) return none;
    if (object->buffer_count != 1) {
        IDirectSoundBuffer *const chosen = select_in_ring(object);
        return chosen != nullptr ? use(chosen) : none;
    }
    return with_single_buffer(object, none, use);
}

// SelectFreeBuffer of the object held at `object`.
[[gnu::always_inline]] inline IDirectSoundBuffer *select_free_buffer(SNDOBJ *const &object) {
    return with_free_buffer(object, static_cast<IDirectSoundBuffer *>(nullptr),
                            [](IDirectSoundBuffer *buffer) __attribute__((always_inline)) { return buffer; });
}

// Plays `buffer` with `flags`: 1 when it plays.
[[gnu::always_inline]] inline BOOL play_buffer(IDirectSoundBuffer *buffer, DWORD flags) {
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? BOOL(1) : BOOL(0);
}

// PlaySoundObject of the object held at `object`.
[[gnu::always_inline]] inline BOOL play_sound_object(SNDOBJ *const &object, DWORD flags) {
    if (object == nullptr) return 0;
    if ((flags & DSBPLAY_LOOPING) && object->buffer_count != 1) return 0;
    return with_free_buffer(object, BOOL(0), [flags](IDirectSoundBuffer *buffer)
                                                 __attribute__((always_inline)) { return play_buffer(buffer, flags); });
}

// PlaySoundObject of the object held at `object`, which is null or holds a single buffer, as every
// object that InitGaugeSounds makes does: the buffer count is not consulted.
[[gnu::always_inline]] inline BOOL play_single_buffer_object(SNDOBJ *const &object, DWORD flags) {
    if (object == nullptr) return 0;
    return with_single_buffer(object, BOOL(0), [flags](IDirectSoundBuffer *buffer)
                                                   __attribute__((always_inline)) { return play_buffer(buffer, flags); });
}
