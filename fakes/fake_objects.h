#pragma once
// Every stand-in device and buffer made since the last reset (released ones too, so that later calls
// on them are seen as misuse), found by address in O(1); the bench's clock; the lock split and the
// play observer that tests set; and the count of references still held.
#include <stddef.h>
#include <stdint.h>

#include "fakes/directsound_control.h"
#include "fakes/fake_containers.h"

namespace fake_dsound {

class FakeDevice;
class FakeBuffer;

struct Objects {
    PlainList<FakeDevice *> devices;
    PlainList<FakeBuffer *> buffers;
    PointerIndex device_index, buffer_index;
    uint64_t live_references = 0;  // on devices, buffers and 3D-buffer interfaces
    uint64_t clock_ms = 0;
    DWORD split_first = 0;
    FAKE_PLAY_OBSERVER observer = nullptr;
    void *observer_context = nullptr;
};

Objects &objects();

void add_device(FakeDevice *device);
void add_buffer(FakeBuffer *buffer);
// The stand-in object at this address, or null when it is not one made since the reset.
FakeDevice *as_fake(const IDirectSound *device);
FakeBuffer *as_fake(const IDirectSoundBuffer *buffer);

// Frees every object, event, script, play and log line; the clock goes back to 0.
void forget_everything();

}  // namespace fake_dsound
