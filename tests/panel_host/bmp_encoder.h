#pragma once
// A small BMP writer for the tests of the bench's DIB reader: a picture written in each form that
// paint programs save (palettes of 1, 4 and 8 bits, RLE4 and RLE8 with every escape, 16 bits 5-5-5
// and 5-6-5, 24 bits, 32 bits 8-8-8 and by masks, the OS/2 and the larger Windows headers, rows
// bottom-up and top-down), with the pixels each must decode to, worked out here by the usual
// conventions and never by the reader.
#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

namespace bmp_test {

struct Form {
    const char *name;
    uint16_t bits;
    uint32_t compression = 0;   // 0 none, 1 RLE8, 2 RLE4, 3 bit fields
    uint32_t header_bytes = 40; // 12, 40, 108 or 124
    bool top_down = false;
    uint32_t masks[3] = {};     // bit fields: red, green, blue
};

inline const std::vector<Form> &every_form() {
    static const std::vector<Form> forms = {
        {"1-bit", 1},
        {"1-bit top-down", 1, 0, 40, true},
        {"4-bit", 4},
        {"4-bit top-down", 4, 0, 40, true},
        {"8-bit", 8},
        {"8-bit top-down", 8, 0, 40, true},
        {"8-bit OS/2 header", 8, 0, 12},
        {"RLE4", 4, 2},
        {"RLE8", 8, 1},
        {"RLE8 V5 header", 8, 1, 124},
        {"16-bit 5-5-5", 16},
        {"16-bit 5-5-5 top-down", 16, 0, 40, true},
        {"16-bit 5-6-5 bit fields", 16, 3, 40, false, {0xF800, 0x07E0, 0x001F}},
        {"16-bit 5-6-5 V4 header top-down", 16, 3, 108, true, {0xF800, 0x07E0, 0x001F}},
        {"24-bit", 24},
        {"24-bit top-down", 24, 0, 40, true},
        {"24-bit OS/2 header", 24, 0, 12},
        {"32-bit", 32},
        {"32-bit top-down", 32, 0, 40, true},
        {"32-bit bit fields 10-10-10", 32, 3, 40, false, {0x3FF00000, 0x000FFC00, 0x000003FF}},
        {"32-bit bit fields B-G-R V5 header", 32, 3, 124, false, {0x000000FF, 0x0000FF00, 0x00FF0000}},
    };
    return forms;
}

// A picture for one form: raw channel values (or palette indices) and the colours they stand for.
struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> palette;  // 0x00RRGGBB, for 1 to 8 bits
    std::vector<uint32_t> raw;      // per pixel, top row first: an index, or the stored pixel value
    std::vector<uint32_t> expected; // 0x00RRGGBB, top row first
};

inline unsigned mask_shift(uint32_t mask) {
    unsigned s = 0;
    while (!((mask >> s) & 1)) ++s;
    return s;
}
inline unsigned mask_width(uint32_t mask) {
    unsigned w = 0;
    while (mask >> (mask_shift(mask) + w) & 1) ++w;
    return w;
}
// A channel of `width` bits as 8 bits, by the usual conventions.
inline uint32_t to_eight_bits(uint32_t v, unsigned width) {
    switch (width) {
    case 5: return v << 3 | v >> 2;
    case 6: return v << 2 | v >> 4;
    default: return v >> (width - 8);  // 8 bits and wider: the top 8
    }
}
inline void form_masks(const Form &f, uint32_t masks[3]) {
    if (f.compression == 3) {
        for (int i = 0; i < 3; ++i) masks[i] = f.masks[i];
    } else if (f.bits == 16) {
        masks[0] = 0x7C00, masks[1] = 0x03E0, masks[2] = 0x001F;
    } else {
        masks[0] = 0xFF0000, masks[1] = 0x00FF00, masks[2] = 0x0000FF;
    }
}

// A random picture for `form`, with runs of one value (what run-length data holds), and for 1 to 8
// bits a palette whose entry 0 is black (which RLE writes as skipped pixels) of `entries` entries
// (0: all that the bits index).
inline Picture random_picture(const Form &f, std::mt19937 &random, int width, int height, unsigned entries = 0) {
    Picture p;
    p.width = width, p.height = height;
    const bool indexed = f.bits <= 8;
    if (indexed) {
        const unsigned full = 1u << f.bits;
        p.palette.resize(entries != 0 ? entries : full);
        for (uint32_t &c : p.palette) c = random() & 0xFFFFFF;
        p.palette[0] = 0;
    }
    uint32_t masks[3];
    form_masks(f, masks);
    uint32_t value = 0;
    for (int i = 0; i < width * height; ++i) {
        if (i == 0 || random() % 4 == 0) {  // a new value, else the run goes on
            if (indexed) {
                value = random() % 3 == 0 ? 0 : random() % p.palette.size();
            } else {
                value = 0;
                for (uint32_t m : masks) value |= (uint32_t(random()) & (m >> mask_shift(m))) << mask_shift(m);
            }
        }
        p.raw.push_back(value);
        if (indexed) {
            p.expected.push_back(p.palette[value]);
        } else {
            uint32_t rgb = 0;
            for (uint32_t m : masks) rgb = rgb << 8 | to_eight_bits((value & m) >> mask_shift(m), mask_width(m));
            p.expected.push_back(rgb);
        }
    }
    return p;
}

inline void put(std::string &out, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out += char(v >> (8 * i));
}

// The pixel rows of an uncompressed form, in stored order, each padded to 4 bytes.
inline std::string uncompressed_rows(const Form &f, const Picture &p) {
    std::string out;
    for (int r = 0; r < p.height; ++r) {
        const int y = f.top_down ? r : p.height - 1 - r;
        std::string row;
        uint32_t bitbuf = 0;
        int bitcount = 0;
        for (int x = 0; x < p.width; ++x) {
            const uint32_t v = p.raw[size_t(y * p.width + x)];
            if (f.bits < 8) {
                bitbuf = bitbuf << f.bits | v;
                bitcount += f.bits;
                if (bitcount == 8) row += char(bitbuf), bitbuf = 0, bitcount = 0;
            } else if (f.bits == 24) {
                row += char(v), row += char(v >> 8), row += char(v >> 16);  // blue, green, red
            } else {
                put(row, v, f.bits / 8);
            }
        }
        if (bitcount > 0) row += char(bitbuf << (8 - bitcount));
        while (row.size() % 4) row += '\0';
        out += row;
    }
    return out;
}

// How often the run-length writer used each escape, so that a test can tell that it met them all.
struct EscapesUsed {
    int deltas = 0, absolute_runs = 0, padded_absolute_runs = 0, early_line_ends = 0, early_bitmap_ends = 0;
};
inline EscapesUsed escapes_used;

// Run-length rows, bottom-up: runs of one index (in RLE4 of two alternating), absolute runs of
// three or more padded to 16 bits, a delta over four or more black pixels, the end of a line
// where the rest of it is black, the end of the bitmap where the rest of the picture is.
inline std::string run_length_rows(const Form &f, const Picture &p) {
    const bool four = f.compression == 2;
    std::string out;
    auto at = [&](int x, int line) { return p.raw[size_t((p.height - 1 - line) * p.width + x)]; };
    auto rest_black = [&](int x, int line) {
        for (int l = line; l < p.height; ++l)
            for (int i = l == line ? x : 0; i < p.width; ++i)
                if (at(i, l) != 0) return false;
        return true;
    };
    for (int line = 0; line < p.height; ++line) {
        int x = 0;
        while (x < p.width) {
            if (rest_black(x, line)) {
                ++escapes_used.early_bitmap_ends;
                out += std::string("\0\1", 2);
                return out;
            }
            int black = 0;
            while (x + black < p.width && at(x + black, line) == 0) ++black;
            if (x + black == p.width) {  // the end of the line below
                ++escapes_used.early_line_ends;
                break;
            }
            if (black >= 4) {
                ++escapes_used.deltas;
                out += std::string("\0\2", 2), out += char(black), out += '\0';
                x += black;
                continue;
            }
            // A run of one index (or of two alternating, in RLE4).
            int run = 1;
            while (x + run < p.width && run < 255 &&
                   at(x + run, line) == at(x + (four ? run % 2 : 0), line))
                ++run;
            if (four && run == 2 && at(x, line) != at(x + 1, line)) run = 1;  // two different: no run yet
            if (run >= 2 || p.width - x < 3) {
                const uint32_t a = at(x, line), b = four && run > 1 ? at(x + 1, line) : a;
                out += char(run), out += char(four ? (a << 4 | b) : a);
                x += run;
                continue;
            }
            int literal = 0;  // up to where a run of two begins
            while (x + literal < p.width && literal < 255 &&
                   !(x + literal + 1 < p.width && at(x + literal, line) == at(x + literal + 1, line)))
                ++literal;
            if (literal < 3) literal = std::min(3, p.width - x);
            out += '\0', out += char(literal);
            std::string data;
            for (int i = 0; i < literal; ++i) {
                const uint32_t v = at(x + i, line);
                if (!four) data += char(v);
                else if (i % 2 == 0) data += char(v << 4);
                else data.back() = char(data.back() | v);
            }
            ++escapes_used.absolute_runs;
            if (data.size() % 2) data += '\0', ++escapes_used.padded_absolute_runs;
            out += data;
            x += literal;
        }
        if (line + 1 < p.height) out += std::string("\0\0", 2);
    }
    out += std::string("\0\1", 2);
    return out;
}

// The whole BMP file of `p` in form `f`.
inline std::string encode(const Form &f, const Picture &p) {
    const bool rle = f.compression == 1 || f.compression == 2;
    const std::string rows = rle ? run_length_rows(f, p) : uncompressed_rows(f, p);
    std::string dib;
    if (f.header_bytes == 12) {
        put(dib, 12, 4), put(dib, uint32_t(p.width), 2), put(dib, uint32_t(p.height), 2), put(dib, 1, 2), put(dib, f.bits, 2);
    } else {
        put(dib, f.header_bytes, 4), put(dib, uint32_t(p.width), 4);
        put(dib, uint32_t(f.top_down ? -p.height : p.height), 4);
        put(dib, 1, 2), put(dib, f.bits, 2), put(dib, f.compression, 4), put(dib, uint32_t(rows.size()), 4);
        put(dib, 2835, 4), put(dib, 2835, 4), put(dib, uint32_t(p.palette.size()), 4), put(dib, 0, 4);
        if (f.compression == 3 || f.header_bytes > 40)
            for (int i = 0; i < 3; ++i) put(dib, f.compression == 3 ? f.masks[i] : 0, 4);
        while (dib.size() < f.header_bytes) dib += '\0';  // alpha mask, colour space, intent...
    }
    for (uint32_t c : p.palette) {
        put(dib, c, 3);
        if (f.header_bytes != 12) dib += '\0';
    }
    std::string file = "BM";
    put(file, uint32_t(14 + dib.size() + rows.size()), 4);
    put(file, 0, 4);
    put(file, uint32_t(14 + dib.size()), 4);
    return file + dib + rows;
}

}  // namespace bmp_test
