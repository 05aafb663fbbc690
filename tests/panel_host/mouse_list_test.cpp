// Hit-testing a gauge's mouse rectangles: only registered child rectangles, by box and event mask,
// in the frame of the size given at install.
#include <gtest/gtest.h>

#include <climits>
#include <iterator>
#include <random>

#include "panel_host/host/mouse_list.h"

namespace {

SINT32 GAUGE_CALL first_function(UINT32, UINT32) { return 0; }
SINT32 GAUGE_CALL second_function(UINT32, UINT32) { return 0; }

// A parent holding two children (the second overlapping the first's right half) and a child box
// with no mouse function; the parent's own box covers everything but is never a target.
MOUSERECT rects[] = {
    {MOUSE_RECT_PARENT, {0, 0, 100, 100}, -1, 0, 0xFFFFFFFF, first_function},
    {MOUSE_RECT_CHILD, {10, 20, 40, 60}, 5, 0, 0x20000000, first_function},
    {MOUSE_RECT_CHILD, {30, 20, 40, 60}, 5, 0, 0x20000000 | 0x1, second_function},
    {MOUSE_RECT_CHILD, {80, 0, 10, 10}, 5, 0, 0x20000000, nullptr},
    {MOUSE_RECT_END_PARENT, {0, 0, 0, 0}, -1, 0, 0, nullptr},
    {MOUSE_RECT_EOL, {0, 0, 0, 0}, -1, 0, 0, nullptr},
};

const char *which(const MOUSERECT *hit) {
    if (hit == nullptr) return "none";
    return hit->mouse_function == first_function ? "first" : "second";
}

TEST(MouseList, AClickHitsTheFirstChildWhoseBoxAndMaskMatch) {
    const MouseList list{rects, {100, 100}, true};
    struct Case {
        PIXPOINT point;
        UINT32 event;
        const char *wanted;
    } cases[] = {
        {{10, 20}, 0x20000000, "first"},   // top-left corner is inside
        {{9, 20}, 0x20000000, "none"},     // just left of it
        {{10, 19}, 0x20000000, "none"},    // just above it
        {{49, 79}, 0x20000000, "first"},   // bottom-right pixel, where both boxes lie: list order
        {{50, 79}, 0x20000000, "second"},  // one past the first's width
        {{69, 79}, 0x20000000, "second"},
        {{70, 50}, 0x20000000, "none"},    // one past the second's width
        {{40, 80}, 0x20000000, "none"},    // one past both heights
        {{20, 50}, 0x1, "none"},           // only the second takes this event, and not here
        {{40, 50}, 0x1, "second"},         // the first does not take it: the second does
        {{40, 50}, 0x40000000, "none"},    // an event nobody takes
        {{85, 5}, 0x20000000, "none"},     // a child without a mouse function
        {{95, 95}, 0xFFFFFFFF, "none"},    // inside the parent only
    };
    for (const Case &c : cases)
        EXPECT_STREQ(which(hit_test(list, c.point, c.event)), c.wanted)
            << "click at (" << c.point.x << ", " << c.point.y << ") with event 0x" << std::hex << c.event;
}

TEST(MouseList, NothingIsHitWhileTheListIsNotRegistered) {
    const MouseList unregistered{rects, {100, 100}, false};
    EXPECT_STREQ(which(hit_test(unregistered, {20, 30}, 0x20000000)), "none");
    const MouseList never_installed{};
    EXPECT_STREQ(which(hit_test(never_installed, {20, 30}, 0x20000000)), "none");
}

TEST(MouseList, APlacedGaugesPointIsScaledIntoTheFrameOfItsInstallSize) {
    struct Case {
        PIXPOINT placed_point;
        PIXSIZE placed, frame;
        PIXPOINT wanted;
    } cases[] = {
        {{30, 40}, {60, 78}, {60, 78}, {30, 40}},    // placed at its own size
        {{61, 80}, {120, 156}, {60, 78}, {30, 40}},  // twice as large: halves, rounded down
        {{15, 20}, {30, 39}, {60, 78}, {30, 40}},    // half as large
        {{119, 155}, {120, 156}, {60, 78}, {59, 77}},
    };
    for (const Case &c : cases) {
        const PIXPOINT got = to_mouse_frame(c.placed_point, c.placed, c.frame);
        EXPECT_TRUE(got.x == c.wanted.x && got.y == c.wanted.y)
            << "(" << c.placed_point.x << ", " << c.placed_point.y << ") placed " << c.placed.width << "x"
            << c.placed.height << " gave (" << got.x << ", " << got.y << ")";
    }
    EXPECT_EQ(mouse_point_value({30, 40}), 30u | 40u << 16);
}

// A box at the ends of the 32-bit range: a point near 0 is far from it, whatever the subtraction.
TEST(MouseList, BoxesAtTheEndsOfTheRangeAreNotHitFromNearZero) {
    struct Case {
        PIXBOX box;
        PIXPOINT point;
        const char *wanted;
    } cases[] = {
        {{INT32_MIN, 0, 20, 20}, {30, 10}, "none"},           // 30 - INT32_MIN wraps in 32 bits
        {{0, INT32_MIN, 20, 20}, {10, 30}, "none"},
        {{INT32_MAX - 5, 0, 20, 20}, {INT32_MAX, 10}, "first"},  // its end is past INT32_MAX
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-2, -2}, "first"},
        {{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX}, {-1, -1}, "none"},
        {{10, 10, -5, 20}, {8, 15}, "none"},                  // a negative width holds nothing
    };
    for (const Case &c : cases) {
        MOUSERECT list[] = {{MOUSE_RECT_CHILD, c.box, 5, 0, 0x20000000, first_function},
                            {MOUSE_RECT_EOL, {0, 0, 0, 0}, -1, 0, 0, nullptr}};
        EXPECT_STREQ(which(hit_test(MouseList{list, {40, 40}, true}, c.point, 0x20000000)), c.wanted)
            << "box at (" << c.box.x << ", " << c.box.y << ") clicked at (" << c.point.x << ", " << c.point.y << ")";
    }
}

// The click-area outline and the hit test agree on every pixel of the gauge: placed_area holds
// exactly the pixels whose click lands in the box, for generated boxes (many at the ends of the
// range), frames (up to the largest) and shown sizes.
TEST(MouseList, TheClickAreaHoldsExactlyThePixelsThatHitTheBox) {
    std::mt19937 random(20261218u);
    const SINT32 edges[] = {INT32_MIN, INT32_MIN + 1, -1000, -1, 0, 1, 7, 39, 40, 1000, INT32_MAX - 20, INT32_MAX};
    const UINT32 frames[] = {1, 3, 40, 41, 97, 1000, 0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu};
    auto coordinate = [&] {
        return random() % 2 != 0 ? edges[random() % std::size(edges)] : SINT32(int(random() % 200) - 50);
    };
    auto length = [&] {
        const uint32_t kind = random() % 4;
        return kind == 0 ? SINT32(random()) : kind == 1 ? INT32_MAX : SINT32(int(random() % 120) - 10);
    };
    int rounds_with_area = 0, rounds_at_edges = 0;
    for (int round = 0; round < 3000; ++round) {
        const PIXBOX box{coordinate(), coordinate(), length(), length()};
        const PIXSIZE frame{frames[random() % std::size(frames)], frames[random() % std::size(frames)]};
        const PIXSIZE shown{UINT32(1 + random() % 48), UINT32(1 + random() % 48)};
        MOUSERECT list[] = {{MOUSE_RECT_CHILD, box, 5, 0, 0x20000000, first_function},
                            {MOUSE_RECT_EOL, {0, 0, 0, 0}, -1, 0, 0, nullptr}};
        const MouseList mouse{list, frame, true};
        const PIXBOX area = placed_area(box, frame, shown);
        rounds_with_area += area.width != 0 ? 1 : 0;
        rounds_at_edges += box.x < -1000 || box.x > 1000 || box.y < -1000 || box.y > 1000 ? 1 : 0;
        for (SINT32 y = 0; y < SINT32(shown.height); ++y)
            for (SINT32 x = 0; x < SINT32(shown.width); ++x) {
                const bool hit = hit_test(mouse, to_mouse_frame({x, y}, shown, frame), 0x20000000) != nullptr;
                const bool in_area = x >= area.x && x < area.x + area.width && y >= area.y && y < area.y + area.height;
                ASSERT_EQ(hit, in_area) << "box (" << box.x << ", " << box.y << ", " << box.width << ", " << box.height
                                        << ") in frame " << frame.width << "x" << frame.height << " shown at "
                                        << shown.width << "x" << shown.height << ", pixel (" << x << ", " << y << ")";
            }
    }
    // The generated cases reach both kinds: boxes that hold pixels, and boxes at the range's ends.
    EXPECT_GT(rounds_with_area, 300);
    EXPECT_GT(rounds_at_edges, 300);
}

TEST(MouseList, AListWithoutItsEndRecordIsRefused) {
    std::vector<MOUSERECT> endless(MAX_MOUSE_RECTS + 1, MOUSERECT{MOUSE_RECT_CHILD, {0, 0, 1, 1}, 5, 0, 1, first_function});
    std::vector<const MOUSERECT *> records;
    const std::string fault = collect_mouse_rects(endless.data(), records);
    EXPECT_NE(fault.find("no end record"), std::string::npos) << "said \"" << fault << "\"";
    EXPECT_STREQ(which(hit_test(MouseList{endless.data(), {1, 1}, true}, {0, 0}, 1)), "none");
}

}  // namespace
