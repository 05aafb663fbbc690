// Reading every DIB form that paint programs save, through one ByteReader, into 0x00RRGGBB pixels.
#include "panel_host/host/dib_decoder.h"

#include "panel_host/text/error_text.h"

namespace {

// Decodes a DIB in two stages that share a DibHeader. read_dib_header must come first: it parses
// the fields and works out where masks and palette lie, without judging whether the form is
// supported. decode_dib_rows then applies dib_header_fault, loads the palette, and sends the rows
// through either the uncompressed decoder or the run-length one, both of which write through a
// single PixelSink. Each stage reports trouble as a string, where empty means success.
std::string number(uint64_t value) { return std::to_string(value); }

bool known_header_size(uint32_t bytes) {
    return bytes == DIB_CORE_HEADER_BYTES || bytes == 40 || bytes == 52 || bytes == 56 || bytes == 108 || bytes == 124;
}

// The masks of a 16- or 32-bit picture without its own: 5-5-5 and 8-8-8.
void default_masks(DibHeader &h) {
    const bool sixteen = h.bits == 16;
    h.masks[0] = sixteen ? 0x7C00 : 0xFF0000;
    h.masks[1] = sixteen ? 0x03E0 : 0x00FF00;
    h.masks[2] = sixteen ? 0x001F : 0x0000FF;
}

// Checks only that compression and depth belong together. DIB_RGB passes with any depth, because
// dib_header_fault has already limited the depths before it calls this.
std::string compression_fault(const DibHeader &h) {
    const std::string bits = number(h.bits) + " bits per pixel";
    switch (h.compression) {
    case DIB_RGB: return {};
    case DIB_RLE8: return h.bits == 8 ? "" : "compression 1 (RLE8) with " + bits + ", not 8";
    case DIB_RLE4: return h.bits == 4 ? "" : "compression 2 (RLE4) with " + bits + ", not 4";
    case DIB_BITFIELDS:
        return h.bits == 16 || h.bits == 32 ? "" : "compression 3 (bit fields) with " + bits + ", not 16 or 32";
    case 4: return "compression 4 (a JPEG picture inside the bitmap), which the bench does not read";
    case 5: return "compression 5 (a PNG picture inside the bitmap), which the bench does not read";
    case 6: return "compression 6 (bit fields with alpha), which the bench does not read";
    default:
        return "compression " + number(h.compression) + ", none the bench reads (0 none, 1 RLE8, 2 RLE4, 3 bit fields)";
    }
}

std::string mask_fault(const DibHeader &h) {
    static const char *const names[] = {"red", "green", "blue"};
    for (int i = 0; i < 3; ++i) {
        const uint32_t mask = h.masks[i];
        const std::string which = std::string("the ") + names[i] + " mask " + hex_text(mask);
        // Must be tested first, because an empty mask would pass the one-run test below.
        if (mask == 0) return which + " is empty";
        if (h.bits == 16 && mask > 0xFFFF) return which + " has bits beyond a pixel's 16";
        const uint32_t low = mask & (~mask + 1);  // its lowest bit
        // Adding the lowest bit to an unbroken run carries out of it and clears all its bits:
        // 0x7C00 + 0x0400 = 0x8000, which shares no bit with the mask. With a gap, 0x5000 + 0x1000
        // = 0x6000 still shares 0x4000. A run that reaches bit 31 wraps to 0 and passes.
        if (((mask + low) & mask) != 0) return which + " is not one run of bits";
    }
    return {};
}

// One channel of a 16- or 32-bit pixel: where its mask lies (an empty mask reads 0).
struct Channel {
    uint32_t mask;
    unsigned shift = 0, width = 0;
    explicit Channel(uint32_t m) : mask(m) {
        // Without this exit the first loop would find no set bit and shift past the word's width.
        // decode_uncompressed builds its channels for every depth, including those default_masks
        // does not fill.
        if (mask == 0) return;
        while (((mask >> shift) & 1) == 0) ++shift;
        while (shift + width < 32 && ((mask >> (shift + width)) & 1) != 0) ++width;
    }
    // The channel of `pixel` as 8 bits: a wider one by its top 8 bits, a narrower one with its bits
    // repeated below it (5 bits abcde as abcdeabc), so that its largest value is 255.
    uint32_t of(uint32_t pixel) const {
        // Also keeps the loop below finite, since `filled` would never grow with a width of 0.
        if (width == 0) return 0;
        const uint32_t value = (pixel & mask) >> shift;
        if (width >= 8) return value >> (width - 8);
        uint32_t repeated = 0;
        unsigned filled = 0;
        // For the 5-bit value 10110 (22), two rounds give 10 bits, 1011010110 (726). Dropping the
        // lowest 2 leaves 10110101 (181).
        for (; filled < 8; filled += width) repeated = repeated << width | value;
        return (repeated >> (filled - 8)) & 0xFF;
    }
};

struct MaskedColour {
    Channel red, green, blue;
    explicit MaskedColour(const uint32_t masks[3]) : red(masks[0]), green(masks[1]), blue(masks[2]) {}
    uint32_t of(uint32_t pixel) const { return red.of(pixel) << 16 | green.of(pixel) << 8 | blue.of(pixel); }
};

// Places the pixels of one decode, judging each palette index.
class PixelSink {
public:
    // Expects a header that dib_header_fault has passed, as width and rows set the allocation. The
    // palette is held by reference and must outlive the sink.
    PixelSink(const DibHeader &h, const std::vector<uint32_t> &palette, DibPixels &out)
        : palette_(palette), out_(out) {
        out_.width = uint32_t(h.width);
        out_.height = uint32_t(h.rows());
        // Run-length data may skip pixels, and those keep this 0, which is black and not the
        // colour of palette entry 0.
        out_.pixels.assign(uint64_t(out_.width) * out_.height, 0);
    }
    // Pixel (x, y), y counted from the top row.
    void colour(uint64_t x, uint64_t y, uint32_t rgb) { out_.pixels[y * out_.width + x] = rgb; }
    // False (with the fault) for an index past the palette.
    bool index(uint64_t x, uint64_t y, uint32_t value, std::string &fault) {
        // A palette may be shorter than the depth allows, so the index needs its own check: with
        // 200 entries, 199 is the last one accepted.
        if (value >= palette_.size()) {
            fault = "pixel (" + number(x) + ", " + number(y) + ") uses palette index " + number(value) +
                    " of a palette of " + number(palette_.size());
            return false;
        }
        colour(x, y, palette_[value]);
        return true;
    }

private:
    const std::vector<uint32_t> &palette_;
    DibPixels &out_;
};

std::string decode_uncompressed(const DibHeader &h, ByteReader &dib, uint64_t rows_at, PixelSink &sink) {
    const uint64_t width = uint64_t(h.width), rows = h.rows(), stride = h.stride();
    // One check covers the whole block of rows, so the row pointers and pixel reads in the loops
    // need none of their own.
    if (!dib.holds(rows_at, stride * rows)) {
        // A start past the end counts as 0 bytes left, where a plain subtraction would wrap.
        const uint64_t left = rows_at < dib.size() ? dib.size() - rows_at : 0;
        return "pixel rows need " + number(stride * rows) + " bytes from byte " + number(rows_at) + ", " +
               number(left) + " remain";
    }
    const MaskedColour masked(h.masks);  // of 16 and 32 bits
    std::string fault;
    for (uint64_t y = 0; y < rows; ++y) {
        // Bottom-up files store the last row first: in a picture of 3 rows, the top row y = 0 is
        // stored row 2.
        const uint64_t stored = h.top_down() ? y : rows - 1 - y;
        const uint8_t *row = dib.bytes(rows_at + stored * stride, stride);
        for (uint64_t x = 0; x < width; ++x) {
            switch (h.bits) {
            case 1:
                // The leftmost pixel is the highest bit: x = 0 shifts by 7, and x = 9 takes bit 6
                // of the second byte.
                if (!sink.index(x, y, (row[x / 8] >> (7 - x % 8)) & 1u, fault)) return fault;
                break;
            case 4:
                // An even x takes the high half of the byte, an odd x the low half.
                if (!sink.index(x, y, (row[x / 2] >> (x % 2 ? 0 : 4)) & 0xFu, fault)) return fault;
                break;
            case 8:
                if (!sink.index(x, y, row[x], fault)) return fault;
                break;
            case 16: sink.colour(x, y, masked.of(uint32_t(row[2 * x] | row[2 * x + 1] << 8))); break;
            case 24:
                sink.colour(x, y, uint32_t(row[3 * x + 2]) << 16 | uint32_t(row[3 * x + 1]) << 8 | row[3 * x]);
                break;
            // Only 32 bits can arrive here, since dib_header_fault has refused the other depths.
            // With the default masks the fourth byte is ignored.
            default: {
                const uint8_t *p = row + 4 * x;
                sink.colour(x, y, masked.of(uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 |
                                            uint32_t(p[3]) << 24));
            }
            }
        }
    }
    return {};
}

// RLE8 and RLE4: runs of one index (of two alternating, in RLE4), escapes for the end of a line, the
// end of the bitmap, a delta and an absolute run padded to 16 bits. Rows bottom-up.
class RunLengthDecoder {
public:
    // `data` is a view that begins at the run-length data, so the decoder's own offsets start at
    // 0. `data_at` is added back only to give file positions in messages.
    RunLengthDecoder(const DibHeader &h, ByteReader data, uint64_t data_at, PixelSink &sink)
        : width_(uint64_t(h.width)), rows_(h.rows()), four_(h.compression == DIB_RLE4), data_(data),
          data_at_(data_at), sink_(sink) {}

    // Reads two-byte units from `at_` and moves a cursor made of `x_` and `line_`. A first byte
    // above 0 is a run length, while 0 makes the second byte an escape. The cursor is never reset,
    // so one decoder serves one decode.
    std::string decode() {
        for (;;) {
            // A single leftover byte counts as the end of the data too. The rows are complete
            // either after the last end-of-line mark or once the last row is filled without one.
            if (!data_.holds(at_, 2)) {
                // Every row given, and the end-of-bitmap mark left out after them.
                if (line_ >= rows_ || (line_ + 1 == rows_ && x_ == width_)) return {};
                return "run-length data ends at byte " + number(data_at_ + data_.size()) +
                       " without its end-of-bitmap mark, with " + number(rows_ - line_) + " of " + number(rows_) +
                       " rows not reached";
            }
            const uint8_t count = data_.u8(at_), value = data_.u8(at_ + 1);
            // Kept for messages, which name the start of the unit after `at_` has moved on.
            const uint64_t here = at_;
            at_ += 2;
            if (count > 0) {
                // In RLE4 the byte holds two indices used in turn: count 5 with 0x3A gives 3, 10,
                // 3, 10, 3.
                std::string fault = run(here, count, [&](uint64_t i) {
                    return four_ ? (i % 2 ? value & 0xFu : uint32_t(value) >> 4) : uint32_t(value);
                });
                if (!fault.empty()) return fault;
                continue;
            }
            if (value == 0) {  // end of line
                x_ = 0;
                // Moving past the last row is no fault in itself; `run` refuses only pixels placed
                // there.
                ++line_;
            } else if (value == 1) {  // end of bitmap
                // The mark may come early. Rows not reached keep the sink's 0.
                return {};
            } else if (value == 2) {
                if (!data_.holds(at_, 2)) return cut_short(here, "a delta");
                const uint8_t dx = data_.u8(at_), dy = data_.u8(at_ + 1);
                at_ += 2;
                x_ += dx;
                line_ += dy;
                // The place just after a row's last pixel and the start of the line after the last
                // row are both allowed, as no pixel is written yet. With width 10 and `x_` at 8, a
                // dx of 2 passes and 3 is refused.
                if (x_ > width_ || line_ > rows_ || (line_ == rows_ && x_ > 0))
                    return where(here) + "a delta of (" + number(dx) + ", " + number(dy) +
                           ") moves past the picture's " + number(width_) + "x" + number(rows_) + " pixels";
            } else {  // an absolute run of `value` indices
                const uint64_t bytes = four_ ? (value + 1u) / 2 : value;
                // Rounds up to an even byte count: 5 indices in RLE4 fill 3 bytes and occupy 4.
                // The padding byte must be present as well, or the run counts as cut short.
                const uint64_t padded = (bytes + 1) & ~uint64_t(1);
                if (!data_.holds(at_, padded)) return cut_short(here, "an absolute run of " + number(value) + " pixels");
                const uint64_t first = at_;
                at_ += padded;
                std::string fault = run(here, value, [&](uint64_t i) {
                    const uint8_t byte = data_.u8(first + (four_ ? i / 2 : i));
                    return four_ ? (i % 2 ? byte & 0xFu : uint32_t(byte) >> 4) : uint32_t(byte);
                });
                if (!fault.empty()) return fault;
            }
        }
    }

private:
    std::string where(uint64_t at) const { return "run-length data at byte " + number(data_at_ + at) + ": "; }
    std::string cut_short(uint64_t at, const std::string &what) const {
        return where(at) + "the file ends inside " + what;
    }

    // `count` pixels from the current place on, the i-th of index `index_of(i)`.
    template <typename IndexOf>
    std::string run(uint64_t at, uint64_t count, IndexOf index_of) {
        // Has to precede the next line, where `rows_ - 1 - line_` would wrap for a line beyond the
        // last.
        if (line_ >= rows_) return where(at) + "pixels past the picture's last row";
        const uint64_t y = rows_ - 1 - line_;
        // Runs do not continue on the next row, and the whole run is checked before its first
        // pixel is written. Ending exactly at the width is fine, but more pixels then need an end
        // of line or a delta.
        if (x_ + count > width_)
            return where(at) + "a run of " + number(count) + " pixels from (" + number(x_) + ", " + number(y) +
                   ") goes past the row's end (width " + number(width_) + ")";
        std::string fault;
        for (uint64_t i = 0; i < count; ++i)
            if (!sink_.index(x_ + i, y, index_of(i), fault)) return fault;
        x_ += count;
        return {};
    }

    const uint64_t width_, rows_;
    const bool four_;
    ByteReader data_;
    const uint64_t data_at_;
    PixelSink &sink_;
    uint64_t at_ = 0;
    uint64_t x_ = 0;
    uint64_t line_ = 0;  // rows counted from the bottom, as they are stored
};

}  // namespace

// Offsets stored in `h` count from the start of `dib`, not from `at`. A fault means missing bytes
// or an unknown header size and leaves `h` partly filled, so it is usable only after an empty
// result.
std::string read_dib_header(ByteReader &dib, uint64_t at, DibHeader &h) {
    h = DibHeader{};
    if (!dib.holds(at, 4)) return "information header cut short: " + number(dib.size() > at ? dib.size() - at : 0) + " bytes";
    h.header_bytes = dib.u32(at);
    if (!known_header_size(h.header_bytes))
        return "information header of " + number(h.header_bytes) +
               " bytes, none the bench reads (12, 40, 52, 56, 108 or 124)";
    if (!dib.holds(at, h.header_bytes))
        return "information header cut short: " + number(dib.size() - at) + " of " + number(h.header_bytes) + " bytes";
    if (h.header_bytes == DIB_CORE_HEADER_BYTES) {
        // The core header's sides are unsigned 16-bit values, so its height is never negative and
        // its rows are never top-down.
        h.width = dib.u16(at + 4);
        h.height = dib.u16(at + 6);
        h.planes = dib.u16(at + 8);
        h.bits = dib.u16(at + 10);
        h.entry_bytes = 3;
    } else {
        h.width = dib.i32(at + 4);
        // Signed, because a negative height marks rows stored top-down.
        h.height = dib.i32(at + 8);
        h.planes = dib.u16(at + 12);
        h.bits = dib.u16(at + 14);
        h.compression = dib.u32(at + 16);
        h.image_bytes = dib.u32(at + 20);
        h.colours_used = dib.u32(at + 32);
    }
    h.palette_at = at + h.header_bytes;
    // Set before the bit-field masks are read, so that a picture's own masks replace these.
    if (h.bits == 16 || h.bits == 32) default_masks(h);
    if (h.compression == DIB_BITFIELDS) {
        // A 40-byte header is followed by its three masks; the larger headers hold them.
        const uint64_t masks_at = at + 40;
        // The masks push the palette back, from byte 40 to byte 52 of the header's start. In
        // larger headers they lie inside the header and move nothing.
        if (h.header_bytes == 40) h.palette_at += 12;
        if (!dib.holds(masks_at, 12)) return "the bit masks after the information header are cut short";
        for (int i = 0; i < 3; ++i) h.masks[i] = dib.u32(masks_at + 4 * uint64_t(i));
    }
    // A count of 0 means a full palette at 8 bits or fewer, such as 16 entries at 4 bits, and none
    // at greater depths. A count given at a greater depth still takes up room before
    // `palette_end`. Oversized counts are left for dib_header_fault to refuse.
    h.palette_entries = h.colours_used != 0 ? h.colours_used : h.bits <= 8 ? uint64_t(1) << h.bits : 0;
    h.palette_end = h.palette_at + h.palette_entries * h.entry_bytes;
    return {};
}

std::string dib_header_fault(const DibHeader &h) {
    if (h.width < 1 || h.width > DIB_MAX_SIDE) return "width " + std::to_string(h.width) + " is not 1 to 4096";
    if (h.rows() < 1 || h.rows() > DIB_MAX_SIDE) return "height " + std::to_string(h.height) + " is not 1 to 4096 rows";
    if (h.planes != 1) return number(h.planes) + " planes, not 1";
    // Comes before the palette test below, which shifts by `bits` and relies on it being a known
    // depth.
    if (h.bits != 1 && h.bits != 4 && h.bits != 8 && h.bits != 16 && h.bits != 24 && h.bits != 32)
        return number(h.bits) + " bits per pixel, none of 1, 4, 8, 16, 24 and 32";
    if (h.header_bytes == DIB_CORE_HEADER_BYTES && (h.bits == 16 || h.bits == 32))
        return number(h.bits) + " bits per pixel in an OS/2 core header, which has 1, 4, 8 or 24";
    const std::string compression = compression_fault(h);
    if (!compression.empty()) return compression;
    if ((h.compression == DIB_RLE8 || h.compression == DIB_RLE4) && h.top_down())
        return "run-length compressed rows are stored bottom-up, and height " + std::to_string(h.height) +
               " says top-down";
    if (h.bits <= 8 && h.palette_entries > (uint64_t(1) << h.bits))
        return "palette of " + number(h.palette_entries) + " entries, more than " + number(h.bits) +
               " bits per pixel can index (" + number(uint64_t(1) << h.bits) + ")";
    // Limits the palette that a 16-, 24- or 32-bit picture may carry, which the test above does
    // not cover.
    if (h.palette_entries > 256) return "palette of " + number(h.palette_entries) + " entries, more than 256";
    if (h.bits == 16 || h.bits == 32) return mask_fault(h);
    return {};
}

// Judges the header again itself, so a caller need not have called dib_header_fault. `rows_at` is
// the caller's choice and need not equal `palette_end`.
std::string decode_dib_rows(const DibHeader &h, ByteReader &dib, uint64_t rows_at, DibPixels &out) {
    const std::string fault = dib_header_fault(h);
    if (!fault.empty()) return fault;
    std::vector<uint32_t> palette;
    // Deeper pixels hold their colour directly, so a palette they carry is neither read nor
    // checked against the file's end.
    if (h.bits <= 8) {
        if (!dib.holds(h.palette_at, h.palette_entries * h.entry_bytes))
            return "palette of " + number(h.palette_entries) + " entries runs past the end (" + number(dib.size()) +
                   " bytes)";
        for (uint64_t i = 0; i < h.palette_entries; ++i) {
            // Entries are 3 bytes long after a core header, so the step has to come from
            // `entry_bytes`.
            const uint64_t entry = h.palette_at + i * h.entry_bytes;  // blue, green, red (, unused)
            palette.push_back(uint32_t(dib.u8(entry + 2)) << 16 | uint32_t(dib.u8(entry + 1)) << 8 | dib.u8(entry));
        }
    }
    PixelSink sink(h, palette, out);
    std::string rows_fault;
    if (h.compression != DIB_RLE8 && h.compression != DIB_RLE4)
        rows_fault = decode_uncompressed(h, dib, rows_at, sink);
    else if (rows_at > dib.size())
        rows_fault = "run-length data at byte " + number(rows_at) + " lies past the end (" + number(dib.size()) + " bytes)";
    else
        rows_fault = RunLengthDecoder(h, dib.sub(rows_at, dib.size() - rows_at), rows_at, sink).decode();
    // Drops a half-decoded picture, so a fault in the rows leaves `out` empty. Header and palette
    // faults return earlier and leave `out` as it was.
    if (!rows_fault.empty()) out = DibPixels{};
    return rows_fault;
}
