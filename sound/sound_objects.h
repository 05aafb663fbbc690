#pragma once
// Sound objects: a wave's sample bytes, read in place from the module's resources, and a ring of
// DirectSound buffers that play it, so that a sound can overlap itself. Also the buffer operations
// that make, refill and write those buffers, and the library's module-wide state.
//
// Results are 1 or 0, or an object or buffer and null; a negative platform result is a failure.
// Resource names are always looked up in `sound_module`, so these operations work only after
// InitGaugeSounds has recorded the module.
#include "platform/platform.h"

// A sound object: one zero-filled block from the local heap holding these fields and, right behind
// them, exactly `buffer_count` slots. It owns one reference to each buffer in its slots.
struct SNDOBJ {
    const BYTE *wave_data;   // the first sample byte, inside the module's resource; never copied or freed
    DWORD wave_size;         // number of sample bytes
    LONG buffer_count;       // number of slots, at least 1
    LONG current_buffer;     // the slot that the next selection examines first; below buffer_count

    // The slots, an array of buffer_count buffer pointers that starts where the fields end (the
    // record's size is a multiple of a pointer's alignment). Slot 0: a buffer made from the
    // resource, or null when that failed. Slots 1 onward: duplicates of slot 0, or buffers made
    // from the resource where duplication failed; never null. Nothing checks an index against the
    // count: an index outside the block is caught only by the address sanitizer of the test build,
    // which guards the heap block's ends.
    IDirectSoundBuffer **buffers() { return reinterpret_cast<IDirectSoundBuffer **>(this + 1); }
    IDirectSoundBuffer *const *buffers() const { return reinterpret_cast<IDirectSoundBuffer *const *>(this + 1); }
};

// Module-wide state, one set per module.
extern IDirectSound *sound_device;  // the DirectSound object with one reference, or null
extern HMODULE sound_module;        // whose wave resources are read; set by InitGaugeSounds, never cleared
// The 3D slot: receives the 3D-buffer interface that CreateWaveBuffer's test asks for. The
// interface is released at once and the slot is null between calls: the library only needs to
// know that a buffer offers it.
extern IDirectSound3DBuffer *sound_3d_buffer;

// Makes an object with `count` slots (1 for a count below 1) for the wave resource `name`. Null when
// the resource cannot be read, the block's size cannot be expressed or allocated, or a slot beyond
// the first gets no buffer.
SNDOBJ *CreateSoundObject(IDirectSound *device, LPCSTR name, LONG count);
// Releases every buffer of the object and frees its block. Null: nothing.
void DestroySoundObject(SNDOBJ *object);
// Plays the next free buffer with `flags` (DSBPLAY_LOOPING only for a single-buffer object). 1 when
// it plays.
BOOL PlaySoundObject(SNDOBJ *object, DWORD flags);
// Stops every buffer of the object and rewinds it. 0 for null, else 1.
BOOL StopSoundObject(SNDOBJ *object);
// The buffer that the next play or setting uses, borrowed from the object (no reference passes),
// or null: the current slot's buffer unless it plays; while it plays, the next slot's, stopped and
// rewound if that plays too (or null for a single buffer). A lost buffer is restored and written
// again before it is handed out.
IDirectSoundBuffer *SelectFreeBuffer(SNDOBJ *object);

// A new buffer holding one reference with the wave resource `name` written into it, or null. The
// buffer must offer the 3D-buffer interface.
IDirectSoundBuffer *CreateWaveBuffer(IDirectSound *device, LPCSTR name);
// Restores the buffer and writes the wave resource `name` into it again, whatever its status.
BOOL RestoreWaveBuffer(IDirectSoundBuffer *buffer, LPCSTR name);
// Writes `size` bytes from `data` into the buffer from its start, through both regions of its lock.
BOOL CopyWaveToBuffer(IDirectSoundBuffer *buffer, const BYTE *data, DWORD size);
