// Starting and releasing a sound list: the device, the cooperative level, one object per element,
// and every failure of the library's failure handling, row by row, from start-up through a click
// and a stop to shut-down. Every case ends with no reference, block or misuse left.
#include <gtest/gtest.h>

#include "tests/sound/sound_test_support.h"

namespace {

// Takes lists of sound elements through start-up, a click, a stop and shut-down on a scripted
// DirectSound, and judges them by the recorded library calls and by the references and heap blocks
// still held. InitGaugeSounds fills sound_device, sound_module and the sound_object of the
// elements; FreeGaugeSounds clears the device and the objects but keeps the module. To judge one
// step, a test notes fake_dsound_event_count() before it, so that dsound_trace shows just the
// calls made after that mark. Failures are scripted before the call that is to meet them.
class GaugeSounds : public SoundTest {
protected:
    // The module is cleared after the base set-up, so a later match with test_module() proves that
    // InitGaugeSounds stored it.
    void SetUp() override {
        SoundTest::SetUp();
        sound_module = nullptr;  // start-up must record its module
        click = {"CLICK", nullptr};
    }
    ELEMENT_SOUND click;
    PELEMENT_SOUND list[2] = {&click, nullptr};
};

// A made-up address, good for comparing only: a test checks that the device was given this
// pointer, and nothing here reads through it.
PLATFORM_WINDOW *const SOME_WINDOW = reinterpret_cast<PLATFORM_WINDOW *>(uintptr_t(0x1000));

TEST_F(GaugeSounds, StartUpOpensTheDeviceAndMakesOneObjectPerElement) {
    ELEMENT_SOUND second = {"FMT16", nullptr};
    PELEMENT_SOUND two[] = {&click, &second, nullptr};
    // The active window is set before start-up, because the device takes it over while
    // InitGaugeSounds sets the cooperative level.
    platform_set_active_window(SOME_WINDOW);
    InitGaugeSounds(two, test_module());
    ASSERT_NE(sound_device, nullptr);
    EXPECT_EQ(sound_module, test_module());
    const FAKE_DEVICE_INFO device = fake_dsound_device_info(sound_device);
    EXPECT_EQ(device.references, 1u);
    EXPECT_EQ(device.window, reinterpret_cast<HWND>(SOME_WINDOW)) << "the active window";
    EXPECT_EQ(device.level, DWORD(DSSCL_NORMAL));
    for (const ELEMENT_SOUND *e : {&click, &second}) {
        SCOPED_TRACE(e->resource_name);
        ASSERT_NE(e->sound_object, nullptr);
        EXPECT_EQ(e->sound_object->buffer_count, 1);
        EXPECT_NE(e->sound_object->buffers()[0], nullptr);
    }
    FreeGaugeSounds(two);
    EXPECT_EQ(sound_device, nullptr);
    EXPECT_EQ(click.sound_object, nullptr);
    EXPECT_EQ(second.sound_object, nullptr);
    EXPECT_EQ(sound_module, test_module()) << "the module is kept";
    // Starting at event 0 with releases shown, the trace covers the whole life of the list. Each
    // element costs one buffer, one write of 1322 bytes and one 3D-interface query whose result is
    // released at once; at the end both buffers go before the device that made them.
    EXPECT_EQ(dsound_trace(0, nullptr, true),
              "DirectSoundCreate SetCooperativeLevel CreateSoundBuffer Lock#0=1322 Unlock#0 QueryInterface#0 "
              "Release (3D buffer) CreateSoundBuffer Lock#1=1322 Unlock#1 QueryInterface#1 Release (3D buffer) "
              "Release (buffer)#0 Release (buffer)#1 Release (device)");
}

TEST_F(GaugeSounds, EmptyAndNullListsOpenAndCloseTheDeviceOnly) {
    PELEMENT_SOUND empty[] = {nullptr};
    // The cast gives both entries the type PELEMENT_SOUND *; a bare nullptr beside the array would
    // leave the braced list without one element type.
    for (PELEMENT_SOUND *l : {empty, static_cast<PELEMENT_SOUND *>(nullptr)}) {
        SCOPED_TRACE(l ? "empty list" : "null list");
        const size_t mark = fake_dsound_event_count();
        InitGaugeSounds(l, test_module());
        EXPECT_NE(sound_device, nullptr);
        FreeGaugeSounds(l);
        EXPECT_EQ(sound_device, nullptr);
        EXPECT_EQ(dsound_trace(mark, nullptr, true), "DirectSoundCreate SetCooperativeLevel Release (device)");
    }
}

// Without a device, shut-down makes no library call and leaves the elements alone. Both ways of
// having none are tried: a shut-down already done and a start-up that failed.
TEST_F(GaugeSounds, ShutDownWithoutADeviceTouchesNothing) {
    InitGaugeSounds(list, test_module());
    FreeGaugeSounds(list);
    const size_t mark = fake_dsound_event_count();
    FreeGaugeSounds(list);
    EXPECT_EQ(dsound_trace(mark, nullptr, true), "") << "the second shut-down";

    // Skip 0 and count 1 make the very next DirectSoundCreate fail, so this start-up ends without
    // a device.
    fake_dsound_script_result(FAKE_DIRECTSOUND_CREATE, 0, 1, DSERR_NODRIVER);
    InitGaugeSounds(list, test_module());
    click.sound_object = reinterpret_cast<SNDOBJ *>(uintptr_t(0x10));  // must not be destroyed
    const size_t after_failed_start = fake_dsound_event_count();
    FreeGaugeSounds(list);
    EXPECT_EQ(dsound_trace(after_failed_start, nullptr, true), "") << "shut-down after a failed start-up";
    EXPECT_EQ(click.sound_object, reinterpret_cast<SNDOBJ *>(uintptr_t(0x10)));
    click.sound_object = nullptr;
}

// A second start-up without a shut-down between (a host that installs twice) first releases what the
// first one holds, so that one shut-down leaves no device, buffer or block behind.
TEST_F(GaugeSounds, SecondStartUpReleasesTheFirst) {
    const uint64_t blocks_before = platform_heap_counts().live_blocks;
    InitGaugeSounds(list, test_module());
    const SNDOBJ *first_object = click.sound_object;
    ASSERT_NE(first_object, nullptr);
    InitGaugeSounds(list, test_module());
    ASSERT_NE(sound_device, nullptr);
    ASSERT_NE(click.sound_object, nullptr);
    EXPECT_EQ(fake_dsound_device_info(sound_device).references, 1u);
    // Each start-up holds two references, one for its device and one for its buffer; had the first
    // kept its own, the count would be 4.
    EXPECT_EQ(fake_dsound_live_references(), 2u) << "one device and one buffer:\n" << fake_dsound_describe_live();
    EXPECT_EQ(platform_heap_counts().live_blocks, blocks_before + 1) << "one sound object";
    EXPECT_TRUE(PlayGaugeSound(&click, 0)) << "the second start-up's sound plays";
    FreeGaugeSounds(list);
    EXPECT_EQ(fake_dsound_live_references(), 0u) << "left after one shut-down:\n" << fake_dsound_describe_live();
    EXPECT_EQ(platform_heap_counts().live_blocks, blocks_before);
}

// An element's object of several buffers (made by the object operations, not by the start-up):
// the shut-down releases every buffer of it, and the device only after them.
TEST_F(GaugeSounds, ShutDownReleasesEveryBufferOfAnObjectAndTheDeviceLast) {
    InitGaugeSounds(list, test_module());
    ASSERT_NE(sound_device, nullptr);
    // Start-up gives an element one buffer, so its object is destroyed and replaced by one with
    // three. The element owns the new object from here on, and FreeGaugeSounds must destroy it.
    DestroySoundObject(click.sound_object);
    click.sound_object = CreateSoundObject(sound_device, "CLICK", 3);
    ASSERT_NE(click.sound_object, nullptr);
    ASSERT_EQ(click.sound_object->buffer_count, 3);
    const size_t mark = fake_dsound_event_count();
    FreeGaugeSounds(list);
    EXPECT_EQ(click.sound_object, nullptr);
    EXPECT_EQ(sound_device, nullptr);
    EXPECT_EQ(fake_dsound_live_references(), 0u) << "left after the shut-down:\n" << fake_dsound_describe_live();
    // The numbers start at 1 because buffer 0 belonged to the object that start-up made and that
    // was destroyed above, before the mark.
    EXPECT_EQ(dsound_trace(mark, nullptr, true),
              "Release (buffer)#1 Release (buffer)#2 Release (buffer)#3 Release (device)");
}

// One row for each failure, from start-up through a click and a stop to shut-down.
struct FailureRow {
    const char *name;
    const char *resource;
    FAKE_DSOUND_CALL failing;          // FAKE_DSOUND_CALL_COUNT: none
    uint32_t skip;                     // calls of it that answer as usual first
    PLATFORM_CALL platform_failing;    // PLATFORM_CALL_COUNT: none
    // Needs a row whose object is made and whose slot 0 holds a buffer, since the loop reaches
    // through both without a check.
    bool lose_before_click;
    bool device_held;                  // after start-up
    bool object_made;
    BOOL click_result;
    // 1 whenever the element has an object, even if its slot is null or a call on its buffer
    // fails; 0 without an object.
    BOOL stop_result;
    const char *click_trace;           // the click's DirectSound calls
};

TEST_F(GaugeSounds, FailureHandling) {
    const FAKE_DSOUND_CALL NO_CALL = FAKE_DSOUND_CALL_COUNT;
    const PLATFORM_CALL NO_PLATFORM_CALL = PLATFORM_CALL_COUNT;
    const FailureRow rows[] = {
        {"nothing fails", "CLICK", NO_CALL, 0, NO_PLATFORM_CALL, false, true, true, 1, 1, "GetStatus#0 Play#0=0x0"},
        {"DirectSoundCreate fails", "CLICK", FAKE_DIRECTSOUND_CREATE, 0, NO_PLATFORM_CALL, false, false, false, 0, 0,
         ""},
        {"SetCooperativeLevel fails: the device is released", "CLICK", FAKE_SET_COOPERATIVE_LEVEL, 0,
         NO_PLATFORM_CALL, false, false, false, 0, 0, ""},
        {"the wave resource is missing", "MISSING", NO_CALL, 0, NO_PLATFORM_CALL, false, true, false, 0, 0, ""},
        {"the wave resource is no wave", "NOISE", NO_CALL, 0, NO_PLATFORM_CALL, false, true, false, 0, 0, ""},
        {"the wave resource cannot be loaded", "CLICK", NO_CALL, 0, PLATFORM_LOAD_RESOURCE, false, true, false, 0, 0,
         ""},
        {"the wave resource cannot be locked", "CLICK", NO_CALL, 0, PLATFORM_LOCK_RESOURCE, false, true, false, 0, 0,
         ""},
        {"the object cannot be allocated", "CLICK", NO_CALL, 0, PLATFORM_LOCAL_ALLOC, false, true, false, 0, 0, ""},
        {"CreateSoundBuffer fails: an object that never plays", "CLICK", FAKE_CREATE_SOUND_BUFFER, 0,
         NO_PLATFORM_CALL, false, true, true, 0, 1, ""},
        {"the buffer cannot be written", "CLICK", FAKE_LOCK, 0, NO_PLATFORM_CALL, false, true, true, 0, 1, ""},
        {"the buffer lacks the 3D-buffer interface", "CLICK", FAKE_QUERY_INTERFACE, 0, NO_PLATFORM_CALL, false, true,
         true, 0, 1, ""},
        {"GetStatus fails: neither playing nor lost", "CLICK", FAKE_GET_STATUS, 0, NO_PLATFORM_CALL, false, true,
         true, 1, 1, "GetStatus#0! Play#0=0x0"},
        {"a lost buffer is restored and rewritten", "CLICK", NO_CALL, 0, NO_PLATFORM_CALL, true, true, true, 1, 1,
         "GetStatus#0 Restore#0 Lock#0=1322 Unlock#0 Play#0=0x0"},
        {"restoring a lost buffer fails", "CLICK", FAKE_RESTORE, 0, NO_PLATFORM_CALL, true, true, true, 0, 1,
         "GetStatus#0 Restore#0!"},
        {"rewriting a lost buffer fails", "CLICK", FAKE_LOCK, 1, NO_PLATFORM_CALL, true, true, true, 0, 1,
         "GetStatus#0 Restore#0 Lock#0=1322!"},
        {"Play fails", "CLICK", FAKE_PLAY, 0, NO_PLATFORM_CALL, false, true, true, 0, 1, "GetStatus#0 Play#0=0x0!"},
        {"Unlock's result is not examined", "CLICK", FAKE_UNLOCK, 0, NO_PLATFORM_CALL, false, true, true, 1, 1,
         "GetStatus#0 Play#0=0x0"},
        {"Stop's result is not examined", "CLICK", FAKE_STOP, 0, NO_PLATFORM_CALL, false, true, true, 1, 1,
         "GetStatus#0 Play#0=0x0"},
        {"SetCurrentPosition's result is not examined", "CLICK", FAKE_SET_CURRENT_POSITION, 0, NO_PLATFORM_CALL,
         false, true, true, 1, 1, "GetStatus#0 Play#0=0x0"},
    };
    for (const FailureRow &r : rows) {
        SCOPED_TRACE(r.name);
        fake_dsound_reset();
        platform_reset();
        sound_module = nullptr;
        ELEMENT_SOUND element = {"", nullptr};
        snprintf(element.resource_name, sizeof element.resource_name, "%s", r.resource);
        PELEMENT_SOUND one[] = {&element, nullptr};
        // Armed before start-up, with skip choosing the stage that fails. FAKE_LOCK with skip 0
        // fails the first write, so slot 0 stays null and the click makes no call; with skip 1
        // that write succeeds, and the Lock that follows the click's Restore fails instead.
        if (r.failing != NO_CALL) fake_dsound_script_result(r.failing, r.skip, 1, DSERR_GENERIC);
        if (r.platform_failing != NO_PLATFORM_CALL) platform_fail_calls(r.platform_failing, 1);

        InitGaugeSounds(one, test_module());
        EXPECT_EQ(sound_module, test_module()) << "the module is recorded whatever fails";
        EXPECT_EQ(sound_device != nullptr, r.device_held) << "device " << sound_device;
        EXPECT_EQ(element.sound_object != nullptr, r.object_made) << "object " << element.sound_object;
        // Matters most when SetCooperativeLevel fails: the device already exists by then, and
        // start-up must release it as well as leave sound_device null.
        if (!r.device_held) {
            EXPECT_EQ(fake_dsound_live_references(), 0u) << "a device that failed is not held:\n"
                                                          << fake_dsound_describe_live();
        }
        if (r.lose_before_click) fake_dsound_lose_buffer(element.sound_object->buffers()[0]);

        const size_t mark = fake_dsound_event_count();
        EXPECT_EQ(PlayGaugeSound(&element, 0), r.click_result);
        EXPECT_EQ(dsound_trace(mark, element.sound_object), r.click_trace);
        fake_dsound_set_clock_ms(1000);  // the click has ended
        // The scripted failures of Stop and SetCurrentPosition strike here and not in the click,
        // which starts a stopped buffer and needs neither.
        EXPECT_EQ(StopGaugeSound(&element), r.stop_result);

        FreeGaugeSounds(one);
        EXPECT_EQ(element.sound_object, nullptr);
        EXPECT_EQ(sound_device, nullptr);
        // Checked at the end of every row, so that anything left behind is reported under the name
        // of the row that left it.
        expect_nothing_left(blocks_before);
    }
}

}  // namespace
