// The nav lights switch: its click, its update steps with the one-time sync, and the publication
// of "nav_on", driven through the gauge's own routines against the recording panel services.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

#include "gauge_frame/switch_frame.h"
#include "lumatog/lumatog_gauge.h"
#include "tests/support/counting_panels.h"
#include "tests/support/recording_panels.h"

namespace {

// Builds a value from its exact bit pattern, for NaNs that numeric_limits does not offer; memcpy
// does this without breaking the aliasing rules.
FLOAT64 from_bits(uint64_t bits) {
    FLOAT64 value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// The simulator's key events, written out here rather than taken from the header under test.
constexpr UINT32 ON = 0x10208;   // NAV_LIGHTS_ON_EVENT, 66056
constexpr UINT32 OFF = 0x10209;  // NAV_LIGHTS_OFF_EVENT, 66057

// The two words that a transition changes. nSwitch is 1 for on. nBattCheck is set to 1 once an
// update has sent the off-event, and goes back to 0 when an update with the switch on and nav_on
// at 1 sends the on-event; the case names call this state owed.
struct State {
    SINT32 nSwitch, nBattCheck;
};

// The gauge keeps its state in globals, so each test starts from switch off, nothing owed, sync
// unspent and no power, and leaves the same behind. Tests then set a state, run a click or a
// routine from gauge_header and compare the globals with the recorded host calls.
class NavSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ImportTable.PANELSentry.fnptr = reset_recording_panels();
        set_state({0, 0}, 0, 0);
        // The counting table's lookup does not touch var_value, so a value left by an earlier test
        // could otherwise set off the sync.
        nav1.var_value = 0.0;
    }
    void TearDown() override {
        set_state({0, 0}, 0, 0);
        nav1.var_value = 0.0;
        // The install service stores a pointer to the recorder's or the counting table's image in
        // the element it is given; none is left behind for the next test.
        background.image = nullptr;
        ImportTable.PANELSentry.fnptr = nullptr;
    }
    // Puts the words and the icons into a state that the gauge itself could have reached.
    static void set_state(State state, SINT32 check, SINT32 power) {
        nSwitch = state.nSwitch;
        nBattCheck = state.nBattCheck;
        nCheck = check;
        nav_on = power;
        // Setting nSwitch alone would leave the icons showing the old position, and
        // expect_icons_follow_switch would then fail for a reason that has nothing to do with the
        // step under test.
        state.nSwitch ? apply_on_transition(navon, nav_off) : apply_off_transition(navon, nav_off);
    }
    static void expect_icons_follow_switch() {
        const bool on_shown = (navon.header.image_flags & IMAGE_HIDDEN) == 0;
        const bool off_shown = (nav_off.header.image_flags & IMAGE_HIDDEN) == 0;
        EXPECT_EQ(on_shown, nSwitch == 1) << "navon flags " << std::hex << navon.header.image_flags;
        EXPECT_EQ(off_shown, nSwitch == 0) << "nav_off flags " << std::hex << nav_off.header.image_flags;
        // The two lowest bits must stay set in both icons, which catches a transition that
        // overwrites the whole flag word instead of changing only the hidden bit.
        EXPECT_EQ(navon.header.image_flags & 3u, 3u);
        EXPECT_EQ(nav_off.header.image_flags & 3u, 3u);
    }
    static void click() { EXPECT_EQ(mouse_rect[1].mouse_function(0, MOUSE_EVENT_LEFT_CLICK), 0); }
};

struct TransitionCase {
    const char *name;
    State from;
    SINT32 power;       // nav_on
    bool click;         // true: a click, false: an update
    SINT32 check;       // nCheck before
    FLOAT64 lights;     // host variable 10 at the update
    std::vector<UINT32> events;
    State to;
    SINT32 check_after;
};

TEST_F(NavSwitch, TransitionTable) {
    const FLOAT64 lit = 1.0;
    // An update tries the sync first: with nav_on exactly 1, nCheck 0 and the lights lit, it turns
    // the switch on and sets nCheck to 1. The event then follows from the new position. So {0, 1}
    // with sync becomes switch on while owed, sends ON and ends at {1, 0}, whereas {0, 0} with
    // sync sends nothing. With the switch off, an update sends OFF whatever nav_on is; with it on,
    // 0 sends OFF, 1 sends ON only if owed, and 2 or -1 sends nothing. A click leaves nBattCheck
    // and nCheck alone.
    const TransitionCase cases[] = {
        {"off nothing owed, click powered", {0, 0}, 1, true, 0, 0.0, {ON}, {1, 0}, 0},
        {"off nothing owed, click unpowered", {0, 0}, 0, true, 0, 0.0, {}, {1, 0}, 0},
        {"off nothing owed, click nav_on 2", {0, 0}, 2, true, 0, 0.0, {}, {1, 0}, 0},
        {"off owed, click powered", {0, 1}, 1, true, 0, 0.0, {ON}, {1, 1}, 0},
        {"off owed, click unpowered", {0, 1}, 0, true, 0, 0.0, {}, {1, 1}, 0},
        {"on owed, click", {1, 1}, 1, true, 0, 0.0, {}, {0, 1}, 0},
        {"on nothing owed, click", {1, 0}, 1, true, 0, 0.0, {}, {0, 0}, 0},
        {"on nothing owed, click unpowered", {1, 0}, 0, true, 0, 0.0, {}, {0, 0}, 0},
        {"off nothing owed, update unpowered", {0, 0}, 0, false, 0, 0.0, {OFF}, {0, 1}, 0},
        {"off owed, update unpowered", {0, 1}, 0, false, 0, 0.0, {OFF}, {0, 1}, 0},
        {"off owed, update powered, sync spent", {0, 1}, 1, false, 1, lit, {OFF}, {0, 1}, 1},
        {"off nothing owed, update powered, lights off", {0, 0}, 1, false, 0, 0.0, {OFF}, {0, 1}, 0},
        {"off, update nav_on 2", {0, 0}, 2, false, 0, lit, {OFF}, {0, 1}, 0},
        {"off, update unpowered with lights lit: no sync", {0, 0}, 0, false, 0, lit, {OFF}, {0, 1}, 0},
        {"off nothing owed, update powered with sync", {0, 0}, 1, false, 0, lit, {}, {1, 0}, 1},
        {"off owed, update powered with sync", {0, 1}, 1, false, 0, lit, {ON}, {1, 0}, 1},
        {"on owed, update powered", {1, 1}, 1, false, 1, 0.0, {ON}, {1, 0}, 1},
        {"on owed, update unpowered", {1, 1}, 0, false, 1, 0.0, {OFF}, {1, 1}, 1},
        {"on owed, update nav_on 2", {1, 1}, 2, false, 1, 0.0, {}, {1, 1}, 1},
        {"on nothing owed, update unpowered", {1, 0}, 0, false, 1, 0.0, {OFF}, {1, 1}, 1},
        {"on nothing owed, update powered", {1, 0}, 1, false, 1, 0.0, {}, {1, 0}, 1},
        {"on nothing owed, update nav_on 2", {1, 0}, 2, false, 1, 0.0, {}, {1, 0}, 1},
        {"on nothing owed, update nav_on -1", {1, 0}, -1, false, 1, 0.0, {}, {1, 0}, 1},
        {"on, sync with the switch already on", {1, 0}, 1, false, 0, lit, {}, {1, 0}, 1},
        {"on owed, sync with the switch already on", {1, 1}, 1, false, 0, lit, {ON}, {1, 0}, 1},
    };
    for (const TransitionCase &c : cases) {
        SCOPED_TRACE(c.name);
        // Every word is set again for each row, so the rows do not depend on their order.
        set_state(c.from, c.check, c.power);
        // Reaches nav1 only when an update calls lookup_var.
        recorder().host_variable_10 = c.lights;
        recorder().calls.clear();
        if (c.click) {
            click();
        } else {
            gauge_header.update_routine();
        }
        EXPECT_EQ(recorder().key_events(), c.events);
        // The recorder keeps the event's value in the pointer field second, so null stands for 0.
        for (const PanelCall &call : recorder().calls_of("trigger_key_event"))
            EXPECT_EQ(call.second, nullptr) << "every event is sent with the value 0";
        EXPECT_EQ(nSwitch, c.to.nSwitch);
        EXPECT_EQ(nBattCheck, c.to.nBattCheck);
        EXPECT_EQ(nCheck, c.check_after);
        EXPECT_EQ(nav_on, c.power) << "the gauge never writes its own flag";
        expect_icons_follow_switch();
    }
}

TEST_F(NavSwitch, UpdateLooksUpTheLightsFirstAndUpdatesElementsLast) {
    // With the sync spent and power at 1, these states cover both lengths of an update: {0, 0}
    // sends OFF and {1, 1} sends ON, three calls each, while {1, 0} sends nothing and makes two.
    for (State state : {State{0, 0}, State{1, 0}, State{1, 1}}) {
        set_state(state, 1, 1);
        recorder().calls.clear();
        gauge_header.update_routine();
        const std::vector<std::string> services = recorder().services();
        // Guards front() and back() below, which need a list that is not empty.
        ASSERT_GE(services.size(), 2u);
        // The lookup has to precede the sync test, which reads the value it fetches in the same
        // update.
        EXPECT_EQ(services.front(), "lookup_var");
        EXPECT_EQ(recorder().calls.front().first, &nav1);
        EXPECT_EQ(recorder().calls.front().value, 10u);
        EXPECT_EQ(services.back(), "element_list_update");
        EXPECT_LE(services.size(), 3u) << "one lookup, at most one event, the element update";
    }
}

// The hook samples nBattCheck while the host is still handling the event. The first update sends
// OFF and the hook sees 0, after which the word becomes 1; the second sends ON and the hook still
// sees 1, after which it returns to 0.
TEST_F(NavSwitch, OwedFlagIsWrittenAfterTheEventReturns) {
    std::vector<SINT32> seen;
    recorder().on_key_event = [&seen](UINT32) { seen.push_back(nBattCheck); };
    set_state({1, 0}, 1, 0);
    gauge_header.update_routine();  // off-event while nothing was owed
    nav_on = 1;
    gauge_header.update_routine();  // on-event while it was owed
    EXPECT_EQ(seen, (std::vector<SINT32>{0, 1}));
    EXPECT_EQ(nBattCheck, 0);
}

TEST_F(NavSwitch, SyncFiresOnlyForAnOrderedNonZeroValue) {
    struct Case {
        const char *name;
        FLOAT64 value;
        bool fires;
    } cases[] = {
        {"NaN", std::numeric_limits<FLOAT64>::quiet_NaN(), false},
        {"+0.0", 0.0, false},
        {"-0.0", -0.0, false},
        {"-1.0", -1.0, true},
        {"1.0", 1.0, true},
        {"denormal", std::numeric_limits<FLOAT64>::denorm_min(), true},
        {"infinity", std::numeric_limits<FLOAT64>::infinity(), true},
        {"-infinity", -std::numeric_limits<FLOAT64>::infinity(), true},
        {"-NaN", -std::numeric_limits<FLOAT64>::quiet_NaN(), false},
        {"signalling NaN", std::numeric_limits<FLOAT64>::signaling_NaN(), false},
        {"largest finite", std::numeric_limits<FLOAT64>::max(), true},
        // Either side of the edge between infinity and the NaNs: the NaN of the lowest payload,
        // one bit above infinity, and its negative.
        {"lowest-payload NaN 0x7FF0000000000001", from_bits(0x7FF0000000000001u), false},
        {"negative lowest-payload NaN 0xFFF0000000000001", from_bits(0xFFF0000000000001u), false},
        {"highest NaN 0x7FFFFFFFFFFFFFFF", from_bits(0x7FFFFFFFFFFFFFFFu), false},
        {"lowest-payload NaN of the high word 0x7FF0000100000000", from_bits(0x7FF0000100000000u), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Restores nCheck to 0 before each value, since one that fires spends the sync and would
        // hide the result of those after it.
        set_state({0, 0}, 0, 1);
        recorder().host_variable_10 = c.value;
        recorder().calls.clear();
        gauge_header.update_routine();
        EXPECT_EQ(nCheck, c.fires ? 1 : 0);
        EXPECT_EQ(nSwitch, c.fires ? 1 : 0);
        // When the sync fires, the switch is on with nothing owed, so no event follows; when it
        // does not, the switch is still off and the update sends OFF.
        EXPECT_EQ(recorder().key_events(), c.fires ? std::vector<UINT32>{} : std::vector<UINT32>{OFF});
        expect_icons_follow_switch();
    }
}

// The lit test reads the value's two words: over every pairing of the words where the kinds of
// number meet (zeros, subnormals, normals, infinities, NaNs of the lowest and highest payload, both
// signs) and over words drawn at random, the sync fires exactly when an ordered comparison finds
// the value unequal to 0.0.
TEST_F(NavSwitch, SyncFollowsTheOrderedComparisonOverBitPatterns) {
    // The low word decides the kind of number at the edges: under a high word of 0, low 0 is zero
    // and low 1 a subnormal; under 0x7FF00000, low 0 is infinity and low 1 a NaN.
    std::vector<uint32_t> highs, lows = {0, 1, 2, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    for (uint32_t magnitude : {0x00000000u, 0x00000001u, 0x000FFFFFu, 0x00100000u, 0x3FF00000u, 0x7FEFFFFFu,
                               0x7FF00000u, 0x7FF00001u, 0x7FF80000u, 0x7FFFFFFFu}) {
        highs.push_back(magnitude);
        // The same magnitude with the sign bit set, so ten magnitudes give 20 high words.
        highs.push_back(magnitude | 0x80000000u);
    }
    uint32_t seed = 12345;
    // The fixed seed draws the same words on each run, so a failure can be repeated; the unsigned
    // arithmetic simply wraps at 32 bits.
    const auto next_word = [&seed] { return seed = seed * 1664525u + 1013904223u; };
    // Draws go in turn to the high and the low words. That makes 220 high and 207 low words, or
    // 45540 values in all.
    for (int i = 0; i < 200; ++i) highs.push_back(next_word()), lows.push_back(next_word());
    for (uint32_t high : highs) {
        for (uint32_t low : lows) {
            // Widened before the shift, because shifting a 32-bit value by 32 is undefined.
            const uint64_t bits = uint64_t(high) << 32 | low;
            FLOAT64 value;
            std::memcpy(&value, &bits, sizeof value);
            // A NaN compares unequal to 0.0 in C++, so the inequality alone would count it as lit.
            const bool lit = !std::isnan(value) && value != 0.0;
            set_state({0, 0}, 0, 1);
            recorder().host_variable_10 = value;
            gauge_header.update_routine();
            // Stops at the first mismatch and prints its bits, so one wrong rule does not produce
            // thousands of failures.
            ASSERT_EQ(nCheck, lit ? 1 : 0) << std::hex << "value 0x" << bits;
        }
    }
}

// The first update spends the sync and turns the switch on. After a kill, a second install and a
// click to off, the lights are still 1.0 and nav_on is still 1, so nCheck at 1 is all that keeps
// the switch from being turned on again.
TEST_F(NavSwitch, SyncIsSpentForTheWholeLoadAcrossKillAndInstall) {
    set_state({0, 0}, 0, 1);
    gauge_header.install_routine(nullptr);
    recorder().host_variable_10 = 1.0;
    gauge_header.update_routine();
    ASSERT_EQ(nSwitch, 1);
    ASSERT_EQ(nCheck, 1);
    gauge_header.kill_routine();
    gauge_header.install_routine(nullptr);
    EXPECT_EQ(nSwitch, 1) << "install and kill keep the words";
    EXPECT_EQ(nCheck, 1);
    click();  // switch off by hand; the lights are still lit in the host
    recorder().calls.clear();
    gauge_header.update_routine();
    EXPECT_EQ(nSwitch, 0) << "a spent sync does not turn the switch on again";
    EXPECT_EQ(recorder().key_events(), std::vector<UINT32>{OFF});
    gauge_header.kill_routine();
}

TEST_F(NavSwitch, UpdateCostsOneLookupAtMostOneEventAndNoAllocation) {
    // nCheck starts at 1, so no sync interferes with the count of events.
    set_state({1, 0}, 1, 0);
    ImportTable.PANELSentry.fnptr = reset_counting_panels();
    // Taken after the table is swapped and the state is set, so that only the updates are
    // measured.
    const unsigned long before = allocations_so_far();
    // Five power values with ten updates each make 50 updates. The first update of each unpowered
    // run marks the on-event as owed, the first of each powered run sends it, and the final value
    // 2 causes no event.
    for (SINT32 power : {0, 1, 0, 1, 2}) {
        nav_on = power;
        for (int i = 0; i < 10; ++i) gauge_header.update_routine();
    }
    EXPECT_EQ(allocations_so_far(), before);
    EXPECT_EQ(panel_counts().calls[LOOKUP_VAR], 50u);
    EXPECT_EQ(panel_counts().calls[UPDATE], 50u);
    // Switch on. Unpowered: an off-event every update; powered again: one on-event, then silence.
    EXPECT_EQ(panel_counts().calls[KEY_EVENT], 10u + 1u + 10u + 1u + 0u);
    // 50 lookups, 50 element updates and 22 events add up to 122, which leaves no room for a call
    // to any other service.
    EXPECT_EQ(panel_counts().total(), 122u);
}

// SetUp leaves nav_on at 0, and the four clicks take the switch through on, off, on and off. An
// unpowered update sends OFF in both positions, so the count of four also shows that the clicks
// sent nothing.
TEST_F(NavSwitch, ClicksWithoutPowerNeverSendTheOnEvent) {
    for (int i = 0; i < 4; ++i) {
        click();
        gauge_header.update_routine();
        EXPECT_EQ(recorder().key_events().back(), OFF);
    }
    for (UINT32 id : recorder().key_events()) EXPECT_EQ(id, OFF);
    EXPECT_EQ(recorder().key_events().size(), 4u) << "one off-event per update, none at a click";
}

TEST_F(NavSwitch, PublishesItsFlagLastAtInstallAndWithdrawsItLastAtKill) {
    gauge_header.install_routine(nullptr);
    // A copy, because clearing the calls below would destroy the element that a reference points
    // to.
    const PanelCall reg = recorder().calls.back();
    EXPECT_EQ(reg.service, "register_var_by_name");
    EXPECT_EQ(reg.first, &nav_on);
    EXPECT_EQ(reg.value, 19u);
    EXPECT_EQ(reg.name, "nav_on");
    recorder().calls.clear();
    gauge_header.kill_routine();
    const PanelCall unreg = recorder().calls.back();
    EXPECT_EQ(unreg.service, "unregister_var_by_name");
    EXPECT_EQ(unreg.name, "nav_on");
    // The list was cleared before the kill, so this shows that the kill itself registers nothing
    // again.
    EXPECT_EQ(recorder().calls_of("register_var_by_name").size(), 0u);
}

}  // namespace
