// The element operations of the sound library.
#include "sound/gauge_sounds.h"

namespace {

constexpr LONG SINGLE_BUFFER = 1;

SNDOBJ *object_of(PELEMENT_SOUND element) { return element ? element->sound_object : nullptr; }

LONG clamp_signed(LONG value, LONG lowest, LONG highest) {
    return value < lowest ? lowest : (value > highest ? highest : value);
}

DWORD clamp_unsigned(DWORD value, DWORD lowest, DWORD highest) {
    return value < lowest ? lowest : (value > highest ? highest : value);
}

}  // namespace

void InitGaugeSounds(const PELEMENT_SOUND *list, HMODULE module) {
    // A start-up that finds a device still open (no shut-down since the last one) releases it and
    // the list's objects first; replacing them would leak the device and every buffer.
    FreeGaugeSounds(list);
    sound_module = module;
    if (FAILED(DirectSoundCreate(nullptr, &sound_device, nullptr)) || sound_device == nullptr) {
        sound_device = nullptr;
        return;
    }
    // The platform's calls below do not touch the library's state: the device stays as created.
    IDirectSound *const device = sound_device;
    if (FAILED(device->SetCooperativeLevel(GetActiveWindow(), DSSCL_NORMAL))) {
        device->Release();
        sound_device = nullptr;
        return;
    }
    if (list == nullptr || list[0] == nullptr) return;
    const PELEMENT_SOUND *entry = list;
    do {
        (*entry)->sound_object = CreateSoundObject(device, (*entry)->resource_name, SINGLE_BUFFER);
    } while (*++entry != nullptr);
}

void FreeGaugeSounds(const PELEMENT_SOUND *list) {
    if (sound_device == nullptr) return;
    if (list != nullptr && list[0] != nullptr) {
        const PELEMENT_SOUND *entry = list;
        do {
            SNDOBJ *const object = (*entry)->sound_object;
            (*entry)->sound_object = nullptr;
            DestroySoundObject(object);
        } while (*++entry != nullptr);
    }
    sound_device->Release();
    sound_device = nullptr;
}

BOOL PlayGaugeSound(PELEMENT_SOUND element, DWORD flags) { return PlaySoundObject(object_of(element), flags); }

BOOL StopGaugeSound(PELEMENT_SOUND element) { return StopSoundObject(object_of(element)); }

void SetGaugeSoundVolume(PELEMENT_SOUND element, LONG volume) {
    IDirectSoundBuffer *buffer = SelectFreeBuffer(object_of(element));
    if (buffer == nullptr) return;
    buffer->SetVolume(clamp_signed(volume, SOUND_VOLUME_LOWEST, SOUND_VOLUME_HIGHEST));
}

void SetGaugeSoundPan(PELEMENT_SOUND element, LONG pan) {
    IDirectSoundBuffer *buffer = SelectFreeBuffer(object_of(element));
    if (buffer == nullptr) return;
    buffer->SetPan(clamp_signed(pan, SOUND_PAN_LEFT, SOUND_PAN_RIGHT));
}

void SetGaugeSoundFrequency(PELEMENT_SOUND element, DWORD frequency) {
    IDirectSoundBuffer *buffer = SelectFreeBuffer(object_of(element));
    if (buffer == nullptr) return;
    buffer->SetFrequency(clamp_unsigned(frequency, SOUND_FREQUENCY_LOWEST, SOUND_FREQUENCY_HIGHEST));
}
