#pragma once
// A window's background picture: a BMP file of the designer's, read into a surface of its own
// size in pixels, every pixel drawn (a background has no see-through colour of its own).
#include <string>
#include <string_view>

#include "panel_host/host/panel_renderer.h"

enum : uint32_t {
    BACKGROUND_MAX_SIDE = 4096,                 // as a panel
    BACKGROUND_MAX_FILE_BYTES = 80u << 20,      // a 4096 x 4096 picture of 32 bits and its headers
};

// Reads `path`, opened as every input file is (a regular file of at most BACKGROUND_MAX_FILE_BYTES,
// judged by the open handle, before a byte is read). Throws BenchError "PATH: what is wrong" when
// it cannot be read, is no BMP the bench can read or is larger than BACKGROUND_MAX_SIDE on a side.
Surface read_background_picture(const std::string &path);

// Decodes the bytes of a BMP file, in any form that the bench's DIB reader reads
// (panel_host/host/dib_decoder.h): what is wrong, or empty and `out` filled.
std::string decode_background_picture(std::string_view bytes, Surface &out);
