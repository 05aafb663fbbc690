// Sound objects and the buffer operations beneath them.
#include "sound/sound_objects.h"

#include <stddef.h>

#include "sound/wave_reader.h"

IDirectSound *sound_device = nullptr;
HMODULE sound_module = nullptr;
IDirectSound3DBuffer *sound_3d_buffer = nullptr;

namespace {

// IID_IDirectSound3DBuffer, {279AFA86-4981-11CE-A521-0020AF0BE560}, kept here so that the modules
// need no interface-id library.
const GUID SOUND_3D_BUFFER_IID = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};

// Every buffer made from a resource: static, with 3D, frequency, pan and volume control and the
// precise play position.
constexpr DWORD WAVE_BUFFER_FLAGS = DSBCAPS_STATIC | DSBCAPS_CTRL3D | DSBCAPS_CTRLFREQUENCY | DSBCAPS_CTRLPAN |
                                    DSBCAPS_CTRLVOLUME | DSBCAPS_GETCURRENTPOSITION2;
static_assert(WAVE_BUFFER_FLAGS == 0x100F2, "the buffers' capabilities");
// The five-field description names itself by its size in the 32-bit product, in both builds.
constexpr DWORD FIVE_FIELD_DESCRIPTION_BYTES = 20;
static_assert(sizeof(void *) != 4 || sizeof(DSBUFFERDESC1) == FIVE_FIELD_DESCRIPTION_BYTES,
              "the five-field buffer description");

// The largest block the local heap can be asked for in the 32-bit product, in both builds alike.
constexpr DWORD LARGEST_BLOCK = 0xFFFFFFFF;
constexpr DWORD SLOTS_BEFORE_FIRST = sizeof(SNDOBJ);
constexpr DWORD LARGEST_COUNT = (LARGEST_BLOCK - SLOTS_BEFORE_FIRST) / sizeof(IDirectSoundBuffer *);

// The product links no C runtime, so there is no memcpy to call: its build has the compiler expand
// each copy in place, the whole words as a string move of 4-byte words (rep movsd). From 4 bytes on,
// the last four bytes go first as one word; the whole words from the start then cover the rest, and
// the bytes where the two overlap are written twice with the same values. Fewer bytes are copied
// one by one. A region of no bytes may come with a null address, which is never touched.
void copy_bytes(BYTE *to, const BYTE *from, DWORD count) {
    if (count < 4) {
        for (DWORD i = 0; i < count; ++i) to[i] = from[i];
        return;
    }
    __builtin_memcpy(to + count - 4, from + count - 4, 4);
    __builtin_memcpy(to, from, count / 4 * 4);
}

// The slot after the current one, round the ring.
LONG next_slot(const SNDOBJ *object) {
    const LONG next = object->current_buffer + 1;
    return next == object->buffer_count ? 0 : next;
}

// A wave resource as the reader located it: its format record, first sample byte and size.
struct LOCATED_WAVE {
    const WAVEFORMATEX *format;
    const BYTE *data;
    DWORD size;
};

bool locate_wave(LPCSTR name, LOCATED_WAVE *wave) {
    return LocateWaveResource(sound_module, name, &wave->format, &wave->data, &wave->size) != 0;
}

[[gnu::always_inline]] inline IDirectSoundBuffer *make_wave_buffer(IDirectSound *device, const LOCATED_WAVE &wave);

// The buffer of slot i > 0: a duplicate of slot 0, or where that fails one made from the wave.
IDirectSoundBuffer *make_further_buffer(IDirectSound *device, IDirectSoundBuffer *first, const LOCATED_WAVE &wave) {
    IDirectSoundBuffer *duplicate = nullptr;
    if (first != nullptr && SUCCEEDED(device->DuplicateSoundBuffer(first, &duplicate)) && duplicate != nullptr)
        return duplicate;
    return make_wave_buffer(device, wave);
}

// The 3D-buffer test: the buffer must offer the interface. What the query hands out is released at
// once, whatever the result, so that no reference outlives the test.
// The slot is null before the query, as every test leaves it.
[[gnu::always_inline]] inline bool offers_3d_interface(IDirectSoundBuffer *buffer) {
    const HRESULT result = buffer->QueryInterface(SOUND_3D_BUFFER_IID, reinterpret_cast<void **>(&sound_3d_buffer));
    if (sound_3d_buffer != nullptr) {
        sound_3d_buffer->Release();
        sound_3d_buffer = nullptr;
    }
    return result == 0;
}

}  // namespace

// The wave is located once and every buffer of the object is made from what that lookup found:
// the resource cannot change while the module is loaded, so a second lookup would find the same.
SNDOBJ *CreateSoundObject(IDirectSound *device, LPCSTR name, LONG count) {
    LOCATED_WAVE wave;
    if (!locate_wave(name, &wave)) return nullptr;
    if (count < 1) count = 1;
    // A count whose block size does not fit the heap's size argument is refused, never wrapped.
    if (DWORD(count) > LARGEST_COUNT) return nullptr;
    const SIZE_T bytes = SLOTS_BEFORE_FIRST + SIZE_T(count) * sizeof(IDirectSoundBuffer *);
    SNDOBJ *object = static_cast<SNDOBJ *>(LocalAlloc(LMEM_ZEROINIT, bytes));
    if (object == nullptr) return nullptr;
    object->buffer_count = count;
    object->wave_data = wave.data;
    object->wave_size = wave.size;
    object->buffers()[0] = make_wave_buffer(device, wave);
    for (LONG i = 1; i < count; ++i) {
        object->buffers()[i] = make_further_buffer(device, object->buffers()[0], wave);
        if (object->buffers()[i] == nullptr) {
            DestroySoundObject(object);
            return nullptr;
        }
    }
    return object;
}

void DestroySoundObject(SNDOBJ *object) {
    if (object == nullptr) return;
    for (LONG i = 0; i < object->buffer_count; ++i) {
        if (object->buffers()[i] == nullptr) continue;
        object->buffers()[i]->Release();
        object->buffers()[i] = nullptr;
    }
    LocalFree(object);
}

namespace {

// A lost buffer restored and the object's wave written into it again; null when either fails, and
// then the buffer stays lost and current, so that the next selection tries again. A buffer is lost
// only when another program has taken the sound device: this rare step is a function of its own,
// called only then, so that the selection's common path keeps nothing of the rewrite's.
[[gnu::noinline]] IDirectSoundBuffer *restore_lost_buffer(const SNDOBJ *object, IDirectSoundBuffer *buffer) {
    if (FAILED(buffer->Restore())) return nullptr;
    if (!CopyWaveToBuffer(buffer, object->wave_data, object->wave_size)) return nullptr;
    return buffer;
}

}  // namespace

IDirectSoundBuffer *SelectFreeBuffer(SNDOBJ *object) {
    if (object == nullptr) return nullptr;
    IDirectSoundBuffer *buffer = object->buffers()[object->current_buffer];
    if (buffer == nullptr) return nullptr;
    // A failed status query counts as status 0, neither playing nor lost.
    DWORD status;
    if (FAILED(buffer->GetStatus(&status))) status = 0;
    // Most often the current buffer has stopped and is still there: it is handed out as it is.
    if ((status & (DSBSTATUS_PLAYING | DSBSTATUS_BUFFERLOST)) == 0) return buffer;
    if (status & DSBSTATUS_PLAYING) {
        // A single buffer that plays can be neither played nor set until it ends or is stopped.
        if (object->buffer_count == 1) return nullptr;
        object->current_buffer = next_slot(object);
        buffer = object->buffers()[object->current_buffer];
        if (buffer == nullptr) return nullptr;
        if (FAILED(buffer->GetStatus(&status))) status = 0;
        if (status & DSBSTATUS_PLAYING) {
            // The whole ring plays: the successor's sound is cut off and it is reused from its start.
            buffer->Stop();
            buffer->SetCurrentPosition(0);
        }
    }
    if (status & DSBSTATUS_BUFFERLOST) return restore_lost_buffer(object, buffer);
    return buffer;
}

BOOL PlaySoundObject(SNDOBJ *object, DWORD flags) {
    if (object == nullptr) return 0;
    // Only a single-buffer sound may loop.
    if ((flags & DSBPLAY_LOOPING) && object->buffer_count != 1) return 0;
    IDirectSoundBuffer *buffer = SelectFreeBuffer(object);
    if (buffer == nullptr) return 0;
    return SUCCEEDED(buffer->Play(0, 0, flags)) ? 1 : 0;
}

BOOL StopSoundObject(SNDOBJ *object) {
    if (object == nullptr) return 0;
    for (LONG i = 0; i < object->buffer_count; ++i) {
        IDirectSoundBuffer *buffer = object->buffers()[i];
        if (buffer == nullptr) continue;
        buffer->Stop();
        buffer->SetCurrentPosition(0);
    }
    return 1;
}

IDirectSoundBuffer *CreateWaveBuffer(IDirectSound *device, LPCSTR name) {
    LOCATED_WAVE wave;
    if (!locate_wave(name, &wave)) return nullptr;
    return make_wave_buffer(device, wave);
}

namespace {

// CreateWaveBuffer's steps from the buffer description on, for a wave already located.
[[gnu::always_inline]] inline IDirectSoundBuffer *make_wave_buffer(IDirectSound *device, const LOCATED_WAVE &wave) {
    WAVEFORMATEX spare;
    const WAVEFORMATEX *complete = CompleteWaveFormat(wave.format, &spare);
    if (complete == nullptr || device == nullptr) return nullptr;

    DSBUFFERDESC1 description = {FIVE_FIELD_DESCRIPTION_BYTES, WAVE_BUFFER_FLAGS, wave.size, 0,
                                 const_cast<WAVEFORMATEX *>(complete)};
    IDirectSoundBuffer *buffer;  // set by a creation that succeeds, and read only then
    if (FAILED(device->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&description), &buffer, nullptr)) ||
        buffer == nullptr)
        return nullptr;
    if (!CopyWaveToBuffer(buffer, wave.data, wave.size) || !offers_3d_interface(buffer)) {
        buffer->Release();
        return nullptr;
    }
    return buffer;
}

}  // namespace

BOOL RestoreWaveBuffer(IDirectSoundBuffer *buffer, LPCSTR name) {
    const BYTE *data = nullptr;
    DWORD size = 0;
    if (!LocateWaveResource(sound_module, name, nullptr, &data, &size)) return 0;
    if (buffer == nullptr || FAILED(buffer->Restore())) return 0;
    return CopyWaveToBuffer(buffer, data, size);
}

BOOL CopyWaveToBuffer(IDirectSoundBuffer *buffer, const BYTE *data, DWORD size) {
    if (buffer == nullptr || data == nullptr || size == 0) return 0;
    // A successful lock sets both regions; the second one's length is cleared first all the same,
    // so that a platform that leaves it alone where the span does not wrap gets nothing copied
    // into it.
    void *first, *second;
    DWORD first_bytes, second_bytes = 0;
    if (FAILED(buffer->Lock(0, size, &first, &first_bytes, &second, &second_bytes, 0))) return 0;
    // The two regions cover `size` bytes from the buffer's start; the copy never reads past the
    // wave even where a platform hands out more. The second region is looked at only when the
    // first holds less than the whole wave.
    const DWORD into_first = first_bytes < size ? first_bytes : size;
    copy_bytes(static_cast<BYTE *>(first), data, into_first);
    const DWORD rest = size - into_first;
    if (rest != 0) copy_bytes(static_cast<BYTE *>(second), data + into_first, second_bytes < rest ? second_bytes : rest);
    buffer->Unlock(first, first_bytes, second, second_bytes);
    return 1;
}
