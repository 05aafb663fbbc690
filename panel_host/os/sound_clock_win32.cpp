// The Windows bench: DirectSound keeps its own time; the clock only paces a real-time run.
#include <windows.h>

#include "panel_host/os/sound_clock.h"

void advance_sound_clock(uint64_t now_ms, bool real_time) {
    if (!real_time) return;
    // Each step waits its own length after the previous one was due; after a late step the pace
    // starts afresh from now, rather than running the following steps with no wait to catch up.
    static ULONGLONG due = GetTickCount64();
    static uint64_t last_ms = 0;
    due += now_ms - last_ms;
    last_ms = now_ms;
    const ULONGLONG now = GetTickCount64();
    if (due < now) due = now;
    else Sleep(DWORD(due - now));
}

bool click_audio(std::string &, std::string &why) {
    why = "the Windows bench plays the clicks on the sound device, which records nothing itself";
    return false;
}
