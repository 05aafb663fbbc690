// The PE mapping: every offset read from the file is checked against the file's or the image's
// size before it is used.
#include "benchmarks/shipped/module_mapper.h"

#include <ctype.h>
#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

namespace {

// Loads a 32-bit PE image from disk into executable memory of this process and answers lookups in
// it. map_module runs the stages in order: the file is read whole, its headers are decoded into
// Headers, memory is mapped, the sections are copied, then relocations are applied and imports
// bound. Those last two stages work on the mapped copy through RVAs, so the sections must be in
// place first. pe_export and the resource functions need just the MappedModule that map_module
// filled. Fields are put together byte by byte as little-endian values, so no read depends on
// alignment.
uint16_t half_at(const uint8_t *p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t word_at(const uint8_t *p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

// The result is false in every case, so that a caller can report the reason and leave in one
// return statement. vsnprintf cuts a long message to error_size.
bool fail(char *error, size_t error_size, const char *format, ...) {
    va_list args;
    va_start(args, format);
    vsnprintf(error, error_size, format, args);
    va_end(args);
    return false;
}

// True when [offset, offset + length) lies inside `size` bytes.
bool inside(uint64_t offset, uint64_t length, uint64_t size) { return offset <= size && length <= size - offset; }

// Owns the malloc'd copy of the file and frees it on every way out of map_module, so nothing that
// outlives that call may point into `bytes`. A copied FileBytes would free the same block twice.
struct FileBytes {
    uint8_t *bytes = nullptr;
    size_t size = 0;
    ~FileBytes() { free(bytes); }
};

// After a short read the buffer stays with `file`, whose destructor frees it.
bool read_file(const char *path, FileBytes *file, char *error, size_t error_size) {
    FILE *f = fopen(path, "rb");
    if (f == nullptr) return fail(error, error_size, "cannot open %s", path);
    fseek(f, 0, SEEK_END);
    const long size = ftell(f);
    fseek(f, 0, SEEK_SET);
    // ftell reports failure as -1, so this one test catches both a failed size query and an empty
    // file.
    if (size <= 0) {
        fclose(f);
        return fail(error, error_size, "%s is empty or unreadable", path);
    }
    file->bytes = static_cast<uint8_t *>(malloc(size_t(size)));
    file->size = size_t(size);
    const bool whole = file->bytes != nullptr && fread(file->bytes, 1, file->size, f) == file->size;
    fclose(f);
    return whole || fail(error, error_size, "cannot read %s", path);
}

// nt, sections and directories count from the start of the file, while entry is an RVA in the
// mapped image.
struct Headers {
    uint32_t nt;             // offset of "PE\0\0"
    uint16_t section_count;
    uint32_t sections;       // offset of the first section header
    uint32_t image_base, image_size, headers_size, entry;
    uint32_t directory_count;
    uint32_t directories;    // offset of the first data directory
};

bool read_headers(const FileBytes &file, Headers *h, char *error, size_t error_size) {
    if (file.size < 0x40 || half_at(file.bytes) != 0x5A4D) return fail(error, error_size, "no MZ header");
    h->nt = word_at(file.bytes + 0x3C);
    // 24 is the 4-byte signature plus the 20-byte COFF header; 96 is the part of the PE32 optional
    // header before its data directories. This one check therefore covers every fixed field read
    // below, the last being the directory count at opt + 92.
    if (!inside(h->nt, 24 + 96, file.size) || word_at(file.bytes + h->nt) != 0x00004550)
        return fail(error, error_size, "no PE header");
    const uint8_t *coff = file.bytes + h->nt + 4;
    if (half_at(coff) != 0x014C) return fail(error, error_size, "not an i386 image (machine 0x%x)", half_at(coff));
    h->section_count = half_at(coff + 2);
    const uint16_t optional_size = half_at(coff + 16);
    const uint8_t *opt = coff + 20;
    if (half_at(opt) != 0x10B) return fail(error, error_size, "not a PE32 image");
    h->entry = word_at(opt + 16);
    h->image_base = word_at(opt + 28);
    h->image_size = word_at(opt + 56);
    h->headers_size = word_at(opt + 60);
    h->directory_count = word_at(opt + 92);
    h->directories = h->nt + 24 + 96;
    // The directories sit at a fixed distance, but the section table follows the optional header,
    // whose length the file states. With nt = 0x80 and optional_size = 0xE0 the directories start
    // at 0xF8 and the sections at 0x178.
    h->sections = h->nt + 24 + optional_size;
    // The counts are widened to 64 bits before multiplying: 0x20000000 directories of 8 bytes
    // would wrap to 0 in 32 bits and pass. headers_size is held against both the file and the
    // image because copy_sections copies that many bytes from one to the other.
    if (!inside(h->directories, uint64_t(h->directory_count) * 8, file.size) ||
        !inside(h->sections, uint64_t(h->section_count) * 40, file.size) || h->headers_size > file.size ||
        h->headers_size > h->image_size)
        return fail(error, error_size, "headers run past the end of the file");
    return true;
}

void directory(const FileBytes &file, const Headers &h, uint32_t index, uint32_t *rva, uint32_t *size) {
    *rva = *size = 0;
    // A file may carry fewer directories than the index asked for; the zero rva and size then
    // stand for an absent one. The indexes used here are 1 for imports, 2 for resources and 5 for
    // relocations.
    if (index >= h.directory_count) return;
    *rva = word_at(file.bytes + h.directories + index * 8);
    *size = word_at(file.bytes + h.directories + index * 8 + 4);
}

// Relies on `base` being fresh zero-filled memory of image_size bytes: what a section does not
// bring from the file is left as it is.
bool copy_sections(const FileBytes &file, const Headers &h, uint8_t *base, char *error, size_t error_size) {
    memcpy(base, file.bytes, h.headers_size);
    for (uint16_t i = 0; i < h.section_count; ++i) {
        const uint8_t *s = file.bytes + h.sections + i * 40;
        const uint32_t virtual_size = word_at(s + 8), rva = word_at(s + 12);
        const uint32_t raw_size = word_at(s + 16), raw_at = word_at(s + 20);
        // The raw size is padded to the file alignment, so the smaller size is copied, and a zero
        // virtual size means the raw size counts. Raw 0x200 with virtual 0x1A4 copies 0x1A4 bytes;
        // raw 0x200 with virtual 0x1000 copies 0x200 and leaves the other 0xE00 zero.
        const uint32_t copied = raw_size < virtual_size || virtual_size == 0 ? raw_size : virtual_size;
        // The third test covers the zero-filled tail, which the copy itself does not touch but the
        // module will use.
        if (!inside(raw_at, copied, file.size) || !inside(rva, copied, h.image_size) ||
            !inside(rva, virtual_size, h.image_size))
            return fail(error, error_size, "section %u lies outside the file or the image", i);
        memcpy(base + rva, file.bytes + raw_at, copied);
    }
    return true;
}

bool relocate(const FileBytes &file, const Headers &h, uint8_t *base, char *error, size_t error_size) {
    // The difference is taken modulo 2^32, so a move in either direction works. An image meant for
    // 0x10000000 and mapped at 0xF7000000 gives 0xE7000000, and a stored 0x10001234 becomes
    // 0xF7001234.
    const uint32_t delta = uint32_t(uintptr_t(base)) - h.image_base;
    if (delta == 0) return true;
    uint32_t at, size;
    directory(file, h, 5, &at, &size);
    if (size == 0) return fail(error, error_size, "the image cannot sit at 0x%x and has no relocations", h.image_base);
    if (!inside(at, size, h.image_size)) return fail(error, error_size, "relocations lie outside the image");
    for (uint32_t end = at + size; end - at >= 8;) {
        const uint32_t page = word_at(base + at), block = word_at(base + at + 4);
        // A block length below the 8-byte header would stall the loop or step back into the
        // header; one beyond the remainder would leave the checked range and make `end - at` wrap.
        if (block < 8 || block > end - at) return fail(error, error_size, "bad relocation block at 0x%x", at);
        for (uint32_t e = 8; e + 2 <= block; e += 2) {
            // The top four bits are the type and the low twelve the offset in the page: entry
            // 0x3124 in page 0x1000 adds delta to the word at RVA 0x1124.
            const uint16_t entry = half_at(base + at + e);
            const uint32_t target = page + (entry & 0x0FFF);
            if (entry >> 12 == 0) continue;  // padding
            if (entry >> 12 != 3) return fail(error, error_size, "relocation type %u is not handled", entry >> 12);
            if (!inside(target, 4, h.image_size)) return fail(error, error_size, "relocation outside the image");
            const uint32_t value = word_at(base + target) + delta;
            memcpy(base + target, &value, 4);
        }
        at += block;
    }
    return true;
}

// A zero-terminated string at `rva` inside the image, or null.
const char *image_string(const uint8_t *base, uint32_t image_size, uint32_t rva) {
    if (rva >= image_size) return nullptr;
    return memchr(base + rva, 0, image_size - rva) ? reinterpret_cast<const char *>(base + rva) : nullptr;
}

bool bind_imports(const FileBytes &file, const Headers &h, uint8_t *base, const ImportStandIn *stand_ins,
                  size_t stand_in_count, char *error, size_t error_size) {
    uint32_t at, size;
    directory(file, h, 1, &at, &size);
    // The walk ends at a descriptor whose name and thunk fields are both zero; the directory's
    // size is not consulted, so each descriptor is checked against the image instead.
    for (;; at += 20) {
        if (!inside(at, 20, h.image_size)) return fail(error, error_size, "import directory outside the image");
        const uint32_t names = word_at(base + at), dll_at = word_at(base + at + 12), thunks = word_at(base + at + 16);
        if (dll_at == 0 && thunks == 0) return true;
        const char *dll = image_string(base, h.image_size, dll_at);
        if (dll == nullptr) return fail(error, error_size, "import DLL name outside the image");
        for (uint32_t t = 0;; t += 4) {
            // Without a separate lookup table the thunks themselves hold the lookup values. That
            // works because each one is read before the address is written over it.
            const uint32_t lookup_at = (names ? names : thunks) + t;
            if (!inside(lookup_at, 4, h.image_size) || !inside(thunks + t, 4, h.image_size))
                return fail(error, error_size, "import thunks of %s outside the image", dll);
            const uint32_t lookup = word_at(base + lookup_at);
            if (lookup == 0) break;
            if (lookup & 0x80000000u) return fail(error, error_size, "%s: import by ordinal %u", dll, lookup & 0xFFFF);
            // The lookup value leads to a 16-bit hint followed by the name, hence the 2 bytes
            // skipped.
            const char *name = image_string(base, h.image_size, lookup + 2);
            if (name == nullptr) return fail(error, error_size, "%s: import name outside the image", dll);
            const ImportStandIn *found = nullptr;
            // DLL names compare without regard to case, function names exactly; the first match is
            // taken.
            for (size_t i = 0; i < stand_in_count && found == nullptr; ++i)
                if (strcasecmp(stand_ins[i].dll, dll) == 0 && strcmp(stand_ins[i].name, name) == 0) found = &stand_ins[i];
            if (found == nullptr) return fail(error, error_size, "no stand-in for %s!%s", dll, name);
            const uint32_t address = uint32_t(uintptr_t(found->address));
            memcpy(base + thunks + t, &address, 4);
        }
    }
}

}  // namespace

// `image` is written after every stage has succeeded, so a failed call leaves it untouched and
// gives the mapping back.
bool map_module(const char *path, const ImportStandIn *imports, size_t import_count, MappedModule *image,
                  char *error, size_t error_size) {
    FileBytes file;
    Headers h;
    if (!read_file(path, &file, error, error_size) || !read_headers(file, &h, error, error_size)) return false;
    void *hint = reinterpret_cast<void *>(uintptr_t(h.image_base));
    // The preferred base is passed as a hint without MAP_FIXED: an address already in use is not
    // mapped over, the kernel picks another and relocate makes up the difference. The whole image
    // gets one protection, because sections, relocations and thunks are still to be written and
    // the code must run.
    void *base = mmap(hint, h.image_size, PROT_READ | PROT_WRITE | PROT_EXEC, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) return fail(error, error_size, "cannot map %u bytes", h.image_size);
    uint8_t *bytes = static_cast<uint8_t *>(base);
    if (!copy_sections(file, h, bytes, error, error_size) || !relocate(file, h, bytes, error, error_size) ||
        !bind_imports(file, h, bytes, imports, import_count, error, error_size)) {
        munmap(base, h.image_size);
        return false;
    }
    image->base = bytes;
    image->size = h.image_size;
    image->preferred = h.image_base;
    image->entry_rva = h.entry;
    directory(file, h, 2, &image->resource_rva, &image->resource_size);
    // A resource range outside the image does not fail the load; size 0 makes pe_find_resource
    // answer null.
    if (!inside(image->resource_rva, image->resource_size, h.image_size)) image->resource_size = 0;
    return true;
}

// Reads the headers from the mapped image, since the file's bytes are gone by now.
void *pe_export(const MappedModule &image, const char *name) {
    const uint8_t *headers = image.base;
    const uint32_t nt = word_at(headers + 0x3C);
    const uint32_t at = word_at(headers + nt + 24 + 96), size = word_at(headers + nt + 24 + 96 + 4);
    if (size < 40 || !inside(at, 40, image.size)) return nullptr;
    const uint8_t *e = image.base + at;
    const uint32_t functions = word_at(e + 28), names = word_at(e + 32), ordinals = word_at(e + 36);
    const uint32_t function_count = word_at(e + 20), name_count = word_at(e + 24);
    if (!inside(names, uint64_t(name_count) * 4, image.size) || !inside(ordinals, uint64_t(name_count) * 2, image.size) ||
        !inside(functions, uint64_t(function_count) * 4, image.size))
        return nullptr;
    // The name and ordinal tables run in parallel: name i belongs to ordinals[i], which is a
    // direct index into the function table, without the ordinal base. The search is linear and
    // does not rely on sorted names.
    for (uint32_t i = 0; i < name_count; ++i) {
        const char *n = image_string(image.base, image.size, word_at(image.base + names + i * 4));
        if (n == nullptr || strcmp(n, name) != 0) continue;
        const uint16_t ordinal = half_at(image.base + ordinals + i * 2);
        if (ordinal >= function_count) return nullptr;
        const uint32_t rva = word_at(image.base + functions + ordinal * 4);
        return rva < image.size ? image.base + rva : nullptr;
    }
    return nullptr;
}

namespace {

// A directory entry's name matches `wanted`: an id below 0x10000, or a string without regard to case.
bool entry_matches(const MappedModule &image, uint32_t name_field, const char *wanted) {
    const uint8_t *rsrc = image.base + image.resource_rva;
    // As in the Windows resource calls, a `wanted` below 0x10000 is an id in a pointer's place and
    // must not be dereferenced.
    const bool by_id = (uintptr_t(wanted) >> 16) == 0;
    if (!(name_field & 0x80000000u)) return by_id && name_field == uintptr_t(wanted);
    if (by_id) return false;
    // With the top bit cleared, the field is an offset from the start of the resource directory to
    // a 16-bit length and that many UTF-16 units.
    const uint32_t at = name_field & 0x7FFFFFFF;
    if (!inside(at, 2, image.resource_size)) return false;
    const uint16_t length = half_at(rsrc + at);
    if (!inside(at + 2, uint64_t(length) * 2, image.resource_size) || strlen(wanted) != length) return false;
    for (uint16_t i = 0; i < length; ++i) {
        const uint16_t c = half_at(rsrc + at + 2 + i * 2);
        // Units above 0x7F match nothing, which keeps the first tolower within its valid range.
        if (c > 0x7F || tolower(c) != tolower(uint8_t(wanted[i]))) return false;
    }
    return true;
}

// The entry of the directory at `at` whose name matches (any entry when `wanted` is null): its
// OffsetToData field, or 0.
uint32_t find_entry(const MappedModule &image, uint32_t at, const char *wanted) {
    const uint8_t *rsrc = image.base + image.resource_rva;
    if (!inside(at, 16, image.resource_size)) return 0;
    // Named entries come first and id entries follow in the same array, so the two counts are
    // added.
    const uint32_t count = uint32_t(half_at(rsrc + at + 12)) + half_at(rsrc + at + 14);
    if (!inside(at + 16, uint64_t(count) * 8, image.resource_size)) return 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t *entry = rsrc + at + 16 + i * 8;
        if (wanted == nullptr || entry_matches(image, word_at(entry), wanted)) return word_at(entry + 4);
    }
    return 0;
}

}  // namespace

// Walks the three levels of the tree: type, name, then the first language. The top bit marks an
// offset to a subdirectory, so the first two results must have it and the last must not;
// find_entry's 0 for "not found" fails the same tests.
const void *pe_find_resource(const MappedModule &image, const char *name, const char *type) {
    if (image.resource_size == 0) return nullptr;
    const uint32_t types = find_entry(image, 0, type);
    if (!(types & 0x80000000u)) return nullptr;
    const uint32_t names = find_entry(image, types & 0x7FFFFFFF, name);
    if (!(names & 0x80000000u)) return nullptr;
    const uint32_t data = find_entry(image, names & 0x7FFFFFFF, nullptr);
    if (data == 0 || (data & 0x80000000u) || !inside(data, 16, image.resource_size)) return nullptr;
    const uint8_t *entry = image.base + image.resource_rva + data;
    // Offsets within the tree count from the resource directory, but the data entry's first word
    // is an RVA in the image, so it is checked against the image's size.
    return inside(word_at(entry), word_at(entry + 4), image.size) ? entry : nullptr;
}

// `entry` must come from pe_find_resource on the same image, which has already checked the range
// that the entry describes.
const void *pe_resource_bytes(const MappedModule &image, const void *entry) {
    return image.base + word_at(static_cast<const uint8_t *>(entry));
}

uint32_t pe_resource_size(const void *entry) { return word_at(static_cast<const uint8_t *>(entry) + 4); }
