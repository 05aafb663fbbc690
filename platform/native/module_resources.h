#pragma once
// A native gauge module's resources: the stand-in for a Windows module's resource section. The
// build embeds each module's table (from the same .rc file that the Windows build compiles) and
// exports it as `gauge_module_resources`; the module handle of a native gauge is the address of that
// table, and tests build small tables of their own.
#include <stdint.h>

extern "C" {

struct PLATFORM_RESOURCE {
    uint32_t type_id;           // RT_* number, or 0 when type_name is used
    const char *type_name;      // null for a numbered type
    uint32_t name_id;           // resource number, or 0 when name is used
    const char *name;           // null for a numbered resource
    uint16_t language;          // Windows language id, e.g. 0x0809 English (United Kingdom)
    const unsigned char *bytes; // the resource's contents; a bitmap's without its 14-byte file header
    uint32_t size;              // bytes
};

struct PLATFORM_MODULE {
    const PLATFORM_RESOURCE *resources;
    uint32_t count;
};
}
