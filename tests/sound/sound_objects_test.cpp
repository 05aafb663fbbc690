// Sound objects and their buffers against the scripted DirectSound: making an object and its
// ring, the ring's choice of a buffer, playing, stopping, the setters' clamping, and making,
// writing and restoring a buffer. Every test ends with no reference, block or misuse left.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>

#include "tests/sound/sound_test_support.h"

namespace {

// Checks wave buffers, sound objects and the element-level calls, mostly by tables whose rows name
// an input, a scripted failure and the exact DirectSound calls expected. Where a row tests the use
// of a buffer or object, it builds that first, then arms its failure, notes the event count and
// makes the call. The order is needed: a failure armed earlier could strike the set-up, and a mark
// taken earlier would put the set-up into the trace. The fixture's device stays held meanwhile, so
// one live reference is the count with nothing else left.
const uint8_t *click_samples() { return test_resource("CLICK").data() + CLICK_DATA_OFFSET; }

// Returns a copy, so the bytes outlive the buffer. A buffer without memory, such as one whose last
// reference is gone, gives an empty vector.
std::vector<uint8_t> memory_of(const IDirectSoundBuffer *buffer) {
    const FAKE_BUFFER_INFO info = fake_dsound_buffer_info(buffer);
    if (info.memory == nullptr) return {};
    return {info.memory, info.memory + info.bytes};
}

std::vector<uint8_t> click_sample_bytes() { return {click_samples(), click_samples() + CLICK_SAMPLES}; }

// How far a buffer's memory differs from the click's samples, for failure messages.
std::string differences(const IDirectSoundBuffer *buffer) {
    const std::vector<uint8_t> got = memory_of(buffer), want = click_sample_bytes();
    if (got.size() != want.size()) return "memory of " + std::to_string(got.size()) + " bytes";
    // first is set only while wrong is still 0, so it keeps the lowest differing index:
    // differences at 7 and 9 give wrong 2 and first 7.
    size_t wrong = 0, first = 0;
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i] && wrong++ == 0) first = i;
    return std::to_string(wrong) + " bytes differ, the first at " + std::to_string(first);
}

bool holds_click(const IDirectSoundBuffer *buffer) { return memory_of(buffer) == click_sample_bytes(); }

// The defaults let a row write just what it needs: {} scripts nothing, and {FAKE_LOCK} makes the
// next Lock answer DSERR_GENERIC.
struct Failure {
    FAKE_DSOUND_CALL call = FAKE_DSOUND_CALL_COUNT;  // none
    // Calls that still answer as usual, counted from the moment of scripting: {FAKE_GET_STATUS, 1}
    // spares the status query of the current buffer and fails that of its successor.
    uint32_t skip = 0;
    // Need not be an error: S_FALSE is scripted to show that the interface query must answer
    // exactly 0, not just any success code.
    HRESULT result = DSERR_GENERIC;
};

void script(const Failure &f) {
    if (f.call != FAKE_DSOUND_CALL_COUNT) fake_dsound_script_result(f.call, f.skip, 1, f.result);
}

class SoundObjects : public DeviceTest {};

TEST_F(SoundObjects, CreateWaveBufferDescribesTheWaveAndWritesIt) {
    const size_t mark = fake_dsound_event_count();
    IDirectSoundBuffer *buffer = CreateWaveBuffer(device, "CLICK");
    ASSERT_NE(buffer, nullptr) << dsound_trace(mark);
    // A snapshot from just after creation. Its counts of 1 and 0 further down therefore say that
    // CreateWaveBuffer itself gave the 3D interface back and left one reference for the caller to
    // release.
    const FAKE_BUFFER_INFO info = fake_dsound_buffer_info(buffer);
    EXPECT_EQ(info.description_size, 20u);
    EXPECT_EQ(info.flags, 0x100F2u);
    EXPECT_EQ(info.bytes, CLICK_SAMPLES);
    EXPECT_EQ(info.reserved, 0u);
    EXPECT_EQ(info.format_address, test_resource("CLICK").data() + CLICK_FORMAT_OFFSET)
        << "the shipped 18-byte record is handed over in place";
    EXPECT_TRUE(holds_click(buffer)) << differences(buffer);
    // The fake offers the 3D-buffer interface only for its true id: a success proves the id.
    EXPECT_EQ(dsound_trace(mark, nullptr, true),
              "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0 Release (3D buffer)");
    EXPECT_EQ(info.references, 1u);
    EXPECT_EQ(info.references_3d, 0u) << "the 3D-buffer interface is released right after the test";
    buffer->Release();
}

TEST_F(SoundObjects, CreateWaveBufferReleasesWhatItMadeOnFailure) {
    struct Case {
        const char *name;
        const char *resource;
        Failure failure;
        const char *trace;  // with releases
    } cases[] = {
        {"missing resource: no platform call", "MISSING", {}, ""},
        {"resource that is not a wave", "NOISE", {}, ""},
        {"CreateSoundBuffer fails", "CLICK", {FAKE_CREATE_SOUND_BUFFER}, "CreateSoundBuffer!"},
        {"the buffer cannot be written", "CLICK", {FAKE_LOCK}, "CreateSoundBuffer Lock#0=1322! Release (buffer)#0"},
        {"no 3D-buffer interface", "CLICK", {FAKE_QUERY_INTERFACE, 0, E_NOINTERFACE},
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0! Release (buffer)#0"},
        {"a query that answers S_FALSE is not 0: rejected, its interface released", "CLICK",
         {FAKE_QUERY_INTERFACE, 0, S_FALSE},
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0 Release (3D buffer) Release (buffer)#0"},
        {"a 14-byte format completed with zeros: bit depth 0 is refused", "FMT14", {}, "CreateSoundBuffer!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Buffer numbers begin at 0 again with each row, as the traces with their #0 expect, and
        // the device is the only thing held.
        start_over();
        script(c.failure);
        const size_t mark = fake_dsound_event_count();
        EXPECT_EQ(CreateWaveBuffer(device, c.resource), nullptr);
        // Releases are shown here because they are the point: whatever a row made must be given
        // back, the 3D interface before the buffer.
        EXPECT_EQ(dsound_trace(mark, nullptr, true), c.trace);
        EXPECT_EQ(fake_dsound_live_references(), 1u) << "only the device is held:\n" << fake_dsound_describe_live();
    }
}

TEST_F(SoundObjects, ShortFormatRecordsReachThePlatformComplete) {
    // "FMT16" ends its resource with a 16-byte record: the platform reads a whole record with
    // cbSize 0 and nothing past the resource (the address sanitizer watches its end).
    IDirectSoundBuffer *buffer = CreateWaveBuffer(device, "FMT16");
    ASSERT_NE(buffer, nullptr) << dsound_trace(0);
    const FAKE_BUFFER_INFO info = fake_dsound_buffer_info(buffer);
    // The record fills the last 16 bytes, so reading an 18-byte WAVEFORMATEX in place would run 2
    // bytes past the end. A different address shows that a completed copy was passed instead.
    EXPECT_NE(info.format_address, test_resource("FMT16").data() + test_resource("FMT16").size - 16);
    EXPECT_EQ(info.format.wBitsPerSample, 8);
    EXPECT_EQ(info.format.cbSize, 0);
    EXPECT_EQ(info.format.nSamplesPerSec, 22050u);
    EXPECT_TRUE(holds_click(buffer)) << differences(buffer);
    buffer->Release();
}

// Lock may hand out the memory in two pieces, and CopyWaveToBuffer must carry on in the second
// where the first left off. A split at 661 gives two regions of 661 bytes; a split at 1321 leaves
// a single byte for the second. A null buffer, null data or size 0 ends the call before Lock.
TEST_F(SoundObjects, CopyWaveToBufferFillsBothRegions) {
    struct Case {
        const char *name;
        bool buffer, data;
        DWORD size;
        DWORD split;  // first region's length; 0: one region
        Failure failure;
        BOOL result;
        const char *trace;
    } cases[] = {
        {"one region", true, true, CLICK_SAMPLES, 0, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split after the first byte", true, true, CLICK_SAMPLES, 1, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split in the middle", true, true, CLICK_SAMPLES, 661, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split before the last byte", true, true, CLICK_SAMPLES, 1321, {}, 1, "Lock#0=1322 Unlock#0"},
        // Regions of 2 to 5 bytes at either end: below, at and above one whole word.
        {"split after 2 bytes", true, true, CLICK_SAMPLES, 2, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split after 3 bytes", true, true, CLICK_SAMPLES, 3, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split after 4 bytes", true, true, CLICK_SAMPLES, 4, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split after 5 bytes", true, true, CLICK_SAMPLES, 5, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split 5 bytes before the end", true, true, CLICK_SAMPLES, 1317, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split 4 bytes before the end", true, true, CLICK_SAMPLES, 1318, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split 3 bytes before the end", true, true, CLICK_SAMPLES, 1319, {}, 1, "Lock#0=1322 Unlock#0"},
        {"split 2 bytes before the end", true, true, CLICK_SAMPLES, 1320, {}, 1, "Lock#0=1322 Unlock#0"},
        {"Lock fails", true, true, CLICK_SAMPLES, 0, {FAKE_LOCK}, 0, "Lock#0=1322!"},
        {"Unlock's result is not examined", true, true, CLICK_SAMPLES, 0, {FAKE_UNLOCK}, 1, "Lock#0=1322 Unlock#0!"},
        {"no buffer", false, true, CLICK_SAMPLES, 0, {}, 0, ""},
        {"no data", true, false, CLICK_SAMPLES, 0, {}, 0, ""},
        {"no bytes", true, true, 0, 0, {}, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WAVEFORMATEX format = {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0};
        DSBUFFERDESC1 description = {20, 0x100F2, CLICK_SAMPLES, 0, &format};
        IDirectSoundBuffer *buffer = nullptr;
        start_over();
        // Made directly and not by CreateWaveBuffer, which would write the click already; so
        // finding the click afterwards proves that the copy under test put it there.
        ASSERT_EQ(device->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&description), &buffer, nullptr), DS_OK);
        fake_dsound_split_locks(c.split);
        script(c.failure);
        const size_t mark = fake_dsound_event_count();
        EXPECT_EQ(CopyWaveToBuffer(c.buffer ? buffer : nullptr, c.data ? click_samples() : nullptr, c.size), c.result);
        EXPECT_EQ(dsound_trace(mark), c.trace);
        if (c.result == 1 && c.failure.call == FAKE_DSOUND_CALL_COUNT) { EXPECT_TRUE(holds_click(buffer)) << differences(buffer); }
        buffer->Release();
    }
}

// RestoreWaveBuffer finds the resource before it touches the buffer, then calls Restore and copies
// the samples in again. Restore alone brings the memory back without its sound, so a failed
// rewrite makes the whole call fail.
TEST_F(SoundObjects, RestoreWaveBufferRewritesFromTheResource) {
    struct Case {
        const char *name;
        // The resource given to the restore; the buffer itself is made from CLICK in every row.
        // BADFMT can still end with the click in memory because its data part holds the same
        // samples.
        const char *resource;
        bool buffer;
        Failure failure;
        BOOL result;
        const char *trace;
    } cases[] = {
        {"restored and rewritten", "CLICK", true, {}, 1, "Restore#0 Lock#0=1322 Unlock#0"},
        {"only data and size are read: a 13-byte fmt does not matter", "BADFMT", true, {}, 1,
         "Restore#0 Lock#0=1322 Unlock#0"},
        {"missing resource: the buffer is not touched", "MISSING", true, {}, 0, ""},
        {"no buffer", "CLICK", false, {}, 0, ""},
        {"Restore fails", "CLICK", true, {FAKE_RESTORE}, 0, "Restore#0!"},
        {"rewriting fails", "CLICK", true, {FAKE_LOCK}, 0, "Restore#0 Lock#0=1322!"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        IDirectSoundBuffer *buffer = CreateWaveBuffer(device, "CLICK");
        ASSERT_NE(buffer, nullptr);
        fake_dsound_lose_buffer(buffer);
        // Armed after CreateWaveBuffer, whose own Lock would otherwise use the failure up.
        script(c.failure);
        const size_t mark = fake_dsound_event_count();
        EXPECT_EQ(RestoreWaveBuffer(c.buffer ? buffer : nullptr, c.resource), c.result);
        EXPECT_EQ(dsound_trace(mark), c.trace);
        if (c.result == 1) { EXPECT_TRUE(holds_click(buffer)) << differences(buffer); }
        buffer->Release();
    }
}

// Slot 0 is made from the resource and the later slots are duplicates of it. If a duplication
// fails, or slot 0 is null, the later slot is made from the resource instead; if that fails as
// well, the object is destroyed and null returned. A null slot 0 alone does not stop creation, so
// an object may exist without ever playing.
TEST_F(SoundObjects, CreateSoundObjectBuildsItsRing) {
    struct Case {
        const char *name;
        const char *resource;
        LONG count;
        // Several may be armed together: a failing duplication plus {FAKE_CREATE_SOUND_BUFFER, 1}
        // lets slot 0 be made and fails the remake of slot 1.
        std::vector<Failure> failures;
        PLATFORM_CALL heap_failure;  // PLATFORM_CALL_COUNT: none
        const char *slots;  // null: no object; per slot 'r' made from the resource, 'd' a duplicate of slot 0, '-' null
        const char *trace;
    } cases[] = {
        {"one buffer", "CLICK", 1, {}, PLATFORM_CALL_COUNT, "r", "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0"},
        {"count 0 gives one slot", "CLICK", 0, {}, PLATFORM_CALL_COUNT, "r",
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0"},
        {"count -3 gives one slot", "CLICK", -3, {}, PLATFORM_CALL_COUNT, "r",
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0"},
        {"three: duplicates of slot 0, not written", "CLICK", 3, {}, PLATFORM_CALL_COUNT, "rdd",
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0 DuplicateSoundBuffer DuplicateSoundBuffer"},
        {"a failed duplication: that slot from the resource", "CLICK", 3, {{FAKE_DUPLICATE_SOUND_BUFFER}},
         PLATFORM_CALL_COUNT, "rrd",
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0 DuplicateSoundBuffer! CreateSoundBuffer "
         "Lock#1=1322 Unlock#1 QueryInterface#1 DuplicateSoundBuffer"},
        {"duplication and remaking fail: the object is destroyed", "CLICK", 2,
         {{FAKE_DUPLICATE_SOUND_BUFFER}, {FAKE_CREATE_SOUND_BUFFER, 1}}, PLATFORM_CALL_COUNT, nullptr,
         "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0 DuplicateSoundBuffer! CreateSoundBuffer!"},
        {"slot 0 fails, one slot: an object that never plays", "CLICK", 1, {{FAKE_CREATE_SOUND_BUFFER}},
         PLATFORM_CALL_COUNT, "-", "CreateSoundBuffer!"},
        {"slot 0 lacks the 3D interface, one slot", "CLICK", 1, {{FAKE_QUERY_INTERFACE, 0, E_NOINTERFACE}},
         PLATFORM_CALL_COUNT, "-", "CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0!"},
        {"slot 0 fails, two slots: no duplication of nothing", "CLICK", 2, {{FAKE_CREATE_SOUND_BUFFER}},
         PLATFORM_CALL_COUNT, "-r", "CreateSoundBuffer! CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0"},
        {"missing resource: nothing allocated, nothing made", "MISSING", 1, {}, PLATFORM_CALL_COUNT, nullptr, ""},
        {"the block cannot be allocated: nothing made", "CLICK", 1, {}, PLATFORM_LOCAL_ALLOC, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        for (const Failure &f : c.failures) script(f);
        if (c.heap_failure != PLATFORM_CALL_COUNT) platform_fail_calls(c.heap_failure, 1);
        const uint64_t allocations = platform_heap_counts().allocations;
        const size_t mark = fake_dsound_event_count();
        SNDOBJ *object = CreateSoundObject(device, c.resource, c.count);
        EXPECT_EQ(dsound_trace(mark), c.trace);
        if (c.slots == nullptr) {
            EXPECT_EQ(object, nullptr);
            EXPECT_EQ(fake_dsound_live_references(), 1u) << "only the device is held:\n" << fake_dsound_describe_live();
            EXPECT_EQ(platform_heap_counts().live_blocks, blocks_before);
            // A missing resource is noticed before the heap is asked; the running total would show
            // even a block that was allocated and freed again.
            if (std::string(c.resource) == "MISSING") { EXPECT_EQ(platform_heap_counts().allocations, allocations); }
            continue;
        }
        ASSERT_NE(object, nullptr);
        // The expected ring is as long as its string, which is how the rows with counts 0 and -3
        // are held to one slot.
        EXPECT_EQ(object->buffer_count, LONG(strlen(c.slots)));
        EXPECT_EQ(object->current_buffer, 0);
        // Addresses are compared: the object keeps a pointer into the resource, not a copy of the
        // samples.
        EXPECT_EQ(object->wave_data, click_samples());
        EXPECT_EQ(object->wave_size, CLICK_SAMPLES);
        for (LONG i = 0; i < object->buffer_count; ++i) {
            SCOPED_TRACE("slot " + std::to_string(i));
            const FAKE_BUFFER_INFO info = fake_dsound_buffer_info(object->buffers()[i]);
            switch (c.slots[i]) {
            case '-': EXPECT_EQ(object->buffers()[i], nullptr); break;
            case 'r':
                ASSERT_TRUE(info.known);
                EXPECT_EQ(info.duplicate_of, nullptr);
                EXPECT_TRUE(holds_click(object->buffers()[i])) << differences(object->buffers()[i]);
                break;
            case 'd':
                ASSERT_TRUE(info.known);
                EXPECT_EQ(info.duplicate_of, object->buffers()[0]);
                EXPECT_EQ(info.locks, 0u) << "a duplicate shares the sound of slot 0 without being written";
                break;
            }
            if (info.known) { EXPECT_EQ(info.references, 1u); }
        }
        DestroySoundObject(object);
        EXPECT_EQ(fake_dsound_live_references(), 1u) << "only the device is held:\n" << fake_dsound_describe_live();
    }
}

// A count whose block would not fit the heap's size argument is refused before the heap is asked:
// a scripted allocation failure, armed as a safety net, is still there afterwards.
TEST_F(SoundObjects, HugeCountsAreRefusedNotAllocatedShort) {
    // With 4-byte slots, 0x40000000 of them need 2^32 bytes, which a 32-bit size cuts to 0, and
    // 0x5FFFFFFF of them come out as 0x7FFFFFFC. Such a block would be far shorter than the ring
    // written into it.
    for (LONG count : {LONG(0x40000000), LONG(0x3FFFFFFF + 0x20000000), LONG(INT_MAX)}) {
        SCOPED_TRACE("count " + std::to_string(count));
        platform_fail_calls(PLATFORM_LOCAL_ALLOC, 1);
        const uint64_t allocations = platform_heap_counts().allocations;
        EXPECT_EQ(CreateSoundObject(device, "CLICK", count), nullptr);
        // True means that the armed failure is still waiting, so CreateSoundObject gave up before
        // it asked for memory; a null result by itself could also come from that failure.
        EXPECT_TRUE(platform_call_fails(PLATFORM_LOCAL_ALLOC)) << "the local heap was asked for the block";
        EXPECT_EQ(platform_heap_counts().allocations, allocations);
        EXPECT_EQ(fake_dsound_buffer_count(), 0u) << "buffers were made for a refused object";
    }
}

// The ring's choice, one case a row. Slot states: 's' stopped, 'e' played to its end, 'p' playing,
// 'l' lost, 'L' lost while playing, '-' null (its creation failed).
struct RingCase {
    const char *name;
    LONG count;
    LONG current;
    // One letter for each slot. ring_for reads count letters, so the string must not be shorter,
    // and '-' has an effect only as the first.
    const char *slots;
    DWORD flags;
    Failure failure;
    BOOL result;
    // Checked on refusals too, because the choice can move the index and still yield nothing: with
    // slots "-p" and current 1 the index wraps to 0, whose slot is null.
    LONG current_after;
    const char *trace;  // #n names the slot
    int rewritten;      // the slot whose memory must hold the click again; -1 none
};

// Builds an object whose slots are in the states that a row spells out; the caller destroys it.
// The states are set on the buffers directly, past the ring's own choice, and the row's failure is
// left for the caller to arm.
SNDOBJ *ring_for(IDirectSound *device, const RingCase &c) {
    // Failing the first creation leaves slot 0 null; with nothing to duplicate, the next slot is
    // then made from the resource.
    if (c.slots[0] == '-') fake_dsound_script_result(FAKE_CREATE_SOUND_BUFFER, 0, 1, DSERR_GENERIC);
    SNDOBJ *object = CreateSoundObject(device, "CLICK", c.count);
    if (object == nullptr) return nullptr;
    object->current_buffer = c.current;
    for (LONG i = 0; i < c.count; ++i) {
        IDirectSoundBuffer *b = object->buffers()[i];
        switch (c.slots[i]) {
        case 'e': b->Play(0, 0, 0); break;
        // Held as playing whatever the clock says, so the jump to 1000 ms below does not end it.
        case 'p': fake_dsound_hold_playing(b, FAKE_PLAYING_HELD); break;
        case 'L': fake_dsound_hold_playing(b, FAKE_PLAYING_HELD); fake_dsound_lose_buffer(b); break;
        case 'l': fake_dsound_lose_buffer(b); break;
        }
    }
    fake_dsound_set_clock_ms(1000);  // every 'e' has ended
    return object;
}

// The rows pin down how a buffer is chosen. A current buffer that is not playing is used again; if
// it plays, a ring of one gives nothing, and a longer ring moves to the next slot, wrapping at the
// end, and cuts that one off if it plays too. No third slot is looked at. A lost choice is
// restored and rewritten before use. With three playing and current 2 the next index is 3, which
// wraps to 0, so slot 0 is stopped, rewound and played.
TEST_F(SoundObjects, RingChoosesTheBufferToPlay) {
    const Failure none;
    const RingCase cases[] = {
        {"one buffer playing: nothing, the sound goes on", 1, 0, "p", 0, none, 0, 0, "GetStatus#0", -1},
        {"one buffer played to its end: again, not rewound", 1, 0, "e", 0, none, 1, 0, "GetStatus#0 Play#0=0x0", -1},
        {"three playing, current 2: slot 0 cut off and reused", 3, 2, "ppp", 0, none, 1, 0,
         "GetStatus#2 GetStatus#0 Stop#0 SetCurrentPosition#0=0 Play#0=0x0", -1},
        {"three, slot 0 playing, slot 1 stopped: slot 1 as it is", 3, 0, "pss", 0, none, 1, 1,
         "GetStatus#0 GetStatus#1 Play#1=0x0", -1},
        {"three, current 1 stopped between two playing: handed out again", 3, 1, "psp", 0, none, 1, 1,
         "GetStatus#1 Play#1=0x0", -1},
        {"two, current 1 playing: the ring wraps to slot 0", 2, 1, "sp", 0, none, 1, 0,
         "GetStatus#1 GetStatus#0 Play#0=0x0", -1},
        {"lost: restored and rewritten before it plays", 1, 0, "l", 0, none, 1, 0,
         "GetStatus#0 Restore#0 Lock#0=1322 Unlock#0 Play#0=0x0", 0},
        {"lost, Restore fails: nothing", 1, 0, "l", 0, {FAKE_RESTORE}, 0, 0, "GetStatus#0 Restore#0!", -1},
        {"lost, rewriting fails: nothing", 1, 0, "l", 0, {FAKE_LOCK}, 0, 0, "GetStatus#0 Restore#0 Lock#0=1322!", -1},
        {"status query fails: neither playing nor lost", 1, 0, "s", 0, {FAKE_GET_STATUS}, 1, 0,
         "GetStatus#0! Play#0=0x0", -1},
        {"successor's status query fails: neither playing nor lost", 2, 0, "pp", 0, {FAKE_GET_STATUS, 1}, 1, 1,
         "GetStatus#0 GetStatus#1! Play#1=0x0", -1},
        {"successor playing and lost: cut off, restored, rewritten", 2, 0, "pL", 0, none, 1, 1,
         "GetStatus#0 GetStatus#1 Stop#1 SetCurrentPosition#1=0 Restore#1 Lock#1=1322 Unlock#1 Play#1=0x0", 1},
        {"looping with two buffers: refused before any call", 2, 0, "ss", DSBPLAY_LOOPING, none, 0, 0, "", -1},
        {"looping with one buffer", 1, 0, "s", DSBPLAY_LOOPING, none, 1, 0, "GetStatus#0 Play#0=0x1", -1},
        {"the other flag bits pass unchanged", 2, 0, "ss", 0xFFFFFFFE, none, 1, 0, "GetStatus#0 Play#0=0xfffffffe",
         -1},
        {"Play fails", 1, 0, "s", 0, {FAKE_PLAY}, 0, 0, "GetStatus#0 Play#0=0x0!", -1},
        {"slot 0 null, current 0: nothing", 2, 0, "-s", 0, none, 0, 0, "", -1},
        {"slot 0 null, current 1 playing: the ring wraps to nothing", 2, 1, "-p", 0, none, 0, 0, "GetStatus#1", -1},
    };
    for (const RingCase &c : cases) {
        SCOPED_TRACE(c.name);
        start_over();
        SNDOBJ *object = ring_for(device, c);
        ASSERT_NE(object, nullptr);
        // Armed once the ring stands: a row's Lock failure is meant for the rewrite after a loss,
        // not for the first filling of slot 0.
        script(c.failure);
        const size_t mark = fake_dsound_event_count();
        EXPECT_EQ(PlaySoundObject(object, c.flags), c.result);
        EXPECT_EQ(object->current_buffer, c.current_after);
        EXPECT_EQ(dsound_trace(mark, object), c.trace);
        if (c.rewritten >= 0) { EXPECT_TRUE(holds_click(object->buffers()[c.rewritten])) << differences(object->buffers()[c.rewritten]); }
        DestroySoundObject(object);
    }
}

// A failed restore must leave the object as it was, with the buffer still lost and the index in
// place, so that the next click goes through Restore and the rewrite again.
TEST_F(SoundObjects, LostBufferWhoseRestoreFailedIsTriedAgain) {
    SNDOBJ *object = CreateSoundObject(device, "CLICK", 1);
    ASSERT_NE(object, nullptr);
    fake_dsound_lose_buffer(object->buffers()[0]);
    fake_dsound_script_result(FAKE_RESTORE, 0, 1, DSERR_GENERIC);
    EXPECT_EQ(PlaySoundObject(object, 0), 0);
    EXPECT_TRUE(fake_dsound_buffer_info(object->buffers()[0]).lost);
    EXPECT_EQ(object->current_buffer, 0);
    const size_t mark = fake_dsound_event_count();
    EXPECT_EQ(PlaySoundObject(object, 0), 1);
    EXPECT_EQ(dsound_trace(mark, object), "GetStatus#0 Restore#0 Lock#0=1322 Unlock#0 Play#0=0x0");
    DestroySoundObject(object);
}

// Looping needs a ring of one, since a looping play with two buffers is refused. After 10 s a
// plain click of about 60 ms would be long over.
TEST_F(SoundObjects, LoopingSoundPlaysUntilStopped) {
    ELEMENT_SOUND element = {"CLICK", CreateSoundObject(device, "CLICK", 1)};
    ASSERT_NE(element.sound_object, nullptr);
    ASSERT_EQ(PlayGaugeSound(&element, DSBPLAY_LOOPING), 1);
    fake_dsound_set_clock_ms(10000);
    EXPECT_TRUE(fake_dsound_buffer_info(element.sound_object->buffers()[0]).playing) << "still looping 10 s later";
    EXPECT_EQ(StopGaugeSound(&element), 1);
    EXPECT_FALSE(fake_dsound_buffer_info(element.sound_object->buffers()[0]).playing);
    DestroySoundObject(element.sound_object);
}

// Stop walks all slots and not just the current one, since clicks that overlap leave several
// buffers sounding. Each buffer is stopped and then rewound, and the answer is 1 even when one of
// these calls fails.
TEST_F(SoundObjects, StopRewindsEverySlotThatHoldsABuffer) {
    struct Case {
        const char *name;
        LONG count;
        bool slot0_missing;
        Failure failure;
        const char *trace;
    } cases[] = {
        {"three slots", 3, false, {},
         "Stop#0 SetCurrentPosition#0=0 Stop#1 SetCurrentPosition#1=0 Stop#2 SetCurrentPosition#2=0"},
        {"slot 0 null: skipped", 2, true, {}, "Stop#1 SetCurrentPosition#1=0"},
        {"Stop's result is not examined", 2, false, {FAKE_STOP},
         "Stop#0! SetCurrentPosition#0=0 Stop#1 SetCurrentPosition#1=0"},
        {"SetCurrentPosition's result is not examined", 1, false, {FAKE_SET_CURRENT_POSITION},
         "Stop#0 SetCurrentPosition#0=0!"},
    };
    // No start_over between rows: the trace names slots of the given object, so buffer numbers
    // that grow from row to row do not matter.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.slot0_missing) fake_dsound_script_result(FAKE_CREATE_SOUND_BUFFER, 0, 1, DSERR_GENERIC);
        ELEMENT_SOUND element = {"CLICK", CreateSoundObject(device, "CLICK", c.count)};
        ASSERT_NE(element.sound_object, nullptr);
        for (LONG i = 0; i < c.count; ++i)
            if (element.sound_object->buffers()[i]) fake_dsound_hold_playing(element.sound_object->buffers()[i], FAKE_PLAYING_HELD);
        script(c.failure);
        const size_t mark = fake_dsound_event_count();
        EXPECT_EQ(StopGaugeSound(&element), 1);
        EXPECT_EQ(dsound_trace(mark, element.sound_object), c.trace);
        DestroySoundObject(element.sound_object);
    }
}

enum Setter { VOLUME, PAN, FREQUENCY };

// Takes 64 bits because the rows hold both negative LONG values and DWORD values up to 0xFFFFFFFF;
// the cast to the setter's own type comes last.
void apply(Setter setter, ELEMENT_SOUND *element, int64_t value) {
    switch (setter) {
    case VOLUME: SetGaugeSoundVolume(element, LONG(value)); break;
    case PAN: SetGaugeSoundPan(element, LONG(value)); break;
    case FREQUENCY: SetGaugeSoundFrequency(element, DWORD(value)); break;
    }
}

// Volume is held to -10000..0, pan to -10000..10000 and frequency to 100..100000. Frequency is
// unsigned, so DWORD(-22050) is 4294945246 and ends at the upper limit, not the lower.
TEST_F(SoundObjects, SettersClampIntoTheirRanges) {
    struct Case {
        Setter setter;
        int64_t value;
        const char *trace;  // the platform's range refuses anything outside, so no "!" may appear
    } cases[] = {
        {VOLUME, 1, "GetStatus#0 SetVolume#0=0"},
        {VOLUME, 0, "GetStatus#0 SetVolume#0=0"},
        {VOLUME, -1, "GetStatus#0 SetVolume#0=-1"},
        {VOLUME, -10000, "GetStatus#0 SetVolume#0=-10000"},
        {VOLUME, -10001, "GetStatus#0 SetVolume#0=-10000"},
        {VOLUME, INT_MIN, "GetStatus#0 SetVolume#0=-10000"},
        {VOLUME, INT_MAX, "GetStatus#0 SetVolume#0=0"},
        {PAN, 10001, "GetStatus#0 SetPan#0=10000"},
        {PAN, 10000, "GetStatus#0 SetPan#0=10000"},
        {PAN, 5, "GetStatus#0 SetPan#0=5"},
        {PAN, -10000, "GetStatus#0 SetPan#0=-10000"},
        {PAN, -10001, "GetStatus#0 SetPan#0=-10000"},
        {PAN, INT_MIN, "GetStatus#0 SetPan#0=-10000"},
        {PAN, INT_MAX, "GetStatus#0 SetPan#0=10000"},
        {FREQUENCY, 0, "GetStatus#0 SetFrequency#0=100"},
        {FREQUENCY, 99, "GetStatus#0 SetFrequency#0=100"},
        {FREQUENCY, 100, "GetStatus#0 SetFrequency#0=100"},
        {FREQUENCY, 22050, "GetStatus#0 SetFrequency#0=22050"},
        {FREQUENCY, 100000, "GetStatus#0 SetFrequency#0=100000"},
        {FREQUENCY, 100001, "GetStatus#0 SetFrequency#0=100000"},
        {FREQUENCY, 0xFFFFFFFF, "GetStatus#0 SetFrequency#0=100000"},
        {FREQUENCY, DWORD(-22050), "GetStatus#0 SetFrequency#0=100000"},
    };
    // One object serves the whole table, because a setter leaves slot 0 stopped and current, and
    // so each row sees the same single status query.
    ELEMENT_SOUND element = {"CLICK", CreateSoundObject(device, "CLICK", 1)};
    ASSERT_NE(element.sound_object, nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE("setter " + std::to_string(c.setter) + " with " + std::to_string(c.value));
        const size_t mark = fake_dsound_event_count();
        apply(c.setter, &element, c.value);
        EXPECT_EQ(dsound_trace(mark, element.sound_object), c.trace);
    }
    DestroySoundObject(element.sound_object);
}

// A setter picks its buffer by the same rules as a play, with the same side effects: it can move
// the index, cut a buffer off or restore a lost one. The setting therefore goes to the buffer that
// the next play would take, and a ring of one that is sounding gets no setting at all.
TEST_F(SoundObjects, SettersChooseTheirBufferAsAPlayDoes) {
    struct Case {
        const char *name;
        Setter setter;
        LONG count, current;
        const char *slots;
        int64_t value;
        const char *trace;
        LONG current_after;
    } cases[] = {
        {"volume, one buffer playing: nothing set", VOLUME, 1, 0, "p", -300, "GetStatus#0", 0},
        {"pan, one buffer playing: nothing set", PAN, 1, 0, "p", 300, "GetStatus#0", 0},
        {"frequency, one buffer playing: nothing set", FREQUENCY, 1, 0, "p", 11025, "GetStatus#0", 0},
        {"pan, three playing: moves the ring and cuts slot 0 off", PAN, 3, 2, "ppp", 300,
         "GetStatus#2 GetStatus#0 Stop#0 SetCurrentPosition#0=0 SetPan#0=300", 0},
        {"volume, a lost buffer is restored first", VOLUME, 1, 0, "l", -300,
         "GetStatus#0 Restore#0 Lock#0=1322 Unlock#0 SetVolume#0=-300", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const RingCase ring = {c.name, c.count, c.current, c.slots, 0, {}, 0, 0, "", -1};
        ELEMENT_SOUND element = {"CLICK", ring_for(device, ring)};
        ASSERT_NE(element.sound_object, nullptr);
        const size_t mark = fake_dsound_event_count();
        apply(c.setter, &element, c.value);
        EXPECT_EQ(dsound_trace(mark, element.sound_object), c.trace);
        EXPECT_EQ(element.sound_object->current_buffer, c.current_after);
        DestroySoundObject(element.sound_object);
    }
}

// Two ways of having nothing to act on, a null pointer and an element without an object, give 0 or
// null and reach DirectSound with no call at all, not even a status query.
TEST_F(SoundObjects, NullObjectsAndElementsDoNothing) {
    ELEMENT_SOUND silent = {"CLICK", nullptr};
    const size_t mark = fake_dsound_event_count();
    EXPECT_EQ(PlaySoundObject(nullptr, 0), 0);
    EXPECT_EQ(StopSoundObject(nullptr), 0);
    EXPECT_EQ(SelectFreeBuffer(nullptr), nullptr);
    DestroySoundObject(nullptr);
    for (PELEMENT_SOUND element : {static_cast<PELEMENT_SOUND>(nullptr), &silent}) {
        EXPECT_EQ(PlayGaugeSound(element, 0), 0);
        EXPECT_EQ(StopGaugeSound(element), 0);
        SetGaugeSoundVolume(element, -100);
        SetGaugeSoundPan(element, 100);
        SetGaugeSoundFrequency(element, 11025);
    }
    EXPECT_EQ(dsound_trace(mark, nullptr, true), "");
}

}  // namespace
