#pragma once
// The one place where the two builds differ for gauge code: the Windows and DirectSound names that
// the gauges and the panel bench use. The Windows build takes the real headers of the cross
// toolchain; the native test build takes the stand-in under platform/native/.
#if defined(_WIN32)
#include <windows.h>
#include <mmreg.h>
#include <dsound.h>
#else
#include "platform/native/windows_api.h"
#endif
