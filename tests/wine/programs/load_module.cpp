// load_module: loads one gauge module the way the panel system does and prints its records.
//
//   load_module [--away-from-base] PATH.gau
//
// LoadLibraryA, then GetProcAddress for "Linkage" and "ImportTable", then one `key=value` line per
// record field on stdout, FreeLibrary last. Pointers are printed as where they point, never as
// addresses: "null", "code" (inside the module, executable), "data" (inside the module, not
// executable) or "outside". With --away-from-base the module is first loaded as it is, as a holder
// of its preferred range, and then a copy of the file under another name is loaded and printed:
// the copy asks for the same range, which the holder has taken, so Windows must relocate it whatever
// else the process holds. The records must read the same.
//
// Any failure to load or to find a record prints one line "load_module: error: ..." on stderr and
// exits 2. Exit 0 means every line was printed; whether the values are right is the caller's test.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include "gauge_frame/host_records.h"

namespace {

HMODULE g_module;
HMODULE g_holder;          // --away-from-base: the module itself, holding its preferred range
char g_copy[MAX_PATH];     // --away-from-base: the copy that is loaded away from that range

void release_all() {
    if (g_module) FreeLibrary(g_module);
    if (g_holder) FreeLibrary(g_holder);
    if (g_copy[0]) DeleteFileA(g_copy);
    g_module = g_holder = nullptr;
    g_copy[0] = '\0';
}
const unsigned char *g_image_begin;
const unsigned char *g_image_end;

[[noreturn]] void fail(const char *what, const char *path) {
    DWORD code = GetLastError();
    char text[256] = "";
    FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0, text,
                   sizeof text, nullptr);
    text[strcspn(text, "\r\n")] = '\0';
    fprintf(stderr, "load_module: error: %s: %s (Windows error %lu: %s)\n", path, what, code, text);
    fflush(stderr);
    release_all();
    ExitProcess(2);
}

bool executable(DWORD protect) {
    return (protect & (PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

bool writable(DWORD protect) {
    return (protect & (PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY)) != 0;
}

DWORD protection_of(const void *p) {
    MEMORY_BASIC_INFORMATION info;
    if (VirtualQuery(p, &info, sizeof info) != sizeof info) return 0;
    return info.Protect;
}

bool inside(const void *p, size_t bytes) {
    const unsigned char *b = static_cast<const unsigned char *>(p);
    return b >= g_image_begin && b < g_image_end && static_cast<size_t>(g_image_end - b) >= bytes;
}

// Where a pointer taken from the records points; only "code" and "data" may be followed.
const char *where(const void *p, size_t bytes = 1) {
    if (p == nullptr) return "null";
    if (!inside(p, bytes)) return "outside";
    return executable(protection_of(p)) ? "code" : "data";
}

bool readable_data(const void *p, size_t bytes) { return strcmp(where(p, bytes), "data") == 0; }

void print_hex(const char *key, UINT32 value) { printf("%s=0x%lx\n", key, static_cast<unsigned long>(value)); }
void print_dec(const char *key, long value) { printf("%s=%ld\n", key, value); }
void print_str(const char *key, const char *value) { printf("%s=%s\n", key, value); }

// The memory the records sit in: the panel system writes into ImportTable and runs none of it.
void print_record_memory(const char *name, const void *record) {
    char key[64];
    DWORD protect = protection_of(record);
    snprintf(key, sizeof key, "%s.memory", name);
    print_str(key, where(record));
    snprintf(key, sizeof key, "%s.writable", name);
    print_dec(key, writable(protect));
}

// One element of the chain and its fields; returns its first child, or null when there is none or
// it cannot be followed.
ELEMENT_HEADER *print_element(const char *name, ELEMENT_HEADER *element, const GAUGEHDR *header,
                              bool icon) {
    char key[96];
    auto k = [&](const char *field) {
        snprintf(key, sizeof key, "%s.%s", name, field);
        return key;
    };
    print_str(k("record"), where(element, icon ? sizeof(ELEMENT_ICON) : sizeof(ELEMENT_STATIC_IMAGE)));
    if (!readable_data(element, icon ? sizeof(ELEMENT_ICON) : sizeof(ELEMENT_STATIC_IMAGE))) return nullptr;
    print_dec(k("element_type"), element->element_type);
    print_hex(k("resource_id"), element->resource_id);
    print_dec(k("x"), element->position.x);
    print_dec(k("y"), element->position.y);
    print_hex(k("image_flags"), element->image_flags);
    print_dec(k("gauge_is_header"), element->gauge == header);
    print_str(k("failure_list"), where(element->failure_list, 2 * sizeof(FAILURE_RECORD)));
    if (readable_data(element->failure_list, 2 * sizeof(FAILURE_RECORD))) {
        print_dec(k("failure_list[0].failure_key"), element->failure_list[0].failure_key);
        print_dec(k("failure_list[1].failure_key"), element->failure_list[1].failure_key);
    }
    if (icon) {
        const ELEMENT_ICON *record = reinterpret_cast<const ELEMENT_ICON *>(element);
        print_dec(k("num_icons"), record->num_icons);
        print_dec(k("switch_type"), record->switch_type);
        print_dec(k("cur_icon"), record->cur_icon);
    }
    print_str(k("next_element"), where(element->next_element, 2 * sizeof(ELEMENT_HEADER *)));
    if (!readable_data(element->next_element, 2 * sizeof(ELEMENT_HEADER *))) return nullptr;
    print_str(k("next_element[1]"), where(element->next_element[1]));
    return element->next_element[0];
}

// A copy of the file at `path` in the temporary folder, named apart from every loaded module.
bool copy_of(const char *path, char *copy) {
    char folder[MAX_PATH];
    DWORD length = GetTempPathA(sizeof folder, folder);
    if (length == 0 || length >= sizeof folder) return false;
    if (GetTempFileNameA(folder, "gau", 0, copy) == 0) return false;
    return CopyFileA(path, copy, FALSE) != 0;
}

const char *windows_path_of(const char *path) {
    static char full[MAX_PATH];
    if (GetFullPathNameA(path, sizeof full, full, nullptr) == 0) return path;
    return full;
}

}  // namespace

int main(int argc, char **argv) {
    bool away_from_base = false;
    const char *path = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (strcmp(argv[i], "--away-from-base") == 0) {
            away_from_base = true;
        } else if (path == nullptr) {
            path = argv[i];
        } else {
            path = nullptr;
            break;
        }
    }
    if (path == nullptr) {
        fprintf(stderr, "load_module: error: usage: load_module [--away-from-base] PATH.gau\n");
        return 2;
    }
    path = windows_path_of(path);

    const char *load_path = path;
    if (away_from_base) {
        g_holder = LoadLibraryA(path);
        if (g_holder == nullptr) fail("LoadLibraryA failed", path);
        if (!copy_of(path, g_copy)) {
            g_copy[0] = '\0';
            fail("cannot copy the file to the temporary folder", path);
        }
        load_path = g_copy;
    }

    g_module = LoadLibraryA(load_path);
    if (g_module == nullptr) fail("LoadLibraryA failed", path);
    const unsigned char *base = reinterpret_cast<const unsigned char *>(g_module);
    const IMAGE_DOS_HEADER *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    const IMAGE_NT_HEADERS32 *nt = reinterpret_cast<const IMAGE_NT_HEADERS32 *>(base + dos->e_lfanew);
    g_image_begin = base;
    g_image_end = base + nt->OptionalHeader.SizeOfImage;

    GAUGES *linkage = reinterpret_cast<GAUGES *>(GetProcAddress(g_module, "Linkage"));
    if (linkage == nullptr) fail("no export named Linkage", path);
    GAUGESIMPORT *imports = reinterpret_cast<GAUGESIMPORT *>(GetProcAddress(g_module, "ImportTable"));
    if (imports == nullptr) fail("no export named ImportTable", path);
    if (!readable_data(linkage, sizeof *linkage)) fail("Linkage does not lie in the module's data", path);
    if (!readable_data(imports, sizeof *imports)) fail("ImportTable does not lie in the module's data", path);

    print_dec("module.at_preferred_base",
              reinterpret_cast<ULONG_PTR>(g_module) == nt->OptionalHeader.ImageBase);
    print_dec("DllMain.exported", GetProcAddress(g_module, "DllMain") != nullptr);

    print_record_memory("Linkage", linkage);
    print_hex("Linkage.ModuleID", linkage->ModuleID);
    print_str("Linkage.ModuleInit", where(reinterpret_cast<const void *>(linkage->ModuleInit)));
    print_str("Linkage.ModuleDeinit", where(reinterpret_cast<const void *>(linkage->ModuleDeinit)));
    print_dec("Linkage.init_is_deinit", linkage->ModuleInit == linkage->ModuleDeinit);
    print_hex("Linkage.ModuleFlags", linkage->ModuleFlags);
    print_hex("Linkage.ModulePriority", linkage->ModulePriority);
    print_str("Linkage.DialogTable", where(linkage->DialogTable));
    print_str("Linkage.gauge_header_ptr", where(linkage->gauge_header_ptr, sizeof(GAUGEHDR)));

    print_record_memory("ImportTable", imports);
    print_hex("ImportTable.PANELSentry.fnID", imports->PANELSentry.fnID);
    print_str("ImportTable.PANELSentry.fnptr", where(imports->PANELSentry.fnptr));
    print_hex("ImportTable.dummyentry.fnID", imports->dummyentry.fnID);
    print_str("ImportTable.dummyentry.fnptr", where(imports->dummyentry.fnptr));

    const GAUGEHDR *header = linkage->gauge_header_ptr;
    if (readable_data(header, sizeof *header)) {
        print_dec("gauge_header.version", header->gauge_header_version);
        print_dec("gauge_header.reserved", header->reserved);
        print_dec("gauge_header.size_value", header->size_value);
        long written = 0;  // the host-owned tail is all zero as loaded
        for (UINT32 word : header->host_fields) written += word != 0;
        print_dec("gauge_header.host_fields_not_zero", written);
        const char *name = header->gauge_name;
        print_str("gauge_header.gauge_name.memory", where(name));
        if (readable_data(name, 1)) {
            size_t room = static_cast<size_t>(g_image_end - reinterpret_cast<const unsigned char *>(name));
            print_str("gauge_header.gauge_name", memchr(name, 0, room) ? name : "(not terminated)");
        }
        const struct {
            const char *key;
            const void *routine;
        } routines[] = {
            {"gauge_header.query_routine", reinterpret_cast<const void *>(header->query_routine)},
            {"gauge_header.install_routine", reinterpret_cast<const void *>(header->install_routine)},
            {"gauge_header.initialize_routine", reinterpret_cast<const void *>(header->initialize_routine)},
            {"gauge_header.update_routine", reinterpret_cast<const void *>(header->update_routine)},
            {"gauge_header.generate_routine", reinterpret_cast<const void *>(header->generate_routine)},
            {"gauge_header.draw_routine", reinterpret_cast<const void *>(header->draw_routine)},
            {"gauge_header.kill_routine", reinterpret_cast<const void *>(header->kill_routine)},
        };
        for (const auto &r : routines) print_str(r.key, where(r.routine));

        print_str("gauge_header.elements_list", where(header->elements_list, sizeof(ELEMENT_HEADER *)));
        if (readable_data(header->elements_list, sizeof(ELEMENT_HEADER *))) {
            ELEMENT_HEADER *off_icon = print_element("background", header->elements_list[0], header, false);
            ELEMENT_HEADER *on_icon = off_icon ? print_element("off_icon", off_icon, header, true) : nullptr;
            if (on_icon) {
                print_element("on_icon", on_icon, header, true);
            }
        }
    }

    // The panel system calls these around its use of the module; both are empty.
    if (strcmp(where(reinterpret_cast<const void *>(linkage->ModuleInit)), "code") == 0 &&
        strcmp(where(reinterpret_cast<const void *>(linkage->ModuleDeinit)), "code") == 0) {
        linkage->ModuleInit();
        linkage->ModuleDeinit();
        print_dec("Linkage.init_deinit_called", 1);
    }

    fflush(stdout);
    if (!FreeLibrary(g_module)) {
        g_module = nullptr;
        fail("FreeLibrary failed", path);
    }
    g_module = nullptr;
    release_all();
    return 0;
}
