// libFuzzer target for the bench's picture reader: the bytes as a designer's BMP file, and after
// its file header as a DIB laid out as a module's bitmap resource is (its rows right after its
// palette), in every form the reader takes and as the module bitmaps' reader takes it. Whatever the bytes, a picture is decoded within the limits it promises (1 to
// 4096 pixels a side, one pixel for each of width x height, every background pixel drawn) or
// refused with one line that says why; never a read outside the input (AddressSanitizer watches
// it). A failed check prints what disagreed, then traps.
//
// Built and run for a fixed number of inputs from a fixed seed by the test run, over seeds of
// every form (tests/fuzz/picture_corpus, written by tests/panel_host/picture_forms). A longer run
// by hand, from the native build folder:
//   mkdir -p /tmp/picture_corpus
//   tests/fuzz/picture_fuzzer -max_total_time=3600 /tmp/picture_corpus ../../tests/fuzz/picture_corpus
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include <string>

#include "panel_host/host/bitmap_image.h"
#include "panel_host/host/dib_decoder.h"
#include "panel_host/panel_config/background_picture.h"

static void check(bool holds, const char *what, const std::string &detail) {
    if (holds) return;
    fprintf(stderr, "picture fuzzer: %s: %s\n", what, detail.c_str());
    __builtin_trap();
}

static void check_fault(const std::string &fault) {
    check(fault.find('\n') == std::string::npos && fault.find('\r') == std::string::npos, "a fault of two lines", fault);
}

static void check_size(uint64_t width, uint64_t height, uint64_t pixels) {
    const std::string size = std::to_string(width) + "x" + std::to_string(height) + ", " + std::to_string(pixels) +
                             " pixels";
    check(width >= 1 && width <= 4096 && height >= 1 && height <= 4096, "a size outside 1 to 4096", size);
    check(pixels == width * height, "pixels not width x height", size);
}

// A picture that says it holds more pixels than this is left to the unit tests, which decode the
// largest: a few bytes of run-length data can stand for 4096 x 4096 pixels, and with the checked
// iterators of this build each such input takes seconds, so a run of fixed inputs that met many of
// them took minutes instead of seconds.
static const int64_t MOST_PIXELS_FUZZED = int64_t(1) << 20;

static bool too_large_to_fuzz(const uint8_t *data, size_t size) {
    if (size <= 14) return false;
    ByteReader dib(data + 14, size - 14);
    DibHeader header;
    if (!read_dib_header(dib, 0, header).empty()) return false;
    const int64_t height = header.height < 0 ? -header.height : header.height;
    return header.width > 0 && height > 0 && header.width <= 4096 && height <= 4096 &&
           header.width * height > MOST_PIXELS_FUZZED;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (too_large_to_fuzz(data, size)) return 0;
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);

    Surface surface;
    const std::string fault = decode_background_picture(bytes, surface);
    if (fault.empty()) {
        check_size(surface.width, surface.height, surface.pixels.size());
        for (uint32_t pixel : surface.pixels)
            check((pixel & 0xFF000000u) == SURFACE_DRAWN, "a background pixel not drawn", std::to_string(pixel));
    } else {
        check_fault(fault);
        check(surface.pixels.empty(), "pixels kept from a refused picture", fault);
    }

    // The same bytes after a BMP's file header, as a resource's DIB.
    if (size > 14) {
        ByteReader dib(data + 14, size - 14);
        DibHeader header;
        std::string dib_fault = read_dib_header(dib, 0, header);
        if (dib_fault.empty()) dib_fault = dib_header_fault(header);
        DibPixels pixels;
        if (dib_fault.empty()) dib_fault = decode_dib_rows(header, dib, header.palette_end, pixels);
        if (dib_fault.empty()) {
            check_size(pixels.width, pixels.height, pixels.pixels.size());
            for (uint32_t pixel : pixels.pixels) check(pixel <= 0xFFFFFFu, "a pixel beyond 0x00RRGGBB", std::to_string(pixel));
        } else {
            check_fault(dib_fault);
        }
        // And as a module's bitmap, which takes the 8-bit uncompressed form alone.
        const BitmapResult bitmap = decode_dib(data + 14, size - 14);
        check((bitmap.image != nullptr) == bitmap.error.empty(), "a module bitmap both built and refused", bitmap.error);
        if (bitmap.image != nullptr) {
            const IMAGE &record = bitmap.image->record;
            check_size(record.size.width, record.size.height, bitmap.image->pixels.size());
            check(dib_fault.empty(), "a module bitmap that the DIB reader refuses", dib_fault);
        } else {
            check_fault(bitmap.error);
        }
    }
    return 0;
}
