// Native module loader: dlopen of a gauge's native test build. The module handle that a native
// gauge is given at install is the address of its exported resource table, which is what the
// stand-in resource calls (platform/native/windows_api.h) read.
#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include <climits>
#include <cstring>

#include "panel_host/text/bench_error.h"
#include "panel_host/os/module_extents.h"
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

// The extent of the loaded object `map` names: from the lowest to the highest end of its loaded
// segments.
struct ObjectExtent {
    const link_map *map;
    uintptr_t low = UINTPTR_MAX, high = 0;
};

int find_extent(dl_phdr_info *info, size_t, void *data) {
    ObjectExtent &extent = *static_cast<ObjectExtent *>(data);
    if (info->dlpi_addr != extent.map->l_addr || info->dlpi_name == nullptr ||
        std::strcmp(info->dlpi_name, extent.map->l_name) != 0)
        return 0;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr) &segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_LOAD) continue;
        const uintptr_t low = info->dlpi_addr + segment.p_vaddr;
        if (low < extent.low) extent.low = low;
        if (low + segment.p_memsz > extent.high) extent.high = low + segment.p_memsz;
    }
    return 1;
}

// Notes where the module lies, for the crash guard's naming of a faulting thread's code.
void note_extent(void *handle, const std::string &file) {
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr) return;
    ObjectExtent extent{map};
    dl_iterate_phdr(find_extent, &extent);
    if (extent.high > extent.low)
        note_module_extent(reinterpret_cast<const void *>(extent.low), extent.high - extent.low, file.c_str());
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
    note_extent(handle, file);
    return module;
}

void unload_gauge_module(LoadedModule &module) {
    if (module.os_handle != nullptr) {
        link_map *map = nullptr;
        if (dlinfo(module.os_handle, RTLD_DI_LINKMAP, &map) == 0 && map != nullptr) {
            ObjectExtent extent{map};
            dl_iterate_phdr(find_extent, &extent);
            forget_module_extent(reinterpret_cast<const void *>(extent.low));
        }
        dlclose(module.os_handle);
    }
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
