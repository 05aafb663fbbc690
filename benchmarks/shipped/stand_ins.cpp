// The stand-ins. DirectSound objects are COM objects: a pointer to a table of __stdcall methods
// whose first argument is the object, in the platform's method order.
#include "benchmarks/shipped/stand_ins.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "gauge_frame/power_flag_names.h"

// Plays the panel host, the Windows calls and DirectSound for a gauge under measurement, doing
// little work beyond recording what was called. Most of what a caller can observe gathers in the
// global `stand_in`; the local-heap blocks that are out and the latest sound buffer are kept
// beside it. reset_stand_ins must run before a gauge is driven, since it clears the state, fills
// the method tables and sets up the panel table. import_stand_ins supplies the addresses for a
// module's imports; through them ds_create hands out a device, whose table leads on to the
// buffers.
#define STDCALL __attribute__((stdcall))

StandInState stand_in;

// ---- panel services ----
extern "C" {

static void STDCALL host_element_list_query(ELEMENT_HEADER *) {}
// Treats the list's head as a static image and gives it one shared picture. The picture is static,
// so the kill call just clears the pointer and has nothing to free.
static void STDCALL host_element_list_install(ELEMENT_HEADER *head, MODULE_HANDLE) {
    static IMAGE picture = {0, {100, 100}, 100, nullptr};
    reinterpret_cast<ELEMENT_STATIC_IMAGE *>(head)->image = &picture;
}
static void STDCALL host_element_list_initialize(ELEMENT_HEADER *) {}
static void STDCALL host_element_list_update(ELEMENT_HEADER *) { ++stand_in.updates; }
static void STDCALL host_element_list_generate(ELEMENT_HEADER *, UINT32 phase) {
    ++stand_in.generates;
    stand_in.last_phase = phase;
}
static void STDCALL host_element_list_plot(ELEMENT_HEADER *) { ++stand_in.plots; }
static void STDCALL host_element_list_kill(ELEMENT_HEADER *head) {
    reinterpret_cast<ELEMENT_STATIC_IMAGE *>(head)->image = nullptr;
}
static void STDCALL host_mouse_list_install(MOUSERECT *, GAUGEHDR *, PIXSIZE *) {}
// The rectangles are kept by address, so they must stay in place while registered; unregistering
// sets the record back to null.
static void STDCALL host_mouse_list_register(MOUSERECT *rects, GAUGEHDR *) { stand_in.registered_rects = rects; }
static void STDCALL host_mouse_list_unregister(MOUSERECT *, GAUGEHDR *) { stand_in.registered_rects = nullptr; }
static SINT32 STDCALL host_trigger_key_event(UINT32 event, UINT32) {
    ++stand_in.key_events;
    stand_in.last_key_event = event;
    return 0;
}
// Keeps the address of the module's variable, not its value, so later changes show through
// stand_in.nav_on. Other names are accepted and ignored.
static SINT32 STDCALL host_register_var_by_name(void *var, UINT32, const char *name) {
    if (strcmp(name, "nav_on") == 0) stand_in.nav_on = static_cast<SINT32 *>(var);
    return 0;
}
static SINT32 STDCALL host_initialize_var_by_name(MODULE_VAR *var, const char *name) {
    // The slot follows from the order of the calls, not from the name, which is just recorded.
    // With 23 flags, calls 0 to 22 fill slots 0 to 22 and call 23, the first of a second
    // initialize, returns to slot 0.
    const size_t call = stand_in.bind_calls++ % POWER_FLAG_COUNT;
    stand_in.bound_names[call] = name;
    // With bind_names off the variable stays unbound while the call still returns 0, so a gauge's
    // handling of a null var_ptr can be run.
    var->var_ptr = stand_in.bind_names ? &stand_in.flags[call] : nullptr;
    return 0;
}
// Bit for bit: a copy through the floating-point unit would quieten a signalling NaN.
static void STDCALL host_lookup_var(MODULE_VAR *var) { memcpy(&var->var_value, &stand_in.lights, sizeof var->var_value); }
static SINT32 STDCALL host_unregister_var_by_name(const char *name) {
    if (strcmp(name, "nav_on") == 0) stand_in.nav_on = nullptr;
    return 0;
}

// ---- Windows ----
void *STDCALL win_find_resource(void *, const char *name, const char *type) {
    // The module handle is ignored: the search runs in stand_in.module, which must be set. The
    // data entry's address serves as the resource handle that the load and size calls take.
    return const_cast<void *>(pe_find_resource(*stand_in.module, name, type));
}
void *STDCALL win_load_resource(void *, void *resource) {
    return resource ? const_cast<void *>(pe_resource_bytes(*stand_in.module, resource)) : nullptr;
}
void *STDCALL win_lock_resource(void *loaded) { return loaded; }
uint32_t STDCALL win_sizeof_resource(void *, void *resource) { return resource ? pe_resource_size(resource) : 0; }
// The local heap: a block asked for with LMEM_ZEROINIT (0x40) is zero-filled, any other is filled
// with 0xA5, so that a module relying on a zero fill it did not ask for reads non-zero bytes. The
// blocks that are out are kept, so that a LocalFree of any other block is seen.
constexpr uint32_t LMEM_ZEROINIT = 0x40;
// One block more than this stops the program in win_local_alloc, so that no block goes untracked.
constexpr size_t BLOCKS_OUT_LIMIT = 8;
static void *blocks_out[BLOCKS_OUT_LIMIT];
void *STDCALL win_local_alloc(uint32_t flags, uint32_t bytes) {
    ++stand_in.allocations;
    stand_in.last_alloc_flags = flags;
    stand_in.last_alloc_bytes = bytes;
    // A request for zero bytes still gets a block of its own, and the fill below then writes
    // nothing.
    void *block = malloc(bytes ? bytes : 1);
    if (block == nullptr) abort();
    memset(block, (flags & LMEM_ZEROINIT) ? 0 : 0xA5, bytes);
    for (void *&out : blocks_out)
        if (out == nullptr) {
            out = block;
            stand_in.last_block = block;
            return block;
        }
    fprintf(stderr, "stand-ins: more than %zu local-heap blocks are out\n", BLOCKS_OUT_LIMIT);
    abort();
}
void *STDCALL win_local_free(void *block) {
    // Freeing null counts neither as a free nor as a stray one, and leaves last_freed alone.
    if (block == nullptr) return nullptr;
    stand_in.last_freed = block;
    for (void *&out : blocks_out)
        if (out == block) {
            ++stand_in.frees;
            out = nullptr;
            free(block);
            return nullptr;
        }
    ++stand_in.stray_frees;  // not ours to free: left alone, and the call fails as LocalFree's does
    return block;
}
// Any non-null value will do as the window, since ds_device_cooperate does not look at it.
void *STDCALL win_active_window(void) { return reinterpret_cast<void *>(0x1234); }

}  // extern "C"

bool block_is_out(const void *block) {
    // Empty slots hold null, so a null `block` has to be ruled out or it would match one of them.
    for (void *out : blocks_out)
        if (block != nullptr && out == block) return true;
    return false;
}

// ---- DirectSound ----
namespace {

// The failure codes have their top bit set and so are negative as int32_t, which lets a caller
// test for failure by sign.
constexpr int32_t DS_OK = 0, NO_INTERFACE = int32_t(0x80004002), INVALID = int32_t(0x80070057);
constexpr int32_t BUFFER_LOST = int32_t(0x88780096);
constexpr uint32_t PLAYING = 1, LOST = 2;
// {279AFA86-4981-11CE-A521-0020AF0BE560}, the 3D-buffer interface, as the four words it is in memory.
constexpr uint32_t INTERFACE_3D[4] = {0x279AFA86u, 0x11CE4981u, 0x200021A5u, 0x60E50BAFu};
constexpr size_t DEVICE_METHODS = 11, BUFFER_METHODS = 21, BUFFER_3D_METHODS = 23;

// The method table pointer must stay the first field: a COM caller finds the table at offset 0 of
// the object.
struct ComObject {
    void *const *methods;
    uint32_t references;
};

// One allocation with two COM faces, each with its own reference count. `com` must stay first, so
// that a pointer to the buffer is also its interface pointer; `interface_3d` is handed out by its
// own address.
struct SoundBuffer {
    ComObject com;
    ComObject interface_3d;
    uint8_t *memory;
    uint32_t bytes;
    bool playing;
    bool lost;  // its memory was taken: status reports it lost, Lock and Play fail until Restore
};

// Holds no reference. It is cleared when that buffer is freed and does not fall back to an older
// one that is still live.
SoundBuffer *last_buffer = nullptr;

// The method tables, in the platform's slot order; filled by fill_method_tables().
void *device_methods[DEVICE_METHODS];
void *buffer_methods[BUFFER_METHODS];
void *methods_3d[BUFFER_3D_METHODS];

}  // namespace

extern "C" {

// Every method slot that the click sound has no use for: a call stops the benchmark.
static void STDCALL ds_unexpected(void *) {
    fprintf(stderr, "stand-ins: a DirectSound method outside what the click sound uses was called\n");
    abort();
}

// Serves the device, the buffer and the 3D interface alike, because each is passed as a pointer to
// its own ComObject.
static uint32_t STDCALL ds_add_ref(ComObject *object) { return ++object->references; }

static uint32_t STDCALL ds_device_release(ComObject *device) {
    if (--device->references == 0) {
        --stand_in.devices_live;
        free(device);
        return 0;
    }
    return device->references;
}

// Called when both counts have reached zero, from whichever release comes last.
static void ds_free_buffer(SoundBuffer *b) {
    --stand_in.buffers_live;
    if (last_buffer == b) last_buffer = nullptr;
    free(b->memory);
    free(b);
}

static uint32_t STDCALL ds_buffer_release(SoundBuffer *b) {
    // The decrement stands on the left of && so that it happens in any case. A new buffer has
    // counts 1 and 0; a 3D query makes them 1 and 1, releasing the buffer gives 0 and 1 and keeps
    // the memory, and releasing the 3D interface frees it.
    if (--b->com.references == 0 && b->interface_3d.references == 0) {
        ds_free_buffer(b);
        return 0;
    }
    return b->com.references;
}

static uint32_t STDCALL ds_3d_release(ComObject *i3d) {
    // The caller passes the address of the inner field, so the enclosing buffer is found by
    // stepping back by that field's offset.
    SoundBuffer *b = reinterpret_cast<SoundBuffer *>(reinterpret_cast<uint8_t *>(i3d) - offsetof(SoundBuffer, interface_3d));
    if (--i3d->references == 0 && b->com.references == 0) {
        ds_free_buffer(b);
        return 0;
    }
    return i3d->references;
}

static int32_t STDCALL ds_buffer_query(SoundBuffer *b, const uint32_t *iid, void **object) {
    // The 3D-buffer interface, all 16 bytes of its id; anything else is not offered.
    if (memcmp(iid, INTERFACE_3D, sizeof INTERFACE_3D) == 0) {
        // The reference goes to the 3D face's own count, so it has to be given back through
        // ds_3d_release.
        ++b->interface_3d.references;
        *object = &b->interface_3d;
        return DS_OK;
    }
    *object = nullptr;
    return NO_INTERFACE;
}

static int32_t STDCALL ds_buffer_status(SoundBuffer *b, uint32_t *status) {
    *status = b->lost ? LOST : (b->playing || stand_in.hold_playing ? PLAYING : 0);
    return DS_OK;
}

// Hands out a pointer straight into the buffer's memory, which is why Unlock has nothing to copy
// back.
static int32_t STDCALL ds_buffer_lock(SoundBuffer *b, uint32_t offset, uint32_t bytes, void **first, uint32_t *first_bytes,
                                      void **second, uint32_t *second_bytes, uint32_t) {
    if (b->lost) return BUFFER_LOST;
    // The offset is tested first, so the subtraction cannot wrap. In a 100-byte buffer, 40 bytes
    // at offset 60 are granted and 41 are refused.
    if (offset >= b->bytes || bytes == 0 || bytes > b->bytes - offset) return INVALID;
    stand_in.lock_bytes += bytes;
    *first = b->memory + offset;
    *first_bytes = bytes;
    // A range that runs past the end is refused rather than wrapped round, so the second part is
    // empty. Its pointers may be null; the first pair may not.
    if (second) *second = nullptr;
    if (second_bytes) *second_bytes = 0;
    return DS_OK;
}

static int32_t STDCALL ds_buffer_play(SoundBuffer *b, uint32_t, uint32_t, uint32_t) {
    if (b->lost) return BUFFER_LOST;
    ++stand_in.plays;
    // No time passes here: the buffer counts as playing until Stop or lose_last_buffer clears it.
    b->playing = true;
    return DS_OK;
}

static int32_t STDCALL ds_buffer_set_position(SoundBuffer *, uint32_t) { return DS_OK; }
// Stands for volume, pan and frequency, which share one signature: the object and one 32-bit
// value.
static int32_t STDCALL ds_buffer_set_value(SoundBuffer *, int32_t) { return DS_OK; }
static int32_t STDCALL ds_buffer_stop(SoundBuffer *b) {
    b->playing = false;
    return DS_OK;
}
static int32_t STDCALL ds_buffer_unlock(SoundBuffer *, void *, uint32_t, void *, uint32_t) { return DS_OK; }
// Brings the buffer back but not its contents: the bytes that lose_last_buffer inverted stay until
// the wave is written again.
static int32_t STDCALL ds_buffer_restore(SoundBuffer *b) {
    ++stand_in.restores;
    b->lost = false;
    return DS_OK;
}

// The description's five fields: size, flags, bytes, reserved, format.
static int32_t STDCALL ds_device_create_buffer(ComObject *, const uint32_t *description, void **buffer, void *) {
    // The two accepted sizes are the description without and with its trailing 16-byte algorithm
    // id. An empty buffer or a missing format is refused.
    if (description == nullptr || buffer == nullptr || (description[0] != 20 && description[0] != 36) ||
        description[2] == 0 || description[4] == 0)
        return INVALID;
    // Zero-filled, so a new buffer is neither playing nor lost.
    SoundBuffer *b = static_cast<SoundBuffer *>(calloc(1, sizeof(SoundBuffer)));
    if (b == nullptr) abort();
    b->memory = static_cast<uint8_t *>(calloc(1, description[2]));
    if (b->memory == nullptr) abort();
    // The creator holds the one reference to the buffer; the 3D face has none until it is queried
    // for.
    b->com = {buffer_methods, 1};
    b->interface_3d = {methods_3d, 0};
    b->bytes = description[2];
    ++stand_in.buffers_live;
    ++stand_in.buffers_made;
    last_buffer = b;
    *buffer = b;
    return DS_OK;
}

// Level 1 is the normal cooperative level; any other is refused.
static int32_t STDCALL ds_device_cooperate(ComObject *, void *, uint32_t level) { return level == 1 ? DS_OK : INVALID; }

int32_t STDCALL ds_create(const void *device, void **sound, void *outer) {
    // Accepts just the default device, asked for with null, and no outer object.
    if (sound == nullptr || device != nullptr || outer != nullptr) return INVALID;
    ComObject *d = static_cast<ComObject *>(malloc(sizeof(ComObject)));
    if (d == nullptr) abort();
    *d = {device_methods, 1};
    ++stand_in.devices_live;
    *sound = d;
    return DS_OK;
}

}  // extern "C"

// Every slot that the click sound has no use for stops the benchmark when called.
static void fill_method_tables() {
    // Every slot gets the stopper first and the supported ones are overwritten after, so a slot
    // left out below still stops the program. ds_unexpected takes one argument whatever the slot's
    // signature; as it aborts instead of returning, the stdcall stack clean-up does not come into
    // play.
    for (void *&slot : device_methods) slot = reinterpret_cast<void *>(ds_unexpected);
    for (void *&slot : buffer_methods) slot = reinterpret_cast<void *>(ds_unexpected);
    for (void *&slot : methods_3d) slot = reinterpret_cast<void *>(ds_unexpected);
    // Indexes count from QueryInterface at 0, then AddRef and Release. The device's slot 0 keeps
    // the stopper, as does that of the 3D interface.
    device_methods[1] = reinterpret_cast<void *>(ds_add_ref);
    device_methods[2] = reinterpret_cast<void *>(ds_device_release);
    device_methods[3] = reinterpret_cast<void *>(ds_device_create_buffer);
    device_methods[6] = reinterpret_cast<void *>(ds_device_cooperate);
    buffer_methods[0] = reinterpret_cast<void *>(ds_buffer_query);
    buffer_methods[1] = reinterpret_cast<void *>(ds_add_ref);
    buffer_methods[2] = reinterpret_cast<void *>(ds_buffer_release);
    buffer_methods[9] = reinterpret_cast<void *>(ds_buffer_status);
    buffer_methods[11] = reinterpret_cast<void *>(ds_buffer_lock);
    buffer_methods[12] = reinterpret_cast<void *>(ds_buffer_play);
    buffer_methods[13] = reinterpret_cast<void *>(ds_buffer_set_position);
    buffer_methods[15] = reinterpret_cast<void *>(ds_buffer_set_value);  // SetVolume
    buffer_methods[16] = reinterpret_cast<void *>(ds_buffer_set_value);  // SetPan
    buffer_methods[17] = reinterpret_cast<void *>(ds_buffer_set_value);  // SetFrequency
    buffer_methods[18] = reinterpret_cast<void *>(ds_buffer_stop);
    buffer_methods[19] = reinterpret_cast<void *>(ds_buffer_unlock);
    buffer_methods[20] = reinterpret_cast<void *>(ds_buffer_restore);
    methods_3d[1] = reinterpret_cast<void *>(ds_add_ref);
    methods_3d[2] = reinterpret_cast<void *>(ds_3d_release);
}

void *last_sound_buffer() { return last_buffer; }

// Puts the latest buffer in the state where Lock and Play fail, so that a module's restore and
// rewrite can be run. Does nothing when there is no buffer.
void lose_last_buffer() {
    if (last_buffer == nullptr) return;
    last_buffer->playing = false;
    last_buffer->lost = true;
    // What the buffer held is gone: every byte differs from what was there.
    for (uint32_t i = 0; i < last_buffer->bytes; ++i) last_buffer->memory[i] = uint8_t(~last_buffer->memory[i]);
}

bool last_buffer_holds(const uint8_t *data, uint32_t size) {
    // The sizes are compared before the bytes, which keeps memcmp inside both blocks; a lost
    // buffer does not match whatever its bytes are.
    return last_buffer != nullptr && !last_buffer->lost && last_buffer->bytes == size &&
           memcmp(last_buffer->memory, data, size) == 0;
}

void reset_stand_ins(const MappedModule *module) {
    // Also clears the counters, the recorded pointers and the module, so the results of a run must
    // be read before the next reset.
    memset(&stand_in, 0, sizeof stand_in);
    for (void *&out : blocks_out) {
        // Frees what an earlier run left out. A sound object that a module still points to is gone
        // after this and must not be used.
        free(out);
        out = nullptr;
    }
    stand_in.module = module;
    fill_method_tables();
    // The initialiser is positional: the functions must stand in the order of the panel table's
    // fields.
    stand_in.panels = {host_element_list_query,     host_element_list_install, host_element_list_initialize,
                       host_element_list_update,    host_element_list_generate, host_element_list_plot,
                       host_element_list_kill,      host_mouse_list_install,   host_mouse_list_register,
                       host_mouse_list_unregister,  host_trigger_key_event,    host_register_var_by_name,
                       host_initialize_var_by_name, host_lookup_var,           host_unregister_var_by_name};
}

// The table is static, so the returned pointer stays valid. bind_imports rejects a module with an
// import that is not listed here, so a module that calls anything more needs a row added.
const ImportStandIn *import_stand_ins(size_t *count) {
    static const ImportStandIn table[] = {
        {"dsound.dll", "DirectSoundCreate", reinterpret_cast<void *>(ds_create)},
        {"kernel32.dll", "FindResourceA", reinterpret_cast<void *>(win_find_resource)},
        {"kernel32.dll", "LoadResource", reinterpret_cast<void *>(win_load_resource)},
        {"kernel32.dll", "LockResource", reinterpret_cast<void *>(win_lock_resource)},
        {"kernel32.dll", "SizeofResource", reinterpret_cast<void *>(win_sizeof_resource)},
        {"kernel32.dll", "LocalAlloc", reinterpret_cast<void *>(win_local_alloc)},
        {"kernel32.dll", "LocalFree", reinterpret_cast<void *>(win_local_free)},
        {"user32.dll", "GetActiveWindow", reinterpret_cast<void *>(win_active_window)},
    };
    *count = sizeof table / sizeof table[0];
    return table;
}
