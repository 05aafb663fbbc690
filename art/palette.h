// The steel-grey palette shared by all switch pictures.
//
// Pure black is the see-through colour of the panel and sits at exactly one
// index. A ramp of steel shades, from a near-black grey to a warm white,
// fills the lowest indices that black does not take; the remaining indices
// hold a grey ramp that no picture uses.
#pragma once

#include "indexed_picture.h"

#include <array>
#include <cstdint>

constexpr int kSteelShades = 240;

struct SteelPalette {
    ColourTable colours{};
    std::uint8_t black_index = 0;
    std::array<std::uint8_t, kSteelShades> shade_indices{};

    // Palette index of the steel shade nearest to a brightness in [0, 1].
    std::uint8_t shade(double brightness) const;
};

SteelPalette make_steel_palette(std::uint8_t black_index);
