#pragma once
// Loading a gauge module file into the bench's process: LoadLibraryA on Windows (a .gau), dlopen
// natively (a native test build .so). One of the bench's build differences (the pairs of
// *_native.cpp / *_win32.cpp files listed in panel_host/CMakeLists.txt); everything else reaches the
// module through the records it exports.
#include <string>

#include "gauge_frame/host_records.h"

struct LoadedModule {
    std::string file;              // the path it was loaded from, as given
    void *os_handle = nullptr;     // HMODULE or dlopen handle, for unloading
    MODULE_HANDLE handle = nullptr;  // what install is given: the HMODULE, natively the resource table
    GAUGES *linkage = nullptr;       // the exported `Linkage`
    GAUGESIMPORT *import_table = nullptr;  // the exported `ImportTable`
};

// Loads `file` and finds its two exports. Throws BenchError naming the file when it cannot be
// loaded or lacks `Linkage` or `ImportTable` (natively also the resource table).
LoadedModule load_gauge_module(const std::string &file);

// Unloads a module that load_gauge_module loaded.
void unload_gauge_module(LoadedModule &module);

// ".gau" on Windows, ".so" natively: what `load NAME` adds to the name.
const char *gauge_module_extension();

// The directory holding the bench's own executable (where the Windows bench expects the .gau files
// to sit beside it), with no trailing separator.
std::string bench_directory();

// The folder from which the loader takes Windows' own DLLs (GetSystemDirectory), with no trailing
// separator; "" natively, where there is none.
std::string system_dll_folder();
