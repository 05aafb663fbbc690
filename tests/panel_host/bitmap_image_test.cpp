// Reading 8-bit bitmaps into pictures: colours by palette (black wherever it sits), both row
// orders, padding, and a clear refusal of anything malformed, never a read past the resource.
#include <gtest/gtest.h>

#include <cstring>

#include "panel_host/host/bitmap_image.h"
#include "tests/panel_host/dib_builder.h"

namespace {

// 3 x 2 with row padding of one byte: top row red, green, black (index 254); bottom row blue,
// white, red.
DibPicture small_picture() {
    DibPicture p;
    p.width = 3;
    p.height = 2;
    // Index 0 is red and black sits at 254, so a reader that took index 0 for black, or black for
    // index 0, would give wrong colours.
    p.palette = grey_palette({{0, 0xFF0000}, {1, 0x00FF00}, {2, 0x0000FF}, {3, 0xFFFFFF}, {254, 0x000000}});
    p.pixels = {0, 1, 254, 2, 3, 0};
    return p;
}

// Reads through the record's own pointer but takes the count from the vector, so a record that
// pointed at other pixels would fail the comparison.
std::vector<uint32_t> pixels_of(const BuiltImage &image) {
    return std::vector<uint32_t>(image.record.pixels, image.record.pixels + image.pixels.size());
}

TEST(BitmapImage, RowsInEitherOrderBecomeTopDownColours) {
    // Plain 0x00RRGGBB values with no flag bits, top row first; both stored orders must give this
    // same list.
    const std::vector<uint32_t> wanted = {0xFF0000, 0x00FF00, 0x000000, 0x0000FF, 0xFFFFFF, 0xFF0000};
    for (bool top_down : {false, true}) {
        DibPicture p = small_picture();
        p.top_down = top_down;
        const std::vector<unsigned char> bytes = encode_dib(p);
        const BitmapResult result = decode_dib(bytes.data(), bytes.size());
        // Must come before the image is dereferenced, since a refusal leaves it null.
        ASSERT_TRUE(result.error.empty()) << (top_down ? "top-down: " : "bottom-up: ") << result.error;
        const IMAGE &image = result.image->record;
        EXPECT_EQ(image.format, UINT32(BENCH_IMAGE_FORMAT_XRGB));
        EXPECT_EQ(image.size.width, 3u);
        EXPECT_EQ(image.size.height, 2u);
        // A stored row is 3 indices and 1 padding byte, but the decoded rows are packed: 3 pixels,
        // not 4.
        EXPECT_EQ(image.row_pixels, 3u);
        EXPECT_EQ(pixels_of(*result.image), wanted) << (top_down ? "top-down" : "bottom-up");
    }
}

TEST(BitmapImage, APaletteOfFewerEntriesIsReadAsItsCountSays) {
    DibPicture p;
    p.width = 2;
    p.height = 1;
    // Black is at index 1 here, so pixels {1, 0} must decode to 0x000000 and then 0x123456.
    p.palette = {0x123456, 0x000000};
    p.pixels = {1, 0};
    const std::vector<unsigned char> bytes = encode_dib(p);
    const BitmapResult result = decode_dib(bytes.data(), bytes.size());
    ASSERT_TRUE(result.error.empty()) << result.error;
    EXPECT_EQ(pixels_of(*result.image), (std::vector<uint32_t>{0x000000, 0x123456}));

    p.pixels = {2, 0};  // index 2 is beyond a palette of two
    const std::vector<unsigned char> beyond = encode_dib(p);
    const BitmapResult refused = decode_dib(beyond.data(), beyond.size());
    // Index 2 is the first one outside a palette of two, so it catches a bound that is off by one.
    EXPECT_EQ(refused.image, nullptr);
    EXPECT_NE(refused.error.find("palette index 2"), std::string::npos) << refused.error;
}

// Sets a 32-bit or 16-bit field of an encoded header.
std::vector<unsigned char> with_field(std::vector<unsigned char> bytes, size_t offset, uint32_t value, int width = 4) {
    // Stores the value low byte first. Offsets count from the information header, as there is no
    // 14-byte file header in front: width is at 4, height at 8, planes at 12, bits at 14,
    // compression at 16, image size at 20 and the palette count at 32.
    for (int i = 0; i < width; ++i) bytes[offset + size_t(i)] = static_cast<unsigned char>(value >> (8 * i));
    return bytes;
}

TEST(BitmapImage, MalformedHeadersAreRefusedWithWhatIsWrong) {
    const std::vector<unsigned char> good = encode_dib(small_picture());
    // The last two cases also set the image size field to 0, so that a mismatch there is not what
    // gets reported. Three rows of 4 bytes then need 12, and two rows of 5 pixels, padded to 8
    // bytes each, need 16, while the picture holds 8.
    struct Case {
        const char *name;
        std::vector<unsigned char> bytes;
        const char *says;
    } cases[] = {
        {"header size 12", with_field(good, 0, 12), "information header of 12 bytes"},
        {"header size 124", with_field(good, 0, 124), "information header of 124 bytes"},
        {"width 0", with_field(good, 4, 0), "width 0"},
        {"negative width", with_field(good, 4, uint32_t(-3)), "width -3"},
        {"width too large", with_field(good, 4, 70000), "width 70000"},
        {"height 0", with_field(good, 8, 0), "height 0"},
        {"two planes", with_field(good, 12, 2, 2), "2 planes"},
        {"4 bits per pixel", with_field(good, 14, 4, 2), "4 bits per pixel"},
        {"24 bits per pixel", with_field(good, 14, 24, 2), "24 bits per pixel"},
        {"run-length compressed", with_field(good, 16, 1), "compression 1"},
        {"palette of 257", with_field(good, 32, 257), "palette of 257 entries"},
        {"image size field wrong", with_field(good, 20, 7), "image size field says 7"},
        {"height beyond the rows", with_field(with_field(good, 8, 3), 20, 0), "rows need 12 bytes, 8 remain"},
        {"wider than the rows", with_field(with_field(good, 4, 5), 20, 0), "rows need 16 bytes, 8 remain"},
    };
    for (const Case &c : cases) {
        const BitmapResult result = decode_dib(c.bytes.data(), c.bytes.size());
        EXPECT_EQ(result.image, nullptr) << c.name << ": accepted";
        // Looks for a part of the message, so its wording around the named fault may change
        // without breaking the case.
        EXPECT_NE(result.error.find(c.says), std::string::npos) << c.name << ": said \"" << result.error << "\"";
    }
}

TEST(BitmapImage, EveryCutOfAValidBitmapIsRefusedWithinItsBytes) {
    const std::vector<unsigned char> good = encode_dib(small_picture());
    // Stops one byte short of the full length, so the cuts fall inside the header, the palette and
    // the rows in turn.
    for (size_t length = 0; length < good.size(); ++length) {
        // A copy of exactly `length` bytes, so that a read past it is caught by the sanitizer.
        std::vector<unsigned char> cut(good.begin(), good.begin() + long(length));
        // An empty vector's data() may or may not be null, so null is passed explicitly to make
        // the zero-length case the same everywhere.
        const BitmapResult result = decode_dib(cut.empty() ? nullptr : cut.data(), cut.size());
        EXPECT_EQ(result.image, nullptr) << "accepted a bitmap cut to " << length << " of " << good.size() << " bytes";
        EXPECT_FALSE(result.error.empty()) << "no reason for a cut to " << length << " bytes";
    }
    // The uncut bitmap must still be accepted; otherwise a decoder that refused everything would
    // pass the loop above.
    EXPECT_TRUE(decode_dib(good.data(), good.size()).error.empty());
}

}  // namespace
