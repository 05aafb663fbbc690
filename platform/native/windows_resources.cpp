// Module resources served from a module's embedded table.
#include <strings.h>

#include "platform/native/windows_api.h"
#include "platform/native/platform_control.h"

// Lookup, load and lock all pass along the address of one table entry, so nothing is copied or
// needs releasing. A numeric key is compared as a number and never dereferenced, and it matches
// only entries without a name.
static bool matches(LPCSTR wanted, uint32_t id, const char *name) {
    if (IS_INTRESOURCE(wanted)) return name == nullptr && id == (uintptr_t)wanted;
    return name != nullptr && strcasecmp(wanted, name) == 0;
}

extern "C" HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type) {
    if (module == nullptr || name == nullptr || type == nullptr) return nullptr;
    for (uint32_t i = 0; i < module->count; ++i) {
        const PLATFORM_RESOURCE &r = module->resources[i];
        // Language is not compared, so the first entry in table order wins.
        if (matches(type, r.type_id, r.type_name) && matches(name, r.name_id, r.name)) return &r;
    }
    return nullptr;
}

extern "C" HGLOBAL WINAPI LoadResource(HMODULE module, HRSRC resource) {
    // Null arguments return before the failure check, so they use up no scripted failure.
    if (module == nullptr || resource == nullptr || platform_call_fails(PLATFORM_LOAD_RESOURCE)) return nullptr;
    return resource;
}

extern "C" LPVOID WINAPI LockResource(HGLOBAL loaded) {
    if (loaded == nullptr || platform_call_fails(PLATFORM_LOCK_RESOURCE)) return nullptr;
    // The cast only satisfies the LPVOID return type; the bytes remain the table's constant data.
    return const_cast<unsigned char *>(static_cast<HRSRC>(loaded)->bytes);
}

extern "C" DWORD WINAPI SizeofResource(HMODULE module, HRSRC resource) {
    if (module == nullptr || resource == nullptr) return 0;
    return resource->size;
}
