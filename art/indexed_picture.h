// An 8-bit palettised picture as the gauge bitmaps hold it.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

struct Rgb {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

using ColourTable = std::array<Rgb, 256>;

struct IndexedPicture {
    int width = 0;
    int height = 0;
    ColourTable palette{};
    // One palette index per pixel, rows from the top of the picture down.
    std::vector<std::uint8_t> pixels;

    std::uint8_t at(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};
