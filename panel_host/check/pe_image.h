#pragma once
// A 32-bit Windows module file read as bytes, never loaded: its headers, sections, entry point,
// exports, imports, resources and relocations, every read bounded by the file. What `panel_host
// check` looks at before any of the module's code could run.
//
// Every structure that the loader or the bench reads is read here too. What cannot be read, or lies
// outside the file or the image, is kept as a fault with where it is, never passed over: a module
// whose tables the reader could not follow is never taken for a good one. The work is bounded by the
// file: each resource directory is walked once, and the whole walk has one budget of steps in
// proportion to the file's size. Every offset taken from the file is computed in 64 bits, so the
// 32-bit Windows build reads the same as the native one.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "panel_host/input/byte_reader.h"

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

// A structure that cannot be read as the loader or the bench would read it.
struct PeFault {
    std::string kind;  // like faults share a kind ("imports", "relocations", ...)
    std::string text;  // what and where: "the import directory at rva 0x5000 lies outside every section"
};

class PeImage {
public:
    // Reads `file` (a regular file of at most MODULE_FILE_LIMIT bytes). Throws BenchError
    // "FILE: not a module: why" when it is not a 32-bit x86 DLL, "FILE: cannot read ..." when it
    // cannot be read.
    explicit PeImage(const std::string &file);
    // The same from the file's bytes, already read.
    PeImage(const std::string &file, std::string bytes);

    uint32_t image_base = 0;
    uint32_t image_size = 0;         // SizeOfImage: what the loader reserves for the module
    uint32_t section_alignment = 0;  // SectionAlignment, FileAlignment as the headers give them
    uint32_t file_alignment = 0;
    uint32_t entry_point = 0;  // AddressOfEntryPoint, an rva; 0 for none
    uint16_t os_version[2] = {};
    uint16_t subsystem_version[2] = {};
    bool relocations_stripped = false;
    uint32_t relocation_bytes = 0;  // the base relocation directory's size
    bool tls_directory = false;     // a TLS directory, by its address or its size
    bool export_directory = false;  // the module has an export directory that could be read
    bool clr_header = false;        // a CLR (.NET) header, by its address or its size
    std::vector<PeSection> sections;
    std::vector<PeExport> exports;
    std::vector<PeImport> imports;
    std::vector<PeResource> bitmaps;  // type 2 resources, first language of each id
    std::vector<PeFault> faults;

    // The section holding `rva` in the image (its virtual size, or its raw size when that is 0), or null.
    const PeSection *section_of(uint32_t rva) const;
    // A 32-bit word at `rva`, when it lies in the readable bytes of a section (see offset_of).
    std::optional<uint32_t> word_at(uint32_t rva) const;
    // A zero-terminated string at `rva` (at most `limit` bytes), when wholly in the file.
    std::optional<std::string> string_at(uint32_t rva, size_t limit = 256) const;
    // The bytes [rva, rva + size) when wholly in the file.
    const unsigned char *bytes_at(uint32_t rva, uint32_t size) const;
    // An address as the module's records hold it (at the preferred base) as an rva, when inside the image.
    std::optional<uint32_t> rva_of_address(uint32_t address) const;

private:
    std::string file_;
    std::string bytes_;
    uint32_t header_size_ = 0;
    uint64_t budget_ = 0;  // steps left for the walk of every table
    bool budget_spent_ = false;
    bool sections_in_order_ = true;  // each section after the end of the one before it

    void read();
    void read_sections(uint64_t table, uint16_t count);
    void check_sections();
    void check_entry_point();
    // The bytes of a section that a table is read from: those the file holds of it, within its size in
    // the image. One extent for the check of a range and for every read inside it.
    uint64_t readable_size(const PeSection &s) const;
    // The file offset of [rva, rva + size) when it lies wholly in one section's readable bytes.
    std::optional<uint64_t> offset_of(uint32_t rva, uint64_t size) const;
    // The bytes [rva, rva + size) as a view of their own; an empty view (whose every read faults) when
    // they do not lie wholly in one section's readable bytes.
    ByteReader table(uint64_t rva, uint64_t size) const;
    // Records a fault when a read of `view` fell outside it (a range check above it missed a case).
    bool read_whole(const char *kind, const ByteReader &view, const std::string &what);
    uint32_t u32(uint64_t offset) const;
    uint16_t u16(uint64_t offset) const;
    void fault(const char *kind, const std::string &text);
    bool spend(uint64_t steps, uint32_t rva);
    // A directory's bytes [rva, rva + size) inside one section's file bytes; a fault when not.
    bool directory_inside(const char *kind, const char *what, uint32_t rva, uint32_t size);
    std::optional<std::string> name_at(const char *kind, const std::string &what, uint32_t rva);
    void read_exports(uint32_t rva, uint32_t size);
    void read_imports(uint32_t rva, uint32_t size);
    void read_import_functions(PeImport &import, uint32_t lookup, uint32_t thunks, uint32_t entry);
    void read_resources(uint32_t rva, uint32_t size);
    void read_relocations(uint32_t rva, uint32_t size);
};
