#pragma once
// The calling convention of every routine that the panel system calls in a gauge and of every
// service that the panel system offers to a gauge. Windows plug-in interfaces of the simulator's era
// use __stdcall (the callee pops its arguments); the native test build has a single convention.
// A 32-bit Linux program that drives the shipped modules (the benchmarks) declares the same calls
// with the same convention.
#if defined(_WIN32)
#define GAUGE_CALL __stdcall
#elif defined(__i386__)
#define GAUGE_CALL __attribute__((stdcall))
#else
#define GAUGE_CALL
#endif

// Marks the two data records that a gauge module exports. On Windows the module's .def file names
// them, so nothing is needed here; the native build hides every other symbol.
#if defined(_WIN32)
#define GAUGE_EXPORT
#else
#define GAUGE_EXPORT __attribute__((visibility("default")))
#endif
