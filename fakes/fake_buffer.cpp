// The stand-in sound buffer.
#include "fakes/fake_buffer.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fakes/fake_calls.h"
#include "fakes/fake_device.h"
#include "fakes/fake_misuse_log.h"
#include "fakes/fake_objects.h"
#include "fakes/fake_timeline.h"

namespace fake_dsound {

namespace {

// The platform's interface ids, written here from their published values.
constexpr GUID IID_OF_UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
// This id and the next differ only in the last digit of their first field, 5 against 6.
constexpr GUID IID_OF_SOUND_BUFFER = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
constexpr GUID IID_OF_SOUND_3D_BUFFER = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// All bits are set, so a caller that ignores the failure and tests the word sees playing, looping
// and lost at once.
constexpr DWORD FAILED_STATUS_WORD = 0xFFFFFFFF;

uint64_t clock_now() { return objects().clock_ms; }

// Each setter records the value passed and refuses it, as the platform does, when it is out of
// range or the buffer was made without the control.
HRESULT set_control(FakeBuffer *b, FAKE_DSOUND_CALL call, DWORD capability, int64_t value, int64_t low,
                    int64_t high, const char *name) {
    // The checks run in a fixed order: released buffer, scripted failure, missing control, range.
    // A scripted result that is not a failure is returned only when the call passes the rest. The
    // event holds the value as its 32-bit pattern, so a volume of -10000 is recorded as
    // 0xFFFFD8F0.
    if (!b->usable(name)) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    if (scripted(call, &result) && FAILED(result)) return record(call, b, uint32_t(value), nullptr, result);
    if (!(b->flags & capability)) return record(call, b, uint32_t(value), nullptr, DSERR_CONTROLUNAVAIL);
    if (value < low || value > high) return record(call, b, uint32_t(value), nullptr, DSERR_INVALIDPARAM);
    return record(call, b, uint32_t(value), nullptr, result);
}

}  // namespace

// The record comes from malloc with its fields unset, so each must be filled in here. The samples
// start as zeros, and this buffer is the first user; duplicates join through share_memory.
void FakeBuffer::take_new_memory(DWORD bytes) {
    memory = static_cast<SoundMemory *>(malloc(sizeof(SoundMemory)));
    if (memory == nullptr) abort();
    memory->bytes = static_cast<uint8_t *>(calloc(1, bytes));
    if (memory->bytes == nullptr) abort();
    memory->size = bytes;
    memory->users = 1;
    memory->snapshot = nullptr;
}

// For a buffer that holds no memory yet: the old pointer is overwritten without being let go. The
// count of users keeps the samples until the last sharer is released, whichever buffer that is.
void FakeBuffer::share_memory(SoundMemory *original) {
    memory = original;
    ++memory->users;
}

void FakeBuffer::let_go_of_memory() {
    if (memory && --memory->users == 0) {
        // Must come before the frees, while the samples can still be read.
        memory_changed(memory);
        free(memory->bytes);
        free(memory);
    }
    memory = nullptr;
    // Unlock leaves the staging blocks in place, so they are freed here even when no lock is out.
    // Pointers from an earlier Lock are invalid from now on.
    free(region[0]);
    free(region[1]);
    region[0] = region[1] = nullptr;
    locked = false;
}

// The device counts buffers, not references, so its count moves only when the buffer passes
// between held and released. With one reference on each interface, the first release changes
// nothing here and the second takes one off live_buffers.
void FakeBuffer::note_liveness(bool was_alive) {
    if (was_alive == alive()) return;
    if (alive())
        ++device->live_buffers;
    else
        --device->live_buffers;
}

// The time at which the sound ends by itself, counted from where the play began and rounded up to
// a whole millisecond, so that no frame is cut off. 1000 frames at 22050 Hz take 45.35 ms:
// (1000000 + 22049) / 22050 gives 46. A frequency of 0 is taken as 1 to avoid dividing by zero.
// Needs the memory to be there.
uint64_t FakeBuffer::end_ms() const {
    const uint64_t rate = frequency ? frequency : 1;
    const uint64_t frames = (memory->size - play_position) / frame_bytes();
    return play_start_ms + (frames * 1000 + rate - 1) / rate;
}

// Brings the clock-driven play state up to the clock: a sound that has reached its end stops there
// and its position goes back to the start.
void FakeBuffer::follow_clock() {
    // A looping sound has no end to reach; Stop works out its position when it is needed.
    if (!started || looping) return;
    if (clock_now() >= end_ms()) {
        started = false;
        position = 0;
    } else {
        const uint64_t elapsed = clock_now() - play_start_ms;
        // Whole frames only, counted from where this play began: 20 ms at 22050 Hz is 441 frames.
        // Counting from play_position rather than position keeps repeated calls from adding the
        // same time twice.
        position = play_position + DWORD(elapsed * frequency / 1000) * frame_bytes();
    }
}

// The held modes answer without consulting the clock, and leave started and position as they were.
bool FakeBuffer::playing() {
    if (mode == FAKE_PLAYING_HELD) return true;
    if (mode == FAKE_STOPPED_HELD) return false;
    follow_clock();
    return started;
}

// The gate at the start of the calls below. On a released buffer it logs the misuse and the caller
// returns with no event recorded, before it reaches memory, which is null by then.
bool FakeBuffer::usable(const char *call) {
    if (alive()) return true;
    char what[100];
    snprintf(what, sizeof what, "%s on a released buffer", call);
    misuse(what, this);
    return false;
}

// A released buffer's memory goes back at once, as the platform's does; the record stays so that
// later calls on it are seen as misuse.
void FakeBuffer::destroy_if_unused() {
    // The null check makes a repeated call harmless once the memory has gone.
    if (alive() || memory == nullptr) return;
    let_go_of_memory();
}

HRESULT FakeBuffer::QueryInterface(REFIID riid, void **object) {
    if (!usable("QueryInterface")) return DSERR_GENERIC;
    if (object == nullptr) return record(FAKE_QUERY_INTERFACE, this, 0, nullptr, DSERR_INVALIDPARAM);
    *object = nullptr;
    HRESULT result = S_OK;
    if (scripted(FAKE_QUERY_INTERFACE, &result) && FAILED(result))
        return record(FAKE_QUERY_INTERFACE, this, 0, nullptr, result);
    // Without DSBCAPS_CTRL3D the 3D id matches neither branch and ends as E_NOINTERFACE, which
    // also replaces a scripted success. The device's count needs no update here, since usable has
    // shown that the buffer is already live.
    if (IsEqualGUID(riid, IID_OF_SOUND_3D_BUFFER) && (flags & DSBCAPS_CTRL3D)) {
        ++interface_3d.references;
        ++objects().live_references;
        *object = static_cast<IDirectSound3DBuffer *>(&interface_3d);
    } else if (IsEqualGUID(riid, IID_OF_SOUND_BUFFER) || IsEqualGUID(riid, IID_OF_UNKNOWN)) {
        ++references;
        ++objects().live_references;
        *object = static_cast<IDirectSoundBuffer *>(this);
    } else {
        result = E_NOINTERFACE;
    }
    return record(FAKE_QUERY_INTERFACE, this, 0, *object, result);
}

ULONG FakeBuffer::AddRef() {
    if (!usable("AddRef")) return 0;
    ++references;
    ++objects().live_references;
    record(FAKE_ADD_REF, this, 0, nullptr, references);
    return references;
}

ULONG FakeBuffer::Release() {
    // Tests this interface's own count, not alive(): a buffer kept only by its 3D interface has no
    // reference left to release here.
    if (references == 0) {
        misuse("Release on a released buffer", this);
        return 0;
    }
    // Logged only; the release still goes through, so the counts stay right.
    if (device->references == 0) misuse("buffer released after its device", this);
    const bool was_alive = alive();
    --references;
    --objects().live_references;
    note_liveness(was_alive);
    record(FAKE_BUFFER_RELEASE, this, 0, nullptr, references);
    destroy_if_unused();
    return references;
}

HRESULT FakeBuffer::GetStatus(LPDWORD status) {
    if (!usable("GetStatus")) return DSERR_GENERIC;
    if (status == nullptr) return record(FAKE_GET_STATUS, this, 0, nullptr, DSERR_INVALIDPARAM);
    HRESULT result = DS_OK;
    if (scripted(FAKE_GET_STATUS, &result) && FAILED(result)) {
        *status = FAILED_STATUS_WORD;
        return record(FAKE_GET_STATUS, this, FAILED_STATUS_WORD, nullptr, result);
    }
    // Asked once, because it can end a sound whose time has passed. Looping is reported only along
    // with playing, while lost is independent of both.
    const bool now_playing = playing();
    *status = (now_playing ? DSBSTATUS_PLAYING : 0) | (lost ? DSBSTATUS_BUFFERLOST : 0) |
              (now_playing && looping ? DSBSTATUS_LOOPING : 0);
    return record(FAKE_GET_STATUS, this, *status, nullptr, result);
}

HRESULT FakeBuffer::Lock(DWORD offset, DWORD bytes, LPVOID *first, LPDWORD first_bytes, LPVOID *second,
                         LPDWORD second_bytes, DWORD lock_flags) {
    if (!usable("Lock")) return DSERR_GENERIC;
    (void)lock_flags;
    HRESULT result = DS_OK;
    if (scripted(FAKE_LOCK, &result) && FAILED(result)) return record(FAKE_LOCK, this, bytes, nullptr, result);
    // A span may run past the end but not be longer than the whole memory: with 1000 bytes, offset
    // 900 and 300 bytes is accepted, offset 1000 is not.
    if (first == nullptr || first_bytes == nullptr || bytes == 0 || offset >= memory->size ||
        bytes > memory->size)
        return record(FAKE_LOCK, this, bytes, nullptr, DSERR_INVALIDPARAM);
    if (lost) return record(FAKE_LOCK, this, bytes, nullptr, DSERR_BUFFERLOST);
    if (locked) misuse("Lock while the last lock is not yet unlocked", this);
    // A span that runs past the end of the memory goes on at its start, in a second region.
    DWORD split = memory->size - offset;
    region_at[0] = offset;
    region_at[1] = 0;
    const DWORD split_first = objects().split_first;
    if (split_first > 0 && split_first < bytes && split_first < split) {
        split = split_first;
        region_at[1] = offset + split;
    }
    // With 1000 bytes of memory, a lock of 300 at offset 900 and no split asked for gives 100
    // bytes at 900 and 200 at 0.
    region_bytes[0] = bytes < split ? bytes : split;
    region_bytes[1] = bytes - region_bytes[0];
    // A caller that gives no place for the second region cannot be told of it, so the lock is
    // refused rather than shortened.
    if (region_bytes[1] > 0 && (second == nullptr || second_bytes == nullptr))
        return record(FAKE_LOCK, this, bytes, nullptr, DSERR_INVALIDPARAM);
    // Separate staging blocks of exactly the region's size: a write past a region trips the
    // address sanitizer.
    for (int i = 0; i < 2; ++i) {
        // Frees the blocks of the previous lock, so pointers it handed out must no longer be used.
        free(region[i]);
        region[i] = nullptr;
        if (region_bytes[i] == 0) continue;
        region[i] = static_cast<uint8_t *>(malloc(region_bytes[i]));
        if (region[i] == nullptr) abort();
        // The block does not start with the buffer's present samples. Unlock copies back the whole
        // region, so bytes the caller left unwritten reach the memory as 0xA5.
        memset(region[i], 0xA5, region_bytes[i]);
    }
    locked = true;
    ++locks;
    *first = region[0];
    *first_bytes = region_bytes[0];
    if (second) *second = region[1];
    if (second_bytes) *second_bytes = region_bytes[1];
    return record(FAKE_LOCK, this, bytes, nullptr, result);
}

HRESULT FakeBuffer::Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) {
    if (!usable("Unlock")) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    if (scripted(FAKE_UNLOCK, &result) && FAILED(result)) {
        // The failed unlock still ends the lock; the memory keeps what it had.
        locked = false;
        return record(FAKE_UNLOCK, this, first_bytes, nullptr, result);
    }
    // Both regions must come back with their full sizes. A second size of 0 is accepted only when
    // the lock had one region, and the second pointer is then ignored. A mismatch leaves the lock
    // in force, so a correct Unlock can still follow.
    if (!locked || first != region[0] || first_bytes != region_bytes[0] ||
        (second_bytes != 0 && (second != region[1] || second_bytes != region_bytes[1])) ||
        (second_bytes == 0 && region_bytes[1] != 0)) {
        misuse("Unlock with regions other than the lock handed out", this);
        return record(FAKE_UNLOCK, this, first_bytes, nullptr, DSERR_INVALIDPARAM);
    }
    // Before the copy, while the memory still holds the old samples.
    memory_changed(memory);
    for (int i = 0; i < 2; ++i)
        if (region_bytes[i] > 0) memcpy(memory->bytes + region_at[i], region[i], region_bytes[i]);
    locked = false;
    ++unlocks;
    return record(FAKE_UNLOCK, this, first_bytes, nullptr, result);
}

HRESULT FakeBuffer::Play(DWORD reserved1, DWORD priority, DWORD play_flags) {
    if (!usable("Play")) return DSERR_GENERIC;
    (void)reserved1;
    (void)priority;
    HRESULT result = DS_OK;
    if (scripted(FAKE_PLAY, &result) && FAILED(result)) return record(FAKE_PLAY, this, play_flags, nullptr, result);
    if (lost) return record(FAKE_PLAY, this, play_flags, nullptr, DSERR_BUFFERLOST);
    ++plays;
    last_play_flags = play_flags;
    // A buffer held stopped still counts the play, records the event and calls the observer, but
    // starts nothing and adds nothing to the timeline.
    if (mode != FAKE_STOPPED_HELD) {
        // Must run before looping changes. follow_clock skips looping sounds, so with the new flag
        // set first, a sound already past its end would still count as started and this Play would
        // not begin a new one.
        follow_clock();
        looping = (play_flags & DSBPLAY_LOOPING) != 0;
        if (!started) {
            // From where it was stopped, or from the start when it ran to its end.
            play_position = position >= memory->size ? 0 : position;
            play_start_ms = clock_now();
            started = true;
            add_play(this);
        } else {
            // A sound that is playing goes on; only its looping changes.
            change_play(this, play_flags, looping ? UINT64_MAX : end_ms());
        }
    }
    record(FAKE_PLAY, this, play_flags, nullptr, result);
    // Called after the event is recorded, so the observer finds this Play among the events.
    if (objects().observer) objects().observer(this, objects().observer_context);
    return result;
}

HRESULT FakeBuffer::Stop() {
    if (!usable("Stop")) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    if (scripted(FAKE_STOP, &result) && FAILED(result)) return record(FAKE_STOP, this, 0, nullptr, result);
    // Ends a sound whose time has already passed, so that its play on the timeline keeps its
    // natural end and is not stretched to the moment of this Stop.
    follow_clock();
    if (started) {
        end_play_at(this, clock_now());
        if (looping) {
            const uint64_t elapsed = clock_now() - play_start_ms;
            // The time played can cover several rounds, so the position wraps: 1000 bytes of
            // one-byte frames at 22050 Hz, looped from 0 for 100 ms, have played 2205 frames and
            // stop at 205.
            position = DWORD((play_position + elapsed * frequency / 1000 * frame_bytes()) % memory->size);
        }
    }
    started = false;
    // Stop ends a hold on playing; FAKE_STOPPED_HELD stays in force.
    if (mode == FAKE_PLAYING_HELD) mode = FAKE_PLAYING_BY_CLOCK;
    ++stops;
    return record(FAKE_STOP, this, 0, nullptr, result);
}

HRESULT FakeBuffer::SetCurrentPosition(DWORD new_position) {
    if (!usable("SetCurrentPosition")) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    if (scripted(FAKE_SET_CURRENT_POSITION, &result) && FAILED(result))
        return record(FAKE_SET_CURRENT_POSITION, this, new_position, nullptr, result);
    if (new_position >= memory->size)
        return record(FAKE_SET_CURRENT_POSITION, this, new_position, nullptr, DSERR_INVALIDPARAM);
    follow_clock();
    // Rounded down to a whole frame: with 2-byte frames, 7 becomes 6. The event keeps the value
    // passed.
    position = new_position - new_position % frame_bytes();
    // A sound under way goes on from the new place, so the start position and start time move
    // together; the elapsed time would otherwise be added to the wrong base.
    if (started) {
        play_position = position;
        play_start_ms = clock_now();
    }
    ++position_sets;
    return record(FAKE_SET_CURRENT_POSITION, this, new_position, nullptr, result);
}

HRESULT FakeBuffer::SetVolume(LONG value) {
    // Stored before the checks, so the buffer's info shows the value passed even when it is
    // refused.
    volume = value;
    return set_control(this, FAKE_SET_VOLUME, DSBCAPS_CTRLVOLUME, value, -10000, 0, "SetVolume");
}

HRESULT FakeBuffer::SetPan(LONG value) {
    pan = value;
    return set_control(this, FAKE_SET_PAN, DSBCAPS_CTRLPAN, value, -10000, 10000, "SetPan");
}

HRESULT FakeBuffer::SetFrequency(DWORD value) {
    // Kept because, unlike volume and pan, the frequency drives end_ms and the play position; a
    // refused value must not alter the timing.
    const DWORD before = frequency;
    frequency = value;
    const HRESULT result = set_control(this, FAKE_SET_FREQUENCY, DSBCAPS_CTRLFREQUENCY, value, 100, 200000,
                                       "SetFrequency");
    // A refused frequency leaves the sound as it was; the value passed stays readable in the events.
    if (FAILED(result)) frequency = before;
    return result;
}

HRESULT FakeBuffer::Restore() {
    if (!usable("Restore")) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    if (scripted(FAKE_RESTORE, &result) && FAILED(result)) return record(FAKE_RESTORE, this, 0, nullptr, result);
    // Only the mark is lifted; the samples stay as they are until the caller locks the buffer and
    // writes them again.
    lost = false;
    ++restores;
    return record(FAKE_RESTORE, this, 0, nullptr, result);
}

}  // namespace fake_dsound
