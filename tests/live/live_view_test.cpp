// The live window's view of the panel: the size that fits the window, the panel point under a
// window pixel, and the painted pixels. Over many generated panels and windows, what is painted at
// a pixel is the panel pixel a click there lands on, and the painted size is that of the window.
#include <gtest/gtest.h>

#include <random>

#include "panel_host/live/live_view.h"

namespace {

// A panel whose every pixel has its own colour: (x, y) -> x << 12 | y, so that a wrong source
// pixel can never pass for the right one.
PanelPicture numbered_panel(uint32_t width, uint32_t height) {
    PanelPicture p{width, height, std::vector<uint8_t>(size_t(width) * height * 3)};
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x) {
            const uint32_t colour = x << 12 | y;
            uint8_t *at = &p.rgb[(size_t(y) * width + x) * 3];
            at[0] = uint8_t(colour >> 16), at[1] = uint8_t(colour >> 8), at[2] = uint8_t(colour);
        }
    return p;
}

TEST(LiveView, OverGeneratedPanelsAndWindowsWhatIsPaintedIsWhereAClickLands) {
    std::mt19937 engine(16);
    auto random = [&engine]() { return UINT32(engine()); };
    for (int round = 0; round < 300; ++round) {
        const PIXSIZE panel{1 + random() % 400, 1 + random() % 300};
        const PIXSIZE room{1 + random() % 2000, 1 + random() % 1500};
        const LiveView view = view_fitting(panel, room);
        const std::string what = std::to_string(panel.width) + "x" + std::to_string(panel.height) + " in " +
                                 std::to_string(room.width) + "x" + std::to_string(room.height);
        // The proportions kept to a pixel, the scale between a quarter and 16.
        EXPECT_LE(std::abs(int64_t(view.shown.width) * panel.height - int64_t(view.shown.height) * panel.width),
                  int64_t(std::max(panel.width, panel.height)))
            << what;
        EXPECT_LE(view.shown.width, std::max<uint32_t>(room.width, (panel.width + 3) / 4)) << what;
        EXPECT_LE(view.shown.height, std::max<uint32_t>(room.height, (panel.height + 3) / 4)) << what;
        EXPECT_LE(view.shown.width, panel.width * 16) << what;
        EXPECT_TRUE(view.shown.width == room.width || view.shown.height == room.height ||
                    view.shown.width == panel.width * 16 || view.shown.width * 4 <= panel.width + 3)
            << what << ": fills neither side: " << view.shown.width << "x" << view.shown.height;

        const PanelPicture picture = numbered_panel(panel.width, panel.height);
        PIXBOX box{SINT32(random() % (view.shown.width + 10)) - 5, SINT32(random() % (view.shown.height + 10)) - 5,
                   SINT32(random() % 300), SINT32(random() % 300)};
        const PIXBOX asked = box;
        const std::vector<uint32_t> pixels = shown_pixels(picture, view, box);
        ASSERT_EQ(pixels.size(), size_t(box.width) * size_t(box.height)) << what;
        EXPECT_LE(box.width, asked.width) << what;
        EXPECT_LE(box.height, asked.height) << what;
        for (SINT32 y = 0; y < box.height; ++y)
            for (SINT32 x = 0; x < box.width; ++x) {
                PIXPOINT point{};
                ASSERT_TRUE(panel_point_at(view, box.x + x, box.y + y, point)) << what;
                ASSERT_EQ(pixels[size_t(y) * box.width + x], uint32_t(point.x) << 12 | uint32_t(point.y))
                    << what << ": shown pixel " << box.x + x << "," << box.y + y;
            }
        PIXPOINT off{};
        EXPECT_FALSE(panel_point_at(view, -1, 0, off)) << what;
        EXPECT_FALSE(panel_point_at(view, view.shown.width, 0, off)) << what;
        EXPECT_FALSE(panel_point_at(view, 0, view.shown.height, off)) << what;
    }
}

TEST(LiveView, AWholeScaleShowsEachPanelPixelAsASquareLikeTheSnapshotsEnlargement) {
    const PanelPicture picture = numbered_panel(150, 98);
    const LiveView view = view_at_scale({150, 98}, 3);
    EXPECT_EQ(view.shown.width, 450u);
    EXPECT_EQ(view.shown.height, 294u);
    PIXBOX box{0, 0, 450, 294};
    const std::vector<uint32_t> pixels = shown_pixels(picture, view, box);
    const PanelPicture enlarged = scale_up(picture, 3);
    ASSERT_EQ(pixels.size(), enlarged.rgb.size() / 3);
    for (size_t i = 0; i < pixels.size(); ++i)
        ASSERT_EQ(pixels[i], uint32_t(enlarged.rgb[i * 3]) << 16 | uint32_t(enlarged.rgb[i * 3 + 1]) << 8 | enlarged.rgb[i * 3 + 2])
            << "pixel " << i;
}

// The largest panel at the largest scale is 65536 pixels a side: only what the window holds is
// painted, so a 1280 x 1024 window paints 1280 x 1024 pixels whatever the scale.
TEST(LiveView, ThePaintedSizeIsTheWindowsNotTheShownPanels) {
    struct Case {
        PIXSIZE panel;
        uint32_t scale;
        PIXBOX window;
        PIXSIZE painted;
    } cases[] = {
        {{4096, 4096}, 16, {0, 0, 1280, 1024}, {1280, 1024}},
        {{4096, 4096}, 16, {65000, 65400, 1280, 1024}, {536, 136}},
        {{4096, 4096}, 99, {0, 0, 1280, 1024}, {1280, 1024}},  // held at 16
        {{150, 98}, 2, {0, 0, 1280, 1024}, {300, 196}},
        {{150, 98}, 2, {-50, -50, 100, 100}, {50, 50}},
        {{150, 98}, 2, {400, 0, 100, 100}, {0, 100}},
    };
    for (const Case &c : cases) {
        const LiveView view = view_at_scale(c.panel, c.scale);
        EXPECT_LE(view.shown.width, uint32_t(LIVE_MAX_SHOWN));
        PIXBOX box = c.window;
        const PanelPicture picture{c.panel.width, c.panel.height, std::vector<uint8_t>(size_t(c.panel.width) * c.panel.height * 3)};
        const size_t painted = shown_pixels(picture, view, box).size();
        EXPECT_EQ(painted, size_t(c.painted.width) * c.painted.height)
            << c.panel.width << "x" << c.panel.height << " x" << c.scale << " window at " << c.window.x << "," << c.window.y;
        if (painted != 0) {
            EXPECT_EQ(uint32_t(box.width), c.painted.width);
            EXPECT_EQ(uint32_t(box.height), c.painted.height);
        }
    }
}

}  // namespace
