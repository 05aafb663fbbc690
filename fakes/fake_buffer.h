#pragma once
// A stand-in sound buffer: its sound memory (shared with its duplicates), its play state as the
// bench's clock moves, its pending lock, its controls and the counts of what it was asked, and its
// 3D-buffer interface.
#include <stddef.h>
#include <stdint.h>

#include "fakes/directsound_control.h"
#include "fakes/fake_3d_buffer.h"

namespace fake_dsound {

class FakeDevice;
struct SampleSnapshot;

// Sound memory, shared by a buffer and its duplicates.
struct SoundMemory {
    uint8_t *bytes;
    DWORD size;
    uint32_t users;            // buffers that use it
    SampleSnapshot *snapshot;  // a copy of the bytes as they are now, held for the timeline; or null
};

class FakeBuffer final : public IDirectSoundBuffer {
public:
    FakeDevice *device = nullptr;
    uint32_t references = 1;
    Fake3DBuffer interface_3d;
    DWORD description_size = 0, flags = 0, reserved = 0;
    const void *format_address = nullptr;
    WAVEFORMATEX format = {};
    const FakeBuffer *duplicate_of = nullptr;
    SoundMemory *memory = nullptr;
    uint32_t plays = 0, stops = 0, position_sets = 0, restores = 0, locks = 0, unlocks = 0;
    DWORD last_play_flags = 0;
    LONG volume = 0, pan = 0;
    DWORD frequency = 0;
    bool lost = false;
    FAKE_PLAYING mode = FAKE_PLAYING_BY_CLOCK;
    // Playing by the clock: from play_start_ms at play_position until the end, unless looping.
    bool started = false, looping = false;
    uint64_t play_start_ms = 0;
    DWORD play_position = 0;
    DWORD position = 0;
    size_t timeline_index = 0;
    // The pending lock: the staging blocks handed out, copied into the memory at Unlock.
    bool locked = false;
    uint8_t *region[2] = {nullptr, nullptr};
    DWORD region_bytes[2] = {0, 0};
    DWORD region_at[2] = {0, 0};  // where each region lies in the memory

    // Memory of `bytes` zero bytes, used by this buffer alone; or the memory of `original`.
    void take_new_memory(DWORD bytes);
    void share_memory(SoundMemory *original);
    // Drops this buffer's use of its memory and its staging blocks (at release and at reset).
    void let_go_of_memory();

    bool alive() const { return references > 0 || interface_3d.references > 0; }
    // Keeps the device's count of live buffers right after a reference count changed.
    void note_liveness(bool was_alive);
    DWORD frame_bytes() const { return format.nBlockAlign ? format.nBlockAlign : 1; }
    uint64_t end_ms() const;
    void follow_clock();
    bool playing();
    bool usable(const char *call);
    void destroy_if_unused();

    HRESULT QueryInterface(REFIID riid, void **object) override;
    ULONG AddRef() override;
    ULONG Release() override;
    HRESULT GetStatus(LPDWORD status) override;
    HRESULT Lock(DWORD offset, DWORD bytes, LPVOID *first, LPDWORD first_bytes, LPVOID *second,
                 LPDWORD second_bytes, DWORD lock_flags) override;
    HRESULT Play(DWORD reserved1, DWORD priority, DWORD play_flags) override;
    HRESULT SetCurrentPosition(DWORD new_position) override;
    HRESULT SetVolume(LONG value) override;
    HRESULT SetPan(LONG value) override;
    HRESULT SetFrequency(DWORD value) override;
    HRESULT Stop() override;
    HRESULT Unlock(LPVOID first, DWORD first_bytes, LPVOID second, DWORD second_bytes) override;
    HRESULT Restore() override;
};

}  // namespace fake_dsound
