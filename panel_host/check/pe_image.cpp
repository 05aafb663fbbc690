// Reading a module file's PE structures without loading it.
#include "panel_host/check/pe_image.h"

#include <algorithm>
#include <set>

#include "panel_host/input/input_file.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"

namespace {

// Values of header fields that `read()` compares or masks: the machine and optional header magic
// must match exactly, while FILE_DLL and FILE_RELOCS_STRIPPED are single bits of the COFF
// characteristics.
constexpr uint16_t MACHINE_I386 = 0x14C;
constexpr uint16_t FILE_DLL = 0x2000;
constexpr uint16_t FILE_RELOCS_STRIPPED = 0x0001;
constexpr uint16_t OPTIONAL_MAGIC_PE32 = 0x10B;
constexpr uint32_t SECTION_EXECUTABLE = 0x20000000;
constexpr uint32_t RT_BITMAP_TYPE = 2;
constexpr uint32_t HIGH_BIT = 0x80000000u;
// The Windows loader takes at most this many sections.
constexpr uint16_t MOST_SECTIONS = 96;
// The longest import or export name read.
constexpr size_t NAME_LIMIT = 4096;
// Indices into the optional header's array of data directories, 8 bytes each and starting 96 bytes
// into that header, so RELOCATIONS = 5 lies at 96 + 8 * 5 = 136.
enum Directory { EXPORTS = 0, IMPORTS = 1, RESOURCES = 2, RELOCATIONS = 5, TLS = 9, LOAD_CONFIG = 10, CLR = 14 };
// Relocation types of a 32-bit x86 module: padding, the high and low halves, the whole word.
enum Relocation { REL_ABSOLUTE = 0, REL_HIGH = 1, REL_LOW = 2, REL_HIGHLOW = 3 };

// The header's fields were read, but this file is no 32-bit DLL.
struct NotModule {
    // The end of the message, which the constructor puts after "FILE: not a module: ".
    std::string why;
};

std::string at_rva(uint64_t rva) { return "at rva " + hex_text(uint32_t(rva)); }

}  // namespace

PeImage::PeImage(const std::string &file) : PeImage(file, read_input_file(file, "module", MODULE_FILE_LIMIT)) {}

// Two kinds of bad file are kept apart. One that is no 32-bit DLL ends construction with a
// BenchError; one that is a module with broken tables still makes an object, with what is wrong
// listed in `faults`. The budget is set before `read()` because the table walks draw on it: a file
// of 10,000 bytes gets 24,096 steps.
PeImage::PeImage(const std::string &file, std::string bytes) : file_(file), bytes_(std::move(bytes)) {
    // Steps enough for every table of an honest file twice over; a file whose tables name each other
    // over and over runs out of them.
    budget_ = 2 * uint64_t(bytes_.size()) + 4096;
    try {
        read();
    } catch (const NotModule &bad) {
        throw BenchError(file + ": not a module: " + bad.why);
    }
}

// The headers' fields: a file that ends inside them is no module.
uint32_t PeImage::u32(uint64_t offset) const {
    // The reader remembers a read outside its bytes instead of throwing, so the value means
    // nothing until `ok()` has been asked.
    ByteReader file(bytes_);
    const uint32_t value = file.u32(offset);
    if (!file.ok()) throw NotModule{"the file ends inside its headers or tables"};
    return value;
}

uint16_t PeImage::u16(uint64_t offset) const {
    ByteReader file(bytes_);
    const uint16_t value = file.u16(offset);
    if (!file.ok()) throw NotModule{"the file ends inside its headers or tables"};
    return value;
}

void PeImage::read() {
    // The size test comes first: it guards the two byte accesses, and 64 bytes are what the field
    // at 0x3C needs.
    if (bytes_.size() < 64 || bytes_[0] != 'M' || bytes_[1] != 'Z') throw NotModule{"no MZ header"};
    const uint64_t pe = u32(0x3C);
    // The offset is compared with the file size before it is subtracted from it, as the unsigned
    // difference would otherwise wrap to a huge number and pass.
    if (pe > bytes_.size() || bytes_.size() - pe < 4 || u32(pe) != 0x00004550) throw NotModule{"no PE header"};
    const uint64_t coff = pe + 4;
    if (u16(coff) != MACHINE_I386) throw NotModule{"not a 32-bit x86 module"};
    const uint16_t section_count = u16(coff + 2);
    const uint16_t optional_size = u16(coff + 16);
    const uint16_t characteristics = u16(coff + 18);
    if ((characteristics & FILE_DLL) == 0) throw NotModule{"a program, not a DLL"};
    relocations_stripped = (characteristics & FILE_RELOCS_STRIPPED) != 0;
    const uint64_t opt = coff + 20;
    if (u16(opt) != OPTIONAL_MAGIC_PE32) throw NotModule{"not a PE32 optional header"};
    entry_point = u32(opt + 16);
    image_base = u32(opt + 28);
    section_alignment = u32(opt + 32);
    file_alignment = u32(opt + 36);
    os_version[0] = u16(opt + 40);
    os_version[1] = u16(opt + 42);
    subsystem_version[0] = u16(opt + 48);
    subsystem_version[1] = u16(opt + 50);
    image_size = u32(opt + 56);
    header_size_ = u32(opt + 60);
    const uint32_t directory_count = u32(opt + 92);
    // Gives a directory's address and puts its size in `size`; both are 0 when the header does not
    // hold that entry. An entry must be within the declared count and also within the optional
    // header's declared size: entry 0 needs at least 104 bytes, entry 14 at least 216.
    const auto directory = [&](uint32_t index, uint32_t &size) -> uint32_t {
        size = 0;
        if (index >= directory_count || 96 + 8 * (index + 1) > optional_size) return 0;
        size = u32(opt + 96 + 8 * index + 4);
        return u32(opt + 96 + 8 * index);
    };
    // The section table starts where the optional header's declared size ends. With the PE
    // signature at 0x80, the optional header is at 0x98, and a size of 0xE0 puts the table at
    // 0x178.
    read_sections(opt + optional_size, section_count);
    // This must run before any table is read, since it settles `sections_in_order_`, on which the
    // walks below depend.
    check_sections();
    // Returning here leaves the directory results, such as `tls_directory` and `clr_header`, as
    // they were before the read.
    if (section_count > MOST_SECTIONS) return;  // a loader refuses it; its tables are not worth a walk
    // Sections that overlap make no map to read the tables from: one address would lie in two.
    const bool mapped = sections_in_order_;
    if (mapped) check_entry_point();
    uint32_t size = 0;
    const uint32_t exports_rva = directory(EXPORTS, size);
    if (mapped && exports_rva != 0) read_exports(exports_rva, size);
    const uint32_t imports_rva = directory(IMPORTS, size);
    if (mapped && imports_rva != 0) read_imports(imports_rva, size);
    const uint32_t resources_rva = directory(RESOURCES, size);
    if (mapped && resources_rva != 0) read_resources(resources_rva, size);
    // The size goes straight into the member `relocation_bytes`, so it is recorded even when the
    // sections overlap and the blocks are not walked.
    const uint32_t relocations_rva = directory(RELOCATIONS, relocation_bytes);
    if (mapped && relocations_rva != 0 && relocation_bytes != 0) read_relocations(relocations_rva, relocation_bytes);
    // The loader takes a directory by its address, whatever size it gives.
    uint32_t tls_size = 0;
    tls_directory = directory(TLS, tls_size) != 0 || tls_size != 0;
    const uint32_t config_rva = directory(LOAD_CONFIG, size);
    // The structure's first word is its own size, and that size is what the second call tests, not
    // the one in the directory. The first call makes sure that this word can be read at all.
    if (mapped && config_rva != 0 && directory_inside("load configuration", "the load configuration directory", config_rva, 4))
        directory_inside("load configuration", "the load configuration directory", config_rva,
                         table(config_rva, 4).u32(0));
    uint32_t clr_size = 0;
    clr_header = directory(CLR, clr_size) != 0 || clr_size != 0;
}

void PeImage::read_sections(uint64_t table, uint16_t count) {
    for (uint16_t i = 0; i < count; ++i) {
        // Each section header takes 40 bytes.
        const uint64_t at = table + 40 * uint64_t(i);
        PeSection s;
        s.virtual_size = u32(at + 8);  // first, so that a table cut short is refused before its name is read
        ByteReader name(bytes_);
        // A name of eight characters fills its field and has no terminating zero, so the loop
        // stops at whichever comes first.
        for (uint64_t c = 0; c < 8 && name.u8(at + c) != 0; ++c) s.name += char(name.u8(at + c));
        s.rva = u32(at + 12);
        s.file_size = u32(at + 16);
        s.file_offset = u32(at + 20);
        s.executable = (u32(at + 36) & SECTION_EXECUTABLE) != 0;
        sections.push_back(s);
    }
}

// Records a problem and returns, so the caller decides whether to go on; a single run can collect
// faults from several tables.
void PeImage::fault(const char *kind, const std::string &text) { faults.push_back({kind, text}); }

// Compares each section with the file and with the image, then with the section before it. Only
// the last comparison clears `sections_in_order_`; the other faults leave the tables to be read,
// with `readable_size` cutting each section down to the bytes there are.
void PeImage::check_sections() {
    if (sections.size() > MOST_SECTIONS)
        fault("section count", std::to_string(sections.size()) + " sections; a loader takes at most " +
                              std::to_string(MOST_SECTIONS));
    if (header_size_ > bytes_.size())
        fault("sections", "the headers are " + std::to_string(header_size_) + " bytes, more than the file's " +
                              std::to_string(bytes_.size()));
    for (const PeSection &s : sections) {
        const std::string name = "section " + quoted(s.name);
        // The sum is made in 64 bits, as an offset of 0xFFFFFF00 with a size of 0x200 would wrap
        // in 32 bits and seem to fit.
        const uint64_t raw_end = uint64_t(s.file_offset) + s.file_size;
        // A section without raw data, such as one of zeroed variables, may give any file offset.
        if (s.file_size != 0 && raw_end > bytes_.size())
            fault("sections", name + ": its raw data at file offset " + hex_text(s.file_offset) + " (" +
                                  std::to_string(s.file_size) + " bytes) runs past the file's end at " +
                                  hex_text(uint32_t(bytes_.size())));
        // A virtual size of 0 means that the raw size counts as the size in the image. The same
        // rule is applied in `section_of` and `readable_size`, and the three must agree.
        const uint64_t extent = s.virtual_size != 0 ? s.virtual_size : s.file_size;
        if (uint64_t(s.rva) + extent > image_size)
            fault("sections", name + " " + at_rva(s.rva) + " (" + std::to_string(extent) +
                                  " bytes) runs past the image's end at " + hex_text(image_size));
    }
    // A loader maps the sections in rising order, each after the one before it.
    for (size_t i = 1; i < sections.size() && sections_in_order_; ++i) {
        const PeSection &before = sections[i - 1], &s = sections[i];
        const uint64_t before_end = uint64_t(before.rva) + (before.virtual_size != 0 ? before.virtual_size : before.file_size);
        // Touching is allowed and so are gaps: after a section at 0x1000 of 0x1000 bytes, the next
        // may begin at 0x2000 but not at 0x1FFF. The first overlap ends the loop, so at most one
        // such fault is given.
        if (s.rva >= before_end) continue;
        sections_in_order_ = false;
        fault("section order", "section " + quoted(s.name) + " " + at_rva(s.rva) + " begins before the end of section " +
                              quoted(before.name) + " (" + at_rva(before.rva) + ", " +
                              std::to_string(before_end - before.rva) +
                              " bytes): sections follow one another in rising order without overlap");
    }
}

// The tests go from coarse to fine and at most one is reported: inside a section, in an executable
// one, then on a byte that the file really holds. The later branches use `s`, which the first has
// shown not to be null.
void PeImage::check_entry_point() {
    if (entry_point == 0) return;  // a DLL without start-up code
    const PeSection *s = section_of(entry_point);
    if (entry_point >= image_size || s == nullptr)
        fault("entry point", "the entry point " + at_rva(entry_point) + " lies outside the image's sections");
    else if (!s->executable)
        fault("entry point", "the entry point " + at_rva(entry_point) + " lies in " + quoted(s->name) + ", not code");
    else if (!offset_of(entry_point, 1))
        fault("entry point", "the entry point " + at_rva(entry_point) + " lies beyond " + quoted(s->name) +
                                 "'s bytes in the file");
}

// Finds the section whose extent in the image covers `rva`, or null for an address in the headers,
// in a gap or past the end. The first match is returned, which is the only one as long as the
// sections do not overlap.
const PeSection *PeImage::section_of(uint32_t rva) const {
    for (const PeSection &s : sections) {
        const uint32_t extent = s.virtual_size != 0 ? s.virtual_size : s.file_size;
        if (rva >= s.rva && uint64_t(rva) < uint64_t(s.rva) + extent) return &s;
    }
    return nullptr;
}

// The number of bytes from a section's start that both the file holds and the image shows. With
// 0x400 raw bytes and a virtual size of 0x2A0 it is 0x2A0; if the file ends 0x100 bytes after the
// section's offset, it is 0x100.
uint64_t PeImage::readable_size(const PeSection &s) const {
    // Past its size in the image the loader maps none of a section's raw bytes (a table there reads
    // as another section's bytes or as nothing); past its raw bytes the image holds zeros, no table.
    const uint64_t in_image = s.virtual_size != 0 ? s.virtual_size : s.file_size;
    // An offset at or past the file's end gives 0 here instead of wrapping round in the
    // subtraction.
    const uint64_t in_file = s.file_offset < bytes_.size() ? bytes_.size() - s.file_offset : 0;
    return std::min({uint64_t(s.file_size), in_image, in_file});
}

// Turns an image address into a file offset, provided that all `size` bytes are readable in one
// section. With 0x200 readable bytes, 0x10 bytes at 0x1F0 into the section fit and 0x11 do not. A
// size of 0 is accepted even just at the end of the readable bytes.
std::optional<uint64_t> PeImage::offset_of(uint32_t rva, uint64_t size) const {
    const PeSection *s = section_of(rva);
    if (s == nullptr) return std::nullopt;
    const uint64_t within = uint64_t(rva) - s->rva, readable = readable_size(*s);
    if (within > readable || size > readable - within) return std::nullopt;
    return uint64_t(s->file_offset) + within;
}

// Gives a reader confined to the range asked for, or an empty one if any of the range is
// unreadable. There is no partial result, so callers test either `size()` or, after a read,
// `ok()`. The address is 64 bits wide so that a sum past 4 GB is refused here and does not wrap to
// a low address.
ByteReader PeImage::table(uint64_t rva, uint64_t size) const {
    const auto offset = rva <= UINT32_MAX ? offset_of(uint32_t(rva), size) : std::nullopt;
    if (!offset) return ByteReader();
    return ByteReader(bytes_).sub(*offset, size);
}

// Called after a run of reads through one view: it turns a failed read, remembered by the reader,
// into a fault and tells the caller whether the values can be used.
bool PeImage::read_whole(const char *kind, const ByteReader &view, const std::string &what) {
    if (view.ok()) return true;
    fault(kind, what + ": a read at offset " + std::to_string(view.fault_offset()) + " of its " +
                    std::to_string(view.size()) + " bytes fell outside them");
    return false;
}

std::optional<uint32_t> PeImage::word_at(uint32_t rva) const {
    ByteReader word = table(rva, 4);
    const uint32_t value = word.u32(0);
    if (!word.ok()) return std::nullopt;
    return value;
}

// The limit counts the terminating zero, so with 4096 the longest string found has 4095
// characters. A string that does not end within the section's readable bytes gives no value, just
// as an unmapped address does.
std::optional<std::string> PeImage::string_at(uint32_t rva, size_t limit) const {
    const PeSection *s = section_of(rva);
    // This test also keeps the subtraction for `room` below from wrapping.
    if (s == nullptr || rva - s->rva >= readable_size(*s)) return std::nullopt;
    // The readable bytes of this section from `rva` on, up to the limit.
    const uint64_t room = std::min<uint64_t>(readable_size(*s) - (rva - s->rva), limit);
    ByteReader text = table(rva, room);
    for (uint64_t i = 0; i < room; ++i)
        if (text.u8(i) == 0) return std::string(reinterpret_cast<const char *>(text.data()), i);
    return std::nullopt;
}

// Null unless the whole range is readable inside one section.
const unsigned char *PeImage::bytes_at(uint32_t rva, uint32_t size) const {
    const auto offset = offset_of(rva, size);
    return offset ? ByteReader(bytes_).bytes(*offset, size) : nullptr;
}

// Turns an absolute address, which counts from the preferred base, into an rva. With base
// 0x10000000 and an image of 0x5000 bytes, 0x10001234 gives 0x1234 and 0x10005000 gives nothing.
// The difference is compared, not base plus size, because that sum could wrap.
std::optional<uint32_t> PeImage::rva_of_address(uint32_t address) const {
    if (address < image_base || address - image_base >= image_size) return std::nullopt;
    return address - image_base;
}

// Takes `steps` from the budget shared by all the table walks, before the work is done. Once a
// request is too large, that request and every later one are refused, and the fault is recorded
// only the first time. A caller that gets false has to stop without adding a fault.
bool PeImage::spend(uint64_t steps, uint32_t rva) {
    if (budget_spent_) return false;
    if (steps <= budget_) {
        budget_ -= steps;
        return true;
    }
    budget_spent_ = true;
    fault("budget", "the module's tables ask for more reading than a file of " + std::to_string(bytes_.size()) +
                        " bytes can hold (stopped " + at_rva(rva) + ")");
    return false;
}

// Tests that a directory is readable and, when it is not, words the fault by whether its address
// falls in no section or in one with too few readable bytes.
bool PeImage::directory_inside(const char *kind, const char *what, uint32_t rva, uint32_t size) {
    if (offset_of(rva, size)) return true;
    const PeSection *s = section_of(rva);
    std::string where = "every section";
    if (s != nullptr)
        where = "the readable bytes of section " + quoted(s->name) + " (" + std::to_string(readable_size(*s)) +
                " bytes " + at_rva(s->rva) + ": what the file holds of it, within its size in the image)";
    fault(kind, std::string(what) + " " + at_rva(rva) + " (" + std::to_string(size) + " bytes) lies outside " + where);
    return false;
}

std::optional<std::string> PeImage::name_at(const char *kind, const std::string &what, uint32_t rva) {
    auto name = string_at(rva, NAME_LIMIT);
    if (!name) fault(kind, what + " (" + at_rva(rva) + ") is no zero-terminated string inside a section of the file");
    else if (!spend(name->size() / 16 + 1, rva)) return std::nullopt;
    return name;
}

// Follows the three parallel lists: entry i of the name list gives a name, entry i of the ordinal
// list gives an index, and that index picks the address. A list that cannot be read whole ends the
// walk before any export is recorded.
void PeImage::read_exports(uint32_t rva, uint32_t) {
    if (!directory_inside("exports", "the export directory", rva, 40)) return;
    export_directory = true;
    ByteReader directory = table(rva, 40);
    const uint32_t function_count = directory.u32(20), name_count = directory.u32(24);
    const uint32_t functions_rva = directory.u32(28), names_rva = directory.u32(32), ordinals_rva = directory.u32(36);
    // A directory without names is no fault here; `export_directory` stays true and `exports`
    // stays empty.
    if (!read_whole("exports", directory, "the export directory " + at_rva(rva)) || name_count == 0) return;
    const auto list = [&](const char *what, uint32_t at, uint64_t bytes) {
        ByteReader view = table(at, bytes);
        // The test for zero bytes matters for the address list: names with a function count of 0
        // have no address to point to.
        if (view.size() != bytes || bytes == 0)
            fault("exports", std::string("the export directory's ") + what + " " + at_rva(at) + " (" +
                                 std::to_string(bytes) + " bytes) lies outside the readable bytes of a section");
        return view;
    };
    ByteReader names = list("name list", names_rva, 4 * uint64_t(name_count));
    if (names.size() == 0) return;
    ByteReader ordinals = list("ordinal list", ordinals_rva, 2 * uint64_t(name_count));
    if (ordinals.size() == 0) return;
    ByteReader functions = list("address list", functions_rva, 4 * uint64_t(function_count));
    if (functions.size() == 0 || !spend(name_count, rva)) return;
    std::string previous;
    bool out_of_order = false, repeated = false;
    for (uint32_t i = 0; i < name_count; ++i) {
        const auto name = name_at("exports", "export name " + std::to_string(i), names.u32(4 * uint64_t(i)));
        if (!name) return;
        const uint16_t ordinal = ordinals.u16(2 * uint64_t(i));
        // The ordinal list holds indices from 0, without the directory's ordinal base, so with 3
        // addresses the last valid value is 2.
        if (ordinal >= function_count) {
            fault("exports", "export " + quoted(*name) + " has ordinal " + std::to_string(ordinal) + ", beyond the " +
                                 std::to_string(function_count) + " addresses");
            return;
        }
        // The loader finds a name by halving the sorted list: out of order, it may miss it; named
        // twice, it finds one of the two, whichever the halving meets first.
        if (i > 0 && previous == *name && !repeated) {
            fault("exports", "two exports are named " + quoted(*name) + ": the loader's search by name finds either");
            repeated = true;
        } else if (i > 0 && previous > *name && !out_of_order) {
            fault("exports", "export names out of order at " + quoted(*name) + ": the loader's search by name may miss them");
            out_of_order = true;
        }
        previous = *name;
        // Repeated and misplaced names are recorded too, once their fault is noted.
        exports.push_back({*name, functions.u32(4 * uint64_t(ordinal))});
    }
    read_whole("exports", names, "the export directory's name list " + at_rva(names_rva));
    read_whole("exports", ordinals, "the export directory's ordinal list " + at_rva(ordinals_rva));
    read_whole("exports", functions, "the export directory's address list " + at_rva(functions_rva));
}

// Walks the 20-byte descriptors, one for each DLL, until the ending one, an unreadable one or the
// end of the budget. The directory's declared size plays no part.
void PeImage::read_imports(uint32_t rva, uint32_t) {
    if (!directory_inside("imports", "the import directory", rva, 20)) return;
    // The descriptors end with one that names no DLL or no address list, as the loader reads them.
    for (uint64_t entry = rva;; entry += 20) {
        ByteReader descriptor = table(entry, 20);
        if (descriptor.size() != 20) {
            fault("imports", "the import descriptor " + at_rva(entry) + " lies outside the readable bytes of a section");
            return;
        }
        if (!spend(1, uint32_t(entry))) return;
        const uint32_t lookup = descriptor.u32(0), name = descriptor.u32(12), thunks = descriptor.u32(16);
        if (!read_whole("imports", descriptor, "the import descriptor " + at_rva(entry))) return;
        if (name == 0 || thunks == 0) {
            // A linker leaves out an import directory that names no DLL; the slots of one whose
            // first descriptor ends the list are never filled.
            if (entry == rva)
                fault("imports", "the import directory " + at_rva(rva) + " names no DLL: its first descriptor ends the list");
            return;
        }
        const auto dll = name_at("imports", "the DLL name of the import descriptor " + at_rva(entry), name);
        // A bad DLL name costs only this descriptor and the walk goes on. If the budget ran out
        // instead, the `spend` of the next round ends it.
        if (!dll) continue;
        PeImport import;
        import.dll = *dll;
        // Without a lookup list the address list serves for both, as in the file it holds the same
        // entries until the loader overwrites them.
        read_import_functions(import, lookup != 0 ? lookup : thunks, thunks, uint32_t(entry));
        imports.push_back(std::move(import));
    }
}

// Reads the lookup list and the address slots side by side, entry i of one belonging to slot i of
// the other. On a fault it returns with the functions found so far, and the caller still records
// the import.
void PeImage::read_import_functions(PeImport &import, uint32_t lookup, uint32_t thunks, uint32_t entry) {
    for (uint64_t i = 0;; ++i) {
        const uint64_t list_at = lookup + 4 * i, slot_at = thunks + 4 * i;
        ByteReader item = table(list_at, 4);
        const uint32_t thunk = item.u32(0);
        if (!item.ok()) {
            fault("imports", "the import list from " + quoted(import.dll) + " runs outside the readable bytes of a section " +
                                 at_rva(list_at));
            return;
        }
        if (thunk == 0) {
            // The loader fills as many address slots as the lookup list names, and no more.
            const auto slot = slot_at > UINT32_MAX ? std::nullopt : word_at(uint32_t(slot_at));
            if (i == 0)
                fault("imports", "the import descriptor " + at_rva(entry) + " names no function from " + quoted(import.dll));
            else if (slot && *slot != 0)
                fault("imports", "the address slot " + at_rva(slot_at) + " for " + quoted(import.dll) +
                                     " lies past the end of its lookup list, so the loader never fills it");
            return;
        }
        if (!spend(1, uint32_t(list_at))) return;
        // The loader writes each function's address into its slot.
        if (slot_at > UINT32_MAX || section_of(uint32_t(slot_at)) == nullptr) {
            fault("imports", "the address slot of an import from " + quoted(import.dll) + " " + at_rva(slot_at) +
                                 " lies outside every section");
            return;
        }
        // With the high bit set, the low 16 bits are an ordinal: 0x80000011 is recorded as "#17".
        if (thunk & HIGH_BIT) {
            import.functions.push_back("#" + std::to_string(thunk & 0xFFFF));
            continue;
        }
        // Each hint and name entry starts on an even address.
        if (thunk % 2 != 0) {
            fault("imports", "an import from " + quoted(import.dll) + " names its function " + at_rva(thunk) +
                                 ", an odd address where no name entry starts");
            return;
        }
        // A name entry begins with a 16-bit hint, hence the 2. The high bit is clear at this
        // point, so the addition cannot overflow.
        const auto name = name_at("imports", "an import name from " + quoted(import.dll) + " in the descriptor " +
                                                 at_rva(entry), thunk + 2);
        if (!name) return;
        import.functions.push_back(*name);
    }
}

void PeImage::read_resources(uint32_t root, uint32_t) {
    if (!directory_inside("resources", "the resource directory", root, 16)) return;
    // Offsets in the tree count from its root. Levels: types, then ids, then languages, whose
    // entries name the data. Each directory is walked once; one named again by itself or by a
    // directory below it is a cycle.
    std::set<uint32_t> walked;
    // The offsets of the directories open at each level, from the root down to the current one. It
    // tells a cycle from a directory that was merely walked before, which `walked` alone cannot.
    uint32_t path[3] = {};
    const auto walk = [&](auto &&self, uint32_t offset, int level, uint32_t type, uint32_t id) -> void {
        const uint64_t at = uint64_t(root) + offset;
        // A directory already walked is passed over without a fault; a cycle is reported by the
        // entry that names it, before the call.
        if (!walked.insert(offset).second) return;
        path[level] = offset;
        ByteReader head = table(at, 16);
        const uint32_t counts = head.u32(12);
        if (!head.ok()) {
            fault("resources", "the resource directory " + at_rva(at) + " lies outside the readable bytes of a section");
            return;
        }
        // The low half counts named entries, the high half ids: 0x00030002 means 2 named and 3
        // ids, 5 entries in 16 + 40 = 56 bytes.
        const uint64_t total = (counts & 0xFFFF) + (counts >> 16);
        ByteReader directory = table(at, 16 + 8 * total);
        if (directory.size() != 16 + 8 * total) {
            fault("resources", "the " + std::to_string(total) + " entries of the resource directory " + at_rva(at) +
                                   " run outside the readable bytes of a section");
            return;
        }
        if (!spend(total + 1, uint32_t(at))) return;
        // A lookup halves the list: the named entries first, then the ids in rising order.
        const uint32_t named = counts & 0xFFFF;
        for (uint64_t i = 0; i < total; ++i) {
            const uint32_t name = directory.u32(16 + 8 * i);
            // The first id has no id before it, so only its kind is tested. With one named entry
            // and the ids 5 and 3, entry 2 fails as 3 is not above 5.
            const uint32_t before = i > named ? directory.u32(16 + 8 * (i - 1)) : 0;
            if ((i < named) != ((name & HIGH_BIT) != 0) || (i > named && name <= before)) {
                fault("resources", "the resource directory " + at_rva(at) + " lists its entries out of the order "
                                   "that a lookup by halving needs (named first, then ids rising), at entry " +
                                       std::to_string(i));
                return;
            }
        }
        bool first_language = true;
        // The budget is tested again on each round because a walk further down may have used it
        // up, and it returns nothing to say so.
        for (uint64_t i = 0; i < total && !budget_spent_; ++i) {
            const uint32_t entry = uint32_t(at + 16 + 8 * i);
            const uint32_t name = directory.u32(16 + 8 * i), target = directory.u32(16 + 8 * i + 4);
            if (name & HIGH_BIT) {
                // A name: a count of UTF-16 characters, then the characters.
                const uint64_t name_rva = uint64_t(root) + (name & ~HIGH_BIT);
                ByteReader length = table(name_rva, 2);
                const uint64_t characters = length.u16(0);
                if (!length.ok() || table(name_rva, 2 + 2 * characters).size() != 2 + 2 * characters) {
                    fault("resources", "the resource name of the entry " + at_rva(entry) +
                                           " lies outside the readable bytes of a section");
                    continue;
                }
            }
            if (target & HIGH_BIT) {
                if (level == 2) {
                    fault("resources", "the language entry " + at_rva(entry) + " names a directory, not data");
                    continue;
                }
                const uint32_t below = target & ~HIGH_BIT;
                // The search covers levels 0 to `level`. In a directory at 0x20 below the root, an
                // entry that names 0 or 0x20 is refused, while 0x40 is followed.
                if (std::find(path, path + level + 1, below) != path + level + 1) {
                    fault("resources", "the resource entry " + at_rva(entry) + " names the directory " +
                                           at_rva(uint64_t(root) + below) + ", itself or one above it: a cycle");
                    continue;
                }
                // The type is fixed by the root's entry and handed down unchanged; the id comes
                // from the entry at level 1. The languages at level 2 thus receive both.
                self(self, below, level + 1, level == 0 ? name : type, name);
                continue;
            }
            if (level != 2) continue;  // data where a directory belongs: no lookup goes there
            const uint64_t data_entry = uint64_t(root) + target;
            ByteReader data = table(data_entry, 16);
            const uint32_t data_rva = data.u32(0), data_size = data.u32(4);
            if (!data.ok()) {
                fault("resources", "the resource data entry " + at_rva(data_entry) +
                                       " lies outside the readable bytes of a section");
                continue;
            }
            if (type == RT_BITMAP_TYPE) {
                // The bitmap check judges a bitmap's bytes, the first language of each id.
                if (first_language) bitmaps.push_back({id, data_rva, data_size});
            } else if (!offset_of(data_rva, data_size)) {
                fault("resources", "the resource data " + at_rva(data_rva) + " (" + std::to_string(data_size) +
                                       " bytes) lies outside the readable bytes of a section");
            }
            // Reached only when the data entry could be read, so if the first language is broken
            // the next one stands in for it.
            first_language = false;
        }
        read_whole("resources", directory, "the resource directory " + at_rva(at));
    };
    walk(walk, 0, 0, 0, 0);
}

// Goes from block to block by their declared sizes and tests each entry against the image. The
// first bad block or entry ends the walk, as does a spent budget.
void PeImage::read_relocations(uint32_t rva, uint32_t size) {
    if (!directory_inside("relocations", "the relocation directory", rva, size)) return;
    ByteReader directory = table(rva, size);
    // Blocks of a page's rva, the block's size, then 16-bit entries: a type and an offset in the page.
    for (uint64_t at = 0; size - at >= 8;) {
        const uint32_t block_rva = uint32_t(rva + at);
        const uint32_t page = directory.u32(at), block = directory.u32(at + 4);
        if (block == 0) break;  // the loader stops at a block of no size
        // The smallest block is a bare header of 8 bytes, and entries of 2 bytes keep the size
        // even: 12 is a header and two entries, while 13 or 6 is refused.
        if (block < 8 || block % 2 != 0 || block > size - at) {
            fault("relocations", "the relocation block " + at_rva(block_rva) + " has a size of " + std::to_string(block) +
                                     " bytes, which does not fit the " + std::to_string(size - at) + " bytes left");
            return;
        }
        if (!spend((block - 8) / 2 + 1, block_rva)) return;
        for (uint32_t i = 8; i < block; i += 2) {
            const uint16_t value = directory.u16(at + i);
            const uint32_t type = value >> 12;
            // The top 4 bits are the type and the low 12 the offset: 0x3A10 on page 0x2000 is a
            // whole word at 0x2A10.
            const uint64_t target = uint64_t(page) + (value & 0xFFF);
            const uint64_t width = type == REL_HIGHLOW ? 4 : 2;
            // Padding is skipped before the range test, as it patches nothing and its target does
            // not matter.
            if (type == REL_ABSOLUTE) continue;
            if (type != REL_HIGH && type != REL_LOW && type != REL_HIGHLOW) {
                fault("relocations", "the relocation " + at_rva(block_rva + i) + " has type " + std::to_string(type) +
                                         ", which a 32-bit x86 loader does not apply");
                return;
            }
            // The last patched byte must lie in the image too: with an image of 0x5000 bytes, a
            // whole word may start at 0x4FFC at the latest.
            if (target + width > image_size) {
                fault("relocations", "the relocation " + at_rva(block_rva + i) + " targets " + at_rva(target) +
                                         ", outside the image");
                return;
            }
        }
        at += block;
    }
    read_whole("relocations", directory, "the relocation directory " + at_rva(rva));
}
