#pragma once
// The calls the stand-in answered: the event log in order, a count per kind of call, and the
// results that tests script for a kind of call.
#include <stddef.h>
#include <stdint.h>

#include "fakes/directsound_control.h"

namespace fake_dsound {

// The scripted result of this call, if one is due (and then true).
bool scripted(FAKE_DSOUND_CALL call, HRESULT *result);
// Logs the call and returns `result`.
HRESULT record(FAKE_DSOUND_CALL call, const void *object, uint64_t value, const void *other, HRESULT result);

void script_result(FAKE_DSOUND_CALL call, uint32_t skip, uint32_t times, HRESULT result);
size_t event_count();
FAKE_DSOUND_EVENT event(size_t index);
size_t calls_of(FAKE_DSOUND_CALL call);
void forget_calls();

}  // namespace fake_dsound
