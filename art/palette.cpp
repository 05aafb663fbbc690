#include "palette.h"

#include <algorithm>
#include <cmath>

namespace {

std::uint8_t round_channel(double value) {
    return static_cast<std::uint8_t>(std::clamp(std::floor(value + 0.5), 0.0, 255.0));
}

// Shade k of the ramp: grey rising from (4,4,4)-ish, blue and green held back
// a little so bright metal looks slightly warm.
Rgb steel_shade(int k) {
    const double t = static_cast<double>(k) / (kSteelShades - 1);
    const double grey = 4.0 + 248.0 * t;
    return Rgb{round_channel(grey), round_channel(grey * 0.985 + 1.0), round_channel(grey * 0.95 + 2.0)};
}

// Colour for an index the pictures never use: a plain grey ramp, never black.
Rgb spare_colour(int index) {
    const auto level = static_cast<std::uint8_t>(std::max(index, 1));
    return Rgb{level, level, level};
}

}  // namespace

std::uint8_t SteelPalette::shade(double brightness) const {
    const double scaled = std::floor(std::clamp(brightness, 0.0, 1.0) * (kSteelShades - 1) + 0.5);
    return shade_indices[static_cast<std::size_t>(scaled)];
}

SteelPalette make_steel_palette(std::uint8_t black_index) {
    SteelPalette palette;
    palette.black_index = black_index;
    for (int i = 0; i < 256; ++i) palette.colours[static_cast<std::size_t>(i)] = spare_colour(i);
    palette.colours[black_index] = Rgb{0, 0, 0};
    int index = 0;
    for (int k = 0; k < kSteelShades; ++k, ++index) {
        if (index == black_index) ++index;
        palette.shade_indices[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(index);
        palette.colours[static_cast<std::size_t>(index)] = steel_shade(k);
    }
    return palette;
}
