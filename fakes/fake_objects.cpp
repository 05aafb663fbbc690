// The objects made since the reset.
#include "fakes/fake_objects.h"

#include "fakes/fake_buffer.h"
#include "fakes/fake_calls.h"
#include "fakes/fake_device.h"
#include "fakes/fake_misuse_log.h"
#include "fakes/fake_timeline.h"

namespace fake_dsound {

namespace {
Objects all;
}  // namespace

Objects &objects() { return all; }

void add_device(FakeDevice *device) {
    // The key is the interface address, the one as_fake() is given. The count is read before the
    // push, when it equals the new item's place.
    all.device_index.add(static_cast<IDirectSound *>(device), all.devices.count);
    all.devices.push(device);
}

void add_buffer(FakeBuffer *buffer) {
    all.buffer_index.add(static_cast<IDirectSoundBuffer *>(buffer), all.buffers.count);
    all.buffers.push(buffer);
}

FakeDevice *as_fake(const IDirectSound *device) {
    const size_t i = all.device_index.find(device);
    return i == SIZE_MAX ? nullptr : all.devices.items[i];
}

FakeBuffer *as_fake(const IDirectSoundBuffer *buffer) {
    const size_t i = all.buffer_index.find(buffer);
    return i == SIZE_MAX ? nullptr : all.buffers.items[i];
}

void forget_everything() {
    for (size_t i = 0; i < all.buffers.count; ++i) {
        FakeBuffer *b = all.buffers.items[i];
        // This must come before unmake(): FakeBuffer has no destructor of its own to drop its raw
        // memory pointers.
        b->let_go_of_memory();
        unmake(b);
    }
    for (size_t i = 0; i < all.devices.count; ++i) unmake(all.devices.items[i]);
    all.buffers.clear();
    all.devices.clear();
    all.buffer_index.clear();
    all.device_index.clear();
    all.live_references = 0;
    all.clock_ms = 0;
    all.split_first = 0;
    all.observer = nullptr;
    all.observer_context = nullptr;
    forget_timeline();
    forget_calls();
    forget_misuse();
}

}  // namespace fake_dsound
