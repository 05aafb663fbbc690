#pragma once
// The Windows and DirectSound names that the gauges and the panel bench use. With gauge_call.h (the
// calling convention and the export marking of the host interface) this header holds every
// difference between the two builds on the gauge side. The Windows build takes the real headers of
// the cross toolchain; the native test build takes the stand-in under platform/native/.
#if defined(_WIN32)
#include <windows.h>
#include <mmreg.h>
#include <dsound.h>
#else
#include "platform/native/windows_api.h"
#endif
