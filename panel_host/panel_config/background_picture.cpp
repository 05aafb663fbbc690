// The one file that compiles stb_image, for BMP files only: the size is read from the header and
// checked before any pixel is decoded.
#include "panel_host/panel_config/background_picture.h"

#include <fstream>
#include <vector>

#include "panel_host/text/bench_error.h"

#define STB_IMAGE_IMPLEMENTATION
#define STBI_ONLY_BMP
#define STBI_NO_STDIO
#define STBI_NO_HDR
#define STBI_NO_LINEAR
#define STBI_MAX_DIMENSIONS 4096
#include <stb_image.h>

namespace {

std::vector<unsigned char> read_bytes(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw BenchError(path + ": cannot read the background picture");
    std::vector<unsigned char> bytes;
    char buffer[65536];
    while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
        bytes.insert(bytes.end(), buffer, buffer + in.gcount());
        if (bytes.size() > BACKGROUND_MAX_FILE_BYTES)
            throw BenchError(path + ": over " + std::to_string(BACKGROUND_MAX_FILE_BYTES) +
                             " bytes, more than a background picture of 4096 x 4096 pixels takes");
    }
    return bytes;
}

uint32_t u32_at(const std::vector<unsigned char> &b, size_t at) {
    return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 | uint32_t(b[at + 3]) << 24;
}

// stb_image reads missing pixel bytes as zeros: a picture cut short is refused here, from its
// headers, before it would be drawn half black.
void require_every_row(const std::string &path, const std::vector<unsigned char> &bytes, int width, int height) {
    if (bytes.size() < 54 || u32_at(bytes, 14) < 40) return;  // stb_image judges the older headers itself
    const uint32_t offset = u32_at(bytes, 10);
    const uint32_t bits = uint32_t(bytes[28]) | uint32_t(bytes[29]) << 8;
    const uint32_t compression = u32_at(bytes, 30);
    if (compression != 0 && compression != 3) return;  // no rows of a fixed size
    const uint64_t stride = (uint64_t(width) * bits + 31) / 32 * 4;
    const uint64_t needed = uint64_t(offset) + stride * uint64_t(height);
    if (needed > bytes.size())
        throw BenchError(path + ": a BMP picture cut short: its " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels need " + std::to_string(needed) + " bytes, the file has " + std::to_string(bytes.size()));
}

}  // namespace

Surface read_background_picture(const std::string &path) {
    const std::vector<unsigned char> bytes = read_bytes(path);
    const int length = int(bytes.size());
    int width = 0, height = 0, channels = 0;
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M')
        throw BenchError(path + ": not a BMP picture (it does not start with \"BM\")");
    if (stbi_info_from_memory(bytes.data(), length, &width, &height, &channels) == 0)
        throw BenchError(path + ": a BMP picture the bench cannot read: " + stbi_failure_reason());
    if (width <= 0 || height <= 0 || width > int(BACKGROUND_MAX_SIDE) || height > int(BACKGROUND_MAX_SIDE))
        throw BenchError(path + ": " + std::to_string(width) + "x" + std::to_string(height) +
                         " pixels; a background picture is at most 4096x4096");
    require_every_row(path, bytes, width, height);
    unsigned char *rgb = stbi_load_from_memory(bytes.data(), length, &width, &height, &channels, 3);
    if (rgb == nullptr) throw BenchError(path + ": a BMP picture the bench cannot read: " + stbi_failure_reason());
    Surface surface;
    surface.reset(uint32_t(width), uint32_t(height));
    for (size_t i = 0; i < surface.pixels.size(); ++i)
        surface.pixels[i] = SURFACE_DRAWN | uint32_t(rgb[i * 3]) << 16 | uint32_t(rgb[i * 3 + 1]) << 8 | rgb[i * 3 + 2];
    stbi_image_free(rgb);
    return surface;
}
