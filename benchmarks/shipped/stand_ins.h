#pragma once
// The world a shipped gauge module meets in this 32-bit benchmark program, in the calling
// convention of the platform (__stdcall): the panel services table, the Windows calls that the
// modules import (resources, local heap, active window) and DirectSound. Each does the least that
// keeps the gauges' paths real (a buffer plays until told otherwise, lookups return a value, names
// bind) and counts what it was asked, so that the benchmark can check each measured path did its
// job. Their own instructions are counted apart from the gauges': every function is named host_*,
// win_* or ds_*.
#include <stddef.h>
#include <stdint.h>

#include "benchmarks/shipped/module_mapper.h"
#include "gauge_frame/host_records.h"

constexpr size_t BOUND_NAME_LIMIT = 32;

struct StandInState {
    // Panel services.
    PANELS panels;
    MOUSERECT *registered_rects;  // of the last mouse_list_register; null after unregister
    SINT32 *nav_on;               // registered under "nav_on"; null after withdrawal
    bool bind_names;              // initialize_var_by_name binds each name to a slot of `flags`
    SINT32 flags[BOUND_NAME_LIMIT];
    const char *bound_names[BOUND_NAME_LIMIT];  // the names of the last initialize calls, in order
    size_t bind_calls;
    uint64_t lights;              // the bits of what lookup_var reports for host variable 10
    uint32_t key_events, last_key_event;
    uint32_t updates, plots, generates, last_phase;
    // Windows.
    const MappedModule *module;
    uint32_t allocations, frees;
    uint32_t last_alloc_flags, last_alloc_bytes;  // what the last LocalAlloc was asked for
    void *last_block;             // the block the last LocalAlloc handed out
    void *last_freed;             // the block the last LocalFree gave back
    uint32_t stray_frees;         // LocalFree of a block that is not out (never handed out, or freed already)
    // DirectSound: every buffer made, and whether the last one plays.
    uint32_t devices_live, buffers_live, buffers_made, plays, lock_bytes, restores;
    bool hold_playing;            // GetStatus reports playing, whatever Play and Stop did
};

extern StandInState stand_in;

// Everything back to the start, the panel table filled in; `module` serves the resource calls.
void reset_stand_ins(const MappedModule *module);
// The imports a shipped module may have, for map_module.
const ImportStandIn *import_stand_ins(size_t *count);
// The last buffer made, as the module's sound object holds it; null before any.
void *last_sound_buffer();
// The last buffer loses its memory, as when another program takes the sound device: it stops, its
// bytes are overwritten and its status reports it lost until it is restored.
void lose_last_buffer();
// The block the stand-in's LocalAlloc handed out and LocalFree has not taken back, or null.
bool block_is_out(const void *block);
// The last buffer is not lost and holds exactly these `size` bytes.
bool last_buffer_holds(const uint8_t *data, uint32_t size);
// The stand-in that the DLL imports resolve to for DirectSoundCreate (the least versions call it too).
extern "C" int32_t __attribute__((stdcall)) ds_create(const void *device, void **sound, void *outer);
extern "C" void *__attribute__((stdcall)) win_find_resource(void *module, const char *name, const char *type);
extern "C" void *__attribute__((stdcall)) win_load_resource(void *module, void *resource);
extern "C" void *__attribute__((stdcall)) win_lock_resource(void *loaded);
extern "C" uint32_t __attribute__((stdcall)) win_sizeof_resource(void *module, void *resource);
extern "C" void *__attribute__((stdcall)) win_local_alloc(uint32_t flags, uint32_t bytes);
extern "C" void *__attribute__((stdcall)) win_local_free(void *block);
extern "C" void *__attribute__((stdcall)) win_active_window(void);
