#pragma once
// The one reader of device-independent bitmaps (DIBs), the pictures of a module's bitmap resources
// and of a designer's BMP backgrounds, read through a ByteReader so that nothing is read outside
// the bytes given.
//
// The forms it reads: the OS/2 core header (12 bytes) and the Windows information headers (40, 52,
// 56, 108 and 124 bytes); 1, 4 and 8 bits a pixel through a palette, uncompressed or run-length
// compressed (RLE4, RLE8); 16 bits as 5-5-5 or by bit masks (5-6-5 and others); 24 bits; 32 bits,
// 8-8-8 or by bit masks; rows bottom-up (positive height) or top-down (negative height, never
// with run-length compression). A palette index past the palette is refused, with the pixel that
// used it, whatever the form. Pixels that run-length data skips (a delta, an early end of a line or
// of the bitmap) are black.
#include <cstdint>
#include <string>
#include <vector>

#include "panel_host/input/byte_reader.h"

enum : uint32_t {
    DIB_RGB = 0,        // uncompressed
    DIB_RLE8 = 1,       // run-length, 8 bits a pixel
    DIB_RLE4 = 2,       // run-length, 4 bits a pixel
    DIB_BITFIELDS = 3,  // uncompressed, 16 or 32 bits a pixel read through three masks
    DIB_MAX_SIDE = 4096,
    DIB_CORE_HEADER_BYTES = 12,
};

// A DIB's header as stored, with where its palette lies.
struct DibHeader {
    uint32_t header_bytes = 0;
    int64_t width = 0;
    int64_t height = 0;  // as stored: negative for rows top-down
    uint16_t planes = 0;
    uint16_t bits = 0;
    uint32_t compression = DIB_RGB;
    uint32_t image_bytes = 0;
    uint32_t colours_used = 0;
    uint32_t masks[3] = {};       // red, green, blue of a 16- or 32-bit picture
    uint64_t palette_at = 0;      // offset in the reader of the first palette entry
    uint64_t palette_entries = 0; // as the header gives them (2^bits for 1 to 8 bits when 0)
    uint32_t entry_bytes = 4;     // 3 in an OS/2 core header's palette
    uint64_t palette_end = 0;     // where the palette ends: the rows of a resource start here

    uint64_t rows() const { return uint64_t(height < 0 ? -height : height); }
    bool top_down() const { return height < 0; }
    // Bytes of one uncompressed row, padded to 4.
    uint64_t stride() const { return (uint64_t(width) * bits + 31) / 32 * 4; }
};

// Reads the header at `at` in `dib` into `header`: what is wrong when it is cut short or its size
// is none of the sizes above, else empty. Nothing of the fields is judged here.
std::string read_dib_header(ByteReader &dib, uint64_t at, DibHeader &header);

// What is wrong with the header's fields for any form above (sizes 1 to DIB_MAX_SIDE, one plane,
// bits and compression that go together, a palette that the bits can index, masks of one run of
// bits each), or empty.
std::string dib_header_fault(const DibHeader &header);

// A decoded picture: 0x00RRGGBB pixels, top row first.
struct DibPixels {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint32_t> pixels;
};

// Decodes the palette and the rows that start at `rows_at` in `dib`, of a header that
// dib_header_fault passed: what is wrong (a palette or rows past the end, run-length data that
// leaves the picture or ends early, a palette index past the palette), or empty and `out` filled.
std::string decode_dib_rows(const DibHeader &header, ByteReader &dib, uint64_t rows_at, DibPixels &out);
