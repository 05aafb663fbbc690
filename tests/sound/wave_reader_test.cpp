// The wave resource reader: the chunk walk over small images built here, the bound that keeps it
// inside the resource, every truncation of the shipped "CLICK" image, the resource lookup and the
// completion of short format records.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/sound/sound_test_support.h"

namespace {

// The reader holds nothing, and the fixture's closing checks show it.
class WaveScan : public SoundTest {};
// Tests that reach the scan through LocateWaveResource(), by module and resource name, and not
// with a bare image.
class WaveLookup : public SoundTest {};
// Tests of CompleteWaveFormat(), which takes the format pointer that a scan returned.
class WaveFormat : public SoundTest {};

// One bit for each result pointer of ScanWaveChunks(). A clear bit passes null for that pointer,
// which changes what the walk needs before it can succeed.
enum Requests : unsigned { FORMAT = 1, DATA = 2, SIZE = 4, ALL = FORMAT | DATA | SIZE };

constexpr int64_t NONE = -1;  // the result is null

// Stand-ins that no scan leaves behind, to see what a scan wrote.
const WAVEFORMATEX *const UNTOUCHED_FORMAT = reinterpret_cast<const WAVEFORMATEX *>(uintptr_t(0x5A5A5A50));
// Compared as an address and not read through. It differs from UNTOUCHED_FORMAT, so the two cannot
// be mistaken for each other in a failure message.
const BYTE *const UNTOUCHED_DATA = reinterpret_cast<const BYTE *>(uintptr_t(0x5A5A5A60));
constexpr DWORD UNTOUCHED_SIZE = 0x5A5A5A5A;

// The result has no default and must be set by whoever makes a Scan. The other members start at
// the untouched marks, so after a DATA | SIZE scan the format still holds UNTOUCHED_FORMAT.
struct Scan {
    BOOL result;
    const WAVEFORMATEX *format = UNTOUCHED_FORMAT;
    const BYTE *data = UNTOUCHED_DATA;
    DWORD size = UNTOUCHED_SIZE;
};

// The pointers in the returned Scan lead into the image's block, so the image has to outlive it.
Scan scan(const ExactBytes &image, unsigned requests) {
    Scan s;
    s.result = ScanWaveChunks(image.data(), DWORD(image.size), requests & FORMAT ? &s.format : nullptr,
                              requests & DATA ? &s.data : nullptr, requests & SIZE ? &s.size : nullptr);
    return s;
}

// Turns a result into a position that a table can state, whatever address the block got. The
// pointer must be null or lead into this same image; null gives -1, since 0 is a real offset.
int64_t offset_of(const void *p, const ExactBytes &image) {
    if (p == nullptr) return NONE;
    return static_cast<const uint8_t *>(p) - image.data();
}

// Leaves out results that were not requested, because they still hold the untouched marks and an
// offset worked out from those means nothing.
std::string describe(const Scan &s, const ExactBytes &image, unsigned requests) {
    std::string text = "result " + std::to_string(s.result);
    if (requests & FORMAT) text += ", format at " + std::to_string(offset_of(s.format, image));
    if (requests & DATA) text += ", data at " + std::to_string(offset_of(s.data, image));
    if (requests & SIZE) text += ", size " + std::to_string(s.size);
    return text;
}

// The expected offsets and size are compared only for a result of 1 and only for requested
// results. Failing rows therefore fill them with zeros, and NONE marks a result that the row does
// not request.
struct ChunkOrderCase {
    const char *name;
    std::vector<uint8_t> image;
    unsigned requests;
    BOOL result;
    int64_t format_at, data_at;  // offsets of the results on success; NONE for null
    uint32_t size;
};

// 50 bytes: 12 of header, 8 + 18 for "fmt " and 8 + 4 for "data". It has to be defined ahead of
// FORGED_CHUNKS, which copies from it, as objects at this level are initialised in the order they
// are written.
const std::vector<uint8_t> FMT18_DATA4 = wave_image({{"fmt ", 18}, {"data", 4}});
// A good "fmt " and "data" pair without the RIFF header, to hide inside another chunk's body.
const std::vector<uint8_t> FORGED_CHUNKS(FMT18_DATA4.begin() + 12, FMT18_DATA4.end());

// The count may not exceed the image's size. The RIFF length inside is left alone, so the
// shortened image claims more than it holds.
std::vector<uint8_t> first_bytes(const std::vector<uint8_t> &image, size_t count) {
    return {image.begin(), image.begin() + count};
}

// The walk's rules, and the bound that keeps it inside the image, one image per case.
TEST_F(WaveScan, ChunkOrders) {
    // The first chunk's body starts at 12 + 8 = 20, and each later one at the previous body's end,
    // rounded up to even, plus 8. In the first row "fmt " fills 20 to 38, "fact" 46 to 50, and the
    // data starts at 58. In the row whose pad step wraps, 0xFFFFFFFF plus its pad byte is 0 in 32
    // bits, so a wrapped walk would stay at 20, where the forged "fmt " and "data" wait and would
    // make the scan succeed. A RIFF length of 4 + 26 ends the file at 38, just before the "data"
    // header.
    const ChunkOrderCase cases[] = {
        {"fmt, fact, data as in the shipped wave", wave_image({{"fmt ", 18}, {"fact", 4}, {"data", 1322}}), ALL, 1,
         20, 58, 1322},
        {"data and size only: a 13-byte fmt is stepped over untested", wave_image({{"fmt ", 13}, {"data", 9}}),
         DATA | SIZE, 1, NONE, 42, 9},
        {"data before fmt completes at fmt", wave_image({{"data", 6}, {"fmt ", 14}}), ALL, 1, 34, 20, 6},
        {"a 13-byte fmt fails even with a good one behind it",
         wave_image({{"fmt ", 13}, {"fmt ", 18}, {"data", 4}}), ALL, 0, 0, 0, 0},
        {"a 14-byte fmt is accepted", wave_image({{"fmt ", 14}, {"data", 4}}), ALL, 1, 20, 42, 4},
        {"a later fmt is stepped over, short as it is", wave_image({{"fmt ", 18}, {"fmt ", 2}, {"data", 4}}), ALL,
         1, 20, 56, 4},
        {"an odd chunk's pad byte: the next chunk at 24", wave_image({{"junk", 3}, {"fmt ", 18}, {"data", 4}}), ALL,
         1, 32, 58, 4},
        {"fmt then a zero-length data: success with size 0", wave_image({{"fmt ", 18}, {"data", 0}}), ALL, 1, 20,
         46, 0},
        {"zero-length data, fmt, data 500: the second data",
         wave_image({{"data", 0}, {"fmt ", 18}, {"data", 500}}), ALL, 1, 28, 54, 500},
        {"zero-length data, then fmt alone: fails", wave_image({{"data", 0}, {"fmt ", 18}}), ALL, 0, 0, 0, 0},
        {"format only", wave_image({{"fmt ", 16}}), FORMAT, 1, 20, NONE, 0},
        {"size only", wave_image({{"fmt ", 18}, {"data", 7}}), SIZE, 1, NONE, NONE, 7},
        {"format and data: a zero-length data completes", wave_image({{"fmt ", 18}, {"data", 0}}), FORMAT | DATA,
         1, 20, 46, 0},
        {"nothing requested walks to the end and fails", FMT18_DATA4, 0, 0, 0, 0, 0},
        {"ids are whole words: \"FMT \" and \"DATA\" are stepped over",
         wave_image({{"FMT ", 18}, {"DATA", 4}, {"fmt ", 18}, {"data", 4}}), ALL, 1, 58, 84, 4},
        {"\"fmt\" without its blank is another chunk", wave_image({{std::string("fmt\0", 4), 18}, {"data", 4}}),
         ALL, 0, 0, 0, 0},
        {"RIFF length 4: no chunk is read", wave_image({{"fmt ", 18}, {"data", 4}}, 4), ALL, 0, 0, 0, 0},
        {"RIFF length 0", wave_image({{"fmt ", 18}, {"data", 4}}, 0), ALL, 0, 0, 0, 0},
        {"chunks behind the RIFF end are not read", wave_image({{"fmt ", 18}, {"data", 4}}, 4 + 26), ALL, 0, 0, 0,
         0},
        // The bound: nothing is read or handed out past the image's end.
        {"data runs past the image's end", wave_image({{"fmt ", 18}, {"data", 100, {}, 10}}), ALL, 0, 0, 0, 0},
        {"fmt runs past the image's end", wave_image({{"data", 4}, {"fmt ", 18, {}, 10}}), ALL, 0, 0, 0, 0},
        {"RIFF length beyond the image, walk stops at its end", wave_image({{"fmt ", 18}}, 0xFFFFFFF0), ALL, 0, 0,
         0, 0},
        {"a header cut short at the image's end", first_bytes(wave_image({{"fmt ", 18}, {"data", 4}}, 0xFFFF), 42),
         ALL, 0, 0, 0, 0},
        {"a length whose pad step wraps: no out-of-step read of what its body holds",
         wave_image({{"junk", 0xFFFFFFFF, FORGED_CHUNKS, int64_t(FORGED_CHUNKS.size())}}), ALL, 0, 0, 0, 0},
        {"a length of 0xFFFFFFFE steps past the end", wave_image({{"junk", 0xFFFFFFFE, {}, 0}, {"fmt ", 18}}), ALL,
         0, 0, 0, 0},
        {"a data length that would wrap an address", wave_image({{"fmt ", 18}, {"data", 0xFFFFFFF8, {}, 4}}), ALL, 0,
         0, 0, 0},
    };
    // The rows treat a zero-length "data" in two ways: it completes a walk that already has its
    // "fmt ", but when the "fmt " comes later the walk goes on. So data 0, fmt 18, data 500 must
    // give the second data at 54, and without that second data the scan must fail.
    for (const ChunkOrderCase &c : cases) {
        SCOPED_TRACE(c.name);
        const ExactBytes image(c.image);
        const Scan s = scan(image, c.requests);
        // An ASSERT leaves the whole test, so the rows behind a wrong result do not run.
        ASSERT_EQ(s.result, c.result) << describe(s, image, c.requests);
        // The zeros in a failing row are fillers and not expectations. That a failed scan clears
        // its results is tested for bad headers in the next test.
        if (c.result == 0) continue;
        if (c.requests & FORMAT) { EXPECT_EQ(offset_of(s.format, image), c.format_at) << describe(s, image, c.requests); }
        if (c.requests & DATA) { EXPECT_EQ(offset_of(s.data, image), c.data_at) << describe(s, image, c.requests); }
        if (c.requests & SIZE) { EXPECT_EQ(s.size, c.size) << describe(s, image, c.requests); }
    }
}

// A scan that fails at the image's first words has cleared every requested result.
TEST_F(WaveScan, WrongHeaderFailsAtOnceWithResultsCleared) {
    // The chunks in the first four images are good, so only the header words can make the scan
    // fail. Eleven bytes are one short of the 12-byte header, and the empty image is a valid
    // address with size 0.
    struct Case {
        const char *name;
        std::vector<uint8_t> image;
    } cases[] = {
        {"first word RIFX", wave_image({{"fmt ", 18}, {"data", 4}}, -1, "RIFX")},
        {"first word riff", wave_image({{"fmt ", 18}, {"data", 4}}, -1, "riff")},
        {"form type WAVF", wave_image({{"fmt ", 18}, {"data", 4}}, -1, "RIFF", "WAVF")},
        {"form type AVI ", wave_image({{"fmt ", 18}, {"data", 4}}, -1, "RIFF", "AVI ")},
        {"eleven bytes", first_bytes(FMT18_DATA4, 11)},
        {"empty", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ExactBytes image(c.image);
        const Scan s = scan(image, ALL);
        EXPECT_EQ(s.result, 0) << describe(s, image, ALL);
        // The members started at the untouched marks, so null and 0 here show that the scan wrote
        // them and did not just leave them alone.
        EXPECT_EQ(s.format, nullptr) << describe(s, image, ALL);
        EXPECT_EQ(s.data, nullptr) << describe(s, image, ALL);
        EXPECT_EQ(s.size, 0u) << describe(s, image, ALL);
    }
}

// Ties the CLICK_ constants to the real resource. samples_of_click() and the lookup test depend on
// them, and 58 + 1322 is 1380, the size that SoundTest::SetUp() asks for.
TEST_F(WaveScan, ShippedClickScansAsDescribed) {
    const ExactBytes click(shipped_click());
    const Scan all = scan(click, ALL);
    ASSERT_EQ(all.result, 1) << describe(all, click, ALL);
    EXPECT_EQ(offset_of(all.format, click), CLICK_FORMAT_OFFSET) << describe(all, click, ALL);
    EXPECT_EQ(offset_of(all.data, click), CLICK_DATA_OFFSET) << describe(all, click, ALL);
    EXPECT_EQ(all.size, CLICK_SAMPLES) << describe(all, click, ALL);
    EXPECT_EQ(all.format->wFormatTag, 1);
    EXPECT_EQ(all.format->nChannels, 1);
    EXPECT_EQ(all.format->nSamplesPerSec, 22050u);
    EXPECT_EQ(all.format->nAvgBytesPerSec, 22050u);
    EXPECT_EQ(all.format->nBlockAlign, 1);
    EXPECT_EQ(all.format->wBitsPerSample, 8);
    // The record claims 28 extra bytes although its chunk has only 18 in all. PCM ignores this
    // count, and the WaveFormat table has a row with the same value.
    EXPECT_EQ(all.format->cbSize, 28);

    // Without a format request the walk has to step over "fmt " and still arrive at the same
    // samples.
    const Scan samples = scan(click, DATA | SIZE);
    ASSERT_EQ(samples.result, 1) << describe(samples, click, DATA | SIZE);
    EXPECT_EQ(offset_of(samples.data, click), CLICK_DATA_OFFSET) << describe(samples, click, DATA | SIZE);
    EXPECT_EQ(samples.size, CLICK_SAMPLES) << describe(samples, click, DATA | SIZE);
}

// Every prefix of the shipped image, served as a resource of that size, fails cleanly: no read
// past it (the address sanitizer watches each block) and no success.
TEST_F(WaveLookup, EveryTruncationOfTheClickFails) {
    const std::vector<uint8_t> &click = shipped_click();
    // Stops one short of the full size, since the whole image is a good wave. From 58 bytes on,
    // the "data" header is complete, but its 1322 bytes run past the end: a prefix of 1379 holds
    // only 1321 of them.
    for (size_t length = 0; length < click.size(); ++length) {
        // A new block for each length, so that reading even one byte too many leaves the
        // allocation. The resource entry and the module below point into it and live just as long.
        const ExactBytes prefix(std::vector<uint8_t>(click.begin(), click.begin() + length));
        const PLATFORM_RESOURCE resource = {10, nullptr, 0, "CLICK", 0x0809, prefix.data(), uint32_t(length)};
        PLATFORM_MODULE module = {&resource, 1};
        // The second set passes null for the format, so the bound is also tried on a walk that
        // does not ask for "fmt ".
        for (unsigned requests : {unsigned(ALL), unsigned(DATA | SIZE)}) {
            const WAVEFORMATEX *format = nullptr;
            const BYTE *data = nullptr;
            DWORD size = 0;
            const BOOL found = LocateWaveResource(&module, "CLICK", requests & FORMAT ? &format : nullptr, &data, &size);
            ASSERT_EQ(found, 0) << "a prefix of " << length << " bytes scanned as a wave of " << size << " samples";
        }
    }
}

TEST_F(WaveLookup, ResourceLookup) {
    // A lookup that fails before any bytes are scanned must leave the caller's results alone.
    // "NOISE" and "BADFMT" are found and do reach the scan, so their rows make no claim about the
    // results.
    struct Case {
        const char *name;
        const char *resource;
        PLATFORM_CALL failing;  // PLATFORM_CALL_COUNT: none
        BOOL result;
        bool untouched;  // the results still hold what the caller put there
    } cases[] = {
        {"the shipped click", "CLICK", PLATFORM_CALL_COUNT, 1, false},
        {"names are found without regard to case", "click", PLATFORM_CALL_COUNT, 1, false},
        {"a CLICK of another type is not found", "BITMAPCLICK", PLATFORM_CALL_COUNT, 0, true},
        {"no such resource", "MISSING", PLATFORM_CALL_COUNT, 0, true},
        {"not loaded", "CLICK", PLATFORM_LOAD_RESOURCE, 0, true},
        {"not locked", "CLICK", PLATFORM_LOCK_RESOURCE, 0, true},
        {"found but not a wave", "NOISE", PLATFORM_CALL_COUNT, 0, false},
        {"found but its fmt is too short", "BADFMT", PLATFORM_CALL_COUNT, 0, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clears a failure armed by the row before, which could otherwise make this row's lookup
        // fail.
        platform_reset();
        if (c.failing != PLATFORM_CALL_COUNT) platform_fail_calls(c.failing, 1);
        Scan s;
        s.result = LocateWaveResource(test_module(), c.resource, &s.format, &s.data, &s.size);
        // The cast matters: a BYTE pointer sent to a stream prints as a character string, which
        // would read memory at the untouched mark's address.
        EXPECT_EQ(s.result, c.result) << "format " << s.format << ", data " << (const void *)s.data << ", size "
                                      << s.size;
        if (c.untouched) {
            EXPECT_EQ(s.format, UNTOUCHED_FORMAT);
            EXPECT_EQ(s.data, UNTOUCHED_DATA);
            EXPECT_EQ(s.size, UNTOUCHED_SIZE);
        }
        if (c.result == 1) {
            // Offsets are taken from the module's own block, because the library returns pointers
            // into the resource it was given. shipped_click() has the same bytes at another
            // address.
            const ExactBytes &click = test_resource("CLICK");
            EXPECT_EQ(offset_of(s.format, click), CLICK_FORMAT_OFFSET);
            EXPECT_EQ(offset_of(s.data, click), CLICK_DATA_OFFSET);
            EXPECT_EQ(s.size, CLICK_SAMPLES);
        }
    }
    platform_reset();
}

// The record handed to the platform: the chunk's own when it holds all that the platform reads,
// a copy completed with zeros for a 14- to 17-byte record, none for extras that run past the chunk.
TEST_F(WaveFormat, CompletedForThePlatform) {
    // From 18 bytes on, the chunk's record is handed over itself, unless a format other than PCM
    // counts extras that do not fit: 18 + 32 = 50 is more than 18 and is refused, while 18 + 2 =
    // 20 just fits. Records of 14 to 17 bytes have no whole extra count and are completed,
    // whatever their tag.
    struct Case {
        const char *name;
        uint32_t length;
        uint16_t tag, extra;
        enum { ITSELF, COMPLETED, REFUSED } handed;
    } cases[] = {
        {"14 bytes", 14, WAVE_FORMAT_PCM, 0, Case::COMPLETED},
        {"16 bytes", 16, WAVE_FORMAT_PCM, 0, Case::COMPLETED},
        {"17 bytes", 17, WAVE_FORMAT_PCM, 0, Case::COMPLETED},
        {"18 bytes of PCM", 18, WAVE_FORMAT_PCM, 0, Case::ITSELF},
        {"18 bytes of PCM whose extra count is ignored", 18, WAVE_FORMAT_PCM, 28, Case::ITSELF},
        {"18 bytes of another format, no extras", 18, 2, 0, Case::ITSELF},
        {"another format whose extras run past the chunk", 18, 2, 32, Case::REFUSED},
        {"another format whose extras fit the chunk", 20, 2, 2, Case::ITSELF},
        {"16 bytes of another format: no extras are read", 16, 2, 0, Case::COMPLETED},
        {"17 bytes of another format: the lone half of its extra count is dropped", 17, 2, 0x22, Case::COMPLETED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<uint8_t> body = pcm_format_body(c.length, c.tag, c.extra);
        // The "fmt " chunk comes last, so a 14- or 16-byte record ends exactly at the block's end
        // and reading a full WAVEFORMATEX from it would run past the allocation.
        const ExactBytes image(wave_image({{"data", 2}, {"fmt ", c.length, body}}));
        const WAVEFORMATEX *format = nullptr;
        // The format has to come from a scan of a whole image: CompleteWaveFormat() is given no
        // length, only this pointer to a record with its chunk header in front.
        ASSERT_EQ(ScanWaveChunks(image.data(), DWORD(image.size), &format, nullptr, nullptr), 1);
        WAVEFORMATEX spare;
        // Filled with a byte other than zero, so that a part of the copy that was never written
        // shows up and does not pass for a zero.
        std::memset(&spare, 0xEE, sizeof spare);
        const WAVEFORMATEX *handed = CompleteWaveFormat(format, &spare);
        switch (c.handed) {
        // Compares addresses and not contents: an equal copy in spare would fail here.
        case Case::ITSELF: EXPECT_EQ(handed, format); break;
        case Case::REFUSED: EXPECT_EQ(handed, nullptr); break;
        case Case::COMPLETED: {
            ASSERT_EQ(handed, &spare);
            // For 14 bytes the first resize adds two zeros, so the bits per sample are expected as
            // 0. For 17 bytes it drops the lone 0x22, and the second resize puts a zero there, so
            // cbSize is expected as 0 and not 0x22.
            std::vector<uint8_t> expected = body;
            expected.resize(16);  // up to cbSize, which a short record lacks: zero
            expected.resize(sizeof(WAVEFORMATEX), 0);
            const uint8_t *got = reinterpret_cast<const uint8_t *>(handed);
            EXPECT_EQ(std::vector<uint8_t>(got, got + sizeof(WAVEFORMATEX)), expected)
                << "bits per sample " << handed->wBitsPerSample << ", cbSize " << handed->cbSize;
            break;
        }
        }
    }
}

}  // namespace
