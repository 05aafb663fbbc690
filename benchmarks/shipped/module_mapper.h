#pragma once
// A shipped gauge module (.gau, a 32-bit PE DLL) mapped into this 32-bit Linux process as the
// Windows loader would map it: headers and sections at their virtual addresses, base relocations
// applied when the image cannot sit at its preferred base, every import bound to a stand-in of this
// program, and the two exported records found by name. Also the module's resource directory, for
// the stand-in resource calls.
#include <stddef.h>
#include <stdint.h>

// One import that this program can bind: DLL name (any case), function name, address.
struct ImportStandIn {
    const char *dll;
    const char *name;
    void *address;
};

struct MappedModule {
    uint8_t *base;       // where the image sits in this process
    uint32_t size;       // SizeOfImage
    uint32_t preferred;  // ImageBase of the file
    uint32_t entry_rva;  // AddressOfEntryPoint
    uint32_t resource_rva, resource_size;
};

// Maps `path`. On failure returns false with the reason in `error` (`error_size` bytes).
bool map_module(const char *path, const ImportStandIn *imports, size_t import_count, MappedModule *image,
               char *error, size_t error_size);
// The address of the exported `name`, or null.
void *pe_export(const MappedModule &image, const char *name);
// The resource data entry of `type`/`name` (each an id below 0x10000 or a string, compared without
// regard to case), first language; null when the module has none.
const void *pe_find_resource(const MappedModule &image, const char *name, const char *type);
// What a data entry of pe_find_resource holds: its bytes in the image and their count.
const void *pe_resource_bytes(const MappedModule &image, const void *entry);
uint32_t pe_resource_size(const void *entry);
