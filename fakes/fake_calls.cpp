// The event log and the scripted results.
#include "fakes/fake_calls.h"

#include <string.h>

#include "fakes/fake_containers.h"

namespace fake_dsound {

namespace {

struct Script {
    uint32_t skip, times;
    HRESULT result;
};

Script scripts[FAKE_DSOUND_CALL_COUNT];
PlainList<FAKE_DSOUND_EVENT> events;
size_t calls[FAKE_DSOUND_CALL_COUNT];

}  // namespace

// `result` is written only when true is returned, so callers set their default before asking.
bool scripted(FAKE_DSOUND_CALL call, HRESULT *result) {
    Script &s = scripts[call];
    if (s.skip > 0) {
        --s.skip;
        return false;
    }
    if (s.times == 0) return false;
    --s.times;
    *result = s.result;
    return true;
}

HRESULT record(FAKE_DSOUND_CALL call, const void *object, uint64_t value, const void *other, HRESULT result) {
    events.push({call, object, value, other, result});
    ++calls[call];
    return result;
}

void script_result(FAKE_DSOUND_CALL call, uint32_t skip, uint32_t times, HRESULT result) {
    if (call < FAKE_DSOUND_CALL_COUNT) scripts[call] = {skip, times, result};
}

size_t event_count() { return events.count; }

FAKE_DSOUND_EVENT event(size_t index) {
    if (index >= events.count) return {FAKE_DSOUND_CALL_COUNT, nullptr, 0, nullptr, 0};
    return events.items[index];
}

size_t calls_of(FAKE_DSOUND_CALL call) { return call < FAKE_DSOUND_CALL_COUNT ? calls[call] : 0; }

void forget_calls() {
    events.clear();
    memset(scripts, 0, sizeof scripts);
    memset(calls, 0, sizeof calls);
}

}  // namespace fake_dsound
