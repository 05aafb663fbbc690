#pragma once
// The pictures that element_list_install builds: each element's bitmap resource (an 8-bit
// device-independent bitmap, as the resource compiler stores it without its file header) read from
// the module and turned into an IMAGE of 0x00RRGGBB pixels, top row first.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "gauge_frame/host_records.h"

enum : UINT32 {
    // IMAGE.format of every picture the bench builds: 32-bit 0x00RRGGBB pixels, rows top-down.
    BENCH_IMAGE_FORMAT_XRGB = 1,
};

// A picture the bench built and owns; an element points at `record` from install to kill.
struct BuiltImage {
    IMAGE record{};                // record.pixels points into `pixels`
    std::vector<uint32_t> pixels;  // row_pixels x height
};

// The outcome of reading a bitmap: an image, or what is wrong with the bitmap.
struct BitmapResult {
    std::unique_ptr<BuiltImage> image;
    std::string error;  // empty when image is set
};

// Decodes `size` bytes of a DIB: a 40-byte information header, 8 bits per pixel, no compression,
// a palette of biClrUsed entries (256 when 0), rows bottom-up (positive height) or top-down
// (negative height), each padded to 4 bytes. Nothing is read beyond `size`.
BitmapResult decode_dib(const unsigned char *bytes, size_t size);

// Finds bitmap `id` in `module`'s resources and decodes it.
BitmapResult read_module_bitmap(MODULE_HANDLE module, UINT32 id);

// "0x2000": how the bench names a resource id in messages and the trace.
std::string resource_id_text(UINT32 id);
