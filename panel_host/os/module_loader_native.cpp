// Native module loader: dlopen of a gauge's native test build. The module handle that a native
// gauge is given at install is the address of its exported resource table, which is what the
// stand-in resource calls (platform/native/windows_api.h) read.
#include <dlfcn.h>
#include <unistd.h>

#include <climits>

#include "panel_host/text/bench_error.h"
#include "panel_host/os/module_loader.h"

namespace {

void *find_export(void *handle, const std::string &file, const char *symbol, const char *why) {
    dlerror();
    void *address = dlsym(handle, symbol);
    if (address == nullptr) {
        dlclose(handle);
        throw BenchError(file + ": no " + symbol + " export: " + why);
    }
    return address;
}

}  // namespace

LoadedModule load_gauge_module(const std::string &file) {
    // RTLD_LOCAL: each gauge keeps its own Linkage, ImportTable and frame, as separate DLLs do.
    void *handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char *reason = dlerror();
        throw BenchError("cannot load " + file + ": " + (reason != nullptr ? reason : "unknown reason"));
    }
    LoadedModule module;
    module.file = file;
    module.os_handle = handle;
    module.linkage = static_cast<GAUGES *>(find_export(handle, file, "Linkage", "not a gauge module"));
    module.import_table =
        static_cast<GAUGESIMPORT *>(find_export(handle, file, "ImportTable", "not a gauge module"));
    module.handle = find_export(handle, file, "gauge_module_resources", "not a native gauge module");
    return module;
}

void unload_gauge_module(LoadedModule &module) {
    if (module.os_handle != nullptr) dlclose(module.os_handle);
    module = LoadedModule{};
}

const char *gauge_module_extension() { return ".so"; }

std::string bench_directory() {
    char path[PATH_MAX];
    const ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) return ".";
    std::string full(path, static_cast<size_t>(length));
    const size_t slash = full.find_last_of('/');
    return slash == std::string::npos ? "." : full.substr(0, slash);
}

std::string system_dll_folder() { return ""; }
