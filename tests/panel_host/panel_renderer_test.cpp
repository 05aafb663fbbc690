// Plotting: black is see-through by colour (wherever it sits in the palette), hidden elements are
// not drawn, positions are within the gauge, and the panel lays each gauge at its place and size.
#include <gtest/gtest.h>

#include "panel_host/host/bitmap_image.h"
#include "panel_host/host/panel_renderer.h"
#include "tests/panel_host/dib_builder.h"

namespace {

// An element with its own picture, decoded from an 8-bit bitmap as install builds it.
struct PicturedElement {
    std::unique_ptr<BuiltImage> image;
    ELEMENT_ICON element{};

    PicturedElement(const DibPicture &picture, PIXPOINT position, UINT32 flags) {
        const std::vector<unsigned char> bytes = encode_dib(picture);
        BitmapResult result = decode_dib(bytes.data(), bytes.size());
        EXPECT_TRUE(result.error.empty()) << result.error;
        image = std::move(result.image);
        element.header.element_type = ELEMENT_TYPE_ICON;
        element.header.position = position;
        element.header.image_flags = flags;
        element.image = &image->record;
    }
};

// 3 x 3: a white centre in a ring of black at palette index 254, and a red corner drawn with
// index 0 (not black in this palette).
DibPicture ringed_dot() {
    DibPicture p{3, 3, grey_palette({{0, 0xFF0000}, {1, 0xFFFFFF}, {254, 0x000000}}),
                 {0, 254, 254, 254, 1, 254, 254, 254, 254}};
    return p;
}

uint32_t at(const Surface &s, uint32_t x, uint32_t y) { return s.pixels[size_t(y) * s.width + x]; }

TEST(PanelRenderer, BlackIsSeeThroughByColourNotByPaletteIndex) {
    PicturedElement dot(ringed_dot(), {1, 1}, 3);
    Surface surface;
    surface.reset(5, 5);
    surface.pixels[size_t(2 * 5 + 3)] = SURFACE_DRAWN | 0x0000FF;  // blue left by an earlier element
    draw_see_through(*dot.element.image, dot.element.header.position, surface);
    struct Case {
        uint32_t x, y, wanted;
        const char *why;
    } cases[] = {
        {1, 1, SURFACE_DRAWN | 0xFF0000, "index 0 is red here and drawn"},
        {2, 2, SURFACE_DRAWN | 0xFFFFFF, "the white centre"},
        {2, 1, 0, "black at index 254 leaves the surface see-through"},
        {3, 2, SURFACE_DRAWN | 0x0000FF, "black at index 254 leaves what was below"},
        {0, 0, 0, "outside the picture"},
        {4, 4, 0, "outside the picture"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(at(surface, c.x, c.y), c.wanted) << "(" << c.x << ", " << c.y << "): " << c.why << "; got 0x"
                                                   << std::hex << at(surface, c.x, c.y);
}

TEST(PanelRenderer, PlotDrawsShownElementsInOrderAndSkipsHiddenOnes) {
    PicturedElement below(DibPicture{2, 2, grey_palette({{7, 0x00FF00}}), {7, 7, 7, 7}}, {0, 0}, 1);
    PicturedElement dot(ringed_dot(), {0, 0}, 3);
    PicturedElement hidden(DibPicture{2, 2, grey_palette({{7, 0xFFFF00}}), {7, 7, 7, 7}}, {0, 0}, IMAGE_HIDDEN | 3);
    std::vector<ELEMENT_HEADER *> elements = {&below.element.header, &dot.element.header, &hidden.element.header};
    Surface surface;
    surface.reset(4, 4);
    surface.pixels.assign(surface.pixels.size(), SURFACE_DRAWN | 0x111111);  // a stale earlier plot

    const std::vector<const ELEMENT_HEADER *> drawn = plot_elements(elements, surface);
    EXPECT_EQ(drawn, (std::vector<const ELEMENT_HEADER *>{&below.element.header, &dot.element.header}))
        << "drew " << drawn.size() << " elements";
    EXPECT_EQ(at(surface, 0, 0), SURFACE_DRAWN | 0xFF0000) << "the later element is on top; got 0x" << std::hex
                                                           << at(surface, 0, 0);
    EXPECT_EQ(at(surface, 1, 0), SURFACE_DRAWN | 0x00FF00) << "black of the later one shows the earlier; got 0x"
                                                           << std::hex << at(surface, 1, 0);
    EXPECT_EQ(at(surface, 3, 3), 0u) << "the stale plot was not cleared";

    // Showing the hidden element is what brings it onto the surface.
    hidden.element.header.image_flags &= ~IMAGE_HIDDEN;
    plot_elements(elements, surface);
    EXPECT_EQ(at(surface, 1, 1), SURFACE_DRAWN | 0xFFFF00) << "got 0x" << std::hex << at(surface, 1, 1);
}

TEST(PanelRenderer, PicturesAreClippedToTheSurfaceAtEveryEdge) {
    // The dot draws two pixels: red at its (0, 0), white at its (1, 1).
    PicturedElement dot(ringed_dot(), {0, 0}, 3);
    struct Case {
        PIXPOINT position;
        std::vector<std::pair<uint32_t, uint32_t>> drawn;  // surface pixels that must be drawn, no others
    } cases[] = {
        {{2, 2}, {{2, 2}, {3, 3}}},
        {{-1, -1}, {{0, 0}}},
        {{3, 3}, {{3, 3}}},
        {{-1, 3}, {}},
        {{2, -1}, {{3, 0}}},
        {{40, 0}, {}},
        {{0, -40}, {}},
    };
    for (const Case &c : cases) {
        Surface surface;
        surface.reset(4, 4);
        draw_see_through(*dot.element.image, c.position, surface);  // the sanitizer catches a write outside
        size_t count = 0;
        for (uint32_t p : surface.pixels) count += (p & SURFACE_DRAWN) != 0 ? 1 : 0;
        EXPECT_EQ(count, c.drawn.size()) << "at (" << c.position.x << ", " << c.position.y << ") drew " << count << " pixels";
        for (const auto &[x, y] : c.drawn)
            EXPECT_NE(at(surface, x, y) & SURFACE_DRAWN, 0u)
                << "at (" << c.position.x << ", " << c.position.y << "): pixel (" << x << ", " << y << ") not drawn";
    }
}

TEST(PanelRenderer, ClickAreaOutlinesAreOnePixelWideAndClippedToThePicture) {
    PanelPicture picture = compose_panel({8, 6}, 0x000000, {});
    outline_boxes(picture, {{1, 1, 4, 3}, {6, 4, 100, 100}, {-5, -5, 2, 2}, {2, 5, 0, 3}, {0, 0, 0x7FFFFFFF, 0x7FFFFFFF}},
                  0x0000FF);
    // The last box's left and top edges run along the picture's edges; its others lie outside.
    const char *wanted[] = {
        "########",
        "#####...",
        "##..#...",
        "#####...",
        "#.....##",
        "#.....#.",
    };
    for (uint32_t y = 0; y < picture.height; ++y) {
        std::string row;
        for (uint32_t x = 0; x < picture.width; ++x) row += picture.rgb[(y * picture.width + x) * 3 + 2] == 0xFF ? '#' : '.';
        EXPECT_EQ(row, wanted[y]) << "row " << y;
    }
}

TEST(PanelRenderer, ThePanelShowsEachGaugeAtItsPlaceAndSizeOverThePanelColour) {
    Surface gauge;
    gauge.reset(2, 1);
    gauge.pixels = {SURFACE_DRAWN | 0xFF0000, 0};  // red, then see-through
    const PanelPicture panel = compose_panel({8, 4}, 0x102030, {{&gauge, {1, 1}, {4, 2}}});
    auto rgb = [&](uint32_t x, uint32_t y) {
        const uint8_t *p = &panel.rgb[(size_t(y) * panel.width + x) * 3];
        return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    struct Case {
        uint32_t x, y, wanted;
    } cases[] = {{0, 0, 0x102030}, {1, 1, 0xFF0000}, {2, 2, 0xFF0000}, {3, 1, 0x102030}, {4, 2, 0x102030}, {5, 1, 0x102030}};
    for (const Case &c : cases)
        EXPECT_EQ(rgb(c.x, c.y), c.wanted) << "panel pixel (" << c.x << ", " << c.y << ") is 0x" << std::hex << rgb(c.x, c.y);

    const PanelPicture big = scale_up(panel, 3);
    EXPECT_EQ(big.width, 24u);
    EXPECT_EQ(big.height, 12u);
    EXPECT_EQ(big.rgb[(size_t(5) * big.width + 5) * 3], 0xFF) << "pixel (1, 1) becomes the block (3..5, 3..5)";
}

}  // namespace
