/*
 * Turns a palettised picture into a PNG held in memory. enlarged_rgb expands the indices to scaled
 * RGB bytes, and stb_image_write compresses them and hands the result to append_to_vector, which
 * collects it in the vector that encode_preview_png returns.
 */
#include "png_preview.h"

#define STB_IMAGE_WRITE_IMPLEMENTATION
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wunused-parameter"
#include <stb/stb_image_write.h>
#pragma GCC diagnostic pop

namespace {

std::vector<std::uint8_t> enlarged_rgb(const IndexedPicture& picture, int scale) {
    const int width = picture.width * scale;
    const int height = picture.height * scale;
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Integer division repeats each source pixel: at scale 6, output columns 0 to 5 all
            // read column 0 and column 6 reads column 1.
            const Rgb& colour = picture.palette[picture.at(x / scale, y / scale)];
            rgb.push_back(colour.red);
            rgb.push_back(colour.green);
            rgb.push_back(colour.blue);
        }
    }
    return rgb;
}

// Callback for stb, whose context pointer is the output vector. It appends, so the data may arrive
// in several pieces.
void append_to_vector(void* context, void* data, int size) {
    auto* out = static_cast<std::vector<std::uint8_t>*>(context);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    out->insert(out->end(), bytes, bytes + size);
}

}  // namespace

std::vector<std::uint8_t> encode_preview_png(const IndexedPicture& picture, int scale) {
    const std::vector<std::uint8_t> rgb = enlarged_rgb(picture, scale);
    const int width = picture.width * scale;
    const int height = picture.height * scale;
    std::vector<std::uint8_t> png;
    // Three channels with a stride of width * 3 match the rows of enlarged_rgb, which have no
    // padding.
    stbi_write_png_to_func(append_to_vector, &png, width, height, 3, rgb.data(), width * 3);
    return png;
}
