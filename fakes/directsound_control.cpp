// The control API of the stand-in DirectSound (directsound_control.h): what tests and the native
// bench script and read.
#include "fakes/directsound_control.h"

#include <stdio.h>
#include <string.h>

#include "fakes/fake_buffer.h"
#include "fakes/fake_calls.h"
#include "fakes/fake_device.h"
#include "fakes/fake_misuse_log.h"
#include "fakes/fake_objects.h"
#include "fakes/fake_timeline.h"

using namespace fake_dsound;

namespace {
// Kept outside the function because fake_dsound_describe_live returns a pointer into it: the text
// stays readable after the call, until the next report or reset rewrites it.
PlainText live_text;  // the last describe_live report
}  // namespace

// live_text is private to this file, out of forget_everything's reach, so it is cleared
// separately.
extern "C" void fake_dsound_reset(void) {
    forget_everything();
    live_text.clear();
}

extern "C" void fake_dsound_script_result(FAKE_DSOUND_CALL call, uint32_t skip, uint32_t times, HRESULT result) {
    script_result(call, skip, times, result);
}

extern "C" size_t fake_dsound_event_count(void) { return event_count(); }

extern "C" FAKE_DSOUND_EVENT fake_dsound_event(size_t index) { return event(index); }

extern "C" size_t fake_dsound_calls_of(FAKE_DSOUND_CALL call) { return calls_of(call); }

extern "C" const char *fake_dsound_call_name(FAKE_DSOUND_CALL call) {
    // Indexed by the enum's value, so the names must keep the order of FAKE_DSOUND_CALL: FAKE_LOCK
    // is 7 and names[7] is "Lock". A call added to the enum without a name here would leave a null
    // pointer at the end.
    static const char *const names[FAKE_DSOUND_CALL_COUNT] = {
        "DirectSoundCreate", "SetCooperativeLevel", "CreateSoundBuffer", "DuplicateSoundBuffer",
        "Release (device)",  "QueryInterface",      "GetStatus",         "Lock",
        "Unlock",            "Play",                "Stop",              "SetCurrentPosition",
        "Restore",           "SetVolume",           "SetPan",            "SetFrequency",
        "Release (buffer)",  "Release (3D buffer)", "AddRef"};
    return call < FAKE_DSOUND_CALL_COUNT ? names[call] : "?";
}

extern "C" size_t fake_dsound_device_count(void) { return objects().devices.count; }

extern "C" IDirectSound *fake_dsound_device(size_t index) {
    return index < objects().devices.count ? objects().devices.items[index] : nullptr;
}

extern "C" FAKE_DEVICE_INFO fake_dsound_device_info(const IDirectSound *device) {
    const FakeDevice *d = as_fake(device);
    // A released device still has its record and comes back as known with 0 references; only a
    // pointer that as_fake does not recognise gives known = false.
    if (d == nullptr) return {false, 0, nullptr, 0};
    return {true, d->references, d->window, d->level};
}

extern "C" size_t fake_dsound_buffer_count(void) { return objects().buffers.count; }

extern "C" IDirectSoundBuffer *fake_dsound_buffer(size_t index) {
    return index < objects().buffers.count ? objects().buffers.items[index] : nullptr;
}

extern "C" FAKE_BUFFER_INFO fake_dsound_buffer_info(const IDirectSoundBuffer *buffer) {
    FAKE_BUFFER_INFO info = {};
    FakeBuffer *b = as_fake(buffer);
    if (b == nullptr) return info;
    info.known = true;
    info.references = b->references;
    info.references_3d = b->interface_3d.references;
    info.description_size = b->description_size;
    info.flags = b->flags;
    // The memory goes with the last reference while the record stays, so a released buffer reports
    // 0 bytes and null memory but still shows its counts.
    info.bytes = b->memory ? b->memory->size : 0;
    info.reserved = b->reserved;
    info.format_address = b->format_address;
    info.format = b->format;
    info.duplicate_of = b->duplicate_of;
    info.memory = b->memory ? b->memory->bytes : nullptr;
    info.plays = b->plays;
    info.stops = b->stops;
    info.position_sets = b->position_sets;
    info.restores = b->restores;
    info.locks = b->locks;
    info.unlocks = b->unlocks;
    info.last_play_flags = b->last_play_flags;
    info.volume = b->volume;
    info.pan = b->pan;
    info.frequency = b->frequency;
    info.lost = b->lost;
    // playing() must come before the read of position: under FAKE_PLAYING_BY_CLOCK it first moves
    // the buffer up to the clock, and position would otherwise be that of an earlier call. Both
    // work out the sound's end from its memory, so a released buffer keeps the zeros set above.
    if (b->memory) {
        info.playing = b->playing();
        info.position = b->position;
    }
    return info;
}

// Only the mode changes. A play under way keeps its start time, so going back to
// FAKE_PLAYING_BY_CLOCK finds it where the clock has taken it.
extern "C" void fake_dsound_hold_playing(IDirectSoundBuffer *buffer, FAKE_PLAYING mode) {
    if (FakeBuffer *b = as_fake(buffer)) b->mode = mode;
}

extern "C" void fake_dsound_lose_buffer(IDirectSoundBuffer *buffer) {
    FakeBuffer *b = as_fake(buffer);
    if (b == nullptr || b->memory == nullptr) return;
    b->lost = true;
    // Called while the old samples are still there, the same order as in Unlock and
    // let_go_of_memory. The zeroing reaches every duplicate that shares this memory, but only this
    // buffer is marked lost.
    memory_changed(b->memory);
    memset(b->memory->bytes, 0, b->memory->size);
}

// Read at the next Lock; a lock already handed out keeps its regions.
extern "C" void fake_dsound_split_locks(DWORD first_bytes) { objects().split_first = first_bytes; }

extern "C" void fake_dsound_observe_plays(FAKE_PLAY_OBSERVER observer, void *context) {
    objects().observer = observer;
    objects().observer_context = context;
}

extern "C" uint64_t fake_dsound_live_references(void) { return objects().live_references; }

extern "C" const char *fake_dsound_describe_live(void) {
    const Objects &all = objects();
    live_text.clear();
    char line[160];
    for (size_t i = 0; i < all.devices.count; ++i)
        if (all.devices.items[i]->references > 0) {
            snprintf(line, sizeof line, "device %zu: %u references", i, all.devices.items[i]->references);
            live_text.append_line(line);
        }
    for (size_t i = 0; i < all.buffers.count; ++i) {
        const FakeBuffer *b = all.buffers.items[i];
        // A buffer counts as live through either interface, so a line can read "0 references, 1 on
        // its 3D-buffer interface".
        if (b->alive()) {
            snprintf(line, sizeof line, "buffer %zu%s: %u references, %u on its 3D-buffer interface", i,
                     b->duplicate_of ? " (a duplicate)" : "", b->references, b->interface_3d.references);
            live_text.append_line(line);
        }
    }
    return live_text.c_str();
}

extern "C" uint64_t fake_dsound_misuse_count(void) { return misuse_count(); }

extern "C" const char *fake_dsound_misuse_report(void) { return misuse_report(); }

// Moving the clock touches no buffer. Each one catches up in follow_clock when it is next asked
// for its status or info, played, stopped or repositioned, so a sound past its end still has
// `started` set until then.
extern "C" void fake_dsound_set_clock_ms(uint64_t ms) { objects().clock_ms = ms; }

extern "C" uint64_t fake_dsound_clock_ms(void) { return objects().clock_ms; }

extern "C" size_t fake_dsound_timeline_count(void) { return timeline_count(); }

extern "C" FAKE_TIMELINE_PLAY fake_dsound_timeline_play(size_t index) { return timeline_play(index); }

extern "C" bool fake_dsound_write_timeline_wav(const char *path) {
    return write_timeline_wav(objects().clock_ms, path);
}

extern "C" void *fake_dsound_timeline_wav(size_t *size) { return timeline_wav(objects().clock_ms, size); }
