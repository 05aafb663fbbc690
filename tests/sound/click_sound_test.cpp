// The click sound in a switch gauge, through the frame's three sound hook points: install starts
// the sounds after mouse_list_register, every click plays `master` before the switch changes, kill
// releases everything after element_list_kill. Built once for each deliverable.
#include <gtest/gtest.h>

#include <cstring>

#include "gauge_frame/sound_hooks.h"
#include "tests/frame/gauge_under_test.h"
#include "tests/sound/sound_test_support.h"
#include "tests/support/recording_panels.h"

extern "C" PLATFORM_MODULE gauge_module_resources;

namespace {

// DirectSound calls seen by the time each wrapped panel service ran.
struct Moments {
    // Each field is a count of DirectSound calls so far, not a time. Two equal counts mean that no
    // DirectSound call came between the two moments, and this is how the tests prove an order.
    size_t at_mouse_register = 0, at_element_kill = 0, at_var_register = 0, at_var_unregister = 0;
    uint64_t live_at_element_kill = 0, live_at_var_unregister = 0;
};
Moments moments;
// Kept apart from the wrapped table because the four functions below pass their calls on through
// it. If they called through the wrapped table they would call themselves without end.
PANELS recording;  // the recorder's own services
PANELS wrapped;

void GAUGE_CALL mouse_register(MOUSERECT *rects, GAUGEHDR *gauge) {
    recording.mouse_list_register(rects, gauge);
    // Counted after the real service has returned, so a sound call made at any point up to the end
    // of the registration would show.
    moments.at_mouse_register = fake_dsound_event_count();
}

void GAUGE_CALL element_kill(ELEMENT_HEADER *head) {
    recording.element_list_kill(head);
    moments.at_element_kill = fake_dsound_event_count();
    moments.live_at_element_kill = fake_dsound_live_references();
}

SINT32 GAUGE_CALL var_register(void *var, UINT32 type, const char *name) {
    // Counted before the call is passed on, so the number covers just what the gauge did before it
    // asked for the registration.
    moments.at_var_register = fake_dsound_event_count();
    return recording.register_var_by_name(var, type, name);
}

SINT32 GAUGE_CALL var_unregister(const char *name) {
    moments.at_var_unregister = fake_dsound_event_count();
    moments.live_at_var_unregister = fake_dsound_live_references();
    return recording.unregister_var_by_name(name);
}

// What the switch showed when the click's Play reached the platform.
struct AtPlay {
    int plays = 0;
    // The tests expect 0 or 1 here, so -1 shows that no play was observed.
    SINT32 switch_word = -1;
    UINT32 on_flags = 0, off_flags = 0;
};
AtPlay at_play;

// Runs while the gauge is still inside its mouse function, which is the only moment that shows
// whether the switch had changed when the sound began. Looking after the click would be too late.
void observe_play(IDirectSoundBuffer *, void *) {
    ++at_play.plays;
    at_play.switch_word = nSwitch;
    at_play.on_flags = ON_ICON.header.image_flags;
    at_play.off_flags = OFF_ICON.header.image_flags;
}

class ClickSound : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        recording = *reset_recording_panels();
        // The copy has to come before the four replacements, or it would overwrite them. The
        // import table gets the finished table last.
        wrapped = recording;
        wrapped.mouse_list_register = mouse_register;
        wrapped.element_list_kill = element_kill;
        wrapped.register_var_by_name = var_register;
        wrapped.unregister_var_by_name = var_unregister;
        ImportTable.PANELSentry.fnptr = &wrapped;
        moments = {};
        at_play = {};
        fake_dsound_observe_plays(observe_play, nullptr);
        // The icon flags and the switch word are globals of the gauge and outlive each test, so
        // they are saved here and put back in TearDown. Otherwise one click would change the
        // starting position of the next test.
        saved_on = ON_ICON.header.image_flags;
        saved_off = OFF_ICON.header.image_flags;
        saved_switch = nSwitch;
    }
    void TearDown() override {
        ON_ICON.header.image_flags = saved_on;
        OFF_ICON.header.image_flags = saved_off;
        nSwitch = saved_switch;
        background.image = nullptr;
        ImportTable.PANELSentry.fnptr = nullptr;
        SoundTest::TearDown();
    }
    static void install() { gauge_header.install_routine(&gauge_module_resources); }
    static void kill() { gauge_header.kill_routine(); }
    // Calls the mouse function of the second rectangle directly with a left click. It must return
    // 0 each time, including when the sound fails.
    static void click() { EXPECT_EQ(mouse_rect[1].mouse_function(0, MOUSE_EVENT_LEFT_CLICK), 0); }
    UINT32 saved_on = 0, saved_off = 0;
    SINT32 saved_switch = 0;
};

TEST_F(ClickSound, InstallStartsTheSoundsAfterTheMouseRectanglesAreRegistered) {
    install();
    EXPECT_EQ(moments.at_mouse_register, 0u) << "DirectSound was called before mouse_list_register: "
                                             << dsound_trace(0);
    ASSERT_NE(master.sound_object, nullptr) << dsound_trace(0);
    // Searching backwards from position 0 can only match at the very start, so this checks what
    // the trace begins with and lets further calls follow.
    EXPECT_EQ(dsound_trace(0, master.sound_object).rfind("DirectSoundCreate SetCooperativeLevel CreateSoundBuffer", 0),
              0u)
        << dsound_trace(0, master.sound_object);
    EXPECT_TRUE(fake_dsound_buffer_info(master.sound_object->buffers()[0]).known);
    EXPECT_EQ(sound_module, static_cast<HMODULE>(&gauge_module_resources));
#if defined(TEST_LUMATOG)
    // Equal to the count after the whole install, so no DirectSound call came after the
    // registration began.
    EXPECT_EQ(moments.at_var_register, fake_dsound_event_count()) << "the sounds start before nav_on is registered";
#endif
    kill();
}

TEST_F(ClickSound, KillReleasesEverythingAfterTheElementsAreKilled) {
    install();
    // The trace after this mark holds only what kill did. An equal count at element_list_kill then
    // means that nothing was released before it.
    const size_t installed = fake_dsound_event_count();
    kill();
    EXPECT_EQ(moments.at_element_kill, installed) << "DirectSound was called before element_list_kill: "
                                                  << dsound_trace(installed, nullptr, true);
    EXPECT_GT(moments.live_at_element_kill, 0u) << "the sounds were gone before element_list_kill";
    // The buffer goes before the device that created it, and nothing else is called on the way.
    EXPECT_EQ(dsound_trace(installed, nullptr, true), "Release (buffer)#0 Release (device)");
    EXPECT_EQ(master.sound_object, nullptr);
    EXPECT_EQ(sound_device, nullptr);
#if defined(TEST_LUMATOG)
    EXPECT_EQ(moments.live_at_var_unregister, 0u) << "nav_on was withdrawn before the sounds were released";
#endif
}

TEST_F(ClickSound, EveryClickPlaysTheClickBeforeTheSwitchChanges) {
    install();
    click();
    ASSERT_EQ(at_play.plays, 1) << dsound_trace(0);
    EXPECT_EQ(at_play.switch_word, 0) << "the switch had changed before the click sounded";
    EXPECT_EQ(at_play.on_flags, ICON_HIDDEN_FLAGS);
    EXPECT_EQ(at_play.off_flags, ICON_SHOWN_FLAGS);
    EXPECT_EQ(nSwitch, 1);
    // Moves the fake clock well past the end of the sound. Without this the second click would
    // find the first still playing and start no play of its own.
    fake_dsound_set_clock_ms(1000);  // the first click has ended
    click();
    ASSERT_EQ(at_play.plays, 2);
    // The second click starts from 1, so the observer sees 1 and the switch goes back to 0 only
    // afterwards.
    EXPECT_EQ(at_play.switch_word, 1);
    EXPECT_EQ(nSwitch, 0);
    kill();
}

TEST_F(ClickSound, AClickDuringAPlayingClickPlaysNothingAndStillFlips) {
    install();
    click();
    // The click lasts 60 ms, as the end time below shows, so at 30 ms it is halfway through.
    fake_dsound_set_clock_ms(30);  // the first click still sounds
    const size_t mark = fake_dsound_event_count();
    click();
    EXPECT_EQ(dsound_trace(mark, master.sound_object), "GetStatus#0") << "only the status was asked";
    EXPECT_EQ(at_play.plays, 1);
    EXPECT_EQ(nSwitch, 0) << "the second click flipped the switch back";
    EXPECT_EQ(ON_ICON.header.image_flags, ICON_HIDDEN_FLAGS);
    EXPECT_EQ(OFF_ICON.header.image_flags, ICON_SHOWN_FLAGS);
    ASSERT_EQ(fake_dsound_timeline_count(), 1u);
    EXPECT_EQ(fake_dsound_timeline_play(0).end_ms, 60u) << "the running click went on to its end";
    kill();
}

TEST_F(ClickSound, AClickThatCannotSoundStillFlips) {
    struct Case {
        const char *name;
        FAKE_DSOUND_CALL failing;
    } cases[] = {
        {"no device", FAKE_DIRECTSOUND_CREATE},
        {"no cooperation", FAKE_SET_COOPERATIVE_LEVEL},
        {"no buffer", FAKE_CREATE_SOUND_BUFFER},
        {"Play fails", FAKE_PLAY},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each round fails a different call and begins from a reset fake, with the observer set
        // again and the switch at 0, so that 1 afterwards proves a flip.
        fake_dsound_reset();
        fake_dsound_observe_plays(observe_play, nullptr);
        at_play = {};
        nSwitch = 0;
        // Set before install, because the first three calls happen there. Play comes only with the
        // click, so in that round the install itself succeeds.
        fake_dsound_script_result(c.failing, 0, 1, DSERR_GENERIC);
        install();
        click();
        // Holds for the last row too: the observer counts no play when Play itself fails.
        EXPECT_EQ(at_play.plays, 0);
        EXPECT_EQ(nSwitch, 1);
        EXPECT_EQ(ON_ICON.header.image_flags, ICON_SHOWN_FLAGS);
        EXPECT_EQ(OFF_ICON.header.image_flags, ICON_HIDDEN_FLAGS);
        kill();
        // An install that stopped halfway must also be cleaned up completely by kill, whichever
        // call failed.
        expect_nothing_left(blocks_before);
        // The click left the on icon shown. Without putting the flags back, the next round would
        // find the expected flags even if its click did nothing.
        ON_ICON.header.image_flags = saved_on;
        OFF_ICON.header.image_flags = saved_off;
    }
}

}  // namespace
