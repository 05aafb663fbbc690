// Windows module loader: LoadLibraryA of a .gau file, as the simulator loads its gauges. The module
// handle that install is given is the module's HMODULE.
#include <windows.h>

#include "panel_host/os/crash_guard.h"
#include "panel_host/text/bench_error.h"
#include "panel_host/text/error_text.h"
#include "panel_host/os/module_extents.h"
#include "panel_host/os/module_loader.h"

namespace {

std::string system_message(DWORD code) {
    char text[512] = {};
    const DWORD length = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
                                        0, text, sizeof text, nullptr);
    const std::string message = system_text(std::string(text, length));
    return "error " + std::to_string(code) + (message.empty() ? "" : " (" + message + ")");
}

void *find_export(HMODULE handle, const std::string &file, const char *symbol) {
    FARPROC address = GetProcAddress(handle, symbol);
    if (address == nullptr) {
        FreeLibrary(handle);
        throw BenchError(file + ": no " + symbol + " export: not a gauge module");
    }
    return reinterpret_cast<void *>(address);
}

// Notes where the module lies (its image, SizeOfImage bytes from its base) and its full file name,
// for the crash guard's naming of a faulting thread's code.
void note_extent(HMODULE handle) {
    const auto *base = reinterpret_cast<const unsigned char *>(handle);
    const auto *dos = reinterpret_cast<const IMAGE_DOS_HEADER *>(base);
    if (dos->e_magic != IMAGE_DOS_SIGNATURE) return;
    const auto *nt = reinterpret_cast<const IMAGE_NT_HEADERS *>(base + dos->e_lfanew);
    if (nt->Signature != IMAGE_NT_SIGNATURE) return;
    char file[MAX_PATH];
    const DWORD length = GetModuleFileNameA(handle, file, sizeof file);
    if (length == 0 || length >= sizeof file) return;
    note_module_extent(base, nt->OptionalHeader.SizeOfImage, file);
}

}  // namespace

LoadedModule load_gauge_module(const std::string &file) {
    // No message box for a file that is not a module: the bench reports it itself.
    const UINT old_mode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE handle = LoadLibraryA(file.c_str());
    const DWORD error = GetLastError();
    SetErrorMode(old_mode);
    // A fault in the module's DllMain is caught by the loader and only makes the load fail: that is
    // the module's crash, not bad input.
    if (handle == nullptr) end_run_if_start_up_faulted(error);
    // The loader's own text for a file that is no module is "Bad EXE format for %1." with the name
    // left out: the bench says it whole.
    if (handle == nullptr && error == ERROR_BAD_EXE_FORMAT)
        throw BenchError("cannot load " + file + ": it is not a 32-bit Windows module (a .gau is a DLL built for 32-bit "
                         "Windows), so Windows refuses it (error 193)");
    if (handle == nullptr) throw BenchError("cannot load " + file + ": " + system_message(error));
    LoadedModule module;
    module.file = file;
    module.os_handle = handle;
    module.handle = handle;
    module.linkage = static_cast<GAUGES *>(find_export(handle, file, "Linkage"));
    module.import_table = static_cast<GAUGESIMPORT *>(find_export(handle, file, "ImportTable"));
    note_extent(handle);
    return module;
}

void unload_gauge_module(LoadedModule &module) {
    if (module.os_handle != nullptr) {
        forget_module_extent(module.os_handle);
        FreeLibrary(static_cast<HMODULE>(module.os_handle));
    }
    module = LoadedModule{};
}

const char *gauge_module_extension() { return ".gau"; }

std::string bench_directory() {
    char path[MAX_PATH];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    if (length == 0 || length >= sizeof path) return ".";
    std::string full(path, length);
    const size_t slash = full.find_last_of("\\/");
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

std::string system_dll_folder() {
    char path[MAX_PATH];
    const UINT length = GetSystemDirectoryA(path, sizeof path);
    if (length == 0 || length >= sizeof path) return "";
    return std::string(path, length);
}
