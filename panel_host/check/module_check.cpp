// The static checks of a gauge module file, each from the records as the file holds them.
#include "panel_host/check/module_check.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>
#include <utility>

#include "gauge_frame/host_records.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/host/bitmap_image.h"
#include "panel_host/host/element_tree.h"
#include "panel_host/text/error_text.h"
#include "panel_host/check/pe_image.h"
#include "panel_host/text/word_forms.h"

namespace {

// Field offsets of the host records in a 32-bit module (pointers and words of 4 bytes).
constexpr uint32_t LINKAGE_MODULE_ID = 0, LINKAGE_INIT = 4, LINKAGE_DEINIT = 8, LINKAGE_HEADER = 24;
constexpr uint32_t IMPORT_FIRST_ID = 0;
constexpr uint32_t HEADER_VERSION = 0, HEADER_NAME = 4, HEADER_ELEMENTS = 8, HEADER_FIRST_ROUTINE = 12;
constexpr uint32_t GAUGE_HEADER_VERSION = 610;
constexpr uint32_t ELEMENT_RESOURCE_ID = 4, ELEMENT_NEXT = 28;
// The loader of the simulator's era takes modules made for Windows 4.0.
constexpr uint16_t ERA_MAJOR_VERSION = 4, ERA_MINOR_VERSION = 0;
// An x86 page: the loader maps sections aligned below it as the file lays them out.
constexpr uint32_t PAGE_SIZE = 0x1000;

// The DLLs that come with every Windows of the simulator's era (lower case). The loader finds any
// other DLL only beside the simulator's program, in the current folder or on PATH: never beside the
// module that imports it.
const char *const system_dlls[] = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "d3d8.dll", "d3d9.dll", "dbghelp.dll", "ddraw.dll",
    "dinput.dll", "dinput8.dll", "dsound.dll", "gdi32.dll", "gdiplus.dll", "glu32.dll", "imm32.dll",
    "iphlpapi.dll", "kernel32.dll", "mpr.dll", "msacm32.dll", "msimg32.dll", "msvcrt.dll", "netapi32.dll",
    "ntdll.dll", "ole32.dll", "oleaut32.dll", "opengl32.dll", "psapi.dll", "rpcrt4.dll", "setupapi.dll",
    "shell32.dll", "shlwapi.dll", "user32.dll", "uxtheme.dll", "version.dll", "wininet.dll", "winmm.dll",
    "winspool.drv", "ws2_32.dll", "wsock32.dll",
};

const char *const routine_names[] = {"query_routine", "install_routine", "initialize_routine", "update_routine",
                                     "generate_routine", "draw_routine", "kill_routine"};

// Functions that a module of the simulator's era cannot import: Windows added them later.
const char *const later_functions[] = {
    "GetTickCount64", "InitializeSRWLock", "AcquireSRWLockExclusive", "AcquireSRWLockShared",
    "ReleaseSRWLockExclusive", "ReleaseSRWLockShared", "InitializeConditionVariable", "SleepConditionVariableCS",
    "SleepConditionVariableSRW", "WakeConditionVariable", "WakeAllConditionVariable", "InitOnceExecuteOnce",
    "InitOnceBeginInitialize", "InitOnceComplete", "FlsAlloc", "FlsFree", "FlsGetValue", "FlsSetValue",
    "GetSystemTimePreciseAsFileTime", "CreateEventExA", "CreateEventExW", "CreateMutexExA", "CreateMutexExW",
    "CreateSemaphoreExW", "GetCurrentProcessorNumber", "GetLogicalProcessorInformation", "CompareStringEx",
    "LCMapStringEx", "GetLocaleInfoEx", "GetUserDefaultLocaleName", "SetThreadStackGuarantee",
    "GetFileInformationByHandleEx", "CancelIoEx", "GetQueuedCompletionStatusEx", "GetNumaHighestNodeNumber",
};

// A name from the file as a line shows it: as it is when short and printable ASCII, else quoted
// with its other bytes escaped and shortened, so that no byte of the file reaches the terminal raw.
std::string shown(const std::string &name) {
    if (name.size() > 40) return quoted(name);
    for (const char c : name)
        if (c < 0x20 || c > 0x7E) return quoted(name);
    return name;
}

// What a DLL's export can be named: printable ASCII without spaces, as C and C++ names are.
bool is_function_name(const std::string &name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (c <= 0x20 || c > 0x7E) return false;
    return true;
}

// A DLL's name as the loader looks it up: without regard to case, ".dll" added when it has no extension.
std::string dll_file_name(const std::string &dll) {
    const std::string name = lower(dll);
    return name.find('.') == std::string::npos ? name + ".dll" : name;
}

bool is_system_dll(const std::string &dll) {
    const std::string name = dll_file_name(dll);
    return std::find(std::begin(system_dlls), std::end(system_dlls), name) != std::end(system_dlls);
}

// A C or C++ runtime DLL that the simulator does not ship (msvcrt.dll comes with Windows itself).
bool is_runtime_dll(const std::string &dll) {
    const std::string name = lower(dll);
    const auto starts = [&](const char *prefix) { return name.rfind(prefix, 0) == 0; };
    if (name == "msvcrt.dll") return false;
    return starts("libgcc_s") || starts("libstdc++") || starts("libwinpthread") || starts("msvcr") ||
           starts("msvcp") || starts("vcruntime") || starts("ucrtbase") || starts("api-ms-win-crt-") ||
           starts("libc++") || starts("cygwin") || starts("msys-");
}


class ModuleChecker {
public:
    ModuleChecker(const std::string &file, std::ostream &out, PeImage image, std::string system_folder)
        : file_(file), out_(out), image_(std::move(image)), system_folder_(std::move(system_folder)) {}

    int run() {
        const PeExport *linkage = find_export("Linkage"), *import_table = find_export("ImportTable");
        // Exports that could not be read (their tables, the budget, or no map of the sections to read
        // them from: sections out of order, or more of them than a loader takes).
        const bool exports_unread = std::any_of(image_.faults.begin(), image_.faults.end(), [](const PeFault &f) {
            return f.kind == "exports" || f.kind == "budget" || f.kind == "section order" || f.kind == "section count";
        });
        if (linkage == nullptr && import_table == nullptr && !exports_unread)
            throw BenchError(file_ + ": not a module: exports neither Linkage nor ImportTable, so no gauge module");
        // What the loader or the bench would read and cannot: first, as it stops everything else.
        for (const PeFault &fault : image_.faults) problem(fault.text, fault.kind);
        check_exports(linkage, import_table);
        // A record exported from code or from outside the image has no fields worth reading.
        if (is_data(linkage)) check_linkage(linkage->rva);
        if (is_data(import_table)) check_import_table(import_table->rva);
        check_versions();
        check_layout();
        check_tls_and_relocations();
        check_imports();
        check_bitmaps();
        for (const auto &[kind, count] : lines_)
            if (count.second > LINES_PER_KIND)
                out_ << file_ << ": " << (count.first ? "problem" : "ok") << ": ... and "
                     << count.second - LINES_PER_KIND << " more like it (" << kind.substr(kind.find(' ') + 1) << ")\n";
        out_ << file_ << ": " << (problems_ == 0 ? "clean" : std::to_string(problems_) + " problem" +
                                                                 (problems_ == 1 ? "" : "s"))
             << "\n";
        return problems_ == 0 ? 0 : 1;
    }

private:
    // Lines of one kind shown; the rest are counted in one line at the end.
    static constexpr int LINES_PER_KIND = 10;
    std::string file_;
    std::ostream &out_;
    PeImage image_;
    std::string system_folder_;  // where the exports of the system DLLs are read from; "" for nowhere
    std::map<std::string, std::optional<std::set<std::string>>> system_exports_;  // by DLL file name
    int problems_ = 0;
    std::map<std::string, std::pair<bool, int>> lines_;  // kind: (a problem, lines of it)

    // Prints a line unless LINES_PER_KIND of its kind came before.
    void say(bool is_problem, const std::string &kind, const std::string &what) {
        auto &count = lines_[(is_problem ? "problem " : "ok ") + kind];
        count.first = is_problem;
        if (++count.second <= LINES_PER_KIND) out_ << file_ << (is_problem ? ": problem: " : ": ok: ") << what << "\n";
    }
    void ok(const std::string &what, const std::string &kind = "") { say(false, kind.empty() ? what : kind, what); }
    void problem(const std::string &what, const std::string &kind = "") {
        ++problems_;
        say(true, kind.empty() ? what : kind, what);
    }

    bool is_data(const PeExport *e) const {
        const PeSection *s = e != nullptr ? image_.section_of(e->rva) : nullptr;
        return s != nullptr && !s->executable;
    }

    const PeExport *find_export(const char *name) const {
        for (const PeExport &e : image_.exports)
            if (e.name == name) return &e;
        return nullptr;
    }

    void check_exports(const PeExport *linkage, const PeExport *import_table) {
        for (const PeExport *e : {linkage, import_table}) {
            if (e == nullptr) continue;
            const PeSection *s = image_.section_of(e->rva);
            if (s == nullptr) problem(e->name + " is exported at rva " + hex_text(e->rva) + ", outside every section");
            else if (s->executable) problem(e->name + " is exported from code (" + s->name + "), not data");
            else ok(e->name + " exported as data (" + s->name + ")");
        }
        if (linkage == nullptr) problem("no Linkage export: the host finds no module record");
        if (import_table == nullptr) problem("no ImportTable export: the host cannot hand over its services");
        for (const PeExport &e : image_.exports)
            if (e.name != "Linkage" && e.name != "ImportTable")
                problem("exports " + quoted(e.name) + " besides Linkage and ImportTable", "other exports");
    }

    // A word of a record; a problem when the record runs out of the file.
    std::optional<uint32_t> field(uint32_t rva, const char *what) {
        const auto value = image_.word_at(rva);
        if (!value) problem(std::string(what) + " lies outside the file's data");
        return value;
    }

    // An address held in a record: inside the module's code, or a problem.
    void check_code_address(uint32_t address, const std::string &what, bool may_be_null) {
        if (address == 0) {
            if (!may_be_null) problem(what + " is null");
            return;
        }
        const auto rva = image_.rva_of_address(address);
        const PeSection *s = rva ? image_.section_of(*rva) : nullptr;
        if (s == nullptr || !s->executable) problem(what + " points at " + hex_text(address) + ", not into the module's code");
    }

    void check_linkage(uint32_t rva) {
        if (const auto id = field(rva + LINKAGE_MODULE_ID, "Linkage's module id")) {
            if (*id == GAUGE_MODULE_ID) ok("Linkage module id 0x13");
            else problem("Linkage has module id " + hex_text(*id) + ", not a gauge module's 0x13");
        }
        if (const auto init = field(rva + LINKAGE_INIT, "Linkage's module_init"))
            check_code_address(*init, "Linkage's module_init", true);
        if (const auto deinit = field(rva + LINKAGE_DEINIT, "Linkage's module_deinit"))
            check_code_address(*deinit, "Linkage's module_deinit", true);
        const auto header_address = field(rva + LINKAGE_HEADER, "Linkage's gauge header");
        if (!header_address) return;
        const auto header = image_.rva_of_address(*header_address);
        if (!header || !image_.word_at(*header)) {
            problem("Linkage's gauge header " + hex_text(*header_address) + " is not in the module");
            return;
        }
        check_header(*header);
    }

    void check_header(uint32_t header) {
        if (const auto version = field(header + HEADER_VERSION, "the gauge header's version")) {
            if (*version == GAUGE_HEADER_VERSION) ok("gauge header version 610");
            else problem("the gauge header's version is " + std::to_string(*version) + ", not 610");
        }
        if (const auto name_address = field(header + HEADER_NAME, "the gauge header's name")) {
            const auto name_rva = image_.rva_of_address(*name_address);
            const auto name = name_rva ? image_.string_at(*name_rva) : std::nullopt;
            if (!name) problem("the gauge header's name is not a zero-terminated string in the module");
            else ok("gauge name " + quoted(*name));
        }
        if (const auto elements = field(header + HEADER_ELEMENTS, "the gauge header's element list")) {
            const auto list = image_.rva_of_address(*elements);
            if (!list || !image_.word_at(*list)) problem("the gauge header's element list is not in the module");
            else check_elements(*image_.word_at(*list));
        }
        int routines = 0;
        for (uint32_t i = 0; i < 7; ++i) {
            const std::string what = std::string("the gauge header's ") + routine_names[i];
            const auto address = field(header + HEADER_FIRST_ROUTINE + 4 * i, what.c_str());
            if (!address) continue;
            const int before = problems_;
            check_code_address(*address, what, false);
            routines += problems_ == before;
        }
        if (routines == 7) ok("the gauge header's seven routines point into the module's code");
    }

    // The element tree as the bench walks it at install: from the list's head, each element of a
    // type the bench draws, its bitmap among the module's, its next list ending within bounds.
    void check_elements(uint32_t head) {
        std::set<uint32_t> seen;
        std::string fault;
        const std::function<void(uint32_t)> visit = [&](uint32_t address) {
            if (!fault.empty()) return;
            const auto rva = image_.rva_of_address(address);
            const auto type = rva ? image_.word_at(*rva) : std::nullopt;
            const auto id = rva ? image_.word_at(*rva + ELEMENT_RESOURCE_ID) : std::nullopt;
            const auto next = rva ? image_.word_at(*rva + ELEMENT_NEXT) : std::nullopt;
            if (!type || !id || !next) {
                fault = "the element at " + hex_text(address) + " is not in the module's data";
                return;
            }
            if (!seen.insert(address).second || seen.size() > MAX_TREE_ELEMENTS) {
                fault = "the element tree loops back on itself at " + hex_text(address);
                return;
            }
            if (*type != ELEMENT_TYPE_STATIC_IMAGE && *type != ELEMENT_TYPE_ICON) {
                fault = "element " + resource_id_text(*id) + " has type " + std::to_string(*type) +
                        "; the bench draws static images (0) and icons (4)";
                return;
            }
            const bool found = std::any_of(image_.bitmaps.begin(), image_.bitmaps.end(),
                                           [&](const PeResource &b) { return b.id == *id; });
            if (!found) {
                fault = "element " + resource_id_text(*id) + "'s bitmap is not among the module's bitmap resources";
                return;
            }
            if (*next == 0) return;
            const auto list = image_.rva_of_address(*next);
            for (uint32_t i = 0; fault.empty(); ++i) {
                const auto child = list && i < MAX_NEXT_LIST ? image_.word_at(*list + 4 * i) : std::nullopt;
                if (!child) {
                    fault = "the next list of element " + resource_id_text(*id) + " has no null within the module's data";
                    return;
                }
                if (*child == 0) return;
                visit(*child);
            }
        };
        if (head == 0) fault = "the gauge header's element list has no head";
        else visit(head);
        if (!fault.empty()) problem(fault);
        else ok("the element tree's " + std::to_string(seen.size()) + " elements name the module's bitmaps");
    }

    void check_import_table(uint32_t rva) {
        if (const auto id = field(rva + IMPORT_FIRST_ID, "ImportTable's first entry")) {
            if (*id == PANELS_ENTRY_ID) ok("ImportTable's first entry is the panel services' 0x0F");
            else problem("ImportTable's first entry has id " + hex_text(*id) + ", not the panel services' 0x0F");
        }
    }

    void check_versions() {
        const auto version_text = [](const uint16_t v[2]) { return std::to_string(v[0]) + "." + std::to_string(v[1]); };
        const auto newer = [](const uint16_t v[2]) {
            return v[0] > ERA_MAJOR_VERSION || (v[0] == ERA_MAJOR_VERSION && v[1] > ERA_MINOR_VERSION);
        };
        for (const auto &[what, v] : {std::pair<const char *, const uint16_t *>{"OS version", image_.os_version},
                                      {"subsystem version", image_.subsystem_version}}) {
            if (newer(v)) problem(std::string(what) + " " + version_text(v) + ": a loader of the simulator's era (4.0) refuses it");
            else ok(std::string(what) + " " + version_text(v));
        }
    }

    // What the loader checks of the headers before it maps a byte: the alignments, the memory the
    // image asks for, and whether it is native code at all.
    void check_layout() {
        const uint32_t section = image_.section_alignment, file = image_.file_alignment;
        const auto power_of_two = [](uint32_t v) { return v != 0 && (v & (v - 1)) == 0; };
        const std::string alignments = "section alignment " + hex_text(section) + ", file alignment " + hex_text(file);
        const auto moved = std::find_if(image_.sections.begin(), image_.sections.end(),
                                        [](const PeSection &s) { return s.file_offset != s.rva; });
        const int before = problems_;
        if (!power_of_two(section))
            problem(alignments + ": the section alignment is no power of two, which the loader refuses (Windows error 193)",
                    "alignment");
        else if (section < file)
            problem(alignments + ": the section alignment is below the file alignment, which the loader refuses "
                                 "(Windows error 193)", "alignment");
        else if (section < PAGE_SIZE && (file != section || moved != image_.sections.end()))
            problem(alignments + ": below a page (0x1000) the loader maps the file as it lies, so both alignments "
                                 "must be equal and each section's file offset its rva (Windows error 193)", "alignment");
        else
            ok(alignments);
        // The memory the sections take, the last rounded up to the section alignment as the loader maps
        // it (with alignments it refuses, the module is refused before that).
        uint64_t end = 0;
        for (const PeSection &s : image_.sections)
            end = std::max<uint64_t>(end, uint64_t(s.rva) + (s.virtual_size != 0 ? s.virtual_size : s.file_size));
        end = (end + section - 1) / std::max<uint32_t>(section, 1) * section;
        if (problems_ == before && !image_.sections.empty() && image_.image_size > end)
            problem("the image asks for " + hex_text(image_.image_size) + " bytes of memory, its sections end at " +
                        hex_text(uint32_t(end)) + ": the loader reserves it all, and where it cannot, refuses the module "
                        "(Windows error 8, not enough memory)", "image size");
        if (image_.clr_header)
            problem("a CLR header: a .NET assembly, which the loader hands to the .NET runtime (mscoree.dll), not a "
                    "gauge module of native code (Windows error 126 without that runtime)", "CLR header");
    }

    // The names that a system DLL exports, read from its file in the system folder; none when it
    // cannot be read, with a line saying so once.
    const std::set<std::string> *exports_of_system_dll(const std::string &dll) {
        const std::string name = dll_file_name(dll);
        auto found = system_exports_.find(name);
        if (found != system_exports_.end()) return found->second ? &*found->second : nullptr;
        std::optional<std::set<std::string>> names;
        std::string why;
        if (system_folder_.empty()) {
            why = "this build has no Windows system folder to read it from";
        } else {
            const std::string path =
                system_folder_ + (system_folder_.find('\\') != std::string::npos ? "\\" : "/") + name;
            try {
                const PeImage library(path);
                const bool unread = std::any_of(library.faults.begin(), library.faults.end(), [](const PeFault &f) {
                    return f.kind == "exports" || f.kind == "budget" || f.kind == "section order";
                });
                if (!library.export_directory || unread) {
                    why = path + " has no export directory that could be read";
                } else {
                    names.emplace();
                    for (const PeExport &e : library.exports) names->insert(e.name);
                }
            } catch (const BenchError &error) {
                why = error.what();
            }
        }
        if (!names) ok("the functions imported from " + name + " are not checked against its exports: " + why,
                       "unread exports");
        found = system_exports_.emplace(name, std::move(names)).first;
        return found->second ? &*found->second : nullptr;
    }

    void check_tls_and_relocations() {
        if (image_.tls_directory) problem("a TLS directory: start-up code runs for every thread");
        else ok("no TLS directory");
        if (image_.relocations_stripped || image_.relocation_bytes == 0)
            problem("no relocations: the module loads only at its preferred base " + hex_text(image_.image_base));
        else ok("relocations present");
    }

    static constexpr size_t NAMES_PER_LINE = 40;
    void check_imports() {
        for (const PeImport &import : image_.imports) {
            if (is_runtime_dll(import.dll)) {
                problem("imports " + quoted(import.dll) + ", a runtime DLL the simulator does not ship", "runtime DLL");
                continue;
            }
            if (!is_system_dll(import.dll)) {
                problem("imports from " + shown(import.dll) + ", which is no DLL of Windows: the loader looks for it beside "
                        "the simulator's program, in the current folder and on PATH, never beside the module "
                        "(Windows error 126 where it is not found)", "other DLL");
                continue;
            }
            const std::set<std::string> *exported = exports_of_system_dll(import.dll);
            std::string names;
            size_t listed = 0;
            for (const std::string &function : import.functions) {
                if (function[0] == '#')
                    problem("imports ordinal " + function.substr(1) + " from " + shown(import.dll) +
                            ": ordinals differ from one Windows to another; a gauge imports by name", "ordinal import");
                else if (!is_function_name(function))
                    problem("imports " + shown(function) + " from " + shown(import.dll) + ", which is no function name",
                            "odd import name");
                else if (std::find(std::begin(later_functions), std::end(later_functions), function) !=
                         std::end(later_functions))
                    problem("imports " + function + " from " + shown(import.dll) + ", which an older Windows lacks",
                            "later function");
                else if (exported != nullptr && exported->count(function) == 0)
                    problem("imports " + shown(function) + " from " + shown(import.dll) + ", which " +
                                dll_file_name(import.dll) + " does not export: the loader refuses the module (Windows "
                                "error 127; Wine stops the program at the first call)", "missing function");
                if (++listed <= NAMES_PER_LINE) names += " " + shown(function);
            }
            if (listed > NAMES_PER_LINE) names += " ... and " + std::to_string(listed - NAMES_PER_LINE) + " more";
            ok("imports from " + shown(import.dll) + ":" + names, "imports");
        }
    }

    void check_bitmaps() {
        if (image_.bitmaps.empty()) ok("no bitmap resources");
        for (const PeResource &bitmap : image_.bitmaps) {
            const unsigned char *bytes = image_.bytes_at(bitmap.rva, bitmap.size);
            if (bytes == nullptr) {
                problem("bitmap " + resource_id_text(bitmap.id) + ": its data at rva " + hex_text(bitmap.rva) + " (" +
                            std::to_string(bitmap.size) + " bytes) lies outside the file", "bitmap");
                continue;
            }
            const BitmapResult result = decode_dib(bytes, bitmap.size);
            if (!result.error.empty()) problem("bitmap " + resource_id_text(bitmap.id) + ": " + result.error, "bitmap");
            else ok("bitmap " + resource_id_text(bitmap.id) + " " + std::to_string(result.image->record.size.width) +
                    "x" + std::to_string(result.image->record.size.height) + " reads as the bench reads it", "bitmap");
        }
    }
};

}  // namespace

int check_module_file(const std::string &file, std::ostream &out, const std::string &system_folder) {
    return ModuleChecker(file, out, PeImage(file), system_folder).run();
}

int check_module_bytes(const std::string &file, std::string bytes, std::ostream &out) {
    return ModuleChecker(file, out, PeImage(file, std::move(bytes)), "").run();
}
