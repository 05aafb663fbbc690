// The 3D-buffer interface.
#include "fakes/fake_3d_buffer.h"

#include "fakes/fake_buffer.h"
#include "fakes/fake_calls.h"
#include "fakes/fake_misuse_log.h"
#include "fakes/fake_objects.h"

namespace fake_dsound {

// The owner answers for both interfaces, so the event names the buffer as the object called, not
// this interface.
HRESULT Fake3DBuffer::QueryInterface(REFIID riid, void **object) { return owner->QueryInterface(riid, object); }

ULONG Fake3DBuffer::AddRef() {
    // Taken before the count changes, so that note_liveness can tell whether this call crossed
    // between held and released.
    const bool was_alive = owner->alive();
    ++references;
    ++objects().live_references;
    owner->note_liveness(was_alive);
    record(FAKE_ADD_REF, this, 0, nullptr, references);
    return references;
}

ULONG Fake3DBuffer::Release() {
    if (references == 0) {
        misuse("Release on a released 3D-buffer interface", this);
        return 0;
    }
    const bool was_alive = owner->alive();
    --references;
    --objects().live_references;
    owner->note_liveness(was_alive);
    // Recorded before destroy_if_unused, which frees the sound memory if the buffer's own
    // interface holds no reference either.
    record(FAKE_3D_BUFFER_RELEASE, this, 0, owner, references);
    owner->destroy_if_unused();
    return references;
}

}  // namespace fake_dsound
