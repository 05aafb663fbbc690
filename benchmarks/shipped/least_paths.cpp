// The least gauge's records, and its install, initialize and kill: the simplest C, built for the
// product's instruction set (-march=pentium) with the optimiser on; the byte copy of install is
// `rep movsd` plus the odd bytes. The hot paths are least_hot_paths.S. Only the one-buffer ring
// that both gauges make is handled: its free buffer is the single one, and a click while it plays
// starts no sound.
#include "benchmarks/shipped/least_paths.h"

#include <stdint.h>

#include "benchmarks/shipped/stand_ins.h"
#include "ombrix/power_flag_names.h"

// The called function pops its own arguments, as DirectSound methods do, so a function type below
// that lost this mark would leave the stack wrong after each call.
#define STDCALL __attribute__((stdcall))

namespace {

// DirectSound method slots, in the platform's order.
enum : unsigned {
    // Slots 0 and 2 belong to every COM object. Slots 3 and 6 are the device's; the numbers from 9
    // up are the sound buffer's, so a slot must be used with the right kind of object.
    RELEASE = 2, CREATE_SOUND_BUFFER = 3, SET_COOPERATIVE_LEVEL = 6,
    QUERY_INTERFACE = 0, GET_STATUS = 9, LOCK = 11, PLAY = 12, UNLOCK = 19, RESTORE = 20,
};
typedef void *const *Methods;
// A COM object's first word points to its method table. A method called through it still needs the
// object itself as its first argument.
inline Methods methods_of(void *object) { return *static_cast<Methods *>(object); }
template <typename F>
inline F method(void *object, unsigned slot) { return reinterpret_cast<F>(methods_of(object)[slot]); }

typedef uint32_t(STDCALL *ReleaseFn)(void *);
typedef int32_t(STDCALL *StatusFn)(void *, uint32_t *);
typedef int32_t(STDCALL *PlayFn)(void *, uint32_t, uint32_t, uint32_t);
typedef int32_t(STDCALL *RestoreFn)(void *);
typedef int32_t(STDCALL *LockFn)(void *, uint32_t, uint32_t, void **, uint32_t *, void **, uint32_t *, uint32_t);
typedef int32_t(STDCALL *UnlockFn)(void *, void *, uint32_t, void *, uint32_t);
typedef int32_t(STDCALL *QueryFn)(void *, const uint32_t *, void **);
typedef int32_t(STDCALL *CreateFn)(void *, const uint32_t *, void **, void *);
typedef int32_t(STDCALL *CooperateFn)(void *, void *, uint32_t);

constexpr uint32_t PLAYING = 1, LOST = 2;
// The four characters of a chunk id read as one little-endian word: "RIFF" is 52 49 46 46 in the
// file, hence 0x46464952. FMT ends in a space, its top byte 0x20.
constexpr uint32_t RIFF = 0x46464952, WAVE = 0x45564157, FMT = 0x20746D66, DATA = 0x61746164;
constexpr uint32_t BUFFER_FLAGS = 0x100F2;
const uint32_t IID_3D[4] = {0x279AFA86, 0x11CE4981, 0x2000A521, 0x60E50BAF};

// RIFF chunks are padded only to even offsets, so a field can lie off a four-byte boundary. These
// types permit such reads, and reads of bytes as words, without breaking the compiler's aliasing
// rules.
typedef uint32_t __attribute__((may_alias, aligned(1))) loose_word;
typedef uint16_t __attribute__((may_alias, aligned(1))) loose_half;
inline uint32_t word(const uint8_t *p) { return *reinterpret_cast<const loose_word *>(p); }

// Read afresh at each use, because the pointer starts null and the driver fills it in just before
// it calls install.
#define PANELS_NOW() (least_import.PANELSentry.fnptr)

}  // namespace

extern "C" {

GAUGESIMPORT least_import = {{PANELS_ENTRY_ID, nullptr}, {0, nullptr}};
SINT32 least_switch = 0;
SINT32 least_nav_on = 0;

SINT32 least_check = 0, least_owed = 0;
MODULE_VAR least_nav1 = {HOST_VARIABLE_NAV_LIGHTS, nullptr, 0, 0.0, 0.0};
MODULE_VAR least_flags[POWER_FLAG_COUNT];
// Neither this header nor the rectangles are given values here: the driver calls the least
// functions directly and not through these records.
static GAUGEHDR least_gauge;
static MOUSERECT least_rects[4];
// The records are chained background, OFF icon, ON icon, and defined in reverse so that each can
// point to the next. The driver finds the icons by walking that chain, so its order must stay. ON
// starts hidden and OFF shown, which agrees with least_switch starting at 0.
ELEMENT_ICON least_on = {{ELEMENT_TYPE_ICON, 0x2000, {21, 20}, IMAGE_HIDDEN | 3, &least_gauge, nullptr, nullptr},
                                nullptr, 2, 0, 0, 0, 0, nullptr};
static ELEMENT_HEADER *least_plist1[] = {&least_on.header, nullptr};
ELEMENT_ICON least_off = {{ELEMENT_TYPE_ICON, 0x2003, {20, 20}, 3, &least_gauge, nullptr, least_plist1},
                                 nullptr, 2, 0, 0, 0, 0, nullptr};
static ELEMENT_HEADER *least_plist2[] = {&least_off.header, nullptr};
static ELEMENT_STATIC_IMAGE least_background = {{ELEMENT_TYPE_STATIC_IMAGE, 0x1000, {0, 0}, 1, &least_gauge, nullptr, least_plist2},
                                                nullptr, 0};
ELEMENT_HEADER *least_list[1] = {&least_background.header};

// The sound: the device, the one buffer and the wave it holds (in the module's resource).
static void *least_device = nullptr;
// Set only while least_device is held. Its buffer can still be null, when install failed after the
// block was taken.
LeastSound *least_sound = nullptr;
static uint32_t least_spare_format[5];

// Copies whole words, then the remainder: 11 bytes are 2 words and 3 bytes. The first rep leaves
// ecx at 0, so it is loaded again with the remainder, while esi and edi already stand at the first
// odd byte.
static void least_copy(void *to, const void *from, uint32_t bytes) {
    uint32_t words = bytes >> 2, rest = bytes & 3;
    asm volatile("rep movsl\n\tmov %3, %%ecx\n\trep movsb"
                 : "+D"(to), "+S"(from), "+c"(words)
                 : "r"(rest)
                 : "memory");
}

// Writes the wave from the buffer's start. Returns false, with nothing written, if the lock fails.
bool least_fill(void *buffer, const uint8_t *data, uint32_t size) {
    void *first, *second;
    uint32_t first_bytes, second_bytes;
    if (method<LockFn>(buffer, LOCK)(buffer, 0, size, &first, &first_bytes, &second, &second_bytes, 0) < 0) return false;
    // A lock can come back as two regions where the range wraps. With size 1000 and a first region
    // of 600, 600 bytes go there and the other 400 to the second. Each copy is capped by its
    // region's length.
    const uint32_t one = first_bytes < size ? first_bytes : size;
    least_copy(first, data, one);
    if (size - one != 0) least_copy(second, data + one, second_bytes < size - one ? second_bytes : size - one);
    method<UnlockFn>(buffer, UNLOCK)(buffer, first, first_bytes, second, second_bytes);
    return true;
}

// The bounded chunk walk: the first "fmt " and the first non-empty "data".
static const uint8_t *least_find_wave(MODULE_HANDLE module, uint32_t *data_size, const uint8_t **format) {
    void *found = win_find_resource(module, "CLICK", reinterpret_cast<const char *>(10));
    if (found == nullptr) return nullptr;
    void *loaded = win_load_resource(module, found);
    if (loaded == nullptr) return nullptr;
    const uint8_t *image = static_cast<const uint8_t *>(win_lock_resource(loaded));
    if (image == nullptr) return nullptr;
    const uint32_t size = win_sizeof_resource(module, found);
    // The size test comes first, so that the header's words can be read and size - 8 below cannot
    // wrap.
    if (size < 12 || word(image) != RIFF || word(image + 8) != WAVE) return nullptr;
    const uint32_t riff = word(image + 4);
    // The walk ends at the RIFF length or the resource's end, whichever is nearer. Comparing with
    // size - 8 avoids overflow in riff + 8: for a size of 100, a riff of 50 gives 58 and a riff of
    // 0xFFFFFFFF gives 100.
    const uint32_t end = riff < size - 8 ? riff + 8 : size;
    const uint8_t *fmt = nullptr, *data = nullptr;
    uint32_t length = 0;
    for (uint32_t at = 12; at < end;) {
        // Since at is below end, and end is at most size, the subtraction cannot wrap. Passing
        // this test also keeps body within size, which the length checks below rely on.
        if (size - at < 8) return nullptr;
        const uint32_t id = word(image + at), chunk = word(image + at + 4), body = at + 8;
        // Either chunk may come first. The walk stops once both are found, so whatever follows
        // them is not checked.
        if (id == FMT && fmt == nullptr) {
            if (chunk < 14 || chunk > size - body) return nullptr;
            fmt = image + body;
            if (length) break;
        } else if (id == DATA && length == 0) {
            if (chunk > size - body) return nullptr;
            data = image + body;
            // An empty chunk leaves length at 0, so a later "data" chunk can still be taken.
            length = chunk;
            if (fmt && length) break;
        }
        // Keeps the next offset from wrapping round to an earlier one, which could make the walk
        // endless. An odd chunk has a pad byte: 5 bytes of body advance at by 8 + 5 + 1 = 14.
        if (chunk > 0xFFFFFFF0u - body) return nullptr;
        at = body + chunk + (chunk & 1);
    }
    if (fmt == nullptr || length == 0) return nullptr;
    *format = fmt;
    *data_size = length;
    return data;
}

// The format record that the platform reads: whole in the resource, or completed in a spare.
static const void *least_complete(const uint8_t *fmt) {
    // The chunk's length field stands just before its body, so fmt must point into the resource
    // and not to a copy.
    const uint32_t length = word(fmt - 4);
    if (length >= 18) {
        const uint16_t tag = *reinterpret_cast<const loose_half *>(fmt);
        // For tag 1 (PCM) the extra-size field is ignored. For other tags the extra bytes must fit
        // in the chunk: 32 extra need a length of at least 50, or the format is refused.
        const uint32_t extra = tag == 1 ? 0 : *reinterpret_cast<const loose_half *>(fmt + 16);
        return 18 + extra <= length ? fmt : nullptr;
    }
    // A chunk of 14 to 17 bytes has no whole extra-size field, so it reads as 0 here. With 14
    // bytes, the bits-per-sample field is zero too. The spare is static, so the returned pointer
    // outlives this call.
    least_spare_format[4] = 0;
    uint8_t *spare = reinterpret_cast<uint8_t *>(least_spare_format);
    for (uint32_t i = 0; i < 16; ++i) spare[i] = i < length ? fmt[i] : 0;
    return spare;
}

// Does nothing without a device, so it can be called repeatedly. The buffer goes before the device
// that made it.
static void least_release_sound() {
    if (least_device == nullptr) return;
    if (least_sound) {
        if (least_sound->buffer) method<ReleaseFn>(least_sound->buffer, RELEASE)(least_sound->buffer);
        win_local_free(least_sound);
        least_sound = nullptr;
    }
    method<ReleaseFn>(least_device, RELEASE)(least_device);
    least_device = nullptr;
}

// Every failure just leaves the gauge without sound. Past the cooperative level, a failure keeps
// the device, and the block if taken, for least_release_sound to give back.
static void least_start_sound(MODULE_HANDLE module) {
    least_release_sound();
    if (ds_create(nullptr, &least_device, nullptr) < 0 || least_device == nullptr) {
        least_device = nullptr;
        return;
    }
    if (method<CooperateFn>(least_device, SET_COOPERATIVE_LEVEL)(least_device, win_active_window(), 1) < 0) {
        method<ReleaseFn>(least_device, RELEASE)(least_device);
        least_device = nullptr;
        return;
    }
    const uint8_t *fmt;
    uint32_t size;
    const uint8_t *data = least_find_wave(module, &size, &fmt);
    if (data == nullptr) return;
    const void *format = least_complete(fmt);
    if (format == nullptr) return;
    // The block comes zero-filled, so buffer stays null until the last line stores it; the release
    // tests for that.
    LeastSound *sound = static_cast<LeastSound *>(win_local_alloc(0x40, sizeof(LeastSound)));
    if (sound == nullptr) return;
    sound->data = data;
    sound->size = size;
    // Recorded before the buffer is made, so that a failure below does not leak the block.
    least_sound = sound;
    const uint32_t description[5] = {20, BUFFER_FLAGS, size, 0, uint32_t(uintptr_t(format))};
    void *buffer = nullptr;
    if (method<CreateFn>(least_device, CREATE_SOUND_BUFFER)(least_device, description, &buffer, nullptr) < 0 ||
        buffer == nullptr)
        return;
    void *i3d = nullptr;
    // The query runs only if the wave was written. The interface it yields is released at once;
    // only success matters.
    const bool ok = least_fill(buffer, data, size) &&
                    method<QueryFn>(buffer, QUERY_INTERFACE)(buffer, IID_3D, &i3d) == 0;
    if (i3d) method<ReleaseFn>(i3d, RELEASE)(i3d);
    if (!ok) {
        method<ReleaseFn>(buffer, RELEASE)(buffer);
        return;
    }
    sound->buffer = buffer;
}

static void least_install_frame(MODULE_HANDLE module) {
    // The elements go in first: the mouse list is handed an address taken through the background's
    // image pointer, which starts null.
    PANELS_NOW()->element_list_install(&least_background.header, module);
    PANELS_NOW()->mouse_list_install(least_rects, &least_gauge, &least_background.image->size);
    PANELS_NOW()->mouse_list_register(least_rects, &least_gauge);
    least_start_sound(module);
}

static void least_kill_frame() {
    PANELS_NOW()->mouse_list_unregister(least_rects, &least_gauge);
    PANELS_NOW()->element_list_kill(&least_background.header);
    least_release_sound();
}

void STDCALL least_install_master(MODULE_HANDLE module) { least_install_frame(module); }

void STDCALL least_install_nav(MODULE_HANDLE module) {
    least_install_frame(module);
    PANELS_NOW()->register_var_by_name(&least_nav_on, VAR_TYPE_SINT32, "nav_on");
}

void STDCALL least_kill_master(void) { least_kill_frame(); }

// Must undo both the frame and the "nav_on" registration that only the nav install makes.
void STDCALL least_kill_nav(void) {
    least_kill_frame();
    PANELS_NOW()->unregister_var_by_name("nav_on");
}

// Can be run again on the same records, as the driver does after changing whether the names bind.
void STDCALL least_initialize_master(void) {
    for (size_t i = 0; i < POWER_FLAG_COUNT; ++i)
        PANELS_NOW()->initialize_var_by_name(&least_flags[i], power_flag_names[i]);
    PANELS_NOW()->element_list_initialize(least_list[0]);
}

void STDCALL least_initialize_nav(void) { PANELS_NOW()->element_list_initialize(least_list[0]); }

}  // extern "C"
