// Reading a module file's PE structures without loading it.
#include "panel_host/check/pe_image.h"

#include <fstream>
#include <iterator>

#include "panel_host/text/bench_error.h"

namespace {

constexpr uint16_t MACHINE_I386 = 0x14C;
constexpr uint16_t FILE_DLL = 0x2000;
constexpr uint16_t FILE_RELOCS_STRIPPED = 0x0001;
constexpr uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
constexpr uint32_t SECTION_EXECUTABLE = 0x20000000;
constexpr uint32_t RT_BITMAP_TYPE = 2;
enum Directory { EXPORTS = 0, IMPORTS = 1, RESOURCES = 2, RELOCATIONS = 5, TLS = 9 };

}  // namespace

uint32_t PeImage::u32(size_t offset) const {
    if (offset + 4 > bytes_.size()) throw BenchError("truncated");
    return uint32_t(bytes_[offset]) | uint32_t(bytes_[offset + 1]) << 8 | uint32_t(bytes_[offset + 2]) << 16 |
           uint32_t(bytes_[offset + 3]) << 24;
}

uint16_t PeImage::u16(size_t offset) const {
    if (offset + 2 > bytes_.size()) throw BenchError("truncated");
    return uint16_t(bytes_[offset] | bytes_[offset + 1] << 8);
}

PeImage::PeImage(const std::string &file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) throw BenchError(file + ": cannot read the module file");
    bytes_.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    const auto not_module = [&](const std::string &why) { return BenchError(file + ": not a module: " + why); };
    try {
        if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') throw not_module("no MZ header");
        const uint32_t pe = u32(0x3C);
        if (u32(pe) != 0x00004550) throw not_module("no PE header");
        const size_t coff = pe + 4;
        if (u16(coff) != MACHINE_I386) throw not_module("not a 32-bit x86 module");
        const uint16_t section_count = u16(coff + 2);
        const uint16_t optional_size = u16(coff + 16);
        const uint16_t characteristics = u16(coff + 18);
        if ((characteristics & FILE_DLL) == 0) throw not_module("a program, not a DLL");
        relocations_stripped = (characteristics & FILE_RELOCS_STRIPPED) != 0;
        const size_t opt = coff + 20;
        if (u16(opt) != OPTIONAL_MAGIC_PE32) throw not_module("not a PE32 optional header");
        image_base = u32(opt + 28);
        os_version[0] = u16(opt + 40);
        os_version[1] = u16(opt + 42);
        subsystem_version[0] = u16(opt + 48);
        subsystem_version[1] = u16(opt + 50);
        image_size_ = u32(opt + 56);
        const uint32_t directory_count = u32(opt + 92);
        const auto directory = [&](uint32_t index, uint32_t &size) -> uint32_t {
            size = 0;
            if (index >= directory_count || 96 + 8 * (index + 1) > optional_size) return 0;
            size = u32(opt + 96 + 8 * index + 4);
            return u32(opt + 96 + 8 * index);
        };
        const size_t table = opt + optional_size;
        for (uint16_t i = 0; i < section_count; ++i) {
            const size_t at = table + 40 * size_t(i);
            PeSection s;
            for (size_t c = 0; c < 8 && bytes_.size() > at + c && bytes_[at + c] != 0; ++c) s.name += char(bytes_[at + c]);
            s.virtual_size = u32(at + 8);
            s.rva = u32(at + 12);
            s.file_size = u32(at + 16);
            s.file_offset = u32(at + 20);
            s.executable = (u32(at + 36) & SECTION_EXECUTABLE) != 0;
            sections.push_back(s);
        }
        uint32_t size = 0;
        const uint32_t exports_rva = directory(EXPORTS, size);
        if (exports_rva != 0) read_exports(exports_rva, size);
        const uint32_t imports_rva = directory(IMPORTS, size);
        if (imports_rva != 0) read_imports(imports_rva);
        const uint32_t resources_rva = directory(RESOURCES, size);
        if (resources_rva != 0) read_bitmaps(resources_rva);
        directory(RELOCATIONS, relocation_bytes);
        directory(TLS, tls_directory_bytes);
    } catch (const BenchError &error) {
        if (std::string(error.what()) == "truncated") throw not_module("the file ends inside its headers or tables");
        throw;
    }
}

const PeSection *PeImage::section_of(uint32_t rva) const {
    for (const PeSection &s : sections) {
        const uint32_t extent = s.virtual_size != 0 ? s.virtual_size : s.file_size;
        if (rva >= s.rva && uint64_t(rva) < uint64_t(s.rva) + extent) return &s;
    }
    return nullptr;
}

std::optional<uint32_t> PeImage::offset_of(uint32_t rva, uint32_t size) const {
    const PeSection *s = section_of(rva);
    if (s == nullptr) return std::nullopt;
    const uint64_t within = uint64_t(rva) - s->rva;
    if (within + size > s->file_size) return std::nullopt;
    const uint64_t offset = s->file_offset + within;
    if (offset + size > bytes_.size()) return std::nullopt;
    return uint32_t(offset);
}

std::optional<uint32_t> PeImage::word_at(uint32_t rva) const {
    const auto offset = offset_of(rva, 4);
    if (!offset) return std::nullopt;
    return u32(*offset);
}

std::optional<std::string> PeImage::string_at(uint32_t rva, size_t limit) const {
    std::string text;
    for (size_t i = 0; i < limit; ++i) {
        const auto offset = offset_of(uint32_t(rva + i), 1);
        if (!offset) return std::nullopt;
        if (bytes_[*offset] == 0) return text;
        text += char(bytes_[*offset]);
    }
    return std::nullopt;
}

const unsigned char *PeImage::bytes_at(uint32_t rva, uint32_t size) const {
    const auto offset = offset_of(rva, size);
    return offset ? bytes_.data() + *offset : nullptr;
}

std::optional<uint32_t> PeImage::rva_of_address(uint32_t address) const {
    if (address < image_base || address - image_base >= image_size_) return std::nullopt;
    return address - image_base;
}

void PeImage::read_exports(uint32_t rva, uint32_t) {
    const auto count = word_at(rva + 24), functions = word_at(rva + 28), names = word_at(rva + 32),
               ordinals = word_at(rva + 36);
    if (!count || !functions || !names || !ordinals) return;
    for (uint32_t i = 0; i < *count && i < 4096; ++i) {
        const auto name_rva = word_at(*names + 4 * i);
        const auto ordinal_offset = offset_of(*ordinals + 2 * i, 2);
        if (!name_rva || !ordinal_offset) break;
        const auto name = string_at(*name_rva);
        const auto address = word_at(*functions + 4 * u16(*ordinal_offset));
        if (!name || !address) break;
        exports.push_back({*name, *address});
    }
}

void PeImage::read_imports(uint32_t rva) {
    for (uint32_t entry = rva; imports.size() < 256; entry += 20) {
        const auto lookup = word_at(entry), name = word_at(entry + 12), thunks = word_at(entry + 16);
        if (!lookup || !name || !thunks || (*name == 0 && *thunks == 0)) break;
        PeImport import;
        import.dll = string_at(*name).value_or("(unreadable name)");
        const uint32_t list = *lookup != 0 ? *lookup : *thunks;
        for (uint32_t i = 0; i < 4096; ++i) {
            const auto thunk = word_at(list + 4 * i);
            if (!thunk || *thunk == 0) break;
            if (*thunk & 0x80000000u) import.functions.push_back("#" + std::to_string(*thunk & 0xFFFF));
            else import.functions.push_back(string_at(*thunk + 2).value_or("(unreadable name)"));
        }
        imports.push_back(import);
    }
}

void PeImage::read_bitmaps(uint32_t root) {
    // The resource tree: types, then ids, then languages; entries are 8 bytes after a 16-byte header.
    const auto entries = [&](uint32_t directory, auto &&each) {
        const auto counts = word_at(directory + 12);
        if (!counts) return;
        const uint32_t total = (*counts & 0xFFFF) + (*counts >> 16);
        for (uint32_t i = 0; i < total && i < 1024; ++i) {
            const auto id = word_at(directory + 16 + 8 * i), target = word_at(directory + 16 + 8 * i + 4);
            if (!id || !target) return;
            each(*id, *target);
        }
    };
    entries(root, [&](uint32_t type, uint32_t type_target) {
        if (type != RT_BITMAP_TYPE || (type_target & 0x80000000u) == 0) return;
        entries(root + (type_target & 0x7FFFFFFF), [&](uint32_t id, uint32_t id_target) {
            if ((id_target & 0x80000000u) == 0) return;
            bool first = true;
            entries(root + (id_target & 0x7FFFFFFF), [&](uint32_t, uint32_t data_entry) {
                if (!first || (data_entry & 0x80000000u) != 0) return;
                first = false;
                const auto data_rva = word_at(root + data_entry), data_size = word_at(root + data_entry + 4);
                bitmaps.push_back({id, data_rva.value_or(0), data_size.value_or(0)});
            });
        });
    });
}
