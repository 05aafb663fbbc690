// The lamp strip under a snapshot: the panel's pixels unchanged above it, one lamp a power flag in
// binding order and the nav lights' lamp last, each lit, unlit or (as an empty frame) unbound.
#include <gtest/gtest.h>

#include "gauge_frame/power_flag_names.h"
#include "panel_host/host/panel_lamps.h"

namespace {

// Packs three bytes, row by row from the top, into 0xRRGGBB, so a grey of 0x46 reads 0x464646. x
// and y are not checked against the picture.
uint32_t pixel(const PanelPicture &p, uint32_t x, uint32_t y) {
    const uint8_t *at = &p.rgb[(size_t(y) * p.width + x) * 3];
    return uint32_t(at[0]) << 16 | uint32_t(at[1]) << 8 | at[2];
}

// Makes one lamp for each power flag name, in that list's order. The list is still empty only for
// the first, which alone gets its own state.
std::vector<FlagLamp> lamps_with(LampState first, LampState rest) {
    std::vector<FlagLamp> lamps;
    for (const char *name : power_flag_names) lamps.push_back({name, lamps.empty() ? first : rest, 0, ""});
    return lamps;
}

TEST(PanelLamps, TheStripHoldsEveryLampInOrderUnderTheUnchangedPanel) {
    struct Case {
        uint32_t panel_width;
        // For a width of 150, 148 / 12 gives 12; for 5, 3 / 12 gives 0, raised to 1.
        uint32_t per_row;  // lamps a row: (width - 2) / 12, at least 1
    } cases[] = {{150, 12}, {300, 24}, {1000, 83}, {5, 1}};
    for (const Case &c : cases) {
        PanelPicture panel{c.panel_width, 7, std::vector<uint8_t>(size_t(c.panel_width) * 7 * 3, 0x46)};
        const PanelPicture strip = with_lamp_strip(panel, lamps_with(LampState::unbound, LampState::lit), false);
        // 25 places are 23 flags, an empty one and the nav lights, rounded up to whole rows: 3
        // rows at 12 a row, 25 at 1.
        const uint32_t rows = (25 + c.per_row - 1) / c.per_row;
        // A margin of 2 and one lamp's step of 12 need 14 pixels, so the panel 5 wide gets a wider
        // strip.
        ASSERT_EQ(strip.width, std::max<uint32_t>(c.panel_width, 14)) << c.panel_width;
        ASSERT_EQ(strip.height, 7 + 2 + rows * 12) << c.panel_width;
        for (uint32_t y = 0; y < 7; ++y)
            for (uint32_t x = 0; x < c.panel_width; ++x) ASSERT_EQ(pixel(strip, x, y), 0x464646u) << x << "," << y;
        auto lamp_at = [&](uint32_t index, uint32_t dx, uint32_t dy) {
            // Place 24 at 12 a row is column 0 of row 2, so its corner is x = 2, y = 33.
            return pixel(strip, 2 + (index % c.per_row) * 12 + dx, 7 + 2 + (index / c.per_row) * 12 + dy);
        };
        EXPECT_EQ(lamp_at(0, 0, 0), uint32_t(LAMP_UNBOUND)) << "an unbound lamp's frame";
        EXPECT_EQ(lamp_at(0, 5, 5), uint32_t(LAMP_STRIP_COLOUR)) << "an unbound lamp is empty inside";
        for (uint32_t i = 1; i < 23; ++i) EXPECT_EQ(lamp_at(i, 5, 5), uint32_t(LAMP_LIT)) << "flag " << i;
        EXPECT_EQ(lamp_at(23, 5, 5), uint32_t(LAMP_STRIP_COLOUR)) << "the place between the flags and the lights";
        EXPECT_EQ(lamp_at(24, 5, 5), uint32_t(LAMP_UNLIT)) << "the nav lights, off";
        EXPECT_EQ(lamp_at(24, 10, 10), uint32_t(LAMP_STRIP_COLOUR)) << "the gap after a lamp";
    }
    const PanelPicture panel{150, 7, std::vector<uint8_t>(150 * 7 * 3)};
    // Every flag is unlit here, so a lit pixel can come only from the nav lights' argument.
    const PanelPicture lit = with_lamp_strip(panel, lamps_with(LampState::unlit, LampState::unlit), true);
    EXPECT_EQ(pixel(lit, 2 + 4, 7 + 2 + 2 * 12 + 4), uint32_t(LAMP_LIT)) << "the nav lights, on: the third row's first";
}

}  // namespace
