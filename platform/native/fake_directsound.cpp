// The scripted DirectSound of the native build: a device, its buffers and their 3D-buffer
// interfaces, with reference counts, scripted results, an event log and the bench's timeline.
#include <new>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/native/directsound_control.h"
#include "platform/native/timeline_mixdown.h"

namespace {

// The platform's interface ids, written here from their published values.
constexpr GUID IID_OF_UNKNOWN = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID IID_OF_SOUND_BUFFER = {0x279AFA85, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
// Differs from the sound buffer's id in the last digit of Data1 alone, so a comparison must take
// in the whole of that field.
constexpr GUID IID_OF_SOUND_3D_BUFFER = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// The bounds that CreateSoundBuffer puts on dwBufferBytes, both ends allowed.
constexpr DWORD SMALLEST_BUFFER = 4;
constexpr DWORD LARGEST_BUFFER = 0x0FFFFFFF;
// What GetStatus stores when a scripted failure is due. Every bit is set, so a caller that reads
// the status without testing the result sees a sound that is playing, looping and lost at once.
constexpr DWORD FAILED_STATUS_WORD = 0xFFFFFFFF;

// A growable list of plain records kept with malloc.
template <typename T>
struct PlainList {
    // Grown with realloc, so T must be a type that can be moved byte by byte, and a pointer into
    // `items` is good only until the next push.
    T *items = nullptr;
    size_t count = 0, capacity = 0;

    // The capacity goes 0, 64, 128 and so on. `item` must not lie in this same list, since the
    // realloc may free it before it is copied.
    void push(const T &item) {
        if (count == capacity) {
            capacity = capacity ? capacity * 2 : 64;
            items = static_cast<T *>(realloc(items, capacity * sizeof(T)));
            if (items == nullptr) abort();
        }
        items[count++] = item;
    }
    // Frees the array alone. Whatever the records point to must be freed first, as
    // forget_everything() does.
    void clear() {
        free(items);
        items = nullptr;
        count = capacity = 0;
    }
};

// Text for the describe and misuse reports, kept with malloc.
struct PlainText {
    // Null until the first line is appended; c_str() then gives "" instead.
    char *text = nullptr;
    size_t length = 0;

    // `add` counts the line and its line break, and one more byte holds the terminator. "ab" on an
    // empty text gives add 3, a block of 4 bytes, the text "ab\n" and length 3.
    void append_line(const char *line) {
        size_t add = strlen(line) + 1;
        char *grown = static_cast<char *>(realloc(text, length + add + 1));
        if (grown == nullptr) abort();
        text = grown;
        memcpy(text + length, line, add - 1);
        length += add;
        text[length - 1] = '\n';
        text[length] = '\0';
    }
    // The pointer is good until the next append_line() or clear(), either of which may free the
    // block.
    const char *c_str() const { return text ? text : ""; }
    void clear() {
        free(text);
        text = nullptr;
        length = 0;
    }
};

// A plan for one kind of call: the next `skip` calls run normally, the `times` after them get
// `result`, and later ones run normally again. With skip 2 and times 1, only the third call is
// affected.
struct Script {
    uint32_t skip, times;
    HRESULT result;
};

// Sound memory, shared by a buffer and its duplicates.
struct SoundMemory {
    // `users` counts the buffers that hold this block; the one that brings it to 0 frees both the
    // bytes and the record.
    uint8_t *bytes;
    DWORD size;
    uint32_t users;
};

// Declared ahead because State keeps lists of pointers to both classes, while their methods in
// turn use state().
class FakeDevice;
class FakeBuffer;

// Everything the fake remembers between calls. Devices and buffers stay in their lists after their
// last release, so indexes hold and late calls can be recognised, until forget_everything()
// empties them.
struct State {
    Script scripts[FAKE_DSOUND_CALL_COUNT];
    PlainList<FAKE_DSOUND_EVENT> events;
    PlainList<FakeDevice *> devices;
    PlainList<FakeBuffer *> buffers;
    PlainList<TimelineEntry> timeline;
    PlainText misuse, live;
    uint64_t misuses = 0;
    // Time stands still unless fake_dsound_set_clock_ms() moves it or a reset puts it back to 0;
    // no real clock is read.
    uint64_t clock_ms = 0;
    // With 0, Lock splits a span only where the sound memory ends.
    DWORD split_first = 0;
    FAKE_PLAY_OBSERVER observer = nullptr;
    void *observer_context = nullptr;
};

// Built on first use, so it is ready whenever the first call comes. The lists have no destructors:
// their memory is given back by a reset, not at exit.
State &state() {
    static State s;
    return s;
}

// Only notes the fault and counts it; the caller decides what to return. A line too long for the
// buffer is cut by snprintf.
void misuse(const char *what, const void *object) {
    char line[200];
    snprintf(line, sizeof line, "%s (object %p)", what, object);
    state().misuse.append_line(line);
    ++state().misuses;
}

// The scripted result of this call, if one is due.
bool scripted(FAKE_DSOUND_CALL call, HRESULT *result) {
    // Each call uses up one skip or one due result, so this must run once per call. Callers return
    // early only when the result is a failure; a scripted success such as S_FALSE stays in their
    // `result`, and the call does its work and returns that code.
    Script &s = state().scripts[call];
    if (s.skip > 0) {
        --s.skip;
        return false;
    }
    if (s.times == 0) return false;
    --s.times;
    *result = s.result;
    return true;
}

// Hands `result` back so that a call can log and return in one statement. AddRef and Release pass
// the new reference count as the result.
HRESULT record(FAKE_DSOUND_CALL call, const void *object, uint64_t value, const void *other, HRESULT result) {
    state().events.push({call, object, value, other, result});
    return result;
}

// Memory from malloc with the object constructed in place, value-initialised. Such an object must
// go back through unmake(), never through delete.
template <typename T>
T *make() {
    void *block = malloc(sizeof(T));
    if (block == nullptr) abort();
    return new (block) T();
}

// Runs the destructor by hand before free(), in step with how make() built the object.
template <typename T>
void unmake(T *object) {
    object->~T();
    free(object);
}

// The second interface of a buffer. It lives inside its FakeBuffer and has a reference count of
// its own, which starts at 0 and rises when QueryInterface hands the interface out.
class Fake3DBuffer final : public IDirectSound3DBuffer {
public:
    // Set by CreateSoundBuffer and DuplicateSoundBuffer right after construction; the methods here
    // rely on it without a test.
    FakeBuffer *owner = nullptr;
    uint32_t references = 0;

    HRESULT QueryInterface(REFIID, void **object) override;
    ULONG AddRef() override {
        record(FAKE_ADD_REF, this, 0, nullptr, ++references);
        return references;
    }
    ULONG Release() override;
};

// One buffer, original or duplicate. It is alive while either reference count is above 0, and
// `memory` is dropped when both reach 0. Playing is not driven by a timer: the state is worked out
// from the shared clock when a call asks for it.
class FakeBuffer final : public IDirectSoundBuffer {
public:
    // A plain pointer that adds no reference, so a device can be released before its buffers; both
    // Release methods report that as misuse.
    FakeDevice *device = nullptr;
    uint32_t references = 1;
    Fake3DBuffer interface_3d;
    // A duplicate keeps 0 for the size and reserved fields and null for the format address, since
    // it is made without a description.
    DWORD description_size = 0, flags = 0, reserved = 0;
    // Kept only as an address to report; the format itself is copied into `format`, so the
    // caller's record need not outlive the call.
    const void *format_address = nullptr;
    WAVEFORMATEX format = {};
    const FakeBuffer *duplicate_of = nullptr;
    SoundMemory *memory = nullptr;
    uint32_t plays = 0, stops = 0, position_sets = 0, restores = 0, locks = 0, unlocks = 0;
    DWORD last_play_flags = 0;
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    bool lost = false;
    // The two held modes fix the answer of playing() whatever the clock says.
    FAKE_PLAYING mode = FAKE_PLAYING_BY_CLOCK;
    // Playing by the clock: from play_start_ms at play_position until the end, unless looping.
    bool started = false, looping = false;
    uint64_t play_start_ms = 0;
    // Byte offset at which the present play began, whereas `position` is the offset last worked
    // out and the place from which the next Play starts.
    DWORD play_position = 0;
    DWORD position = 0;
    // Means something only once a play has been recorded; Play and Stop use it only while
    // `started` is true.
    size_t timeline_index = 0;
    // The pending lock: the staging blocks handed out, copied into the memory at Unlock.
    bool locked = false;
    // Owned by the buffer. They outlast Unlock and are freed by the next Lock, by the last release
    // or by a reset.
    uint8_t *region[2] = {nullptr, nullptr};
    DWORD region_bytes[2] = {0, 0};
    DWORD region_at[2] = {0, 0};  // where each region lies in the memory

    bool alive() const { return references > 0 || interface_3d.references > 0; }
    // Never 0, so that the divisions and the remainder that use it are defined.
    DWORD frame_bytes() const { return format.nBlockAlign ? format.nBlockAlign : 1; }
    // Rounded up to a whole millisecond, so that a sound is not over before its last frame. 1000
    // bytes of 8-bit mono at 22050 Hz from position 0 last 45.35 ms, and (1000000 + 22049) / 22050
    // gives 46. Needs `memory`, so the buffer must be alive.
    uint64_t end_ms() const {
        const uint64_t rate = frequency ? frequency : 1;
        const uint64_t frames = (memory->size - play_position) / frame_bytes();
        return play_start_ms + (frames * 1000 + rate - 1) / rate;
    }

    // Brings the clock-driven play state up to the clock: a sound that has reached its end stops
    // there and its position goes back to the start.
    void follow_clock() {
        // A looping sound has no end to reach. Its position is not advanced here but worked out in
        // Stop.
        if (!started || looping) return;
        if (state().clock_ms >= end_ms()) {
            started = false;
            position = 0;
        } else {
            // Whole frames only, so the position never falls inside one: 10 ms of 16-bit mono at
            // 22050 Hz is 220 frames, or 440 bytes. The end test above keeps the result below the
            // size of the memory.
            const uint64_t elapsed = state().clock_ms - play_start_ms;
            position = play_position + DWORD(elapsed * frequency / 1000) * frame_bytes();
        }
    }
    // Not const, because asking may end a sound whose time has passed. A held mode answers first
    // and leaves the clock-driven state as it is.
    bool playing() {
        if (mode == FAKE_PLAYING_HELD) return true;
        if (mode == FAKE_STOPPED_HELD) return false;
        follow_clock();
        return started;
    }
    // The gate at the head of the buffer's calls. Past it `memory` is not null, which the methods
    // count on. A refused call is noted as misuse and leaves no event.
    bool usable(const char *call) {
        if (alive()) return true;
        char what[100];
        snprintf(what, sizeof what, "%s on a released buffer", call);
        misuse(what, this);
        return false;
    }

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override {
        if (!usable("AddRef")) return 0;
        record(FAKE_ADD_REF, this, 0, nullptr, ++references);
        return references;
    }
    ULONG Release() override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *first, LPDWORD first_bytes, LPVOID *second,
                 LPDWORD second_bytes, DWORD lock_flags) override;
    HRESULT Play(DWORD reserved1, DWORD priority, DWORD play_flags) override;
    HRESULT SetCurrentPosition(DWORD new_position) override;
    HRESULT SetVolume(LONG value) override;
    HRESULT SetPan(LONG value) override;
    HRESULT SetFrequency(DWORD value) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) override;
    HRESULT Restore() override;

    void destroy_if_unused();
};

// The device. Like a buffer it stays in its list at 0 references, so that a late call is reported
// instead of touching freed memory.
class FakeDevice final : public IDirectSound {
public:
    // The one reference belongs to the caller of DirectSoundCreate.
    uint32_t references = 1;
    HWND window = nullptr;
    DWORD level = 0;

    // Searches the whole buffer list, since a device keeps no list of its own. A buffer held only
    // through its 3D interface counts as live.
    uint32_t live_buffers() const {
        uint32_t n = 0;
        for (size_t i = 0; i < state().buffers.count; ++i)
            if (state().buffers.items[i]->device == this && state().buffers.items[i]->alive()) ++n;
        return n;
    }
    bool usable(const char *call) {
        if (references > 0) return true;
        char what[100];
        snprintf(what, sizeof what, "%s on a released device", call);
        misuse(what, this);
        return false;
    }

    // The device offers no second interface. This takes no scripted result, so results scripted
    // for QueryInterface are used up by buffers alone.
    HRESULT QueryInterface(REFIID, void **object) override {
        if (object) *object = nullptr;
        return record(FAKE_QUERY_INTERFACE, this, 0, nullptr, E_NOINTERFACE);
    }
    ULONG AddRef() override {
        if (!usable("AddRef")) return 0;
        record(FAKE_ADD_REF, this, 0, nullptr, ++references);
        return references;
    }
    ULONG Release() override {
        if (!usable("Release")) return 0;
        --references;
        record(FAKE_DEVICE_RELEASE, this, 0, nullptr, references);
        // Tested once, when the last reference goes. The buffers are left as they are and can
        // still be released, each release then adding a misuse of its own.
        if (references == 0 && live_buffers() > 0) misuse("device released while its buffers still live", this);
        return references;
    }
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer **buffer, IUnknown *outer) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **duplicate) override;
    HRESULT SetCooperativeLevel(HWND new_window, DWORD new_level) override {
        if (!usable("SetCooperativeLevel")) return DSERR_GENERIC;
        HRESULT result = DS_OK;
        if (scripted(FAKE_SET_COOPERATIVE_LEVEL, &result) && FAILED(result))
            return record(FAKE_SET_COOPERATIVE_LEVEL, this, new_level, new_window, result);
        // A refused level leaves `window` and `level` as they were. The events carry the level as
        // their value and the window as their other object.
        if (new_level < 1 || new_level > 4)
            return record(FAKE_SET_COOPERATIVE_LEVEL, this, new_level, new_window, DSERR_INVALIDPARAM);
        window = new_window;
        level = new_level;
        return record(FAKE_SET_COOPERATIVE_LEVEL, this, new_level, new_window, result);
    }
};

// Finds the object by comparing addresses and never reads through `buffer`, so null or a foreign
// pointer simply gives null.
FakeBuffer *as_fake(const IDirectSoundBuffer *buffer) {
    for (size_t i = 0; i < state().buffers.count; ++i)
        if (state().buffers.items[i] == buffer) return state().buffers.items[i];
    return nullptr;
}

FakeDevice *as_fake(const IDirectSound *device) {
    for (size_t i = 0; i < state().devices.count; ++i)
        if (state().devices.items[i] == device) return state().devices.items[i];
    return nullptr;
}

// The owner answers for both interfaces, so references taken from here go to the same two counts.
HRESULT Fake3DBuffer::QueryInterface(REFIID riid, void **object) {
    return owner->QueryInterface(riid, object);
}

ULONG Fake3DBuffer::Release() {
    if (references == 0) {
        misuse("Release on a released 3D-buffer interface", this);
        return 0;
    }
    --references;
    record(FAKE_3D_BUFFER_RELEASE, this, 0, owner, references);
    // The buffer's own references may be gone already; in that case this release is the one that
    // frees the sound memory.
    owner->destroy_if_unused();
    return references;
}

// A released buffer's memory goes back at once, as the platform's does; the record stays so that
// later calls on it are seen as misuse.
void FakeBuffer::destroy_if_unused() {
    // Called after every release. It does nothing while a reference of either kind is left, and
    // the null test keeps the memory's user count from being lowered twice.
    if (alive() || memory == nullptr) return;
    if (--memory->users == 0) {
        free(memory->bytes);
        free(memory);
    }
    memory = nullptr;
    // Releasing a buffer that is still locked also ends the lock, and the pointers that Lock gave
    // out are then dead.
    free(region[0]);
    free(region[1]);
    region[0] = region[1] = nullptr;
    locked = false;
}

HRESULT FakeBuffer::QueryInterface(REFIID riid, void **object) {
    if (!usable("QueryInterface")) return DSERR_GENERIC;
    if (object == nullptr) return record(FAKE_QUERY_INTERFACE, this, 0, nullptr, DSERR_INVALIDPARAM);
    *object = nullptr;
    HRESULT result = S_OK;
    if (scripted(FAKE_QUERY_INTERFACE, &result) && FAILED(result))
        return record(FAKE_QUERY_INTERFACE, this, 0, nullptr, result);
    // The 3D interface is there only for a buffer made with DSBCAPS_CTRL3D; without that flag the
    // request ends in E_NOINTERFACE.
    if (IsEqualGUID(riid, IID_OF_SOUND_3D_BUFFER) && (flags & DSBCAPS_CTRL3D)) {
        // Counted apart from `references`, so that a leaked 3D interface shows up as such in the
        // reports.
        ++interface_3d.references;
        *object = static_cast<IDirectSound3DBuffer *>(&interface_3d);
    } else if (IsEqualGUID(riid, IID_OF_SOUND_BUFFER) || IsEqualGUID(riid, IID_OF_UNKNOWN)) {
        ++references;
        *object = static_cast<IDirectSoundBuffer *>(this);
    } else {
        result = E_NOINTERFACE;
    }
    // The event's other object is the interface handed out, or null when there was none.
    return record(FAKE_QUERY_INTERFACE, this, 0, *object, result);
}

ULONG FakeBuffer::Release() {
    if (references == 0) {
        misuse("Release on a released buffer", this);
        return 0;
    }
    // The device can still be read here even after its last release, because its record lives
    // until the reset.
    if (device->references == 0) misuse("buffer released after its device", this);
    --references;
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
    // Asked once and kept, so that all the bits agree. `looping` stays true after a Stop, which is
    // why the looping bit below also needs the sound to be playing.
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
    // The offset must lie inside the memory and the length must be 1 to its full size. A span may
    // still run past the end, where it is split.
    if (first == nullptr || first_bytes == nullptr || bytes == 0 || offset >= memory->size ||
        bytes > memory->size)
        return record(FAKE_LOCK, this, bytes, nullptr, DSERR_INVALIDPARAM);
    if (lost) return record(FAKE_LOCK, this, bytes, nullptr, DSERR_BUFFERLOST);
    // Noted, but the lock goes ahead: the earlier staging blocks are freed below and what was
    // written to them never reaches the sound memory.
    if (locked) misuse("Lock while the last lock is not yet unlocked", this);
    // A span that runs past the end of the memory goes on at its start, in a second region.
    DWORD split = memory->size - offset;
    // With 1000 bytes of memory, offset 900 and 300 bytes asked for, the split is 100: the first
    // region holds 100 bytes for offset 900 and the second holds 200 bytes for offset 0.
    region_at[0] = offset;
    region_at[1] = 0;
    if (state().split_first > 0 && state().split_first < bytes && state().split_first < split) {
        split = state().split_first;
        region_at[1] = offset + split;
    }
    region_bytes[0] = bytes < split ? bytes : split;
    region_bytes[1] = bytes - region_bytes[0];
    // A caller may pass null for the second region as long as its span fits in one.
    if (region_bytes[1] > 0 && (second == nullptr || second_bytes == nullptr))
        return record(FAKE_LOCK, this, bytes, nullptr, DSERR_INVALIDPARAM);
    // Separate staging blocks of exactly the region's size: a write past a region trips the
    // address sanitizer.
    for (int i = 0; i < 2; ++i) {
        free(region[i]);
        region[i] = nullptr;
        // An empty region keeps a null pointer and a count of 0, which is what the caller gets for
        // an unused second region.
        if (region_bytes[i] == 0) continue;
        region[i] = static_cast<uint8_t *>(malloc(region_bytes[i]));
        if (region[i] == nullptr) abort();
        // The blocks do not show what the memory holds. Unlock copies each region whole, so a byte
        // that the caller leaves unwritten reaches the sound as 0xA5.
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
    // Both regions must come back with the pointers and the full byte counts that Lock gave, not
    // the number of bytes written. The second pointer is ignored when its count is 0.
    if (!locked || first != region[0] || first_bytes != region_bytes[0] ||
        (second_bytes != 0 && (second != region[1] || second_bytes != region_bytes[1])) ||
        (second_bytes == 0 && region_bytes[1] != 0)) {
        // The lock stays pending after this, so a correct Unlock can still follow.
        misuse("Unlock with regions other than the lock handed out", this);
        return record(FAKE_UNLOCK, this, first_bytes, nullptr, DSERR_INVALIDPARAM);
    }
    // Only here does the written data reach the sound memory, and with it every duplicate that
    // shares the block.
    for (int i = 0; i < 2; ++i)
        if (region_bytes[i] > 0) memcpy(memory->bytes + region_at[i], region[i], region_bytes[i]);
    locked = false;
    ++unlocks;
    return record(FAKE_UNLOCK, this, first_bytes, nullptr, result);
}

// Takes a snapshot of the play. Play must have set `play_position`, `play_start_ms` and `looping`
// first, since end_ms() and the entry are worked out from them.
void record_play_on_timeline(FakeBuffer *b) {
    TimelineEntry entry = {};
    entry.play = {b, state().clock_ms, b->looping ? UINT64_MAX : b->end_ms(), b->last_play_flags};
    entry.size = b->memory->size;
    // A copy of its own, so that later writes, a lost buffer or a release do not change what was
    // heard. The timeline owns it until the reset.
    entry.samples = static_cast<uint8_t *>(malloc(entry.size));
    if (entry.samples == nullptr) abort();
    memcpy(entry.samples, b->memory->bytes, entry.size);
    entry.start_position = b->play_position;
    entry.channels = b->format.nChannels;
    entry.bits = b->format.wBitsPerSample;
    entry.frequency = b->frequency;
    entry.volume = b->volume;
    // Taken before the push, when the count is the index that the new entry will get.
    b->timeline_index = state().timeline.count;
    state().timeline.push(entry);
}

HRESULT FakeBuffer::Play(DWORD reserved1, DWORD priority, DWORD play_flags) {
    if (!usable("Play")) return DSERR_GENERIC;
    (void)reserved1;
    (void)priority;
    HRESULT result = DS_OK;
    if (scripted(FAKE_PLAY, &result) && FAILED(result)) return record(FAKE_PLAY, this, play_flags, nullptr, result);
    // A lost buffer does not play until Restore; the try is logged but not counted in `plays`.
    if (lost) return record(FAKE_PLAY, this, play_flags, nullptr, DSERR_BUFFERLOST);
    ++plays;
    last_play_flags = play_flags;
    // While held stopped, a Play is counted and logged but starts nothing and adds no timeline
    // entry.
    if (mode != FAKE_STOPPED_HELD) {
        // Must come before `looping` changes: with looping already set it would return at once,
        // and a sound that had run out would be taken for one still playing.
        follow_clock();
        looping = (play_flags & DSBPLAY_LOOPING) != 0;
        if (!started) {
            // From where it was stopped, or from the start when it ran to its end.
            play_position = position >= memory->size ? 0 : position;
            // Start time and position are set as a pair, because the end and every later position
            // are reckoned from both.
            play_start_ms = state().clock_ms;
            started = true;
            record_play_on_timeline(this);
        } else {
            // A sound that is playing goes on; only its looping changes.
            TimelineEntry &entry = state().timeline.items[timeline_index];
            entry.play.flags = play_flags;
            // Switching looping on removes the end; switching it off sets the end as reckoned from
            // the original start.
            entry.play.end_ms = looping ? UINT64_MAX : end_ms();
        }
    }
    record(FAKE_PLAY, this, play_flags, nullptr, result);
    // Last of all, so that the observer finds the event, the counters and the timeline already up
    // to date.
    if (state().observer) state().observer(this, state().observer_context);
    return result;
}

HRESULT FakeBuffer::Stop() {
    if (!usable("Stop")) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    if (scripted(FAKE_STOP, &result) && FAILED(result)) return record(FAKE_STOP, this, 0, nullptr, result);
    // Settles a sound that has already run out, so that it keeps its natural end on the timeline.
    follow_clock();
    if (started) {
        TimelineEntry &entry = state().timeline.items[timeline_index];
        // Only ever shortens the entry; a looping sound, whose end is UINT64_MAX, gets its real
        // end here.
        if (entry.play.end_ms > state().clock_ms) entry.play.end_ms = state().clock_ms;
        if (looping) {
            const uint64_t elapsed = state().clock_ms - play_start_ms;
            // The bytes played wrap round the memory. 1000 bytes of 8-bit mono at 10000 Hz, looped
            // from 0 for 250 ms, have played 2500 frames, and 2500 % 1000 stops at 500.
            position = DWORD((play_position + elapsed * frequency / 1000 * frame_bytes()) % memory->size);
        }
    }
    started = false;
    // Stop ends a held playing state and gives the buffer back to the clock. A held stopped state
    // remains.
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
    // Brought up to date first, so that a sound that has already ended is not taken for a playing
    // one below.
    follow_clock();
    // Rounded down to a whole frame: with 4-byte frames 1003 becomes 1000. The event still shows
    // 1003.
    position = new_position - new_position % frame_bytes();
    // A playing sound goes on from the new place, so its start moves to the present clock. Without
    // this the old start time would be reckoned against the new offset.
    if (started) {
        play_position = position;
        play_start_ms = state().clock_ms;
    }
    ++position_sets;
    return record(FAKE_SET_CURRENT_POSITION, this, new_position, nullptr, result);
}

// Each setter records the value passed and refuses it, as the platform does, when it is out of
// range or the buffer was made without the control.
HRESULT set_control(FakeBuffer *b, FAKE_DSOUND_CALL call, DWORD capability, int64_t value, int64_t low,
                    int64_t high, const char *name) {
    if (!b->usable(name)) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    // Events hold the low 32 bits, so a volume of -600 is logged as 4294966696.
    if (scripted(call, &result) && FAILED(result)) return record(call, b, uint32_t(value), nullptr, result);
    // A missing control is reported before the range is looked at, so a bad value on such a buffer
    // gives DSERR_CONTROLUNAVAIL.
    if (!(b->flags & capability)) return record(call, b, uint32_t(value), nullptr, DSERR_CONTROLUNAVAIL);
    if (value < low || value > high) return record(call, b, uint32_t(value), nullptr, DSERR_INVALIDPARAM);
    return record(call, b, uint32_t(value), nullptr, result);
}

HRESULT FakeBuffer::SetVolume(LONG value) {
    // Stored ahead of the checks and not taken back: the buffer's info shows the last value
    // passed, even a refused one. SetPan does the same.
    volume = value;
    return set_control(this, FAKE_SET_VOLUME, DSBCAPS_CTRLVOLUME, value, -10000, 0, "SetVolume");
}

HRESULT FakeBuffer::SetPan(LONG value) {
    pan = value;
    return set_control(this, FAKE_SET_PAN, DSBCAPS_CTRLPAN, value, -10000, 10000, "SetPan");
}

HRESULT FakeBuffer::SetFrequency(DWORD value) {
    // Unlike volume and pan, the frequency enters into end_ms() and follow_clock(), so a refused
    // value must not stay in place.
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
    // Only the flag is cleared. The memory still holds the zeros that the loss left, so the caller
    // has to write the sound again.
    lost = false;
    ++restores;
    return record(FAKE_RESTORE, this, 0, nullptr, result);
}

// The format as the platform reads it: the whole 18-byte record, and for a format other than PCM
// its extra bytes too. Reading them all lets the address sanitizer see a record that ends too soon.
bool read_format(const WAVEFORMATEX *source, WAVEFORMATEX *copy) {
    memcpy(copy, source, sizeof *copy);
    if (copy->wFormatTag != WAVE_FORMAT_PCM && copy->cbSize > 0) {
        uint8_t *extra = static_cast<uint8_t *>(malloc(copy->cbSize));
        if (extra == nullptr) abort();
        memcpy(extra, reinterpret_cast<const uint8_t *>(source) + sizeof *copy, copy->cbSize);
        free(extra);
    }
    // Accepts 8- or 16-bit PCM in mono or stereo. The frame size must agree with the other fields:
    // 2 channels of 16 bits need 2 * 16 / 8 = 4. The bytes-per-second field is not tested.
    return copy->wFormatTag == WAVE_FORMAT_PCM && (copy->nChannels == 1 || copy->nChannels == 2) &&
           (copy->wBitsPerSample == 8 || copy->wBitsPerSample == 16) && copy->nSamplesPerSec >= 100 &&
           copy->nSamplesPerSec <= 200000 && copy->nBlockAlign == copy->nChannels * copy->wBitsPerSample / 8;
}

HRESULT FakeDevice::CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer **buffer, IUnknown *outer) {
    if (!usable("CreateSoundBuffer")) return DSERR_GENERIC;
    if (buffer == nullptr) return record(FAKE_CREATE_SOUND_BUFFER, this, 0, nullptr, DSERR_INVALIDPARAM);
    *buffer = nullptr;
    if (description == nullptr || outer != nullptr)
        return record(FAKE_CREATE_SOUND_BUFFER, this, 0, nullptr, DSERR_INVALIDPARAM);
    // Only the five fields that a 20-byte description holds are read from it.
    const DWORD size = description->dwSize;
    if (size != DSBUFFERDESC1_SIZE && size != sizeof(DSBUFFERDESC))
        return record(FAKE_CREATE_SOUND_BUFFER, this, 0, nullptr, DSERR_INVALIDPARAM);
    const DSBUFFERDESC1 *five = reinterpret_cast<const DSBUFFERDESC1 *>(description);
    HRESULT result = DS_OK;
    if (scripted(FAKE_CREATE_SOUND_BUFFER, &result) && FAILED(result))
        return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, nullptr, result);
    // Tested before read_format(), which reads through the format pointer without a null test.
    if (five->lpwfxFormat == nullptr || five->dwBufferBytes < SMALLEST_BUFFER || five->dwBufferBytes > LARGEST_BUFFER)
        return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, nullptr, DSERR_INVALIDPARAM);
    WAVEFORMATEX format;
    if (!read_format(five->lpwfxFormat, &format))
        return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, nullptr, DSERR_BADFORMAT);

    // Nothing is made until every check has passed, so a refused call leaves no buffer in the
    // list.
    FakeBuffer *b = make<FakeBuffer>();
    b->device = this;
    b->interface_3d.owner = b;
    b->description_size = size;
    b->flags = five->dwFlags;
    b->reserved = five->dwReserved;
    b->format_address = five->lpwfxFormat;
    b->format = format;
    // The buffer starts at its format's own rate until SetFrequency changes it.
    b->frequency = format.nSamplesPerSec;
    b->memory = static_cast<SoundMemory *>(malloc(sizeof(SoundMemory)));
    if (b->memory == nullptr) abort();
    // Zeroed, so the contents are defined before the first Lock.
    b->memory->bytes = static_cast<uint8_t *>(calloc(1, five->dwBufferBytes));
    if (b->memory->bytes == nullptr) abort();
    b->memory->size = five->dwBufferBytes;
    b->memory->users = 1;
    state().buffers.push(b);
    *buffer = b;
    return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, b, result);
}

HRESULT FakeDevice::DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **duplicate) {
    if (!usable("DuplicateSoundBuffer")) return DSERR_GENERIC;
    if (duplicate == nullptr) return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, original, DSERR_INVALIDPARAM);
    *duplicate = nullptr;
    FakeBuffer *source = as_fake(original);
    // A buffer that has been fully released is still in the list but has no memory left to share.
    if (source == nullptr || !source->alive())
        return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, original, DSERR_INVALIDPARAM);
    HRESULT result = DS_OK;
    if (scripted(FAKE_DUPLICATE_SOUND_BUFFER, &result) && FAILED(result))
        return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, original, result);
    FakeBuffer *b = make<FakeBuffer>();
    b->device = this;
    b->interface_3d.owner = b;
    b->flags = source->flags;
    b->format = source->format;
    // Taken from the format and not from the source's present setting. Volume, pan, position and
    // play state likewise start afresh; only flags, format and memory are carried over.
    b->frequency = source->format.nSamplesPerSec;
    b->duplicate_of = source;
    b->memory = source->memory;
    // Counted so that the block outlives whichever of the sharing buffers goes first.
    ++b->memory->users;
    state().buffers.push(b);
    *duplicate = b;
    return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, b, result);
}

// Ends the life of every device, buffer, sample copy and report text, so pointers obtained earlier
// must not be used afterwards.
void forget_everything() {
    State &s = state();
    for (size_t i = 0; i < s.buffers.count; ++i) {
        FakeBuffer *b = s.buffers.items[i];
        // Released buffers have a null `memory` already; for the others the shared block goes with
        // its last user.
        if (b->memory && --b->memory->users == 0) {
            free(b->memory->bytes);
            free(b->memory);
        }
        free(b->region[0]);
        free(b->region[1]);
        unmake(b);
    }
    for (size_t i = 0; i < s.devices.count; ++i) unmake(s.devices.items[i]);
    // The sample copies must go before the list is cleared, as clear() would lose the only
    // pointers to them.
    for (size_t i = 0; i < s.timeline.count; ++i) free(s.timeline.items[i].samples);
    s.buffers.clear();
    s.devices.clear();
    s.timeline.clear();
    s.events.clear();
    s.misuse.clear();
    s.live.clear();
    s.misuses = 0;
    s.clock_ms = 0;
    s.split_first = 0;
    s.observer = nullptr;
    s.observer_context = nullptr;
    memset(s.scripts, 0, sizeof s.scripts);
}

}  // namespace

extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND *sound, IUnknown *outer) {
    if (sound == nullptr) return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, nullptr, DSERR_INVALIDPARAM);
    *sound = nullptr;
    if (outer != nullptr) return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, nullptr, DSERR_INVALIDPARAM);
    // Only the default device exists. The event's value of 1 tells this refusal apart from the
    // other failures, which log 0.
    if (device != nullptr) return record(FAKE_DIRECTSOUND_CREATE, nullptr, 1, nullptr, DSERR_NODRIVER);
    HRESULT result = DS_OK;
    if (scripted(FAKE_DIRECTSOUND_CREATE, &result) && FAILED(result))
        return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, nullptr, result);
    // Starts with one reference, which the caller must release.
    FakeDevice *d = make<FakeDevice>();
    state().devices.push(d);
    *sound = d;
    return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, d, result);
}

extern "C" void fake_dsound_reset(void) { forget_everything(); }

extern "C" void fake_dsound_script_result(FAKE_DSOUND_CALL call, uint32_t skip, uint32_t times, HRESULT result) {
    // Replaces any earlier plan for this call, including one partly used; plans do not queue.
    // `call` indexes the array directly, so it must be below FAKE_DSOUND_CALL_COUNT.
    state().scripts[call] = {skip, times, result};
}

extern "C" size_t fake_dsound_event_count(void) { return state().events.count; }

extern "C" FAKE_DSOUND_EVENT fake_dsound_event(size_t index) {
    // Past the end, the call field holds FAKE_DSOUND_CALL_COUNT, which no real event has.
    if (index >= state().events.count) return {FAKE_DSOUND_CALL_COUNT, nullptr, 0, nullptr, 0};
    return state().events.items[index];
}

// Failed and refused calls count too. Calls on an already released object are in the misuse report
// instead, as they leave no event.
extern "C" size_t fake_dsound_calls_of(FAKE_DSOUND_CALL call) {
    size_t n = 0;
    for (size_t i = 0; i < state().events.count; ++i)
        if (state().events.items[i].call == call) ++n;
    return n;
}

extern "C" const char *fake_dsound_call_name(FAKE_DSOUND_CALL call) {
    // Indexed by the call's number, so the order here must follow FAKE_DSOUND_CALL.
    static const char *const names[FAKE_DSOUND_CALL_COUNT] = {
        "DirectSoundCreate", "SetCooperativeLevel", "CreateSoundBuffer", "DuplicateSoundBuffer",
        "Release (device)",  "QueryInterface",      "GetStatus",         "Lock",
        "Unlock",            "Play",                "Stop",              "SetCurrentPosition",
        "Restore",           "SetVolume",           "SetPan",            "SetFrequency",
        "Release (buffer)",  "Release (3D buffer)", "AddRef"};
    return call < FAKE_DSOUND_CALL_COUNT ? names[call] : "?";
}

extern "C" size_t fake_dsound_device_count(void) { return state().devices.count; }

extern "C" IDirectSound *fake_dsound_device(size_t index) {
    return index < state().devices.count ? state().devices.items[index] : nullptr;
}

extern "C" FAKE_DEVICE_INFO fake_dsound_device_info(const IDirectSound *device) {
    const FakeDevice *d = as_fake(device);
    // An address that is no fake device gives false and zeros, while a released one is still
    // found, with 0 references.
    if (d == nullptr) return {false, 0, nullptr, 0};
    return {true, d->references, d->window, d->level};
}

// Counts duplicates and released buffers too, in the order they were made, until the next reset.
extern "C" size_t fake_dsound_buffer_count(void) { return state().buffers.count; }

extern "C" IDirectSoundBuffer *fake_dsound_buffer(size_t index) {
    return index < state().buffers.count ? state().buffers.items[index] : nullptr;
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
    // 0 once the buffer is released, as the memory is gone by then.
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
    if (b->memory) {
        // Must come before the position is read: for a buffer that is not held, playing() moves
        // `position` up to the clock.
        info.playing = b->playing();
        info.position = b->position;
    }
    return info;
}

extern "C" void fake_dsound_hold_playing(IDirectSoundBuffer *buffer, FAKE_PLAYING mode) {
    if (FakeBuffer *b = as_fake(buffer)) b->mode = mode;
}

extern "C" void fake_dsound_lose_buffer(IDirectSoundBuffer *buffer) {
    FakeBuffer *b = as_fake(buffer);
    if (b == nullptr || b->memory == nullptr) return;
    b->lost = true;
    // The block is shared, so duplicates lose their contents too, although only this buffer is
    // marked lost.
    memset(b->memory->bytes, 0, b->memory->size);
}

extern "C" void fake_dsound_split_locks(DWORD first_bytes) { state().split_first = first_bytes; }

extern "C" void fake_dsound_observe_plays(FAKE_PLAY_OBSERVER observer, void *context) {
    // One observer at a time: a new one replaces the last, and null switches observing off.
    state().observer = observer;
    state().observer_context = context;
}

// 0 means that everything handed out has been released; fake_dsound_describe_live() tells which
// objects are still held.
extern "C" uint64_t fake_dsound_live_references(void) {
    uint64_t n = 0;
    for (size_t i = 0; i < state().devices.count; ++i) n += state().devices.items[i]->references;
    for (size_t i = 0; i < state().buffers.count; ++i)
        n += state().buffers.items[i]->references + state().buffers.items[i]->interface_3d.references;
    return n;
}

extern "C" const char *fake_dsound_describe_live(void) {
    State &s = state();
    // The text is built afresh each time, so the pointer from an earlier call is dead after this.
    // With nothing live the result is "".
    s.live.clear();
    char line[160];
    for (size_t i = 0; i < s.devices.count; ++i)
        if (s.devices.items[i]->references > 0) {
            snprintf(line, sizeof line, "device %zu: %u references", i, s.devices.items[i]->references);
            s.live.append_line(line);
        }
    for (size_t i = 0; i < s.buffers.count; ++i) {
        const FakeBuffer *b = s.buffers.items[i];
        if (b->alive()) {
            snprintf(line, sizeof line, "buffer %zu%s: %u references, %u on its 3D-buffer interface", i,
                     b->duplicate_of ? " (a duplicate)" : "", b->references, b->interface_3d.references);
            s.live.append_line(line);
        }
    }
    return s.live.c_str();
}

extern "C" uint64_t fake_dsound_misuse_count(void) { return state().misuses; }

extern "C" const char *fake_dsound_misuse_report(void) { return state().misuse.c_str(); }

// Changes no buffer by itself; each catches up when a later call asks for its state.
extern "C" void fake_dsound_set_clock_ms(uint64_t ms) { state().clock_ms = ms; }

extern "C" uint64_t fake_dsound_clock_ms(void) { return state().clock_ms; }

extern "C" size_t fake_dsound_timeline_count(void) { return state().timeline.count; }

extern "C" FAKE_TIMELINE_PLAY fake_dsound_timeline_play(size_t index) {
    if (index >= state().timeline.count) return {nullptr, 0, 0, 0};
    return state().timeline.items[index].play;
}

extern "C" bool fake_dsound_write_timeline_wav(const char *path) {
    // The entries hold their own samples, so the mixdown can be written after the buffers are
    // released, but not after a reset.
    return write_timeline_mixdown(state().timeline.items, state().timeline.count, state().clock_ms, path);
}
