// The live window's view of the panel: its parts laid out in rows to fit the room, the panel point
// under a shown pixel, and the painted pixels. Over many generated panels, parts and rooms: the
// parts fit and never overlap, what is painted at a pixel is the mean of the panel pixels its span
// covers and a click there lands inside that span, and the painted size is never more than asked.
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

uint32_t pixel_at(const PanelPicture &p, uint32_t x, uint32_t y) {
    const uint8_t *at = &p.rgb[(size_t(y) * p.width + x) * 3];
    return uint32_t(at[0]) << 16 | uint32_t(at[1]) << 8 | at[2];
}

// Parts side by side on a panel as the bench opens windows: left to right, 10 pixels apart.
std::vector<LivePart> windows_side_by_side(const std::vector<PIXSIZE> &sizes, PIXSIZE &panel) {
    std::vector<LivePart> parts;
    int32_t left = 0;
    panel = {1, 1};
    for (size_t i = 0; i < sizes.size(); ++i) {
        LivePart p;
        p.source = {left, 0, SINT32(sizes[i].width), SINT32(sizes[i].height)};
        p.label = std::to_string(i);
        p.window = i;
        parts.push_back(p);
        left += SINT32(sizes[i].width) + 10;
        panel = {UINT32(left - 10), std::max(panel.height, sizes[i].height)};
    }
    return parts;
}

bool overlap(const PIXBOX &a, const PIXBOX &b) {
    return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(LiveView, OverGeneratedPanelsTheFittedPartsFitNeverOverlapAndGrowUntilTheyWouldNot) {
    std::mt19937 engine(21);
    auto random = [&engine]() { return UINT32(engine()); };
    for (int round = 0; round < 300; ++round) {
        std::vector<PIXSIZE> sizes(1 + random() % 6);
        for (PIXSIZE &s : sizes) s = {1 + random() % 500, 1 + random() % 400};
        PIXSIZE panel{};
        const std::vector<LivePart> parts = windows_side_by_side(sizes, panel);
        const PIXSIZE room{200 + random() % 1600, 150 + random() % 1200};
        const LiveLayout layout = lay_out(parts, room, 0);
        const std::string what = std::to_string(sizes.size()) + " parts in " + std::to_string(room.width) + "x" +
                                 std::to_string(room.height);
        ASSERT_EQ(layout.parts.size(), parts.size());
        if (!layout.fits) {
            EXPECT_EQ(layout.scale, uint32_t(LIVE_MIN_SCALE)) << what;
            continue;
        }
        EXPECT_LE(layout.size.width, room.width) << what;
        EXPECT_LE(layout.size.height, room.height) << what;
        for (size_t i = 0; i < layout.parts.size(); ++i) {
            const LivePart &p = layout.parts[i];
            EXPECT_GE(p.shown.y, SINT32(LIVE_LABEL_HEIGHT)) << what << ": part " << i << " has no room for its label";
            EXPECT_LE(int64_t(p.shown.x) + p.shown.width, int64_t(room.width)) << what;
            EXPECT_LE(int64_t(p.shown.y) + p.shown.height, int64_t(room.height)) << what;
            for (size_t j = 0; j < i; ++j) {
                PIXBOX a = p.shown, b = layout.parts[j].shown;
                a.y -= LIVE_LABEL_HEIGHT, a.height += LIVE_LABEL_HEIGHT, b.y -= LIVE_LABEL_HEIGHT, b.height += LIVE_LABEL_HEIGHT;
                EXPECT_FALSE(overlap(a, b)) << what << ": parts " << j << " and " << i << " overlap";
            }
        }
        // The scale is the largest that fits: a little larger overflows (or the largest scale is reached).
        if (layout.scale < LIVE_MAX_SCALE * LIVE_SCALE_ONE) {
            const LiveLayout larger = lay_out(parts, room, layout.scale + 1);
            EXPECT_FALSE(larger.fits) << what << " fits at " << layout.scale + 1 << " too";
        }
    }
}

TEST(LiveView, OverGeneratedLayoutsWhatIsPaintedIsTheMeanOfTheSpanAClickLandsIn) {
    std::mt19937 engine(16);
    auto random = [&engine]() { return UINT32(engine()); };
    for (int round = 0; round < 200; ++round) {
        std::vector<PIXSIZE> sizes(1 + random() % 3);
        for (PIXSIZE &s : sizes) s = {1 + random() % 120, 1 + random() % 90};
        PIXSIZE panel{};
        const std::vector<LivePart> parts = windows_side_by_side(sizes, panel);
        const uint32_t scale = LIVE_SCALE_ONE / 8 + random() % (3 * LIVE_SCALE_ONE);
        const LiveLayout layout = lay_out(parts, {400, 300}, scale);
        const PanelPicture picture = numbered_panel(panel.width, panel.height);
        for (size_t i = 0; i < layout.parts.size(); ++i) {
            const LivePart &p = layout.parts[i];
            PIXBOX box{p.shown.x - SINT32(random() % 5), p.shown.y - SINT32(random() % 5), SINT32(random() % 300),
                       SINT32(random() % 300)};
            const PIXBOX asked = box;
            const std::vector<uint32_t> pixels = shown_pixels(picture, layout, i, box);
            ASSERT_EQ(pixels.size(), size_t(box.width) * size_t(box.height));
            EXPECT_LE(box.width, asked.width);
            for (SINT32 y = 0; y < box.height; ++y)
                for (SINT32 x = 0; x < box.width; ++x) {
                    size_t hit_part = 99;
                    PIXPOINT point{};
                    ASSERT_TRUE(view_point(layout, box.x + x, box.y + y, hit_part, point));
                    ASSERT_EQ(hit_part, i);
                    const LiveSpan cols = shown_span(uint64_t(box.x + x - p.shown.x), UINT32(p.source.width), UINT32(p.shown.width));
                    const LiveSpan rows = shown_span(uint64_t(box.y + y - p.shown.y), UINT32(p.source.height), UINT32(p.shown.height));
                    // The click lands inside the span the pixel shows.
                    ASSERT_GE(point.x, p.source.x + SINT32(cols.first));
                    ASSERT_LT(point.x, p.source.x + SINT32(cols.end));
                    ASSERT_GE(point.y, p.source.y + SINT32(rows.first));
                    ASSERT_LT(point.y, p.source.y + SINT32(rows.end));
                    // The painted colour is the rounded mean of the span's pixels, channel by channel.
                    uint64_t sum[3] = {0, 0, 0};
                    for (uint32_t sy = rows.first; sy < rows.end; ++sy)
                        for (uint32_t sx = cols.first; sx < cols.end; ++sx) {
                            const uint32_t c = pixel_at(picture, UINT32(p.source.x) + sx, sy);
                            sum[0] += c >> 16, sum[1] += c >> 8 & 0xFF, sum[2] += c & 0xFF;
                        }
                    const uint64_t n = uint64_t(rows.end - rows.first) * (cols.end - cols.first);
                    const uint32_t mean = uint32_t((sum[0] + n / 2) / n) << 16 | uint32_t((sum[1] + n / 2) / n) << 8 |
                                          uint32_t((sum[2] + n / 2) / n);
                    ASSERT_EQ(pixels[size_t(y) * box.width + x], mean) << "part " << i << " pixel " << x << "," << y;
                    // Enlarged, a span is one pixel: the pixel shown is the one clicked.
                    if (p.shown.width >= p.source.width && p.shown.height >= p.source.height) {
                        ASSERT_EQ(mean, pixel_at(picture, UINT32(point.x), UINT32(point.y)));
                    }
                }
        }
        size_t part = 0;
        PIXPOINT off{};
        EXPECT_FALSE(view_point(layout, -1, 0, part, off));
        EXPECT_FALSE(view_point(layout, 0, 0, part, off));  // the first label's row
    }
}

// A thin line survives a shrink: a one-pixel line at a quarter of the size is a quarter as bright,
// not gone as a nearest-pixel shrink leaves three lines of four.
TEST(LiveView, AShrunkThinLineStaysVisible) {
    PanelPicture picture{400, 40, std::vector<uint8_t>(400 * 40 * 3, 0)};
    for (uint32_t y = 0; y < 40; ++y)
        for (uint32_t x = 3; x < 400; x += 8) std::fill_n(&picture.rgb[(size_t(y) * 400 + x) * 3], 3, uint8_t(255));
    LivePart whole;
    whole.source = {0, 0, 400, 40};
    const LiveLayout layout = lay_out({whole}, {100, 100}, 0);
    ASSERT_EQ(layout.parts[0].shown.width, 100);
    PIXBOX box{0, 0, 100, 10};
    const std::vector<uint32_t> pixels = shown_pixels(picture, layout, 0, box);
    for (size_t x = 0; x < 100; ++x) {
        const uint32_t expected = (x % 2 == 0) ? 0x404040u : 0;  // every other shown column holds a line
        EXPECT_EQ(pixels[x], expected) << "column " << x;
    }
}

TEST(LiveView, AWholeScaleShowsEachPanelPixelAsASquareLikeTheSnapshotsEnlargement) {
    const PanelPicture picture = numbered_panel(150, 98);
    LivePart whole;
    whole.source = {0, 0, 150, 98};
    const LiveLayout layout = lay_out({whole}, {2000, 2000}, 3 * LIVE_SCALE_ONE);
    EXPECT_EQ(layout.parts[0].shown.width, 450);
    EXPECT_EQ(layout.parts[0].shown.height, 294);
    PIXBOX box{0, 0, 450, 294};
    const std::vector<uint32_t> pixels = shown_pixels(picture, layout, 0, box);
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
        LivePart whole;
        whole.source = {0, 0, SINT32(c.panel.width), SINT32(c.panel.height)};
        const LiveLayout layout = lay_out({whole}, {70000, 70000}, c.scale * LIVE_SCALE_ONE);
        EXPECT_LE(layout.parts[0].shown.width, SINT32(LIVE_MAX_SHOWN));
        PIXBOX box = c.window;
        const PanelPicture picture{c.panel.width, c.panel.height, std::vector<uint8_t>(size_t(c.panel.width) * c.panel.height * 3)};
        const size_t painted = shown_pixels(picture, layout, 0, box).size();
        EXPECT_EQ(painted, size_t(c.painted.width) * c.painted.height)
            << c.panel.width << "x" << c.panel.height << " x" << c.scale << " window at " << c.window.x << "," << c.window.y;
        if (painted != 0) {
            EXPECT_EQ(uint32_t(box.width), c.painted.width);
            EXPECT_EQ(uint32_t(box.height), c.painted.height);
        }
    }
}

// What a changed panel box makes the window paint again: its shown box in every part holding it,
// covering every shown pixel whose span touches it, and nothing for a box outside every part.
TEST(LiveView, AChangedPanelBoxIsPaintedAgainWhereverItIsShown) {
    PIXSIZE panel{};
    const LiveLayout layout = lay_out(windows_side_by_side({{200, 100}, {120, 90}}, panel), {300, 400}, 0);
    struct Case {
        PIXBOX changed;
        size_t boxes;
    } cases[] = {{{20, 20, 30, 39}, 1}, {{230, 10, 10, 10}, 1}, {{200, 0, 10, 100}, 0}, {{190, 0, 30, 10}, 2}};
    for (const Case &c : cases) {
        const std::vector<PIXBOX> boxes = shown_boxes(layout, c.changed);
        EXPECT_EQ(boxes.size(), c.boxes) << c.changed.x << "," << c.changed.y;
        for (size_t i = 0; i < layout.parts.size(); ++i) {
            const LivePart &p = layout.parts[i];
            for (SINT32 y = 0; y < p.shown.height; ++y)
                for (SINT32 x = 0; x < p.shown.width; ++x) {
                    const LiveSpan cols = shown_span(uint64_t(x), UINT32(p.source.width), UINT32(p.shown.width));
                    const LiveSpan rows = shown_span(uint64_t(y), UINT32(p.source.height), UINT32(p.shown.height));
                    const PIXBOX covered{p.source.x + SINT32(cols.first), p.source.y + SINT32(rows.first),
                                         SINT32(cols.end - cols.first), SINT32(rows.end - rows.first)};
                    if (!overlap(covered, c.changed)) continue;
                    const PIXBOX at{p.shown.x + x, p.shown.y + y, 1, 1};
                    bool repainted = false;
                    for (const PIXBOX &b : boxes) repainted = repainted || overlap(b, at);
                    ASSERT_TRUE(repainted) << "part " << i << " pixel " << x << "," << y;
                }
        }
    }
}

}  // namespace
