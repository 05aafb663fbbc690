// Reading a module's 8-bit bitmaps into the bench's pictures, through the one DIB reader, bounded by
// the resource's size.
#include "panel_host/host/bitmap_image.h"

#include "panel_host/host/dib_decoder.h"
#include "panel_host/text/error_text.h"
#include "platform/platform.h"

namespace {

// Turns an 8-bit bitmap, given as raw bytes or as a resource id in a loaded module, into a
// BuiltImage that owns its pixels. The resource path finds and locks the bytes, then hands them
// with their exact size to decode_dib. That function has the shared DIB reader parse the header,
// narrows the accepted forms to the module's own, compares every length with the size, and only
// then decodes rows. A refusal at any step comes back as text beside a null image.
constexpr uint32_t INFO_HEADER_BYTES = 40;

// What a module's bitmap may not be beyond what any DIB may not: the resource compiler's 8-bit,
// uncompressed form with its 40-byte header, as the bench has always taken them.
std::string module_form_fault(const DibHeader &h) {
    if (h.width < 1 || h.width > DIB_MAX_SIDE) return "width " + std::to_string(h.width) + " is not 1 to 4096";
    if (h.rows() < 1 || h.rows() > DIB_MAX_SIDE) return "height " + std::to_string(h.height) + " is not 1 to 4096 rows";
    if (h.planes != 1) return std::to_string(h.planes) + " planes, not 1";
    if (h.bits != 8) return std::to_string(h.bits) + " bits per pixel, not 8";
    if (h.compression != 0) return "compression " + std::to_string(h.compression) + ", not uncompressed";
    // A count of 0 passes here, because read_dib_header has already turned it into the full 256
    // entries.
    if (h.colours_used > 256) return "palette of " + std::to_string(h.colours_used) + " entries, more than 256";
    return {};
}

BitmapResult failure(std::string what) { return {nullptr, std::move(what)}; }

}  // namespace

BitmapResult decode_dib(const unsigned char *bytes, size_t size) {
    if (bytes == nullptr || size < 4) return failure("information header truncated: " + std::to_string(size) + " bytes");
    ByteReader dib(bytes, size);
    const uint32_t header_bytes = dib.u32(0);
    if (header_bytes != INFO_HEADER_BYTES)
        return failure("information header of " + std::to_string(header_bytes) + " bytes, not 40");
    if (size < INFO_HEADER_BYTES)
        return failure("information header truncated: " + std::to_string(size) + " of 40 bytes");
    DibHeader h;
    std::string fault = read_dib_header(dib, 0, h);
    // The form is judged only after a complete header read, since a failed read leaves `h` partly
    // filled.
    if (fault.empty()) fault = module_form_fault(h);
    if (!fault.empty()) return failure(fault);

    // This test has to come before the row checks: `size - h.palette_end` in the message below
    // would wrap if the palette ended past the resource.
    if (h.palette_end > size)
        return failure("palette of " + std::to_string(h.palette_entries) + " entries runs past the end of the resource (" +
                       std::to_string(size) + " bytes)");
    const uint64_t rows_bytes = h.stride() * h.rows();
    // A size field of 0 means "not given". Any other value must match exactly, padding included:
    // 5x3 pixels take 3 rows of 8 bytes, so 24 is accepted and 15 is refused.
    if (h.image_bytes != 0 && h.image_bytes != rows_bytes)
        return failure("image size field says " + std::to_string(h.image_bytes) + " bytes, rows need " +
                       std::to_string(rows_bytes));
    if (h.palette_end + rows_bytes > size)
        return failure("pixel rows need " + std::to_string(rows_bytes) + " bytes, " +
                       std::to_string(size - h.palette_end) + " remain");

    DibPixels decoded;
    // The lengths are settled by now, but a pixel can still fail here, such as index 16 with a
    // palette of 16 entries.
    fault = decode_dib_rows(h, dib, h.palette_end, decoded);
    if (!fault.empty()) return failure(fault);
    auto image = std::make_unique<BuiltImage>();
    image->pixels = std::move(decoded.pixels);
    image->record.format = BENCH_IMAGE_FORMAT_XRGB;
    image->record.size = {UINT32(decoded.width), UINT32(decoded.height)};
    image->record.row_pixels = UINT32(decoded.width);
    // Taken after the move, so it points at the buffer the image keeps. Handing on the unique_ptr
    // leaves that buffer in place, but resizing `pixels` later would leave the record dangling.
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
