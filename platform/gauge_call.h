#pragma once
// How the gauge code meets the host in each build. With platform.h (the Windows and DirectSound
// names) this header holds every difference between the two builds on the gauge side, and there are
// three here:
//   GAUGE_CALL    the calling convention of every routine that the panel system calls in a gauge
//                 and of every service that it offers to a gauge. Windows plug-in interfaces of the
//                 simulator's era use __stdcall (the callee pops its arguments); the native test
//                 build has a single convention.
//   GAUGE_EXPORT  marks the two data records that a gauge module exports. On Windows the module's
//                 .def file names them, so nothing is needed here; the native build hides every
//                 other symbol.
//   GAUGE_SHIPPED_LAYOUT  1 in the shipped 32-bit Windows build, whose record layouts are what a
//                 host reads and are pinned in host_records.h; 0 in the native build, whose
//                 pointers and doubles are laid out otherwise.
// A 32-bit Linux program that drives the shipped modules (benchmarks/shipped/) declares the same
// calls with the same convention, and pins the same layout (it is built with -malign-double, which
// gives doubles the Windows alignment).
#include <stdint.h>

#if defined(_WIN32)
#define GAUGE_CALL __stdcall
#define GAUGE_EXPORT
#define GAUGE_SHIPPED_LAYOUT (UINTPTR_MAX == 0xFFFFFFFFu)
#elif defined(__i386__)
#define GAUGE_CALL __attribute__((stdcall))
#define GAUGE_EXPORT __attribute__((visibility("default")))
#define GAUGE_SHIPPED_LAYOUT 1
#else
#define GAUGE_CALL
#define GAUGE_EXPORT __attribute__((visibility("default")))
#define GAUGE_SHIPPED_LAYOUT 0
#endif
