#pragma once
// The stand-in DirectSound device: its reference count, its cooperative level, the buffers it makes
// and duplicates, and the count of its buffers that still live (so that releasing it while they
// do is seen at once, without looking at every buffer made).
#include <stdint.h>

#include "platform/native/windows_api.h"

namespace fake_dsound {

class FakeDevice final : public IDirectSound {
public:
    uint32_t references = 1;
    uint32_t live_buffers = 0;
    HWND window = nullptr;
    DWORD level = 0;

    bool usable(const char *call);

    HRESULT QueryInterface(REFIID, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT CreateSoundBuffer(LPCDSBUFFERDESC description, IDirectSoundBuffer **buffer, IUnknown *outer) override;
    HRESULT DuplicateSoundBuffer(IDirectSoundBuffer *original, IDirectSoundBuffer **duplicate) override;
    HRESULT SetCooperativeLevel(HWND new_window, DWORD new_level) override;
};

}  // namespace fake_dsound
