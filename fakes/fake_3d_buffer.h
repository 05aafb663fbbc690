#pragma once
// The 3D-buffer interface of a stand-in buffer made with DSBCAPS_CTRL3D: its own reference count,
// and a Release that lets the buffer go once no reference of either interface is left.
#include <stdint.h>

#include "platform/native/windows_api.h"

namespace fake_dsound {

class FakeBuffer;

class Fake3DBuffer final : public IDirectSound3DBuffer {
public:
    FakeBuffer *owner = nullptr;
    uint32_t references = 0;

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
};

}  // namespace fake_dsound
