// Enlarged PNG copies of the bitmaps, for looking at them during development.
#pragma once

#include "indexed_picture.h"

#include <cstdint>
#include <vector>

constexpr int kPreviewScale = 6;

// The picture as an RGB PNG, each pixel blown up to a square of `scale` pixels.
std::vector<std::uint8_t> encode_preview_png(const IndexedPicture& picture, int scale = kPreviewScale);
