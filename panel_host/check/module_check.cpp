// The static checks of a gauge module file, each from the records as the file holds them.
#include "panel_host/check/module_check.h"

#include <algorithm>
#include <cctype>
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

namespace {

// Field offsets of the host records in a 32-bit module (pointers and words of 4 bytes).
constexpr uint32_t LINKAGE_MODULE_ID = 0, LINKAGE_INIT = 4, LINKAGE_DEINIT = 8, LINKAGE_HEADER = 24;
constexpr uint32_t IMPORT_FIRST_ID = 0;
constexpr uint32_t HEADER_VERSION = 0, HEADER_NAME = 4, HEADER_ELEMENTS = 8, HEADER_FIRST_ROUTINE = 12;
constexpr uint32_t GAUGE_HEADER_VERSION = 610;
constexpr uint32_t ELEMENT_RESOURCE_ID = 4, ELEMENT_NEXT = 28;
// The loader of the simulator's era takes modules made for Windows 4.0.
constexpr uint16_t ERA_MAJOR_VERSION = 4, ERA_MINOR_VERSION = 0;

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

std::string lower(std::string text) {
    for (char &c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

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
    ModuleChecker(const std::string &file, std::ostream &out, PeImage image)
        : file_(file), out_(out), image_(std::move(image)) {}

    int run() {
        const PeExport *linkage = find_export("Linkage"), *import_table = find_export("ImportTable");
        // Exports that could not be read (their tables, the budget, or no map of the sections to read them from).
        const bool exports_unread = std::any_of(image_.faults.begin(), image_.faults.end(), [](const PeFault &f) {
            return f.kind == "exports" || f.kind == "budget" || f.kind == "section order";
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
            std::string names;
            size_t listed = 0;
            for (const std::string &function : import.functions) {
                if (function[0] == '#')
                    problem("imports ordinal " + function.substr(1) + " from " + shown(import.dll) +
                            ": ordinals differ from one Windows to another; a gauge imports by name", "ordinal import");
                else if (!is_function_name(function))
                    problem("imports " + shown(function) + " from " + shown(import.dll) + ", which is no function name",
                            "odd import name");
                const bool later = std::find(std::begin(later_functions), std::end(later_functions), function) !=
                                   std::end(later_functions);
                if (later) problem("imports " + function + " from " + shown(import.dll) + ", which an older Windows lacks",
                                   "later function");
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

int check_module_file(const std::string &file, std::ostream &out) { return ModuleChecker(file, out, PeImage(file)).run(); }

int check_module_bytes(const std::string &file, std::string bytes, std::ostream &out) {
    return ModuleChecker(file, out, PeImage(file, std::move(bytes))).run();
}
