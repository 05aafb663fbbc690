// Encodes an IndexedPicture as an uncompressed 8-bit Windows BMP file.
#pragma once

#include "indexed_picture.h"

#include <cstdint>
#include <vector>

std::vector<std::uint8_t> encode_bitmap(const IndexedPicture& picture);
