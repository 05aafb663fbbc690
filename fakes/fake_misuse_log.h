#pragma once
// The stand-in's misuse log: every call that the platform would not survive or that leaks (a call
// on a released object, a second release, releasing the device while its buffers live, an unlock
// that does not match its lock), counted and described, one line each.
#include <stdint.h>

namespace fake_dsound {

void misuse(const char *what, const void *object);
uint64_t misuse_count();
const char *misuse_report();  // "" when none
void forget_misuse();

}  // namespace fake_dsound
