// Background pictures in every form that paint programs save, decoded to exactly the pixels that
// the test's own writer put in (tests/panel_host/bmp_encoder.h); run-length escapes written by hand;
// and every picture the bench cannot draw refused with what is wrong with it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>

#include "panel_host/panel_config/background_picture.h"
#include "panel_host/text/bench_error.h"
#include "tests/panel_host/bmp_encoder.h"

namespace {

using bmp_test::Form;
using bmp_test::Picture;

// Checks the decoder from two sides: files built by the encoder or by hand must give known pixels,
// and small valid files with one or two fields patched must give a known reason. Expected colours
// pass through drawn(), which sets SURFACE_DRAWN on each, because decoded pixels carry that flag
// beside their 0x00RRGGBB value. decode_background_picture works on bytes in memory and returns
// its fault as text, empty on success; read_background_picture takes a path and throws BenchError,
// so its test needs real entries in a temporary folder.
std::vector<uint32_t> drawn(const std::vector<uint32_t> &rgb) {
    std::vector<uint32_t> out;
    for (uint32_t c : rgb) out.push_back(SURFACE_DRAWN | c);
    return out;
}

// Decodes `file` and compares it with `expected` (0x00RRGGBB, top row first).
void expect_pixels(const std::string &file, int width, int height, const std::vector<uint32_t> &expected,
                   const std::string &what) {
    // The ASSERTs leave only this helper, not the calling test, so a loop over forms or cases goes
    // on to its next entry after a failure.
    Surface s;
    const std::string fault = decode_background_picture(file, s);
    ASSERT_EQ(fault, "") << what;
    // Pixels are compared as one flat list, which cannot tell 2x6 from 3x4, so the two sides are
    // checked first.
    ASSERT_EQ(s.width, uint32_t(width)) << what;
    ASSERT_EQ(s.height, uint32_t(height)) << what;
    EXPECT_EQ(s.pixels, drawn(expected)) << what;
}

TEST(BackgroundPicture, EveryFormDecodesToThePixelsWrittenIntoIt) {
    // A fixed seed makes every run generate the same pictures, so a failure can be repeated.
    std::mt19937 random(20);
    for (const Form &form : bmp_test::every_form()) {
        // 13 x 7: rows of every padding, a half byte and a part byte left at each row's end.
        const Picture p = bmp_test::random_picture(form, random, 13, 7);
        // At width 13 a row takes 2 bytes at 1 bit, 7 at 4 bits, 13 at 8, 26 at 16, 39 at 24 and
        // 52 at 32, which leaves 2, 1, 3, 2, 1 and 0 bytes of padding.
        expect_pixels(bmp_test::encode(form, p), 13, 7, p.expected, form.name);
    }
}

// The property: many generated pictures in each form decode to the pixels put in, and a
// run-length picture to what its uncompressed twin decodes to.
TEST(BackgroundPicture, GeneratedPicturesOfEveryFormDecodeAsTheirUncompressedForm) {
    std::mt19937 random(22);
    // The counters are a global that each run-length encode adds to, also in other tests, so they
    // are cleared here to count this test's pictures alone.
    bmp_test::escapes_used = {};
    for (const Form &form : bmp_test::every_form()) {
        Form twin = form;
        // Bit fields stay as they are, since without its masks the same stored value would mean
        // another colour; RLE4 and RLE8 become plain rows of 4 and 8 bits.
        twin.compression = form.compression == 3 ? 3 : 0;
        // The twin is always bottom-up, so a top-down form is also checked against the other row
        // order.
        twin.top_down = false;
        for (int n = 0; n < 60; ++n) {
            const int width = 1 + int(random() % 40), height = 1 + int(random() % 9);
            // Palettes get a random length from 1 to 2^bits, for example 1 to 16 at 4 bits. The
            // 12-byte header has no field for the count, so its palettes must be full, which 0
            // asks for; forms without a palette pass 0 too.
            const unsigned entries = form.bits <= 8 && form.header_bytes != 12 ? 1 + random() % (1u << form.bits) : 0;
            const Picture p = bmp_test::random_picture(form, random, width, height, entries);
            const std::string what = std::string(form.name) + " #" + std::to_string(n) + " " +
                                     std::to_string(width) + "x" + std::to_string(height);
            Surface mine, theirs;
            ASSERT_EQ(decode_background_picture(bmp_test::encode(form, p), mine), "") << what;
            // One Picture serves both encodings because the twin keeps the bit depth and masks
            // that give the raw values their meaning.
            ASSERT_EQ(decode_background_picture(bmp_test::encode(twin, p), theirs), "") << what;
            EXPECT_EQ(mine.pixels, theirs.pixels) << what;
            // Agreement with the twin is not enough: a mistake common to both decodes would pass,
            // and a plain bottom-up form is its own twin.
            EXPECT_EQ(mine.pixels, drawn(p.expected)) << what;
        }
    }
    // The run-length pictures met every escape.
    const bmp_test::EscapesUsed &used = bmp_test::escapes_used;
    // Without these counts the test could pass although the generator never produced some escape.
    // They are sums over RLE4 and RLE8, not one count for each.
    EXPECT_GT(used.deltas, 0);
    EXPECT_GT(used.absolute_runs, 0);
    EXPECT_GT(used.padded_absolute_runs, 0);
    EXPECT_GT(used.early_line_ends, 0);
    EXPECT_GT(used.early_bitmap_ends, 0);
}

// A 40-byte-header BMP of `width` x `height` with `bits`, `compression`, a palette and `rows` as given.
std::string bmp(int32_t width, int32_t height, uint16_t bits, uint32_t compression, const std::vector<uint32_t> &palette,
                const std::string &rows) {
    // The field order fixes the offsets that the refusal cases patch. Counted from the start of
    // the file, width is at 18, height at 22, planes at 26, bits at 28, compression at 30, the
    // palette count at 46 and the palette at 54.
    std::string dib;
    bmp_test::put(dib, 40, 4), bmp_test::put(dib, uint32_t(width), 4), bmp_test::put(dib, uint32_t(height), 4);
    bmp_test::put(dib, 1, 2), bmp_test::put(dib, bits, 2), bmp_test::put(dib, compression, 4);
    bmp_test::put(dib, uint32_t(rows.size()), 4), bmp_test::put(dib, 0, 8);
    bmp_test::put(dib, uint32_t(palette.size()), 4), bmp_test::put(dib, 0, 4);
    for (uint32_t c : palette) bmp_test::put(dib, c, 4);
    std::string file = "BM";
    bmp_test::put(file, uint32_t(14 + dib.size() + rows.size()), 4), bmp_test::put(file, 0, 4);
    // This is the field at file offset 10, where the pixel data starts. With a palette of two it
    // is 14 + 40 + 8 = 62, the byte number that many expected messages name.
    bmp_test::put(file, uint32_t(14 + dib.size()), 4);
    return file + dib + rows;
}

// Takes numbers rather than a string literal because the data is full of zero bytes, at which a
// literal turned into a std::string would end.
std::string bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += char(v);
    return out;
}

// K marks pixels the data skips. It passes through drawn() like the rest, so skipped pixels must
// come out as drawn black, not as undrawn.
const uint32_t R = 0xFF0000, G = 0x00FF00, B = 0x0000FF, W = 0xFFFFFF, K = 0;

TEST(BackgroundPicture, RunLengthEscapesDecodeAsWritten) {
    // Entry 0 is deliberately not black: a decoder that filled skipped pixels with palette entry 0
    // would show 0x123456 where K is expected.
    const std::vector<uint32_t> palette = {0x123456, R, G, B, W};
    // Data runs from the bottom row up while `expected` starts at the top. In the first delta
    // case, 1,4 puts W at (0, 0) counted from the bottom; 0,2,2,1 moves from x = 1 to (3, 1); 1,1
    // puts R there; 0,0 ends that row, and 4,3 fills the top row with B.
    struct Case {
        const char *name;
        int width, height;
        uint32_t compression;
        std::string rows;
        std::vector<uint32_t> expected;  // top row first; K where the data skips
    } cases[] = {
        {"RLE8 runs, end of line, end of bitmap: the rows left black", 4, 3, 1,
         bytes({2, 1, 2, 2, 0, 0, 1, 3, 0, 1}),
         {K, K, K, K, B, K, K, K, R, R, G, G}},
        {"RLE8 delta over the rest of a row and into the next", 4, 3, 1,
         bytes({1, 4, 0, 2, 2, 1, 1, 1, 0, 0, 4, 3, 0, 1}),
         {B, B, B, B, K, K, K, R, W, K, K, K}},
        {"RLE8 absolute run of 3, padded to 16 bits", 4, 1, 1,
         bytes({0, 3, 1, 2, 3, 0, 1, 4, 0, 1}),
         {R, G, B, W}},
        {"RLE8 absolute run of 4, no pad", 4, 1, 1,
         bytes({0, 4, 4, 3, 2, 1, 0, 1}),
         {W, B, G, R}},
        {"RLE8 every row given, the end mark left out", 2, 2, 1,
         bytes({2, 1, 0, 0, 2, 2}),
         {G, G, R, R}},
        {"RLE4 run of 5 alternating two indices", 5, 1, 2,
         bytes({5, 0x12, 0, 1}),
         {R, G, R, G, R}},
        {"RLE4 absolute run of 5: 3 bytes, padded to 4", 6, 1, 2,
         bytes({0, 5, 0x12, 0x34, 0x10, 0, 1, 0x40, 0, 1}),
         {R, G, B, W, R, W}},
        {"RLE4 absolute run of 3: 2 bytes, no pad, and a delta", 6, 2, 2,
         bytes({0, 2, 3, 1, 0, 3, 0x43, 0x20, 0, 1}),
         {K, K, K, W, B, G, K, K, K, K, K, K}},
    };
    // The bit depth follows from the compression, 8 for RLE8 and 4 for RLE4, as other pairs are
    // refused.
    for (const Case &c : cases)
        expect_pixels(bmp(c.width, c.height, c.compression == 1 ? 8 : 4, c.compression, palette, c.rows), c.width,
                      c.height, c.expected, c.name);
}

// Sets `width` bytes at `offset` of `file` to `value`.
std::string with(std::string file, size_t offset, uint32_t value, int width = 4) {
    // Writes the low byte first, as BMP fields are stored. The file keeps its length, so `offset +
    // width` must lie within it, and the caller's string is untouched because `file` is a copy.
    for (int i = 0; i < width; ++i) file[offset + size_t(i)] = char(value >> (8 * i));
    return file;
}

TEST(BackgroundPicture, EachPictureTheBenchCannotDrawIsRefusedWithItsReason) {
    const std::vector<uint32_t> two = {R, G};
    // Pixel data starts at byte 62, so offset 14 + 40 + 8 + 5 is the index of the second run. That
    // run is the top row, which is why a bad index there is reported at pixel (0, 0).
    const std::string rle8 = bmp(4, 2, 8, 1, two, bytes({4, 1, 0, 0, 4, 0, 0, 1}));
    const std::string rgb8 = bmp(4, 1, 8, 0, two, bytes({0, 1, 1, 0}));
    // 5-6-5 masks after the 40-byte header, then one row of two pixels.
    const std::string rgb16 =
        with(bmp(2, 1, 16, 3, {}, bytes({0, 0xF8, 0, 0, 0xE0, 7, 0, 0, 0x1F, 0, 0, 0, 0, 0, 0, 0})), 10, 66);
    std::string os2;  // an OS/2 header of 4096 x 4096 at 24 bits, and no rows behind it
    // A row takes 4096 * 3 = 12288 bytes with no padding, so 4096 rows and the 26 header bytes
    // make the 50331674 that the message must name.
    bmp_test::put(os2, 12, 4), bmp_test::put(os2, 4096, 2), bmp_test::put(os2, 4096, 2);
    bmp_test::put(os2, 1, 2), bmp_test::put(os2, 24, 2);
    os2 = "BM" + bytes({26, 0, 0, 0, 0, 0, 0, 0, 26, 0, 0, 0}) + os2;
    // Some cases patch two fields so that the intended check answers. With 200 palette entries the
    // pixel offset moves to 900, beyond the palette's end at 54 + 800 = 854, or the offset would
    // be at fault. Uncompressed rows then need 900 + 4 = 904 bytes, while run-length data is
    // refused for its palette. In rgb16 the masks sit at 54, 58 and 62, and the pixels at 66.
    struct Case {
        const char *name;
        std::string file;
        const char *says;
    } cases[] = {
        {"run-length rows top-down", with(rle8, 22, uint32_t(-2)),
         "run-length compressed rows are stored bottom-up, and height -2 says top-down"},
        {"an index past the palette, uncompressed", with(rgb8, 14 + 40 + 8 + 2, 7, 1),
         "pixel (2, 0) uses palette index 7 of a palette of 2"},
        {"an index past the palette, run-length", with(rle8, 14 + 40 + 8 + 5, 2, 1),
         "pixel (0, 0) uses palette index 2 of a palette of 2"},
        {"an OS/2 header with no rows behind it", os2,
         "a BMP picture cut short: its 4096x4096 pixels need 50331674 bytes, the file has 26"},
        {"compression 0x80000000", with(rgb8, 30, 0x80000000u),
         "compression 2147483648, none the bench reads (0 none, 1 RLE8, 2 RLE4, 3 bit fields)"},
        {"run-length data ending before its rows", bmp(4, 3, 8, 1, two, bytes({4, 1, 0, 0})),
         "run-length data ends at byte 66 without its end-of-bitmap mark, with 2 of 3 rows not reached"},
        {"run-length data with no rows at all", bmp(4096, 4096, 8, 1, two, ""),
         "run-length data ends at byte 62 without its end-of-bitmap mark, with 4096 of 4096 rows not reached"},
        {"a run past the row's end", bmp(4, 1, 8, 1, two, bytes({5, 1, 0, 1})),
         "run-length data at byte 62: a run of 5 pixels from (0, 0) goes past the row's end (width 4)"},
        {"a delta past the picture", bmp(4, 2, 8, 1, two, bytes({0, 2, 1, 2, 0, 1})),
         "run-length data at byte 62: a delta of (1, 2) moves past the picture's 4x2 pixels"},
        {"pixels past the last row", bmp(1, 1, 8, 1, two, bytes({1, 1, 0, 0, 1, 1, 0, 1})),
         "run-length data at byte 66: pixels past the picture's last row"},
        {"an absolute run cut short", bmp(4, 1, 8, 1, two, bytes({0, 4, 1, 1})),
         "run-length data at byte 62: the file ends inside an absolute run of 4 pixels"},
        {"RLE8 with 4 bits", with(rle8, 28, 4, 2), "compression 1 (RLE8) with 4 bits per pixel, not 8"},
        {"RLE4 with 8 bits", with(rle8, 30, 2), "compression 2 (RLE4) with 8 bits per pixel, not 4"},
        {"bit fields with 24 bits", with(rgb16, 28, 24, 2), "compression 3 (bit fields) with 24 bits per pixel, not 16 or 32"},
        {"2 bits per pixel", with(rgb8, 28, 2, 2), "2 bits per pixel, none of 1, 4, 8, 16, 24 and 32"},
        {"a JPEG inside", with(rgb8, 30, 4), "compression 4 (a JPEG picture inside the bitmap), which the bench does not read"},
        {"an empty mask", with(rgb16, 62, 0), "the blue mask 0x0 is empty"},
        {"a mask of two runs", with(rgb16, 54, 0xF00F), "the red mask 0xF00F is not one run of bits"},
        {"a 16-bit mask past 16 bits", with(rgb16, 54, 0x1F0000), "the red mask 0x1F0000 has bits beyond a pixel's 16"},
        {"an OS/2 2.x header", with(rgb8, 14, 64), "information header of 64 bytes, none the bench reads (12, 40, 52, 56, 108 or 124)"},
        {"a palette larger than the bits index", with(bmp(4, 1, 4, 0, two, bytes({0, 0, 0, 0})), 46, 17),
         "palette of 17 entries, more than 4 bits per pixel can index (16)"},
        {"rows past the end of the file", with(with(rgb8, 46, 200), 10, 900),
         "a BMP picture cut short: its 4x1 pixels need 904 bytes, the file has 66"},
        {"a palette past the end of the file", with(with(rle8, 46, 200), 10, 900),
         "palette of 200 entries runs past the end (70 bytes)"},
        {"rows placed inside the palette", with(rgb8, 10, 58), "its pixel data offset 58 lies inside its headers and palette, which end at byte 62"},
        {"two planes", with(rgb8, 26, 2, 2), "2 planes, not 1"},
        {"width 0", with(rgb8, 18, 0), "0x1 pixels; a background picture has at least one pixel a side"},
        {"height 0", with(rgb8, 22, 0), "4x0 pixels; a background picture has at least one pixel a side"},
        {"4097 rows top-down", with(rgb8, 22, uint32_t(-4097)), "4x4097 pixels; a background picture is at most 4096x4096"},
        {"a file header cut short", "BM\x10", "its file header is cut short (3 of 14 bytes)"},
    };
    for (const Case &c : cases) {
        // A new Surface for each case, so pixels left by one cannot hide or cause a failure in the
        // next.
        Surface s;
        const std::string fault = decode_background_picture(c.file, s);
        EXPECT_NE(fault.find(c.says), std::string::npos) << c.name << ": said \"" << fault << "\"";
        // A refusal must leave no partial picture, even where rows before the fault were already
        // decoded, as with the bad index in the second run.
        EXPECT_TRUE(s.pixels.empty()) << c.name;
    }
}

TEST(BackgroundPicture, IsOpenedAsEveryInputIsAndJudgedBeforeItIsRead) {
    // The process id keeps test processes running at the same time out of each other's folder.
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("background picture test " + std::to_string(::getpid()));
    std::filesystem::create_directories(folder);
    const std::string fifo = (folder / "fifo.bmp").string(), large = (folder / "large.bmp").string();
    // Opening a FIFO to read normally waits for a writer, and none comes here, so a reader that
    // opened it that way would hang instead of failing.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    { std::ofstream(large, std::ios::binary) << "BM"; }
    // Extends the file to one byte over the limit without writing 80 MB of data.
    ASSERT_EQ(truncate(large.c_str(), off_t(BACKGROUND_MAX_FILE_BYTES) + 1), 0);
    const struct {
        std::string path;
        std::string says;
    } cases[] = {
        {fifo, fifo + ": cannot read the background picture file: it is a FIFO, not a regular file"},
        {folder.string(), folder.string() + ": cannot read the background picture file: it is a folder, not a regular file"},
        {large, large + ": cannot read the background picture file: it is 83886081 bytes; a background picture file is at most 83886080 bytes"},
    };
    for (const auto &c : cases) {
        try {
            read_background_picture(c.path);
            // Reached only if the read returned without throwing; the failure is recorded and the
            // loop goes on.
            ADD_FAILURE() << "read " << c.path;
        } catch (const BenchError &error) {
            // The whole text is compared here, path included, not just a part of it as in the
            // decoding cases.
            EXPECT_EQ(std::string(error.what()), c.says);
        }
    }
    std::filesystem::remove_all(folder);
}

}  // namespace
