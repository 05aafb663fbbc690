// Reading a module's 8-bit bitmaps into the bench's pictures, bounded by the resource's size.
#include "panel_host/host/bitmap_image.h"


#include "panel_host/text/error_text.h"
#include "platform/platform.h"

namespace {

constexpr uint32_t INFO_HEADER_BYTES = 40;
constexpr uint32_t MAX_SIDE = 4096;  // larger than any panel picture; keeps every product in range

uint32_t read_u32(const unsigned char *p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint16_t read_u16(const unsigned char *p) { return uint16_t(p[0] | p[1] << 8); }

struct DibHeader {
    int64_t width;
    int64_t height;  // as stored: negative for top-down rows
    uint32_t bits;
    uint32_t compression;
    uint32_t image_bytes;
    uint32_t colours_used;
    uint16_t planes;
};

DibHeader read_header(const unsigned char *bytes) {
    DibHeader h{};
    h.width = int32_t(read_u32(bytes + 4));
    h.height = int32_t(read_u32(bytes + 8));
    h.planes = read_u16(bytes + 12);
    h.bits = read_u16(bytes + 14);
    h.compression = read_u32(bytes + 16);
    h.image_bytes = read_u32(bytes + 20);
    h.colours_used = read_u32(bytes + 32);
    return h;
}

// What is wrong with the header's own fields, or an empty string.
std::string header_fault(const DibHeader &h) {
    if (h.width < 1 || h.width > MAX_SIDE) return "width " + std::to_string(h.width) + " is not 1 to 4096";
    const int64_t rows = h.height < 0 ? -h.height : h.height;
    if (rows < 1 || rows > MAX_SIDE) return "height " + std::to_string(h.height) + " is not 1 to 4096 rows";
    if (h.planes != 1) return std::to_string(h.planes) + " planes, not 1";
    if (h.bits != 8) return std::to_string(h.bits) + " bits per pixel, not 8";
    if (h.compression != 0) return "compression " + std::to_string(h.compression) + ", not uncompressed";
    if (h.colours_used > 256) return "palette of " + std::to_string(h.colours_used) + " entries, more than 256";
    return {};
}

BitmapResult failure(std::string what) { return {nullptr, std::move(what)}; }

}  // namespace

BitmapResult decode_dib(const unsigned char *bytes, size_t size) {
    if (bytes == nullptr || size < 4) return failure("information header truncated: " + std::to_string(size) + " bytes");
    const uint32_t header_bytes = read_u32(bytes);
    if (header_bytes != INFO_HEADER_BYTES)
        return failure("information header of " + std::to_string(header_bytes) + " bytes, not 40");
    if (size < INFO_HEADER_BYTES)
        return failure("information header truncated: " + std::to_string(size) + " of 40 bytes");
    const DibHeader h = read_header(bytes);
    const std::string fault = header_fault(h);
    if (!fault.empty()) return failure(fault);

    const uint64_t entries = h.colours_used == 0 ? 256 : h.colours_used;
    const uint64_t palette_end = INFO_HEADER_BYTES + 4 * entries;
    if (palette_end > size)
        return failure("palette of " + std::to_string(entries) + " entries runs past the end of the resource (" +
                       std::to_string(size) + " bytes)");
    const uint64_t width = uint64_t(h.width);
    const uint64_t rows = uint64_t(h.height < 0 ? -h.height : h.height);
    const uint64_t stride = (width + 3) & ~uint64_t(3);
    if (h.image_bytes != 0 && h.image_bytes != stride * rows)
        return failure("image size field says " + std::to_string(h.image_bytes) + " bytes, rows need " +
                       std::to_string(stride * rows));
    if (palette_end + stride * rows > size)
        return failure("pixel rows need " + std::to_string(stride * rows) + " bytes, " +
                       std::to_string(size - palette_end) + " remain");

    uint32_t palette[256] = {};
    for (uint64_t i = 0; i < entries; ++i) {
        const unsigned char *entry = bytes + INFO_HEADER_BYTES + 4 * i;  // blue, green, red, unused
        palette[i] = uint32_t(entry[2]) << 16 | uint32_t(entry[1]) << 8 | entry[0];
    }

    auto image = std::make_unique<BuiltImage>();
    image->pixels.resize(width * rows);
    const unsigned char *rows_start = bytes + palette_end;
    for (uint64_t y = 0; y < rows; ++y) {
        const uint64_t stored_row = h.height < 0 ? y : rows - 1 - y;  // bottom-up unless height < 0
        const unsigned char *row = rows_start + stored_row * stride;
        for (uint64_t x = 0; x < width; ++x) {
            if (row[x] >= entries)
                return failure("pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") uses palette index " +
                               std::to_string(row[x]) + " of a palette of " + std::to_string(entries));
            image->pixels[y * width + x] = palette[row[x]];
        }
    }
    image->record.format = BENCH_IMAGE_FORMAT_XRGB;
    image->record.size = {UINT32(width), UINT32(rows)};
    image->record.row_pixels = UINT32(width);
    image->record.pixels = image->pixels.data();
    return {std::move(image), {}};
}

BitmapResult read_module_bitmap(MODULE_HANDLE module, UINT32 id) {
    HMODULE handle = static_cast<HMODULE>(module);
    HRSRC resource = FindResourceA(handle, MAKEINTRESOURCEA(id), RT_BITMAP);
    if (resource == nullptr) return failure("not among the module's bitmap resources");
    HGLOBAL loaded = LoadResource(handle, resource);
    const void *bytes = loaded != nullptr ? LockResource(loaded) : nullptr;
    if (bytes == nullptr) return failure("the resource could not be loaded");
    return decode_dib(static_cast<const unsigned char *>(bytes), SizeofResource(handle, resource));
}

std::string resource_id_text(UINT32 id) { return hex_text(id); }
