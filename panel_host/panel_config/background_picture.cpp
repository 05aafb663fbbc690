// A BMP file: its 14-byte file header, then a DIB whose rows lie where the file header says. Every
// size is judged from the headers before a pixel is decoded, and the rows are checked to be there
// for every form, so that a picture cut short is refused rather than drawn half black.
#include "panel_host/panel_config/background_picture.h"

#include "panel_host/host/dib_decoder.h"
#include "panel_host/input/input_file.h"
#include "panel_host/text/bench_error.h"

namespace {

constexpr uint64_t FILE_HEADER_BYTES = 14;

std::string unreadable(const std::string &why) { return "a BMP picture the bench cannot read: " + why; }

std::string size_fault(const DibHeader &h) {
    const std::string size = std::to_string(h.width) + "x" + std::to_string(h.rows()) + " pixels";
    if (h.width < 1 || h.rows() < 1) return size + "; a background picture has at least one pixel a side";
    if (h.width > BACKGROUND_MAX_SIDE || h.rows() > BACKGROUND_MAX_SIDE)
        return size + "; a background picture is at most 4096x4096";
    return {};
}

// Where the rows are: after the palette of a picture that has one, after the header at least.
std::string rows_offset_fault(const DibHeader &h, uint64_t rows_at) {
    const uint64_t end = h.bits <= 8 ? h.palette_end : h.palette_at;
    if (rows_at >= end) return {};
    return unreadable("its pixel data offset " + std::to_string(rows_at) + " lies inside its headers" +
                      (h.bits <= 8 ? " and palette" : "") + ", which end at byte " + std::to_string(end));
}

}  // namespace

std::string decode_background_picture(std::string_view bytes, Surface &out) {
    if (bytes.size() < 2 || bytes[0] != 'B' || bytes[1] != 'M') return "not a BMP picture (it does not start with \"BM\")";
    ByteReader file(bytes);
    if (!file.holds(0, FILE_HEADER_BYTES))
        return unreadable("its file header is cut short (" + std::to_string(bytes.size()) + " of 14 bytes)");
    const uint64_t rows_at = file.u32(10);
    DibHeader h;
    std::string fault = read_dib_header(file, FILE_HEADER_BYTES, h);
    if (!fault.empty()) return unreadable(fault);
    fault = size_fault(h);
    if (!fault.empty()) return fault;
    fault = dib_header_fault(h);
    if (!fault.empty()) return unreadable(fault);
    fault = rows_offset_fault(h, rows_at);
    if (!fault.empty()) return fault;
    if (h.compression != DIB_RLE8 && h.compression != DIB_RLE4) {
        const uint64_t needed = rows_at + h.stride() * h.rows();
        if (needed > bytes.size())
            return "a BMP picture cut short: its " + std::to_string(h.width) + "x" + std::to_string(h.rows()) +
                   " pixels need " + std::to_string(needed) + " bytes, the file has " + std::to_string(bytes.size());
    }
    DibPixels decoded;
    fault = decode_dib_rows(h, file, rows_at, decoded);
    if (!fault.empty()) return unreadable(fault);
    out.reset(decoded.width, decoded.height);
    for (size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = SURFACE_DRAWN | decoded.pixels[i];
    return {};
}

Surface read_background_picture(const std::string &path) {
    const std::string bytes = read_input_file(path, "background picture", BACKGROUND_MAX_FILE_BYTES);
    Surface surface;
    const std::string fault = decode_background_picture(bytes, surface);
    if (!fault.empty()) throw BenchError(path + ": " + fault);
    return surface;
}
