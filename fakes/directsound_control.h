#pragma once
// What tests and the native bench can script and read in the stand-in DirectSound.
//
// The fakes behave as the click-sound library relies on the platform: a device from
// DirectSoundCreate, buffers that hold their sound memory, duplicates that share it, a 3D-buffer
// interface on buffers made with DSBCAPS_CTRL3D, a status that reports playing while the clock has
// not yet passed the end of the sound, and reference counts. Tests can make any call fail, hold a
// buffer playing or stopped, lose a buffer, hand out a lock as two regions and read back every
// call and every count. Misuse (a call on a released object, a second release, releasing the device
// while its buffers live, an unlock that does not match its lock) is counted and described.
//
// As a recording device for the native bench, every Play is placed on a timeline at the clock that
// the bench sets, and the whole timeline can be mixed down into one WAV file.
//
// The fakes keep their records with malloc, never operator new, so that a test counting the
// allocations of a gauge's click path sees only the gauge's own.
#include <stddef.h>
#include <stdint.h>

#include "platform/native/windows_api.h"

// Every call that the fakes answer.
enum FAKE_DSOUND_CALL {
    FAKE_DIRECTSOUND_CREATE,
    FAKE_SET_COOPERATIVE_LEVEL,
    FAKE_CREATE_SOUND_BUFFER,
    FAKE_DUPLICATE_SOUND_BUFFER,
    FAKE_DEVICE_RELEASE,
    FAKE_QUERY_INTERFACE,   // on a buffer
    FAKE_GET_STATUS,
    FAKE_LOCK,
    FAKE_UNLOCK,
    FAKE_PLAY,
    FAKE_STOP,
    FAKE_SET_CURRENT_POSITION,
    FAKE_RESTORE,
    FAKE_SET_VOLUME,
    FAKE_SET_PAN,
    FAKE_SET_FREQUENCY,
    FAKE_BUFFER_RELEASE,
    FAKE_3D_BUFFER_RELEASE,
    FAKE_ADD_REF,           // on any fake object
    FAKE_DSOUND_CALL_COUNT
};

// How a buffer's status reports playing.
enum FAKE_PLAYING {
    FAKE_PLAYING_BY_CLOCK,  // from its last Play until the clock passes the end of its sound, or Stop
    FAKE_PLAYING_HELD,      // playing, whatever the clock, until Stop
    FAKE_STOPPED_HELD,      // not playing, whatever Play does
};

// One call that a fake answered, in order.
struct FAKE_DSOUND_EVENT {
    FAKE_DSOUND_CALL call;
    const void *object;  // the device or buffer called; null for DirectSoundCreate
    uint64_t value;      // the call's number: level, buffer bytes, lock bytes, play flags, position,
                         // volume, pan or frequency (signed values as their 32-bit pattern)
    const void *other;   // the window of SetCooperativeLevel, the original of DuplicateSoundBuffer,
                         // the object made by DirectSoundCreate, CreateSoundBuffer or
                         // DuplicateSoundBuffer, the interface handed out by QueryInterface
    HRESULT result;      // what the call returned; for Release and AddRef the new count
};

struct FAKE_BUFFER_INFO {
    bool known;                     // false: not a fake buffer made since the last reset
    uint32_t references;            // held on the buffer's own interface
    uint32_t references_3d;         // held on its 3D-buffer interface
    DWORD description_size;         // dwSize of its description; 0 for a duplicate
    DWORD flags;                    // DSBCAPS_* it was made with
    DWORD bytes;                    // bytes of sound memory
    DWORD reserved;                 // dwReserved of its description
    const void *format_address;     // lpwfxFormat of its description
    WAVEFORMATEX format;            // the format record as the fake read it (18 bytes)
    const IDirectSoundBuffer *duplicate_of;  // null for a buffer made from a description
    const uint8_t *memory;          // its sound memory now, `bytes` long (shared with duplicates)
    uint32_t plays, stops, position_sets, restores, locks, unlocks;  // calls that succeeded
    DWORD last_play_flags;
    DWORD position;                 // play position in bytes, as of the clock now
    LONG volume, pan;               // last value passed, even when refused
    DWORD frequency;                // last value passed, or the format's rate
    bool lost;
    bool playing;                   // what GetStatus reports now
};

struct FAKE_DEVICE_INFO {
    bool known;
    uint32_t references;
    HWND window;   // of the last SetCooperativeLevel
    DWORD level;   // of the last SetCooperativeLevel; 0 before any
};

struct FAKE_TIMELINE_PLAY {
    const IDirectSoundBuffer *buffer;
    uint64_t start_ms;  // the clock at Play
    uint64_t end_ms;    // where it ends by itself, or the clock at Stop; UINT64_MAX while it loops
    DWORD flags;
};

typedef void (*FAKE_PLAY_OBSERVER)(IDirectSoundBuffer *buffer, void *context);

extern "C" {
// Forgets every fake object (live or not), event, script and play; the clock goes back to 0.
void fake_dsound_reset(void);

// After `skip` calls of `call` that answer as usual, the next `times` calls return `result`. A
// negative result is a failure and the call does nothing else (a failed GetStatus writes
// 0xFFFFFFFF into the status word, so that a caller must not read it); a non-negative result is
// returned after the call did its work (QueryInterface with S_FALSE still hands out the interface).
// Release and AddRef cannot be scripted.
void fake_dsound_script_result(FAKE_DSOUND_CALL call, uint32_t skip, uint32_t times, HRESULT result);

size_t fake_dsound_event_count(void);
FAKE_DSOUND_EVENT fake_dsound_event(size_t index);
size_t fake_dsound_calls_of(FAKE_DSOUND_CALL call);  // events of that call since the reset
const char *fake_dsound_call_name(FAKE_DSOUND_CALL call);

size_t fake_dsound_device_count(void);  // devices made since the reset, released ones included
IDirectSound *fake_dsound_device(size_t index);
FAKE_DEVICE_INFO fake_dsound_device_info(const IDirectSound *device);

size_t fake_dsound_buffer_count(void);  // buffers made since the reset, released ones included
IDirectSoundBuffer *fake_dsound_buffer(size_t index);
FAKE_BUFFER_INFO fake_dsound_buffer_info(const IDirectSoundBuffer *buffer);

void fake_dsound_hold_playing(IDirectSoundBuffer *buffer, FAKE_PLAYING mode);
// The buffer's memory is gone (zeroed): its status reports lost and Play and Lock fail with
// DSERR_BUFFERLOST until a Restore, after which the memory must be written again.
void fake_dsound_lose_buffer(IDirectSoundBuffer *buffer);
// From now on every Lock of `bytes` hands out two regions, the first `first_bytes` long and the
// second the rest, as a lock that wraps round the end of the memory does. 0: one region.
void fake_dsound_split_locks(DWORD first_bytes);
// Called inside every Play that succeeds, before it returns; null stops it.
void fake_dsound_observe_plays(FAKE_PLAY_OBSERVER observer, void *context);

// References still held on fake objects (devices, buffers, 3D-buffer interfaces).
uint64_t fake_dsound_live_references(void);
// One line for each object that still holds a reference; "" when none.
const char *fake_dsound_describe_live(void);
uint64_t fake_dsound_misuse_count(void);
// One line for each misuse since the reset; "" when none.
const char *fake_dsound_misuse_report(void);

// The bench's clock, in milliseconds; it only moves when the bench sets it.
void fake_dsound_set_clock_ms(uint64_t ms);
uint64_t fake_dsound_clock_ms(void);

size_t fake_dsound_timeline_count(void);
FAKE_TIMELINE_PLAY fake_dsound_timeline_play(size_t index);
// Mixes every play so far, each from its start time, as its buffer's 8- or 16-bit PCM at its
// frequency and volume when it started, into one mono 16-bit 22050 Hz WAV at `path`, as long as the
// clock or the last sound, whichever is later. Writes PATH.tmp, then renames it; false on an I/O
// error.
bool fake_dsound_write_timeline_wav(const char *path);
// The same WAV file's bytes in a buffer of malloc's, which the caller frees, and their number in
// `size`; null when the mix is too long for a WAV file or there is no memory for it.
void *fake_dsound_timeline_wav(size_t *size);
}
