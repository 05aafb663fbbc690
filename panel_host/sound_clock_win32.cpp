// The Windows bench: DirectSound keeps its own time; the clock only paces a real-time run.
#include <windows.h>

#include "panel_host/sound_clock.h"

void advance_sound_clock(uint64_t now_ms, bool real_time) {
    static const ULONGLONG start = GetTickCount64();
    if (!real_time) return;
    const ULONGLONG due = start + now_ms;
    const ULONGLONG now = GetTickCount64();
    if (due > now) Sleep(DWORD(due - now));
}

bool write_click_audio(const std::string &, std::string &why) {
    why = "the Windows bench plays the clicks on the sound device, which records nothing itself";
    return false;
}
