// The master switch: binding the 23 power flags by name at initialize and writing them at every
// update, against the recording panel services and its scripted registry.
#include <gtest/gtest.h>

#include <cstring>

#include "gauge_frame/switch_frame.h"
#include "ombrix/ombrix_gauge.h"
#include "tests/support/counting_panels.h"
#include "tests/support/recording_panels.h"

namespace {

// The position matters as well as the name: entry i is expected in power_flags[i] and is published
// from flags[i], so nav_on is 4, land_on is 5 and gen3_on is 15.
const char *const expected_names[] = {
    "batt1_on", "volts_on",  "startvolts1_on", "gen_on",         "nav_on",   "land_on",
    "pitot_on", "strobe_on", "av_on",          "lowvolts_on",    "gen2_on",  "volts2_on",
    "startvolts2_on", "batt2_on", "flaps_on",  "gen3_on",        "volts3_on", "startvolts3_on",
    "batt3_on", "gen4_on",   "volts4_on",      "startvolts4_on", "batt4_on",
};

// The switch word, the bindings and the icon flags are globals of the gauge and outlive a test, so
// they are put back to off and unbound both before and after each one. Clearing the bindings at
// the end matters because they point into flags, which is destroyed with the fixture.
class MasterSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ImportTable.PANELSentry.fnptr = reset_recording_panels();
        std::memset(power_flags, 0, sizeof power_flags);
        nSwitch = 0;
        apply_off_transition(pwr_on, pwr_off);
        // The value 7 is neither 0 nor 1, so a flag the gauge never wrote can be told from one it
        // wrote.
        for (SINT32 &flag : flags) flag = 7;  // a publisher's own start value
    }
    void TearDown() override {
        std::memset(power_flags, 0, sizeof power_flags);
        nSwitch = 0;
        apply_off_transition(pwr_on, pwr_off);
        ImportTable.PANELSentry.fnptr = nullptr;
    }
    // Fills the registry directly instead of calling register_var_by_name, so publishing leaves no
    // entry in the recorded calls.
    void publish_all_but(const char *missing = nullptr) {
        for (int i = 0; i < 23; ++i)
            if (missing == nullptr || std::strcmp(expected_names[i], missing) != 0)
                recorder().registry[expected_names[i]] = &flags[i];
    }
    static void click() { EXPECT_EQ(mouse_rect[1].mouse_function(0, MOUSE_EVENT_LEFT_CLICK), 0); }
    SINT32 flags[23];
};

TEST_F(MasterSwitch, BindsTheTwentyThreeNamesInOrderThenInitializesElements) {
    publish_all_but();
    gauge_header.initialize_routine();
    const std::vector<PanelCall> &calls = recorder().calls;
    // 23 bindings and one element call; the assertion stops the test here because the loop below
    // indexes the calls.
    ASSERT_EQ(calls.size(), 24u);
    for (int i = 0; i < 23; ++i) {
        SCOPED_TRACE(expected_names[i]);
        EXPECT_EQ(calls[i].service, "initialize_var_by_name");
        EXPECT_EQ(calls[i].name, expected_names[i]);
        EXPECT_EQ(calls[i].first, &power_flags[i]);
        EXPECT_EQ(power_flags[i].var_ptr, &flags[i]);
    }
    EXPECT_EQ(calls[23].service, "element_list_initialize");
}

// The steps build on each other, as the switch keeps its position from one to the next: it goes 0,
// 1, 1, then 1 again after two clicks, then 0. The flag gen3_on is left unpublished, so its
// binding is null and it must keep whatever value the step put there.
TEST_F(MasterSwitch, EveryUpdateWritesTheSwitchIntoEveryBoundFlag) {
    publish_all_but("gen3_on");
    gauge_header.initialize_routine();
    struct Step {
        const char *name;
        int clicks;        // before the update
        SINT32 tamper;     // written into every flag before the update
        SINT32 expected;   // every bound flag after the update
    } steps[] = {
        {"off at load writes 0 over the publishers' values", 0, 7, 0},
        {"one click: on", 1, 0, 1},
        {"something else wrote 0: the next update writes 1 again", 0, 0, 1},
        {"two clicks between updates: the passing off is never seen", 2, 5, 1},
        {"click: off", 1, 1, 0},
    };
    // The element-list update comes last: a host that reads the flags inside it sees them written.
    SINT32 during_element_update[23];
    recorder().on_element_list_update = [&] { std::memcpy(during_element_update, flags, sizeof flags); };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.name);
        for (int i = 0; i < s.clicks; ++i) click();
        // Written after the clicks, so the expected values can only come from the update that
        // follows.
        for (SINT32 &flag : flags) flag = s.tamper;
        recorder().calls.clear();
        // This fill makes each element 0x55555555, which matches no expected value, so the
        // comparison fails if the hook did not run.
        std::memset(during_element_update, 0x55, sizeof during_element_update);
        gauge_header.update_routine();
        for (int i = 0; i < 23; ++i) {
            const SINT32 expected = std::strcmp(expected_names[i], "gen3_on") == 0 ? s.tamper : s.expected;
            EXPECT_EQ(flags[i], expected) << expected_names[i] << (expected == s.tamper ? ": unbound, never written" : "");
            EXPECT_EQ(during_element_update[i], expected) << expected_names[i] << " as element_list_update saw it";
        }
        EXPECT_EQ(recorder().services(), std::vector<std::string>{"element_list_update"})
            << "an update makes no host call for the flags";
        EXPECT_EQ((pwr_on.header.image_flags & IMAGE_HIDDEN) == 0, nSwitch == 1);
        EXPECT_EQ((pwr_off.header.image_flags & IMAGE_HIDDEN) == 0, nSwitch == 0);
    }
}

TEST_F(MasterSwitch, APublisherAfterInitializeIsWrittenOnlyAfterTheNextInitialize) {
    publish_all_but("land_on");
    gauge_header.initialize_routine();
    // The update writes through the pointers bound at initialize and does not look names up again,
    // so this entry has no effect until the next initialize. The neighbour flags[4] shows that
    // bound flags are written meanwhile.
    recorder().registry["land_on"] = &flags[5];
    click();
    gauge_header.update_routine();
    EXPECT_EQ(flags[5], 7) << "bound too late: keeps its publisher's value";
    EXPECT_EQ(flags[4], 1);
    gauge_header.initialize_routine();
    gauge_header.update_routine();
    EXPECT_EQ(flags[5], 1);
}

TEST_F(MasterSwitch, BeforeTheFirstInitializeAnUpdateWritesNothing) {
    publish_all_but();
    // With the switch on, a write would turn a 7 into 1 and be noticed; SetUp left all the
    // bindings null.
    click();
    gauge_header.update_routine();
    for (SINT32 flag : flags) EXPECT_EQ(flag, 7);
}

TEST_F(MasterSwitch, InitializeRebindsAndForgetsNamesThatWentAway) {
    publish_all_but();
    gauge_header.initialize_routine();
    recorder().registry.erase("nav_on");
    gauge_header.initialize_routine();
    EXPECT_EQ(power_flags[4].var_ptr, nullptr);
    EXPECT_EQ(power_flags[3].var_ptr, &flags[3]);
}

TEST_F(MasterSwitch, ClickTogglesWithoutAnyHostCall) {
    for (int i = 1; i <= 4; ++i) {
        recorder().calls.clear();
        click();
        EXPECT_EQ(nSwitch, i % 2);
        // The message is evaluated only when the check fails, so front() is not reached on an
        // empty list.
        EXPECT_TRUE(recorder().calls.empty()) << recorder().calls.front().service;
    }
}

TEST_F(MasterSwitch, UpdateCostsOneHostCallAndNoAllocation) {
    publish_all_but();
    gauge_header.initialize_routine();
    click();
    // The tables are swapped after initialize because the counting one binds nothing, and because
    // the recorder allocates as it stores calls, which would spoil the allocation count.
    ImportTable.PANELSentry.fnptr = reset_counting_panels();
    const unsigned long before = allocations_so_far();
    for (int i = 0; i < 100; ++i) gauge_header.update_routine();
    EXPECT_EQ(allocations_so_far(), before);
    EXPECT_EQ(panel_counts().calls[UPDATE], 100u);
    EXPECT_EQ(panel_counts().total(), 100u) << "no host call for the flags";
    // Shows that the measured updates did write the flags and were not cheap for lack of work.
    for (SINT32 flag : flags) EXPECT_EQ(flag, 1);
}

}  // namespace
