// The native bench drives the stand-in DirectSound's clock and writes its timeline of clicks.
#include <chrono>
#include <thread>

#include "panel_host/sound_clock.h"
#include "platform/native/directsound_control.h"

// Weak: a stand-in platform without the recording device leaves them null, and the bench then has
// no click audio to write.
#pragma weak fake_dsound_set_clock_ms
#pragma weak fake_dsound_write_timeline_wav

void advance_sound_clock(uint64_t now_ms, bool real_time) {
    static const auto start = std::chrono::steady_clock::now();
    if (fake_dsound_set_clock_ms != nullptr) fake_dsound_set_clock_ms(now_ms);
    if (real_time) std::this_thread::sleep_until(start + std::chrono::milliseconds(now_ms));
}

bool write_click_audio(const std::string &path, std::string &why) {
    if (fake_dsound_write_timeline_wav == nullptr) {
        why = "this stand-in platform has no recording DirectSound";
        return false;
    }
    if (!fake_dsound_write_timeline_wav(path.c_str())) {
        why = "cannot write " + path;
        return false;
    }
    return true;
}
