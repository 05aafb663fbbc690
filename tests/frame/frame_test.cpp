// The module frame of a switch gauge: its records at load, the icon transitions and the order in
// which each routine calls the panel services. Built once for each deliverable.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdio>
#include <cstring>

#include "gauge_frame/sound_hooks.h"
#include "fakes/directsound_control.h"
#include "platform/native/module_resources.h"
#include "tests/frame/gauge_under_test.h"
#include "tests/support/counting_panels.h"
#include "tests/support/recording_panels.h"

// Checks a gauge module from both sides: the records are read as they stand at load, and the
// header's routines are called while a recording or counting table of panel services stands in for
// the host. The gauge reaches those services through ImportTable.PANELSentry.fnptr, so that
// pointer must be set before a routine runs. The records are globals shared by the tests, and
// several tests expect load values, so whatever a test changes has to be put back. The Frame
// fixture does this for the icon flags, the background image and the table; the host-field test
// saves and restores whole records as bytes.
extern "C" PLATFORM_MODULE gauge_module_resources;

namespace {

// The frame's own services, without the switch logic's named variables and key events.
std::vector<std::string> frame_services() {
    // Order and repeats are kept, so comparing the result with a list checks both the sequence and
    // the number of calls.
    std::vector<std::string> names;
    // rfind with start position 0 can match only at the beginning of the name, which makes it a
    // prefix test.
    for (const std::string &name : recorder().services())
        if (name.rfind("element_list_", 0) == 0 || name.rfind("mouse_list_", 0) == 0) names.push_back(name);
    return names;
}

// The switch's own state, nSwitch, is not saved here. A test that clicks must therefore click an
// even number of times or restore the state itself.
class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        ImportTable.PANELSentry.fnptr = reset_recording_panels();
        // These are the load values only as long as earlier tests have put the flags back; the
        // fixture saves what it finds.
        saved_on = ON_ICON.header.image_flags;
        saved_off = OFF_ICON.header.image_flags;
    }
    void TearDown() override {
        ON_ICON.header.image_flags = saved_on;
        OFF_ICON.header.image_flags = saved_off;
        // ElementTreeIsAChainOfThreeBitmaps expects a null image but does not use this fixture, so
        // a pointer left behind by an install would make it fail when it runs later.
        background.image = nullptr;
        ImportTable.PANELSentry.fnptr = nullptr;
    }
    UINT32 saved_on = 0, saved_off = 0;
};

TEST(FrameRecords, GaugeHeaderNamesTheSevenRoutinesInOrder) {
    EXPECT_EQ(gauge_header.gauge_header_version, 610u);
    EXPECT_STREQ(gauge_header.gauge_name, NAME_OF_GAUGE);
    EXPECT_EQ(gauge_header.elements_list, list);
    EXPECT_EQ(gauge_header.reserved, 0u);
    EXPECT_EQ(gauge_header.size_value, 38u);
    const void *routines[] = {
        (void *)gauge_header.query_routine,    (void *)gauge_header.install_routine,
        (void *)gauge_header.initialize_routine, (void *)gauge_header.update_routine,
        (void *)gauge_header.generate_routine, (void *)gauge_header.draw_routine,
        (void *)gauge_header.kill_routine};
    // Entry 0, the query routine, has no named function to compare with here; only the null check
    // below covers it. What it does is tested by QueryReachesTheHeadThroughTheHeader.
    EXPECT_EQ(routines[1], (void *)install_routine);
    EXPECT_EQ(routines[2], (void *)initialize_routine);
    EXPECT_EQ(routines[3], (void *)update_routine);
    EXPECT_EQ(routines[4], (void *)generate_routine);
    EXPECT_EQ(routines[5], (void *)draw_routine);
    EXPECT_EQ(routines[6], (void *)kill_routine);
    for (const void *routine : routines) EXPECT_NE(routine, nullptr);
}

struct ElementCase {
    const char *name;
    const ELEMENT_HEADER *element;
    UINT32 type, bitmap;
    SINT32 x, y;
    UINT32 flags;
    bool has_failures;
    const ELEMENT_HEADER *next;  // the one entry of its next list, or null for none
};

TEST(FrameRecords, ElementTreeIsAChainOfThreeBitmaps) {
    // Both icons have bits 0 and 1 set, but only the ON icon also has 0x40000000, the hidden bit,
    // so the gauge loads showing OFF. The last column links each row to the next: background, OFF
    // icon, ON icon, then none.
    const ElementCase cases[] = {
        {"background", &background.header, 0, 0x1000, 0, 0, 1, false, &OFF_ICON.header},
        {"OFF icon", &OFF_ICON.header, 4, 0x2003, 20, 20, 3, true, &ON_ICON.header},
        {"ON icon", &ON_ICON.header, 4, 0x2000, 21, 20, 0x40000003, true, nullptr},
    };
    for (const ElementCase &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.element->element_type, c.type);
        EXPECT_EQ(c.element->resource_id, c.bitmap);
        EXPECT_EQ(c.element->position.x, c.x);
        EXPECT_EQ(c.element->position.y, c.y);
        EXPECT_EQ(c.element->image_flags, c.flags);
        EXPECT_EQ(c.element->gauge, &gauge_header);
        if (c.next == nullptr) {
            EXPECT_EQ(c.element->next_element, nullptr);
        } else {
            // An ASSERT ends the test here, because the next two lines index the list and would
            // read through a null pointer.
            ASSERT_NE(c.element->next_element, nullptr);
            EXPECT_EQ(c.element->next_element[0], c.next);
            // The null second entry proves that the list holds one element and is terminated.
            EXPECT_EQ(c.element->next_element[1], nullptr);
        }
        if (!c.has_failures) {
            EXPECT_EQ(c.element->failure_list, nullptr);
        } else {
            ASSERT_NE(c.element->failure_list, nullptr);
            EXPECT_EQ(c.element->failure_list[0].failure_key, 1u);
            EXPECT_EQ(c.element->failure_list[0].action, 0u);
            // The failure list is one entry with key 1, closed by an entry whose key is 0.
            EXPECT_EQ(c.element->failure_list[1].failure_key, 0u);
            EXPECT_EQ(c.element->failure_list[1].action, 0u);
        }
    }
    EXPECT_EQ(list[0], &background.header);
    EXPECT_EQ(background.image, nullptr);
    for (const ELEMENT_ICON *icon : {&OFF_ICON, &ON_ICON}) {
        EXPECT_EQ(icon->image, nullptr);
        EXPECT_EQ(icon->num_icons, 2u);
        EXPECT_EQ(icon->switch_type, 0u);
        EXPECT_EQ(icon->switch_count, 0u);
        EXPECT_EQ(icon->cur_icon, 0);
        EXPECT_EQ(icon->dst_icon, 0);
        EXPECT_EQ(icon->picon_data, nullptr);
    }
}

TEST(FrameRecords, MouseRectanglesOneClickableChild) {
    // Only the second entry has an area, an event mask and a function. The others are held to an
    // empty box, mask 0 and a null function, so a second clickable area added by mistake fails
    // here.
    struct Expected {
        UINT32 kind;
        PIXBOX box;
        SINT32 cursor;
        UINT32 mask;
        MOUSE_FUNCTION function;
    } expected[] = {
        {1, {0, 0, 0, 0}, -1, 0, nullptr},
        {2, {0, 0, 40, 60}, 5, 0x20000000, MOUSE_FUNCTION_OF_GAUGE},
        {3, {0, 0, 0, 0}, -1, 0, nullptr},
        {0, {0, 0, 0, 0}, -1, 0, nullptr},
    };
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE("mouse rectangle " + std::to_string(i + 1));
        const MOUSERECT &r = mouse_rect[i];
        EXPECT_EQ(r.rect_type, expected[i].kind);
        EXPECT_EQ(r.relative_box.x, expected[i].box.x);
        EXPECT_EQ(r.relative_box.y, expected[i].box.y);
        EXPECT_EQ(r.relative_box.width, expected[i].box.width);
        EXPECT_EQ(r.relative_box.height, expected[i].box.height);
        EXPECT_EQ(r.cursor, expected[i].cursor);
        EXPECT_EQ(r.help_id, 0u);
        EXPECT_EQ(r.event_mask, expected[i].mask);
        EXPECT_EQ(r.mouse_function, expected[i].function);
    }
}

// The ON transition clears 0x40000000 in the ON icon and sets it in the OFF icon; OFF does the
// reverse. In the last case 0xC0000105 becomes 0x80000105 and 0x80000002 becomes 0xC0000002, with
// the remaining bits unchanged. The bit is set or cleared, not toggled, which is why repeating a
// transition has no further effect.
TEST_F(Frame, TransitionsChangeOnlyTheHiddenBit) {
    struct Case {
        const char *name;
        UINT32 on_before, off_before;
        std::vector<bool> steps;  // true: ON transition, false: OFF transition
        UINT32 on_after, off_after;
    } cases[] = {
        {"ON from load", 0x40000003, 3, {true}, 3, 0x40000003},
        {"OFF after ON restores load", 0x40000003, 3, {true, false}, 0x40000003, 3},
        {"ON twice is ON once", 0x40000003, 3, {true, true}, 3, 0x40000003},
        {"OFF from load changes nothing", 0x40000003, 3, {false}, 0x40000003, 3},
        {"bits 0 and 1 clear stay clear", 0x40000000, 0, {true}, 0, 0x40000000},
        {"other bits stay", 0xC0000105, 0x80000002, {true}, 0x80000105, 0xC0000002},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ON_ICON.header.image_flags = c.on_before;
        OFF_ICON.header.image_flags = c.off_before;
        // The flags are set once per case and the steps run one after another on them, so a later
        // step sees what the earlier one left.
        for (bool on : c.steps) on ? apply_on_transition(ON_ICON, OFF_ICON) : apply_off_transition(ON_ICON, OFF_ICON);
        EXPECT_EQ(ON_ICON.header.image_flags, c.on_after);
        EXPECT_EQ(OFF_ICON.header.image_flags, c.off_after);
    }
}

TEST_F(Frame, InstallBuildsElementsThenMouseThenRegisters) {
    PLATFORM_MODULE module_marker = {nullptr, 0};  // a module without resources: the click stays silent
    gauge_header.install_routine(&module_marker);
    const std::vector<std::string> expected = {"element_list_install", "mouse_list_install", "mouse_list_register"};
    // The mouse list is given the size of the background image, which exists only once the
    // elements are installed, so these two calls cannot change places.
    EXPECT_EQ(frame_services(), expected);
    const PanelCall install = recorder().calls_of("element_list_install").at(0);
    EXPECT_EQ(install.first, &background.header);
    EXPECT_EQ(install.second, &module_marker);
    const PanelCall mouse = recorder().calls_of("mouse_list_install").at(0);
    EXPECT_EQ(mouse.first, mouse_rect);
    EXPECT_EQ(mouse.second, &gauge_header);
    // The addresses are compared, not the sizes: the argument must point into the image itself,
    // and a copy holding equal numbers would fail.
    EXPECT_EQ(mouse.third, &recorder().background_image.size) << "the size of the image install just built";
    EXPECT_EQ(reinterpret_cast<const char *>(mouse.third) - reinterpret_cast<const char *>(&recorder().background_image), 4)
        << "the image's second field, behind one 32-bit word";
    const PanelCall reg = recorder().calls_of("mouse_list_register").at(0);
    EXPECT_EQ(reg.first, mouse_rect);
    EXPECT_EQ(reg.second, &gauge_header);
    gauge_header.kill_routine();
}

TEST_F(Frame, KillUnregistersBeforeKillingElements) {
    gauge_header.install_routine(nullptr);
    // The install's calls are dropped so that the list compared below holds only what the kill
    // does.
    recorder().calls.clear();
    gauge_header.kill_routine();
    const std::vector<std::string> expected = {"mouse_list_unregister", "element_list_kill"};
    EXPECT_EQ(frame_services(), expected);
    EXPECT_EQ(recorder().calls_of("mouse_list_unregister").at(0).first, mouse_rect);
    EXPECT_EQ(recorder().calls_of("mouse_list_unregister").at(0).second, &gauge_header);
    EXPECT_EQ(recorder().calls_of("element_list_kill").at(0).first, &background.header);
}

TEST_F(Frame, EachRoutineForwardsTheHead) {
    struct Case {
        const char *service;
        void (*call)();
    } cases[] = {
        {"element_list_initialize", [] { gauge_header.initialize_routine(); }},
        {"element_list_update", [] { gauge_header.update_routine(); }},
        {"element_list_plot", [] { gauge_header.draw_routine(); }},
        {"element_list_query", [] { gauge_header.query_routine(); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.service);
        recorder().calls.clear();
        c.call();
        // An ASSERT is needed because at(0) on the next line throws when the service was not
        // called. Comparing with a one-entry list also rejects a second frame service.
        ASSERT_EQ(frame_services(), std::vector<std::string>{c.service});
        EXPECT_EQ(recorder().calls_of(c.service).at(0).first, &background.header);
    }
    // The gauge's own update steps come first, the element-list update always last.
    recorder().calls.clear();
    gauge_header.update_routine();
    // This looks at the unfiltered calls, so a named-variable or key-event call made after the
    // element update would be caught too.
    EXPECT_EQ(recorder().services().back(), "element_list_update");
}

// Swapping the header's list shows that the routine reads the head from the header and not from
// the global list.
TEST_F(Frame, QueryReachesTheHeadThroughTheHeader) {
    ELEMENT_STATIC_IMAGE other = switch_background(&gauge_header, nullptr);
    ELEMENT_HEADER *other_list[] = {&other.header};
    gauge_header.elements_list = other_list;
    gauge_header.query_routine();
    // The list is put back before the expectation, since at(0) may throw and the header would then
    // keep pointing at a local array that is gone.
    gauge_header.elements_list = list;
    EXPECT_EQ(recorder().calls_of("element_list_query").at(0).first, &other.header);
}

TEST_F(Frame, GeneratePassesItsPhaseUnchanged) {
    // The value 7 would expose a phase reduced to 0 or 1, and the last two would expose a lost top
    // bit or a narrowed number.
    for (UINT32 phase : {0u, 1u, 7u, 0x80000000u, 0xFFFFFFFFu}) {
        recorder().calls.clear();
        gauge_header.generate_routine(phase);
        const PanelCall call = recorder().calls_of("element_list_generate").at(0);
        EXPECT_EQ(call.first, &background.header);
        EXPECT_EQ(call.value, phase);
    }
}

TEST_F(Frame, MouseFunctionReturnsZeroWhateverItIsPassed) {
    // The loops make six calls, four of them with bit 0x20000000 set in the second argument. Both
    // counts are even, so the switch ends where it began whether or not the function looks at that
    // bit.
    for (UINT32 a : {0u, 0xFFFFFFFFu})
        for (UINT32 b : {0u, 0x20000000u, 0xFFFFFFFFu}) EXPECT_EQ(MOUSE_FUNCTION_OF_GAUGE(a, b), 0);
    // An even number of clicks leaves the switch as it was.
    EXPECT_EQ(ON_ICON.header.image_flags, saved_on);
    EXPECT_EQ(nSwitch, 0);
}

TEST_F(Frame, DrawAndClickAllocateNothing) {
    fake_dsound_reset();
    // This replaces the recording table from SetUp, whose growing list of calls would add
    // allocations of its own to the count.
    ImportTable.PANELSentry.fnptr = reset_counting_panels();
    gauge_header.install_routine(&gauge_module_resources);
    // Without a sound object PlayGaugeSound returns 0 at once, and the loop would never exercise
    // the play path.
    ASSERT_NE(master.sound_object, nullptr) << "the click has its sound";
    // The count is taken after the install, which allocates the sound object; only drawing and
    // clicking have to be free of allocations.
    const unsigned long before = allocations_so_far();
    for (int i = 0; i < 10; ++i) {
        gauge_header.draw_routine();
        MOUSE_FUNCTION_OF_GAUGE(0, MOUSE_EVENT_LEFT_CLICK);
        // The click sound has a single buffer, and SelectFreeBuffer returns null while that buffer
        // plays. Without the stop, clicks during playback would start nothing and the count of ten
        // plays below would not be reached.
        StopGaugeSound(&master);  // so that the next click starts the sound again
    }
    EXPECT_EQ(allocations_so_far(), before);
    EXPECT_EQ(fake_dsound_calls_of(FAKE_PLAY), 10u) << "every click started the click sound";
    EXPECT_EQ(panel_counts().calls[PLOT], 10u);
    gauge_header.kill_routine();
    // The kill must release the click's buffer and then the device; a reference left on either
    // shows up here.
    EXPECT_EQ(fake_dsound_live_references(), 0u) << fake_dsound_describe_live();
}

// Every record and state word of the module, as bytes; the gauge header up to its host-owned tail.
struct ModuleBytes {
    const char *name;
    void *at;
    size_t bytes;
};
// The order must be the same on every call, because snapshots are matched to records by index
// alone.
std::vector<ModuleBytes> module_records() {
    // Cutting the header at host_fields keeps the test's pattern out of the snapshots, where it
    // would count as a difference. It also means that restore leaves those fields alone.
    return {{"Linkage", &Linkage, sizeof Linkage},
            {"ImportTable", &ImportTable, sizeof ImportTable},
            {"gauge_header before its host fields", &gauge_header, offsetof(GAUGEHDR, host_fields)},
            {"background", &background, sizeof background},
            {"OFF icon", &OFF_ICON, sizeof OFF_ICON},
            {"ON icon", &ON_ICON, sizeof ON_ICON},
            {"list", list, sizeof list},
            {"mouse_rect", mouse_rect, sizeof mouse_rect},
            {"master", &master, sizeof master},
            STATE_OF_GAUGE};
}
std::vector<std::vector<unsigned char>> snapshot() {
    std::vector<std::vector<unsigned char>> bytes;
    for (const ModuleBytes &r : module_records()) {
        const unsigned char *p = static_cast<const unsigned char *>(r.at);
        bytes.emplace_back(p, p + r.bytes);
    }
    return bytes;
}
// Expects bytes taken by snapshot. Pointers come back as plain addresses, so what they point to
// must still exist; memory behind them is neither saved nor restored.
void restore(const std::vector<std::vector<unsigned char>> &bytes) {
    std::vector<ModuleBytes> records = module_records();
    for (size_t i = 0; i < records.size(); ++i) std::memcpy(records[i].at, bytes[i].data(), records[i].bytes);
}
std::string call_text(const PanelCall &c) {
    char text[160];
    // Arguments are rendered as addresses, so two texts are comparable only within one run of the
    // program. A text too long for the array would be cut off, not written past its end.
    std::snprintf(text, sizeof text, " %p %p %p %u ", c.first, c.second, c.third, unsigned(c.value));
    return c.service + text + c.name;
}

// One whole life of the gauge: install, initialize, updates, generate, draws, two clicks, kill. The
// module has no resources, so the click stays silent and the sound element unchanged.
std::vector<std::string> whole_life() {
    // Starting with a fresh recorder keeps the calls of an earlier life out of the returned list.
    ImportTable.PANELSentry.fnptr = reset_recording_panels();
    gauge_header.query_routine();
    gauge_header.install_routine(nullptr);
    gauge_header.initialize_routine();
    for (int i = 0; i < 3; ++i) {
        gauge_header.update_routine();
        gauge_header.generate_routine(1);
        gauge_header.draw_routine();
        // The loop clicks three times, an odd number, so the switch does not end in its starting
        // position and the caller has to restore the records.
        MOUSE_FUNCTION_OF_GAUGE(0, MOUSE_EVENT_LEFT_CLICK);
    }
    gauge_header.update_routine();
    gauge_header.kill_routine();
    std::vector<std::string> calls;
    // The calls are turned into text now because the next life resets the recorder.
    for (const PanelCall &c : recorder().calls) calls.push_back(call_text(c));
    return calls;
}

TEST_F(Frame, TheHeadersHostFieldsAreZeroAtLoadAndNoGaugeCodeReadsOrWritesThem) {
    for (UINT32 word : gauge_header.host_fields) ASSERT_EQ(word, 0u) << "zeroed at load";
    const auto at_start = snapshot();

    const std::vector<std::string> calls_zeroed = whole_life();
    const auto after_zeroed = snapshot();
    for (UINT32 word : gauge_header.host_fields) EXPECT_EQ(word, 0u) << "written by the gauge";

    // The same life again from the same state, with the host's fields full of a pattern: the gauge
    // makes the same calls and leaves every record as before, and the pattern stays.
    restore(at_start);
    // Each word gets its own non-zero value, field 3 for example 0xA5C30003, so a cleared field
    // and two exchanged fields are both noticed.
    for (UINT32 i = 0; i < GAUGE_HEADER_HOST_WORDS; ++i) gauge_header.host_fields[i] = 0xA5C30000u | i;
    const std::vector<std::string> calls_patterned = whole_life();
    const auto after_patterned = snapshot();
    for (UINT32 i = 0; i < GAUGE_HEADER_HOST_WORDS; ++i)
        EXPECT_EQ(gauge_header.host_fields[i], 0xA5C30000u | i) << "host field " << i << " written by the gauge";
    EXPECT_EQ(calls_patterned, calls_zeroed) << "the gauge's calls depend on the host's fields";
    const std::vector<ModuleBytes> records = module_records();
    for (size_t i = 0; i < records.size(); ++i)
        EXPECT_EQ(after_patterned[i], after_zeroed[i]) << records[i].name << " differs when the host's fields are full";
    // If a life left every record untouched, the equal snapshots above would hold trivially.
    EXPECT_NE(after_zeroed, at_start) << "the life changed nothing, so it proves nothing";

    restore(at_start);
    // The restore does not reach the host fields, so they are zeroed separately for tests that
    // expect the load state.
    for (UINT32 &word : gauge_header.host_fields) word = 0;
}

// Windows passes 0 to 3 for process and thread attach and detach; the other two values lie outside
// that range. A zero result on process attach would make the module fail to load.
TEST(FrameEntryPoint, DllMainIsTrueForEveryReason) {
    for (UINT32 reason : {0u, 1u, 2u, 3u, 4u, 0xFFFFFFFFu}) EXPECT_EQ(DllMain(nullptr, reason, nullptr), 1) << reason;
}

}  // namespace
