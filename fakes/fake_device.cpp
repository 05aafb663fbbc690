// The stand-in device and DirectSoundCreate.
#include "fakes/fake_device.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "fakes/fake_buffer.h"
#include "fakes/fake_calls.h"
#include "fakes/fake_misuse_log.h"
#include "fakes/fake_objects.h"

namespace fake_dsound {

namespace {

// Makes devices and buffers, checks the arguments of each call, lets a scripted failure take the
// place of the work, and returns the outcome through record() so that it is logged. Each new
// object is registered by address, which is how DuplicateSoundBuffer gets from an interface
// pointer back to the FakeBuffer behind it. Releasing a device only lowers its count; the object
// stays allocated until forget_everything(), so usable() can still read it and report a late call.
constexpr DWORD SMALLEST_BUFFER = 4;
constexpr DWORD LARGEST_BUFFER = 0x0FFFFFFF;

// The format as the platform reads it: the whole 18-byte record, and for a format other than PCM
// its extra bytes too. Reading them all lets the address sanitizer see a record that ends too soon.
bool read_format(const WAVEFORMATEX *source, WAVEFORMATEX *copy) {
    memcpy(copy, source, sizeof *copy);
    if (copy->wFormatTag != WAVE_FORMAT_PCM && copy->cbSize > 0) {
        uint8_t *extra = static_cast<uint8_t *>(malloc(copy->cbSize));
        if (extra == nullptr) abort();
        memcpy(extra, reinterpret_cast<const uint8_t *>(source) + sizeof *copy, copy->cbSize);
        free(extra);
    }
    // nBlockAlign must agree with the other fields: 16-bit stereo needs 2 * 16 / 8 = 4.
    // nAvgBytesPerSec is not checked, and a format other than PCM is refused only after its extra
    // bytes were read.
    return copy->wFormatTag == WAVE_FORMAT_PCM && (copy->nChannels == 1 || copy->nChannels == 2) &&
           (copy->wBitsPerSample == 8 || copy->wBitsPerSample == 16) && copy->nSamplesPerSec >= 100 &&
           copy->nSamplesPerSec <= 200000 && copy->nBlockAlign == copy->nChannels * copy->wBitsPerSample / 8;
}

// A new buffer of this device, counted as live and findable by address.
FakeBuffer *new_buffer(FakeDevice *device) {
    // The buffer starts with one reference, which the two counts raised below take in.
    FakeBuffer *b = make<FakeBuffer>();
    b->device = device;
    b->interface_3d.owner = b;
    ++device->live_buffers;
    ++objects().live_references;
    add_buffer(b);
    return b;
}

}  // namespace

// A call refused here goes to the misuse log only: it is not recorded as an event and uses up no
// script.
bool FakeDevice::usable(const char *call) {
    if (references > 0) return true;
    char what[100];
    snprintf(what, sizeof what, "%s on a released device", call);
    misuse(what, this);
    return false;
}

HRESULT FakeDevice::QueryInterface(REFIID, void **object) {
    if (object) *object = nullptr;
    return record(FAKE_QUERY_INTERFACE, this, 0, nullptr, E_NOINTERFACE);
}

ULONG FakeDevice::AddRef() {
    if (!usable("AddRef")) return 0;
    ++references;
    ++objects().live_references;
    record(FAKE_ADD_REF, this, 0, nullptr, references);
    return references;
}

ULONG FakeDevice::Release() {
    if (!usable("Release")) return 0;
    --references;
    --objects().live_references;
    record(FAKE_DEVICE_RELEASE, this, 0, nullptr, references);
    // live_buffers also counts a buffer held only through its 3D interface, so that too is
    // reported when the last device reference goes.
    if (references == 0 && live_buffers > 0) misuse("device released while its buffers still live", this);
    return references;
}

HRESULT FakeDevice::SetCooperativeLevel(HWND new_window, DWORD new_level) {
    if (!usable("SetCooperativeLevel")) return DSERR_GENERIC;
    HRESULT result = DS_OK;
    // Only a scripted failure returns here. A scripted success code goes on through the checks and
    // the work, and is returned at the end in place of DS_OK.
    if (scripted(FAKE_SET_COOPERATIVE_LEVEL, &result) && FAILED(result))
        return record(FAKE_SET_COOPERATIVE_LEVEL, this, new_level, new_window, result);
    // Levels 1 to 4 pass. A refused call leaves the earlier window and level in place.
    if (new_level < 1 || new_level > 4)
        return record(FAKE_SET_COOPERATIVE_LEVEL, this, new_level, new_window, DSERR_INVALIDPARAM);
    window = new_window;
    level = new_level;
    return record(FAKE_SET_COOPERATIVE_LEVEL, this, new_level, new_window, result);
}

HRESULT FakeDevice::CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer **buffer, IUnknown *outer) {
    if (!usable("CreateSoundBuffer")) return DSERR_GENERIC;
    // This comes before the output is set to null, since that write needs a valid pointer; from
    // then on each failure leaves the caller with null.
    if (buffer == nullptr) return record(FAKE_CREATE_SOUND_BUFFER, this, 0, nullptr, DSERR_INVALIDPARAM);
    *buffer = nullptr;
    if (description == nullptr || outer != nullptr)
        return record(FAKE_CREATE_SOUND_BUFFER, this, 0, nullptr, DSERR_INVALIDPARAM);
    // Only the five fields that a 20-byte description holds are read from it.
    const DWORD size = description->dwSize;
    if (size != DSBUFFERDESC1_SIZE && size != sizeof(DSBUFFERDESC))
        return record(FAKE_CREATE_SOUND_BUFFER, this, 0, nullptr, DSERR_INVALIDPARAM);
    const DSBUFFERDESC1 *five = reinterpret_cast<const DSBUFFERDESC1 *>(description);
    HRESULT result = DS_OK;
    // The script is asked after the pointer and size checks but before the byte count and format
    // are looked at. A call with a bad dwSize therefore uses up no skip or scripted result, while
    // one with a bad format does.
    if (scripted(FAKE_CREATE_SOUND_BUFFER, &result) && FAILED(result))
        return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, nullptr, result);
    // Both limits are inclusive: 4 bytes pass and 3 do not. The null test must come before
    // read_format(), which reads through the pointer.
    if (five->lpwfxFormat == nullptr || five->dwBufferBytes < SMALLEST_BUFFER || five->dwBufferBytes > LARGEST_BUFFER)
        return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, nullptr, DSERR_INVALIDPARAM);
    WAVEFORMATEX format;
    if (!read_format(five->lpwfxFormat, &format))
        return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, nullptr, DSERR_BADFORMAT);

    // Nothing is made until every check has passed, so a failed call leaves the live counts as
    // they were.
    FakeBuffer *b = new_buffer(this);
    b->description_size = size;
    b->flags = five->dwFlags;
    b->reserved = five->dwReserved;
    // Only the address is kept here; the contents come from the local copy, so they do not depend
    // on the caller's record lasting.
    b->format_address = five->lpwfxFormat;
    b->format = format;
    b->frequency = format.nSamplesPerSec;
    b->take_new_memory(five->dwBufferBytes);
    *buffer = b;
    return record(FAKE_CREATE_SOUND_BUFFER, this, five->dwBufferBytes, b, result);
}

HRESULT FakeDevice::DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **duplicate) {
    if (!usable("DuplicateSoundBuffer")) return DSERR_GENERIC;
    if (duplicate == nullptr) return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, original, DSERR_INVALIDPARAM);
    *duplicate = nullptr;
    // The pointer is looked up by address before it is used, so null or a foreign object gives
    // null here. A source whose own count is 0 still serves while its 3D interface is held.
    FakeBuffer *source = as_fake(original);
    if (source == nullptr || !source->alive())
        return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, original, DSERR_INVALIDPARAM);
    HRESULT result = DS_OK;
    if (scripted(FAKE_DUPLICATE_SOUND_BUFFER, &result) && FAILED(result))
        return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, original, result);
    FakeBuffer *b = new_buffer(this);
    b->flags = source->flags;
    b->format = source->format;
    // The duplicate starts at the format's own rate, not at a frequency set on the source later.
    // Volume and pan likewise keep their defaults of 0.
    b->frequency = source->format.nSamplesPerSec;
    b->duplicate_of = source;
    // Both buffers now use the same bytes, so what is written through one is heard from the other.
    b->share_memory(source->memory);
    *duplicate = b;
    return record(FAKE_DUPLICATE_SOUND_BUFFER, this, 0, b, result);
}

}  // namespace fake_dsound

extern "C" HRESULT WINAPI DirectSoundCreate(LPCGUID device, LPDIRECTSOUND *sound, IUnknown *outer) {
    using namespace fake_dsound;
    if (sound == nullptr) return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, nullptr, DSERR_INVALIDPARAM);
    *sound = nullptr;
    if (outer != nullptr) return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, nullptr, DSERR_INVALIDPARAM);
    // Only the default device, a null GUID, exists. The logged value 1 sets this refusal apart
    // from the others, which log 0.
    if (device != nullptr) return record(FAKE_DIRECTSOUND_CREATE, nullptr, 1, nullptr, DSERR_NODRIVER);
    HRESULT result = DS_OK;
    if (scripted(FAKE_DIRECTSOUND_CREATE, &result) && FAILED(result))
        return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, nullptr, result);
    FakeDevice *d = make<FakeDevice>();
    ++objects().live_references;
    add_device(d);
    *sound = d;
    return record(FAKE_DIRECTSOUND_CREATE, nullptr, 0, d, result);
}
