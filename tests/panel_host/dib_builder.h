#pragma once
// Small 8-bit device-independent bitmaps for the bench's tests, laid out as a module's bitmap
// resource holds them (no file header).
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <utility>
#include <vector>

using std::size_t;

struct DibPicture {
    int32_t width = 0;
    int32_t height = 0;                 // rows
    std::vector<uint32_t> palette;      // 0x00RRGGBB; biClrUsed is its size (256 written as 0 if asked)
    std::vector<uint8_t> pixels;        // palette indices, top row first, width * height
    bool top_down = false;              // negative height, rows stored top row first
    bool palette_size_as_zero = false;  // write biClrUsed 0 for a 256-entry palette
};

inline void put_u32(std::vector<unsigned char> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<unsigned char>(v >> (8 * i)));
}
inline void put_u16(std::vector<unsigned char> &out, uint16_t v) {
    out.push_back(static_cast<unsigned char>(v));
    out.push_back(static_cast<unsigned char>(v >> 8));
}

inline std::vector<unsigned char> encode_dib(const DibPicture &p) {
    const uint32_t stride = (uint32_t(p.width) + 3) & ~3u;
    std::vector<unsigned char> out;
    put_u32(out, 40);
    put_u32(out, uint32_t(p.width));
    put_u32(out, uint32_t(p.top_down ? -p.height : p.height));
    put_u16(out, 1);
    put_u16(out, 8);
    put_u32(out, 0);
    put_u32(out, stride * uint32_t(p.height));
    put_u32(out, 2835);
    put_u32(out, 2835);
    put_u32(out, p.palette_size_as_zero && p.palette.size() == 256 ? 0 : uint32_t(p.palette.size()));
    put_u32(out, 0);
    for (uint32_t rgb : p.palette) {
        out.push_back(static_cast<unsigned char>(rgb));
        out.push_back(static_cast<unsigned char>(rgb >> 8));
        out.push_back(static_cast<unsigned char>(rgb >> 16));
        out.push_back(0);
    }
    for (int32_t r = 0; r < p.height; ++r) {
        const int32_t y = p.top_down ? r : p.height - 1 - r;
        for (int32_t x = 0; x < p.width; ++x) out.push_back(p.pixels[size_t(y) * size_t(p.width) + size_t(x)]);
        for (uint32_t pad = uint32_t(p.width); pad < stride; ++pad) out.push_back(0);
    }
    return out;
}

// A palette of 256 entries, all a dull grey, with the given entries set.
inline std::vector<uint32_t> grey_palette(std::initializer_list<std::pair<uint8_t, uint32_t>> entries) {
    std::vector<uint32_t> palette(256, 0x808080);
    for (const auto &[index, rgb] : entries) palette[index] = rgb;
    return palette;
}
