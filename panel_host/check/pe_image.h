#pragma once
// A 32-bit Windows module file read as bytes, never loaded: its headers, sections, data
// directories, exports, imports and resources, every read bounded by the file. What `panel_host
// check` looks at before any of the module's code could run.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct PeSection {
    std::string name;
    uint32_t rva = 0;
    uint32_t virtual_size = 0;
    uint32_t file_offset = 0;
    uint32_t file_size = 0;
    bool executable = false;
};

struct PeImport {
    std::string dll;
    std::vector<std::string> functions;  // by name; "#N" for an import by ordinal
};

struct PeExport {
    std::string name;
    uint32_t rva = 0;
};

struct PeResource {
    uint32_t id = 0;
    uint32_t rva = 0;
    uint32_t size = 0;
};

class PeImage {
public:
    // Reads `file`. Throws BenchError "FILE: not a module: why" when it is not a 32-bit x86 DLL.
    explicit PeImage(const std::string &file);

    uint32_t image_base = 0;
    uint16_t os_version[2] = {};
    uint16_t subsystem_version[2] = {};
    bool relocations_stripped = false;
    uint32_t relocation_bytes = 0;   // the base relocation directory's size
    uint32_t tls_directory_bytes = 0;
    std::vector<PeSection> sections;
    std::vector<PeExport> exports;
    std::vector<PeImport> imports;
    std::vector<PeResource> bitmaps;  // type 2 resources, first language of each id

    // The section holding `rva`, or null.
    const PeSection *section_of(uint32_t rva) const;
    // A 32-bit word at `rva`, when it lies in the file's bytes of a section.
    std::optional<uint32_t> word_at(uint32_t rva) const;
    // A zero-terminated string at `rva` (at most `limit` bytes), when wholly in the file.
    std::optional<std::string> string_at(uint32_t rva, size_t limit = 256) const;
    // The bytes [rva, rva + size) when wholly in the file.
    const unsigned char *bytes_at(uint32_t rva, uint32_t size) const;
    // An address as the module's records hold it (at the preferred base) as an rva, when inside the image.
    std::optional<uint32_t> rva_of_address(uint32_t address) const;

private:
    std::vector<unsigned char> bytes_;
    uint32_t image_size_ = 0;
    std::optional<uint32_t> offset_of(uint32_t rva, uint32_t size) const;
    uint32_t u32(size_t offset) const;
    uint16_t u16(size_t offset) const;
    void read_exports(uint32_t rva, uint32_t size);
    void read_imports(uint32_t rva);
    void read_bitmaps(uint32_t rva);
};
