// The wave resource reader: the resource lookup and the bounded chunk walk.
//
// Offsets within the image are 32-bit. None of them can wrap round: every offset the walk forms is
// first shown to lie at or below the image's size (itself a 32-bit number), by comparing a length
// read from the image with the room left rather than adding it to a position.
#include "sound/wave_reader.h"

#include <stdint.h>

namespace {

constexpr DWORD four_characters(char a, char b, char c, char d) {
    return DWORD(uint8_t(a)) | DWORD(uint8_t(b)) << 8 | DWORD(uint8_t(c)) << 16 | DWORD(uint8_t(d)) << 24;
}

constexpr DWORD RIFF_ID = four_characters('R', 'I', 'F', 'F');
constexpr DWORD WAVE_ID = four_characters('W', 'A', 'V', 'E');
constexpr DWORD FORMAT_ID = four_characters('f', 'm', 't', ' ');
constexpr DWORD DATA_ID = four_characters('d', 'a', 't', 'a');

constexpr DWORD RIFF_HEADER_BYTES = 12;       // "RIFF", RIFF length, "WAVE"
constexpr DWORD CHUNK_HEADER_BYTES = 8;       // id, length
constexpr DWORD SMALLEST_FORMAT_BYTES = 14;   // the basic record, up to the block alignment
constexpr DWORD PLATFORM_FORMAT_BYTES = 18;   // the whole WAVEFORMATEX, up to cbSize
constexpr DWORD EXTRA_COUNT_OFFSET = 16;      // where cbSize, the count of extra bytes, sits

// A 32-bit or 16-bit number of the image, which may sit at any address: copied out byte for byte,
// which the compiler does with one load (the processor allows any alignment). Both builds are
// little-endian, as the image is.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the image's numbers are little-endian");

[[gnu::always_inline]] inline DWORD read_word(const BYTE *p) {
    DWORD word;
    __builtin_memcpy(&word, p, sizeof word);
    return word;
}

[[gnu::always_inline]] inline WORD read_half_word(const BYTE *p) {
    WORD half;
    __builtin_memcpy(&half, p, sizeof half);
    return half;
}

// One chunk of the walk, whose header lies inside the image.
struct WAVE_CHUNK {
    DWORD id;
    DWORD length;  // bytes of body, without the pad byte
    DWORD body;    // offset of the body: at most the image's size
};

[[gnu::always_inline]] inline WAVE_CHUNK read_chunk(const BYTE *image, DWORD at) {
    return {read_word(image + at), read_word(image + at + 4), at + CHUNK_HEADER_BYTES};
}

// The body lies inside the image: its length is at most the room behind its start.
[[gnu::always_inline]] inline bool body_fits(const WAVE_CHUNK &chunk, DWORD image_size) {
    return chunk.length <= image_size - chunk.body;
}

// What the walk has found so far, with which results the caller wants. A result counts as filled
// when it is non-null (format, data) or non-zero (size); one that is not wanted counts as filled.
struct WAVE_FINDINGS {
    bool want_format, want_data, want_size;
    const WAVEFORMATEX *format;
    const BYTE *data;
    DWORD size;

    bool format_done() const { return !want_format || format != nullptr; }
    bool data_done() const { return !want_data || data != nullptr; }
    bool size_done() const { return !want_size || size != 0; }
};

// The wanted results of a walk that succeeded.
BOOL deliver(const WAVE_FINDINGS &found, const WAVEFORMATEX **format, const BYTE **data, DWORD *size) {
    if (format) *format = found.format;
    if (data) *data = found.data;
    if (size) *size = found.size;
    return 1;
}

}  // namespace

// The findings are kept apart from the results, which are written once, when the walk succeeds;
// until then they hold the null or 0 of the first step.
BOOL ScanWaveChunks(const void *image_address, DWORD image_size, const WAVEFORMATEX **format, const BYTE **data,
                    DWORD *size) {
    if (format) *format = nullptr;
    if (data) *data = nullptr;
    if (size) *size = 0;
    const BYTE *image = static_cast<const BYTE *>(image_address);
    if (image == nullptr || image_size < RIFF_HEADER_BYTES) return 0;
    if (read_word(image) != RIFF_ID || read_word(image + 8) != WAVE_ID) return 0;

    WAVE_FINDINGS found = {format != nullptr, data != nullptr, size != nullptr, nullptr, nullptr, 0};
    // The end bound, 8 + the RIFF length, held at the image's size (from which 8 is taken safely).
    const DWORD riff_length = read_word(image + 4);
    const DWORD end = riff_length < image_size - CHUNK_HEADER_BYTES ? riff_length + CHUNK_HEADER_BYTES : image_size;
    // The walk goes on while the position lies below the end bound and the chunk header there lies
    // inside the image. Both ways the walk that stops has failed, so one bound, the lower of the two,
    // serves for both, and for the step below: a step that would reach it fails as the next round
    // would.
    const DWORD headers_end = image_size - CHUNK_HEADER_BYTES + 1;
    const DWORD stop = end < headers_end ? end : headers_end;
    for (DWORD at = RIFF_HEADER_BYTES; at < stop;) {
        const WAVE_CHUNK chunk = read_chunk(image, at);
        if (chunk.id == FORMAT_ID && !found.format_done()) {
            // Only the first "fmt " chunk that arrives while the format is wanted is taken or rejected.
            if (chunk.length < SMALLEST_FORMAT_BYTES || !body_fits(chunk, image_size)) return 0;
            found.format = reinterpret_cast<const WAVEFORMATEX *>(image + chunk.body);
            if (found.data_done() && found.size_done()) return deliver(found, format, data, size);
        } else if (chunk.id == DATA_ID && (!found.data_done() || !found.size_done())) {
            // A "data" chunk of length 0 leaves the size unfilled, so a later one may replace it.
            if (!body_fits(chunk, image_size)) return 0;
            found.data = image + chunk.body;
            found.size = chunk.length;
            if (found.format_done()) return deliver(found, format, data, size);
        }
        // The next chunk starts behind the body and, for an odd length, its pad byte. A body that
        // reaches the bound leaves no next chunk: the walk is over. Otherwise length < stop - body,
        // so the length made even is at most stop - body and the next position at most stop.
        if (chunk.body >= stop || chunk.length >= stop - chunk.body) return 0;
        at = chunk.body + chunk.length + (chunk.length & 1);
    }
    return 0;
}

BOOL LocateWaveResource(HMODULE module, LPCSTR name, const WAVEFORMATEX **format, const BYTE **data, DWORD *size) {
    HRSRC found = FindResourceA(module, name, RT_RCDATA);
    if (found == nullptr) return 0;
    HGLOBAL loaded = LoadResource(module, found);
    if (loaded == nullptr) return 0;
    const void *image = LockResource(loaded);
    if (image == nullptr) return 0;
    // Resource memory belongs to the module: nothing is released.
    return ScanWaveChunks(image, SizeofResource(module, found), format, data, size);
}

const WAVEFORMATEX *CompleteWaveFormat(const WAVEFORMATEX *format, WAVEFORMATEX *spare) {
    // A format record from the reader always sits behind its chunk header, whose length word is the
    // four bytes just before it.
    const BYTE *record = reinterpret_cast<const BYTE *>(format);
    const DWORD length = read_word(record - 4);
    if (length >= PLATFORM_FORMAT_BYTES) {
        const bool pcm = read_half_word(record) == WAVE_FORMAT_PCM;
        const DWORD platform_reads = PLATFORM_FORMAT_BYTES + (pcm ? 0 : read_half_word(record + EXTRA_COUNT_OFFSET));
        return platform_reads <= length ? format : nullptr;
    }
    // A record without the whole cbSize field has no extra bytes: a lone low byte of it is dropped.
    BYTE *bytes = reinterpret_cast<BYTE *>(spare);
    for (DWORD i = 0; i < PLATFORM_FORMAT_BYTES; ++i) bytes[i] = i < length && i < EXTRA_COUNT_OFFSET ? record[i] : 0;
    return spare;
}
