// libFuzzer target for the wave resource reader: every input is served as the module's "CLICK"
// RCDATA resource and read with each combination of requested results. Whatever the input, the
// reader must stay inside it (AddressSanitizer watches the input's heap copy), and what it hands
// out must lie inside it too; the format record it would give the platform must be readable in
// full. The reader's walk keeps its offsets in 32 bits; every input is also walked by the rules
// written out plainly in 64-bit offsets, where no sum of an offset and a length read from the image
// can wrap, and both walks must agree on the result and on what they hand out.
//
// Built with the C++ library's assertions and checked iterators on, and run for a fixed number of
// inputs from a fixed seed by the test run (tests/fuzz/CMakeLists.txt). Longer runs by hand: see
// tests/fuzz/README.md.
#include <stddef.h>
#include <stdint.h>

#include <string>

#include "sound/wave_reader.h"
#include "tests/fuzz/fuzz_check.h"

static bool inside(const void *p, uint64_t bytes, const uint8_t *begin, size_t size) {
    const uint8_t *at = static_cast<const uint8_t *>(p);
    return at >= begin && uint64_t(at - begin) + bytes <= size;
}

static uint32_t word_at(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

struct Walk {
    BOOL found = 0;
    const uint8_t *format = nullptr, *data = nullptr;
    uint32_t size = 0;
};

// The chunk walk's rules, bounded by the image's size, with every offset in 64 bits.
static Walk plain_walk(const uint8_t *image, uint64_t image_size, unsigned requests) {
    Walk w;
    const bool want_format = requests & 1, want_data = requests & 2, want_size = requests & 4;
    if (image_size < 12 || word_at(image) != 0x46464952 || word_at(image + 8) != 0x45564157) return w;
    const uint64_t riff_end = 8 + uint64_t(word_at(image + 4));
    const uint64_t end = riff_end < image_size ? riff_end : image_size;
    for (uint64_t at = 12; at < end;) {
        if (image_size - at < 8) return w;
        const uint32_t id = word_at(image + at), length = word_at(image + at + 4);
        const uint64_t body = at + 8;
        const bool data_done = !want_data || w.data != nullptr, size_done = !want_size || w.size != 0;
        if (id == 0x20746D66 && want_format && w.format == nullptr) {
            if (length < 14 || body + length > image_size) return w;
            w.format = image + body;
            if (data_done && size_done) return w.found = 1, w;
        } else if (id == 0x61746164 && (!data_done || !size_done)) {
            if (body + length > image_size) return w;
            if (want_data) w.data = image + body;
            if (want_size) w.size = length;
            if (!want_format || w.format != nullptr) return w.found = 1, w;
        }
        at = body + ((uint64_t(length) + 1) & ~uint64_t(1));
    }
    return w;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *bytes, size_t size) {
    if (size > 0xFFFFFFFF) return 0;
    const PLATFORM_RESOURCE resource = {10, nullptr, 0, "CLICK", 0x0809, bytes, uint32_t(size)};
    PLATFORM_MODULE module = {&resource, 1};
    for (unsigned requests = 0; requests < 8; ++requests) {
        const WAVEFORMATEX *format = nullptr;
        const BYTE *data = nullptr;
        DWORD samples = 0;
        const BOOL found = LocateWaveResource(&module, "CLICK", requests & 1 ? &format : nullptr,
                                              requests & 2 ? &data : nullptr, requests & 4 ? &samples : nullptr);
        const Walk plain = plain_walk(bytes, size, requests);
        // Both walks' results, as offsets into the input, for a check that fails.
        const auto at = [&](const void *p) {
            return p == nullptr ? std::string("null")
                                : std::to_string(static_cast<const uint8_t *>(p) - bytes);
        };
        const auto seen = [&] {
            return "requests " + std::to_string(requests) + " of an input of " + std::to_string(size) +
                   " bytes: the reader found " + std::to_string(found) + ", format at " + at(format) + ", data at " +
                   at(data) + ", " + std::to_string(samples) + " bytes; the plain walk found " +
                   std::to_string(plain.found) + ", format at " + at(plain.format) + ", data at " + at(plain.data) +
                   ", " + std::to_string(plain.size) + " bytes";
        };
        FUZZ_CHECK(found == 0 || found == 1, seen());
        FUZZ_CHECK(requests != 0 || found == 0, seen());
        FUZZ_CHECK(found == plain.found, seen());
        if (found) {
            FUZZ_CHECK(!(requests & 1) || reinterpret_cast<const uint8_t *>(format) == plain.format, seen());
            FUZZ_CHECK(!(requests & 2) || data == plain.data, seen());
            FUZZ_CHECK(!(requests & 4) || samples == plain.size, seen());
        }
        if (!found) continue;
        if (requests & 2) FUZZ_CHECK(inside(data, (requests & 4) ? samples : 0, bytes, size), seen());
        if (requests & 1) {
            FUZZ_CHECK(inside(format, 14, bytes, size), seen());
            WAVEFORMATEX spare;
            const WAVEFORMATEX *complete = CompleteWaveFormat(format, &spare);
            if (complete != nullptr) {
                // Read the record as the platform does: all 18 bytes, and a non-PCM format's extras.
                volatile uint8_t sink = 0;
                const uint8_t *record = reinterpret_cast<const uint8_t *>(complete);
                const uint32_t extra = complete->wFormatTag == WAVE_FORMAT_PCM ? 0 : complete->cbSize;
                for (uint32_t i = 0; i < sizeof(WAVEFORMATEX) + extra; ++i) sink = sink + record[i];
            }
        }
    }
    return 0;
}
