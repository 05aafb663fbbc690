// The panel driving a real (small) gauge module: pictures built at install and released at kill,
// the plot, clicks through registered rectangles only, host variable 10 and the key events, and the
// refusal of modules and calls that a panel system cannot take.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "panel_host/text/bench_error.h"
#include "panel_host/host/element_tree.h"
#include "panel_host/host/panel.h"

namespace {

// Takes a Panel through the life of a gauge module, from load through install, initialize, update,
// draw and click to kill, and checks both the results and the refusals. The helpers below give the
// tests their view inside: one finds a variable in the loaded module by name, one flattens the
// gauge's element tree into a list, and one turns a thrown BenchError into text. The fixture's
// click counters live in the module itself, so a test holds references to them and sees them
// change after each click. Order matters throughout: kill and draw are refused in the wrong state,
// and elements are listed before kill so that their cleared picture fields can be examined
// afterwards.
UINT32 &fixture_word(PlacedGauge &gauge, const char *name) {
    void *word = dlsym(gauge.module.os_handle, name);
    EXPECT_NE(word, nullptr) << name;
    return *static_cast<UINT32 *>(word);
}

// collect_elements reports trouble as text, so an empty string means the whole tree was walked.
// The list holds pointers to the gauge's own headers, not copies, which is why a later change to
// an element shows through a list made earlier.
std::vector<ELEMENT_HEADER *> elements_of(PlacedGauge &gauge) {
    std::vector<ELEMENT_HEADER *> elements;
    EXPECT_EQ(collect_elements(gauge.head, elements), "");
    return elements;
}

// Only BenchError is caught; an exception of another type escapes and fails the test by itself.
// The text for a call that did not throw holds none of the wanted messages, so a missing refusal
// fails the search that follows.
std::string error_of(const std::function<void()> &call) {
    try {
        call();
    } catch (const BenchError &error) {
        return error.what();
    }
    return "(no error)";
}

TEST(Panel, InstallBuildsEveryElementsPictureFromItsBitmapAndKillReleasesThem) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    panel.install(gauge);
    const std::vector<ELEMENT_HEADER *> elements = elements_of(gauge);
    // Fatal on purpose: the loop indexes the three wanted rows by element position, so a fourth
    // element would read past their end.
    ASSERT_EQ(elements.size(), 3u) << "background and two icons";
    struct Wanted {
        UINT32 id, width, height;
    } wanted[] = {{0x1000, 12, 10}, {0x2000, 4, 3}, {0x2003, 3, 3}};
    for (size_t i = 0; i < elements.size(); ++i) {
        // element_image_field gives the address of the field that holds the picture pointer, hence
        // the dereference. The same field is read again after kill, when it must be null.
        const IMAGE *image = *element_image_field(*elements[i]);
        ASSERT_NE(image, nullptr) << "element " << resource_id_text(elements[i]->resource_id) << " has no picture";
        EXPECT_EQ(elements[i]->resource_id, wanted[i].id);
        EXPECT_EQ(image->size.width, wanted[i].width) << resource_id_text(wanted[i].id);
        EXPECT_EQ(image->size.height, wanted[i].height) << resource_id_text(wanted[i].id);
    }
    EXPECT_EQ(gauge.mouse.size.width, 12u) << "mouse_list_install was given the background picture's size";
    EXPECT_EQ(gauge.mouse.size.height, 10u);

    panel.initialize(gauge);
    panel.kill(gauge);
    // Uses the list made before kill, since the headers outlive the pictures they pointed at. A
    // field left unchanged here would be a dangling pointer.
    for (ELEMENT_HEADER *element : elements)
        EXPECT_EQ(*element_image_field(*element), nullptr)
            << "element " << resource_id_text(element->resource_id) << " still points at a released picture";
    panel.close();
}

TEST(Panel, DrawShowsTheShownElementsWithBlackSeeThroughWhereverItSitsInThePalette) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    panel.install(gauge);
    panel.initialize(gauge);
    panel.draw(gauge);
    // Fatal, because the pixels read below mean nothing if no plot took place.
    ASSERT_TRUE(gauge.drawn);
    const Surface &s = gauge.surface;
    // Rows are stored one after another from the top: on a surface 12 wide, (7, 5) is pixel 5 * 12
    // + 7 = 67. The row is widened to size_t before the multiplication.
    auto pixel = [&](uint32_t x, uint32_t y) { return s.pixels[size_t(y) * s.width + x]; };
    struct Case {
        uint32_t x, y, wanted;
        const char *why;
    } cases[] = {
        {0, 0, 0, "the hidden icon's white is not drawn, the background's black (index 5) is see-through"},
        {1, 1, SURFACE_DRAWN | 0x00FF00, "palette index 0 is green in the background and is drawn"},
        {2, 2, SURFACE_DRAWN | 0x00FF00, "the green square's far corner"},
        {3, 3, 0, "background black"},
        {6, 4, 0, "the icon's black at palette index 254 is see-through"},
        {7, 5, SURFACE_DRAWN | 0xFFFFFF, "the icon's white, at its position (6, 4) within the gauge"},
        {8, 5, SURFACE_DRAWN | 0xFFFFFF, "the icon's other white pixel"},
        {9, 5, 0, "the icon's black"},
    };
    // Icon pixels are found by subtracting its position (6, 4): surface (7, 5) is the icon's (1,
    // 1), (8, 5) its (2, 1), and (9, 5) its (3, 1) in the last of four columns. A wanted value of
    // 0 means that nothing was drawn there, which differs from a drawn black, as that would carry
    // SURFACE_DRAWN.
    for (const Case &c : cases)
        EXPECT_EQ(pixel(c.x, c.y), c.wanted) << "(" << c.x << ", " << c.y << "): " << c.why << "; got 0x" << std::hex
                                             << pixel(c.x, c.y);
    ASSERT_EQ(gauge.last_drawn.size(), 2u);
    // The list follows drawing order, so index 1 is what was drawn after the background. The
    // hidden icon 0x2003 must be absent, not merely invisible.
    EXPECT_EQ(gauge.last_drawn[1]->resource_id, 0x2000u) << "the shown icon, not the hidden one";
    panel.close();
}

TEST(Panel, AClickCallsTheMouseFunctionOnlyInsideARegisteredChildBoxScaledToThePlacedSize) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    // These are references into the module's memory, so each read below gives the value after the
    // latest click.
    UINT32 &clicks = fixture_word(gauge, "fixture_clicks");
    UINT32 &last_point = fixture_word(gauge, "fixture_last_point");
    UINT32 &last_event = fixture_word(gauge, "fixture_last_event");

    EXPECT_FALSE(panel.click(gauge, {3, 3}, MOUSE_EVENT_LEFT_CLICK)) << "a click before install";
    panel.install(gauge);
    panel.initialize(gauge);

    // The child box is (2, 2) 6 x 4 in the gauge's 12 x 10 frame.
    struct Case {
        // A placed size of 0 x 0 stands for the gauge's own size, here 12 x 10.
        PIXSIZE placed;
        PIXPOINT at;
        UINT32 event;
        bool called;
        // x is in the low 16 bits and y in the high ones, in the gauge's own frame and not as
        // placed. At 24 x 20 the point (15, 11) becomes 15 * 12 / 24 = 7 and 11 * 10 / 20 = 5 with
        // the fractions dropped, so the function gets 7 | 5 << 16. The next column, 16, becomes 8
        // and is outside, because the box covers columns 2 to 7.
        UINT32 point;  // what the mouse function is given, when called
    } cases[] = {
        {{0, 0}, {2, 2}, MOUSE_EVENT_LEFT_CLICK, true, 2 | 2 << 16},
        {{0, 0}, {7, 5}, MOUSE_EVENT_LEFT_CLICK, true, 7 | 5 << 16},
        {{0, 0}, {8, 5}, MOUSE_EVENT_LEFT_CLICK, false, 0},
        {{0, 0}, {7, 6}, MOUSE_EVENT_LEFT_CLICK, false, 0},
        {{0, 0}, {1, 3}, MOUSE_EVENT_LEFT_CLICK, false, 0},
        {{0, 0}, {4, 4}, 0x1, false, 0},
        {{24, 20}, {4, 4}, MOUSE_EVENT_LEFT_CLICK, true, 2 | 2 << 16},  // twice as large
        {{24, 20}, {15, 11}, MOUSE_EVENT_LEFT_CLICK, true, 7 | 5 << 16},
        {{24, 20}, {16, 11}, MOUSE_EVENT_LEFT_CLICK, false, 0},
        {{24, 20}, {3, 4}, MOUSE_EVENT_LEFT_CLICK, false, 0},
    };
    for (const Case &c : cases) {
        gauge.placed_size = c.placed;
        // The counter keeps growing over the rows, so each row looks only at the difference its
        // own click made.
        const UINT32 before = clicks;
        const bool called = panel.click(gauge, c.at, c.event);
        const std::string what = "click at (" + std::to_string(c.at.x) + ", " + std::to_string(c.at.y) + ") placed " +
                                 std::to_string(c.placed.width) + "x" + std::to_string(c.placed.height);
        EXPECT_EQ(called, c.called) << what;
        EXPECT_EQ(clicks - before, c.called ? 1u : 0u) << what;
        // Without a call the module keeps the point and event of an earlier click, so they are
        // compared only when this click was to be delivered.
        if (c.called) {
            EXPECT_EQ(last_point, c.point) << what << ": point 0x" << std::hex << last_point;
            EXPECT_EQ(last_event, c.event) << what << ": event 0x" << std::hex << last_event;
        }
    }

    // Back at its own size, (4, 4) lies inside the child box and would land if the list were still
    // registered. The refusal below is therefore due to kill and not to a miss.
    gauge.placed_size = {};
    panel.kill(gauge);
    const UINT32 before = clicks;
    EXPECT_FALSE(panel.click(gauge, {4, 4}, MOUSE_EVENT_LEFT_CLICK)) << "a click after kill unregistered the list";
    EXPECT_EQ(clicks, before) << "the mouse function ran after kill";
    panel.close();
}

// The outlines that `snapshot --click-areas` draws: exactly the panel pixels whose clicks land, at
// the gauge's own size and placed larger, smaller or out of proportion.
TEST(Panel, ClickAreasAreExactlyThePixelsWhoseClicksLand) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    EXPECT_TRUE(panel.click_areas().empty()) << "areas before install";
    panel.install(gauge);
    panel.initialize(gauge);
    // A place away from the origin keeps panel and gauge coordinates apart; at (0, 0) a forgotten
    // offset would go unnoticed.
    gauge.place = {30, 40};
    // These are its own size, twice, one and a half times, a stretched shape and one smaller than
    // the frame. At 24 x 20 the box covers gauge columns 4 to 15 and rows 4 to 11, so the area
    // must start at panel point (34, 44) and measure 12 x 8. At the uneven scales a rounding
    // difference between the outline and the hit test would show as a wrong edge pixel.
    for (const PIXSIZE placed : {PIXSIZE{0, 0}, PIXSIZE{24, 20}, PIXSIZE{18, 15}, PIXSIZE{7, 23}, PIXSIZE{5, 3}}) {
        gauge.placed_size = placed;
        const std::vector<PIXBOX> areas = panel.click_areas();
        const std::string what = "placed " + std::to_string(placed.width) + "x" + std::to_string(placed.height);
        ASSERT_EQ(areas.size(), 1u) << what;
        const PIXBOX box = areas[0];
        // Resolves a placed size of 0 x 0 to the real one; looping over placed_size itself would
        // visit no pixel in the first round.
        const PIXSIZE shown = gauge.shown_size();
        for (SINT32 y = 0; y < SINT32(shown.height); ++y)
            for (SINT32 x = 0; x < SINT32(shown.width); ++x) {
                // The area is in panel coordinates while click takes a point from the gauge's
                // corner, so the offset is added for the comparison only. The box is half open:
                // its right and bottom limits are already outside.
                const SINT32 px = gauge.place.x + x, py = gauge.place.y + y;
                const bool inside = px >= box.x && px < box.x + box.width && py >= box.y && py < box.y + box.height;
                EXPECT_EQ(panel.click(gauge, {x, y}, MOUSE_EVENT_LEFT_CLICK), inside)
                    << what << ": pixel (" << x << ", " << y << ") against the area at (" << box.x << ", " << box.y
                    << ") " << box.width << "x" << box.height;
            }
    }
    panel.kill(gauge);
    EXPECT_TRUE(panel.click_areas().empty()) << "areas after kill unregistered the list";
    panel.close();
}

// `click GAUGE` clicks at click_point_of: a point that the hit test takes, at any placed size, also
// for a list given a size of 0 x 0 (its boxes then relative to the gauge as shown).
TEST(Panel, TheClickPointOfAGaugeIsOneWhoseClickLands) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    panel.install(gauge);
    panel.initialize(gauge);
    // The test overwrites the list's size below, so the one given at install is kept to use as the
    // first frame and to put back at the end.
    const PIXSIZE given = gauge.mouse.size;
    for (const PIXSIZE frame : {given, PIXSIZE{0, 0}})
        for (const PIXSIZE placed : {PIXSIZE{0, 0}, PIXSIZE{24, 20}, PIXSIZE{18, 15}, PIXSIZE{7, 23}}) {
            // With a list size of 0 x 0 the child box is not scaled. Placed 7 x 23, its columns 2
            // to 7 then run one past the gauge's last column, 6, and the chosen point must still
            // land.
            gauge.mouse.size = frame;
            gauge.placed_size = placed;
            const PIXPOINT at = panel.click_point_of(gauge);
            EXPECT_TRUE(panel.click(gauge, at, MOUSE_EVENT_LEFT_CLICK))
                << "list size " << frame.width << "x" << frame.height << ", placed " << placed.width << "x"
                << placed.height << ": click point (" << at.x << ", " << at.y << ")";
        }
    gauge.mouse.size = given;
    gauge.placed_size = {};
    panel.close();
}

// The outline colour is one that no picture of our gauges uses, in either lever position.
TEST(Panel, TheClickAreaColourIsInNoGaugePicture) {
    Panel panel;
    for (const char *name : {"lumatog", "ombrix"}) {
        PlacedGauge &gauge = panel.load(name, std::string(NATIVE_GAUGES) + "/" + name + ".so");
        panel.install(gauge);
        panel.initialize(gauge);
    }
    // The first round draws the levers as initialize left them; the second clicks each gauge once
    // before drawing.
    for (int position = 0; position < 2; ++position) {
        // The entries point at surfaces that the gauges own, so the list is built anew each round
        // and used while the panel is still open.
        std::vector<PlacedSurface> shown;
        for (const auto &gauge : panel.gauges()) {
            if (position == 1) panel.click(*gauge, panel.click_point_of(*gauge), MOUSE_EVENT_LEFT_CLICK);
            // The update stands between click and draw so that the plot shows the gauge's state
            // after the click.
            panel.update(*gauge);
            panel.draw(*gauge);
            shown.push_back({&gauge->surface, gauge->place, gauge->shown_size()});
        }
        const PanelPicture picture = compose_panel({200, 100}, 0x46505A, shown);
        size_t found = 0;
        // Three bytes make a pixel, red first. They are packed as 0xRRGGBB to compare with the
        // colour constant in one step.
        for (size_t i = 0; i < picture.rgb.size(); i += 3)
            found += (uint32_t(picture.rgb[i]) << 16 | uint32_t(picture.rgb[i + 1]) << 8 | picture.rgb[i + 2]) ==
                     CLICK_AREA_COLOUR;
        EXPECT_EQ(found, 0u) << "pixels of the click area colour with the levers in position " << position;
    }
    panel.close();
}

TEST(Panel, AClickOnThePanelGoesToTheTopmostGaugeWithARectangleThere) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    gauge.place = {100, 50};
    panel.install(gauge);
    // The panel point less the gauge's place, (104 - 100, 54 - 50), gives (4, 4), which is inside
    // the child box. The gauge has been installed but not initialized, and the click is still
    // delivered.
    EXPECT_EQ(panel.click_panel({104, 54}, MOUSE_EVENT_LEFT_CLICK), &gauge);
    EXPECT_EQ(fixture_word(gauge, "fixture_last_point"), 4u | 4u << 16) << "the point is within the gauge";
    // Taken as a gauge point, (4, 4) would hit the box, so a null result shows that the place is
    // subtracted first.
    EXPECT_EQ(panel.click_panel({4, 4}, MOUSE_EVENT_LEFT_CLICK), nullptr) << "a point off the gauge";
    panel.close();
}

// The gauge under a panel point, as clicks, the live pointer and its readout find it: the last one
// in panel order whose place at its shown size holds the point, and the point from its corner.
TEST(Panel, TheGaugeUnderAPointIsTheTopmostWhosePlaceHoldsIt) {
    Panel panel;
    // Two different module files are needed because one file cannot be on the panel twice. Neither
    // is installed: the search uses only place and shown size, so the second one's malformed
    // bitmap plays no part.
    PlacedGauge &below = panel.load("below", FIXTURE_GAUGE);
    PlacedGauge &above = panel.load("above", FIXTURE_BAD_BITMAP_GAUGE);
    below.place = {10, 10};
    below.placed_size = {40, 30};  // x 10 to 49, y 10 to 39
    above.place = {30, -5};
    above.placed_size = {20, 20};  // x 30 to 49, y -5 to 14
    struct Case {
        // The last row is the lowest SINT32. Subtracting the place, 10, from it does not fit in 32
        // bits, so a search that did so in SINT32 would overflow instead of finding no gauge. It
        // is written as a subtraction because 2147483648 does not fit an int.
        PIXPOINT point;
        const PlacedGauge *under;
        // The point from the found gauge's corner: (35, 12) on the gauge placed at (30, -5) is (5,
        // 17).
        PIXPOINT at;
    } cases[] = {
        {{10, 10}, &below, {0, 0}},
        {{49, 39}, &below, {39, 29}},
        {{50, 20}, nullptr, {}},
        {{20, 40}, nullptr, {}},
        {{9, 20}, nullptr, {}},
        {{35, 12}, &above, {5, 17}},  // on both: the later one
        {{30, -5}, &above, {0, 0}},
        {{35, 15}, &below, {25, 5}},
        {{-2147483647 - 1, 12}, nullptr, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.point.x) + "," + std::to_string(c.point.y));
        // No row wants (-1, -1), so a gauge found without its point being handed over is noticed.
        PIXPOINT at{-1, -1};
        const PlacedGauge *found = panel.gauge_under(c.point, [&](PlacedGauge &, PIXPOINT from_corner) {
            at = from_corner;
            return true;
        });
        EXPECT_EQ(found, c.under);
        // Without a function to ask, the first gauge from the top that holds the point is taken,
        // the same answer as from one that accepts everything.
        EXPECT_EQ(panel.gauge_under(c.point), c.under);
        if (c.under != nullptr) {
            EXPECT_EQ(at.x, c.at.x);
            EXPECT_EQ(at.y, c.at.y);
        }
    }
    // A gauge that does not take the point passes it to the one below.
    EXPECT_EQ(panel.gauge_under({35, 12}, [&](PlacedGauge &g, PIXPOINT) { return &g != &above; }), &below);
    panel.close();
}

TEST(Panel, KeyEventsAreLoggedAndSetHostVariable10) {
    Panel panel;
    // Starts at neither 0 nor 1, so the first event has to write the variable for its row to pass.
    panel.variables.set(HOST_VARIABLE_NAV_LIGHTS, 0.25);
    struct Case {
        UINT32 event;
        FLOAT64 wanted;
    } cases[] = {{0x10208, 1.0}, {0x10209, 0.0}, {0x10208, 1.0}, {0x12345, 1.0}, {0x10209, 0.0}, {0x12345, 0.0}};
    // 0x10208 sets the variable to 1 and 0x10209 to 0. 0x12345 comes once after each of them and
    // must leave the value alone, yet it is logged like the others.
    for (size_t i = 0; i < std::size(cases); ++i) {
        panel.trigger_key_event(cases[i].event, 0);
        EXPECT_TRUE(same_float(panel.variables.value(10), cases[i].wanted))
            << "after event 0x" << std::hex << cases[i].event << " host variable 10 is "
            << float_text(panel.variables.value(10));
        // Fatal, since the last run is read next and an empty log has none.
        ASSERT_EQ(panel.key_events.total(), i + 1);
        EXPECT_EQ(panel.key_events.runs().back().id, cases[i].event);
    }
}

TEST(Panel, LookupVarAnswersHostVariable10BitForBit) {
    Panel panel;
    // NaN is unequal to itself and -0.0 equals 0.0 under ==, so the looked-up value is compared by
    // its bytes.
    const FLOAT64 values[] = {std::numeric_limits<FLOAT64>::quiet_NaN(), -0.0, 0.0, -1.0, 1.0,
                              std::numeric_limits<FLOAT64>::denorm_min(), -std::numeric_limits<FLOAT64>::infinity()};
    for (FLOAT64 value : values) {
        panel.variables.set(10, value);
        // The 123.0 is none of the values under test, so a lookup that leaves the record alone is
        // caught.
        MODULE_VAR nav1{10, nullptr, 0, 123.0, 0.0};
        panel.lookup_var(&nav1);
        EXPECT_EQ(std::memcmp(&nav1.var_value, &value, sizeof value), 0)
            << "set " << float_text(value) << ", looked up " << float_text(nav1.var_value);
    }
    MODULE_VAR other{11, nullptr, 0, 123.0, 0.0};
    panel.lookup_var(&other);
    EXPECT_TRUE(same_float(other.var_value, 0.0)) << "a variable nobody set reads " << float_text(other.var_value);
}

TEST(Panel, ModulesThatAreNotGaugesAreRefusedNamingTheFileAndWhy) {
    struct Case {
        const char *file;
        const char *says;
    } cases[] = {
        {"/nonexistent/ghost.so", "cannot load /nonexistent/ghost.so"},
        {NOT_A_MODULE_FILE, "cannot load"},
        {FIXTURE_WITHOUT_IMPORT_TABLE_GAUGE, "no ImportTable export: not a gauge module"},
        {FIXTURE_BAD_ID_GAUGE, "Linkage has module id 0x14, not a gauge module's 0x13"},
    };
    for (const Case &c : cases) {
        // A fresh panel for each file, so that the check for an empty gauge list concerns this
        // refusal alone.
        Panel panel;
        const std::string error = error_of([&] { panel.load("g", c.file); });
        // Only part of the message is searched for, which leaves room for further detail such as
        // the system loader's own reason.
        EXPECT_NE(error.find(c.says), std::string::npos) << c.file << ": said \"" << error << "\"";
        EXPECT_TRUE(panel.gauges().empty()) << c.file << " was left on the panel";
    }
}

TEST(Panel, AModuleAlreadyOnThePanelIsNotLoadedASecondTime) {
    // Loading the same file again hands back the same module, whose one gauge is already placed.
    Panel panel;
    panel.load("first", FIXTURE_GAUGE);
    // The second name is free, so the refusal comes from the module being the same one. The
    // message names the gauge that holds it.
    const std::string error = error_of([&] { panel.load("second", FIXTURE_GAUGE); });
    EXPECT_NE(error.find("is already loaded as first"), std::string::npos) << "said \"" << error << "\"";
    EXPECT_EQ(panel.gauges().size(), 1u);
    panel.close();
}

TEST(Panel, AMalformedBitmapEndsInstallWithAnErrorNamingTheModuleAndTheId) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_BAD_BITMAP_GAUGE);
    const std::string error = error_of([&] { panel.install(gauge); });
    // The wanted text stops before the sizes; the file and the bitmap id in front are what lead a
    // reader to the faulty picture.
    const std::string wanted = std::string(FIXTURE_BAD_BITMAP_GAUGE) + ": bitmap 0x2000: pixel rows need";
    EXPECT_NE(error.find(wanted), std::string::npos) << "said \"" << error << "\"";
}

TEST(Panel, TheHeadersHostFieldsHoldTheBenchsPatternFromInstallAndAChangeEndsKill) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    for (UINT32 word : gauge.header->host_fields) ASSERT_EQ(word, 0u) << "zeroed in the module as loaded";
    panel.install(gauge);
    panel.initialize(gauge);
    // Word i holds 0xB0C70000 + i, so the last of the 32, index 31, holds 0xB0C7001F.
    EXPECT_EQ(gauge.header->host_fields[0], 0xB0C70000u);
    EXPECT_EQ(gauge.header->host_fields[GAUGE_HEADER_HOST_WORDS - 1], 0xB0C70000u + GAUGE_HEADER_HOST_WORDS - 1);
    panel.kill(gauge);  // untouched: kill passes

    // A gauge that wrote into the host's fields, at the first word, one inside and the last.
    struct Case {
        // The last row writes 0xB0C7001E, the value that belongs to word 30. A check for the
        // pattern's upper half alone would let it pass, so each word has to be compared with its
        // own number.
        UINT32 word, written;
        const char *said;
    } cases[] = {
        {0, 0, "fixture: gauge_header.host_fields[0] is 0x00000000, not the bench's 0xB0C70000"},
        {5, 0, "fixture: gauge_header.host_fields[5] is 0x00000000, not the bench's 0xB0C70005"},
        {GAUGE_HEADER_HOST_WORDS - 1, 0xB0C7001E,
         "fixture: gauge_header.host_fields[31] is 0xB0C7001E, not the bench's 0xB0C7001F"},
    };
    for (const Case &c : cases) {
        // The kill of the round before ended in an error, yet install must be accepted again and
        // refill the whole pattern. If word 0 stayed 0 from the first row, the second row would be
        // told of word 0 and not of word 5.
        panel.install(gauge);
        panel.initialize(gauge);
        gauge.header->host_fields[c.word] = c.written;
        const std::string error = error_of([&] { panel.kill(gauge); });
        EXPECT_NE(error.find(c.said), std::string::npos) << "word " << c.word << ": said \"" << error << "\"";
    }
}

TEST(Panel, RoutinesOutOfTheHostsOrderAreRefused) {
    Panel panel;
    PlacedGauge &gauge = panel.load("fixture", FIXTURE_GAUGE);
    struct Case {
        const char *what;
        std::function<void()> call;
        const char *says;
    } cases[] = {
        {"update before install", [&] { panel.update(gauge); }, "cannot update fixture while it is loaded"},
        {"kill before install", [&] { panel.kill(gauge); }, "cannot kill fixture while it is loaded"},
        {"initialize before install", [&] { panel.initialize(gauge); }, "cannot initialize fixture while it is loaded"},
    };
    for (const Case &c : cases) {
        // A refused call must leave the state as it was: all three rows expect the gauge to be
        // still loaded, and the install after them must succeed.
        const std::string error = error_of(c.call);
        EXPECT_NE(error.find(c.says), std::string::npos) << c.what << ": said \"" << error << "\"";
    }
    panel.install(gauge);
    // The gauge goes from loaded to installed to initialized, and draw needs the last of these.
    // The refused draw leaves it installed, which the second install's message then names.
    EXPECT_NE(error_of([&] { panel.draw(gauge); }).find("while it is installed"), std::string::npos)
        << "draw before initialize";
    EXPECT_NE(error_of([&] { panel.install(gauge); }).find("while it is installed"), std::string::npos)
        << "a second install without kill";
    panel.close();
}

}  // namespace
