/*
 * Builds a complete BMP file in memory as one byte vector. encode_bitmap works out the image and
 * file sizes first, because the headers that carry them precede the pixels. The put_ functions
 * then append to one shared ByteWriter, so the order of their calls is the layout of the file.
 */
#include "bitmap_writer.h"

#include "byte_writer.h"

namespace {

constexpr std::uint32_t kFileHeaderSize = 14;
constexpr std::uint32_t kInfoHeaderSize = 40;
constexpr std::uint32_t kPaletteSize = 256 * 4;
constexpr std::uint32_t kPixelsPerMetre = 2835;  // 72 dots per inch

// BMP rows are padded to a multiple of four bytes. Adding 3 and clearing the low two bits rounds
// up: a width of 17 gives 20, while 60 stays 60.
std::uint32_t row_stride(int width) {
    return (static_cast<std::uint32_t>(width) + 3u) & ~3u;
}

void put_file_header(ByteWriter& out, std::uint32_t file_size) {
    out.text("BM");
    out.u32(file_size);
    out.u16(0);
    out.u16(0);
    // Offset of the first pixel byte: 14 + 40 + 1024 = 1078. It holds only while nothing else is
    // written between the palette and the rows.
    out.u32(kFileHeaderSize + kInfoHeaderSize + kPaletteSize);
}

void put_info_header(ByteWriter& out, const IndexedPicture& picture, std::uint32_t image_size) {
    out.u32(kInfoHeaderSize);
    out.u32(static_cast<std::uint32_t>(picture.width));
    out.u32(static_cast<std::uint32_t>(picture.height));  // positive: rows stored bottom-up
    out.u16(1);                                           // planes
    out.u16(8);                                           // bits per pixel
    out.u32(0);                                           // no compression
    out.u32(image_size);
    out.u32(kPixelsPerMetre);
    out.u32(kPixelsPerMetre);
    out.u32(256);  // colours used
    out.u32(0);    // all colours important
}

// Palette entries are stored blue first, with a fourth byte that is reserved and stays zero.
void put_palette(ByteWriter& out, const ColourTable& palette) {
    for (const Rgb& colour : palette) {
        out.u8(colour.blue);
        out.u8(colour.green);
        out.u8(colour.red);
        out.u8(0);
    }
}

void put_rows_bottom_up(ByteWriter& out, const IndexedPicture& picture) {
    const std::uint32_t padding = row_stride(picture.width) - static_cast<std::uint32_t>(picture.width);
    for (int y = picture.height - 1; y >= 0; --y) {
        for (int x = 0; x < picture.width; ++x) out.u8(picture.at(x, y));
        for (std::uint32_t i = 0; i < padding; ++i) out.u8(0);
    }
}

}  // namespace

std::vector<std::uint8_t> encode_bitmap(const IndexedPicture& picture) {
    // Padding counts towards the size: a 17 x 56 picture takes 20 * 56 = 1120 bytes, making a file
    // of 2198.
    const std::uint32_t image_size = row_stride(picture.width) * static_cast<std::uint32_t>(picture.height);
    const std::uint32_t file_size = kFileHeaderSize + kInfoHeaderSize + kPaletteSize + image_size;
    ByteWriter out;
    put_file_header(out, file_size);
    put_info_header(out, picture, image_size);
    put_palette(out, picture.palette);
    put_rows_bottom_up(out, picture);
    return out.take();
}
