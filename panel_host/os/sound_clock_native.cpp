// The native bench drives the stand-in DirectSound's clock and writes its timeline of clicks.
#include <chrono>
#include <cstdlib>
#include <thread>

#include "panel_host/os/sound_clock.h"
#include "panel_host/text/bench_error.h"
#include "fakes/directsound_control.h"

// Weak: a stand-in platform without the recording device leaves them null, and the bench then has
// no click audio to write.
#pragma weak fake_dsound_set_clock_ms
#pragma weak fake_dsound_timeline_wav

void advance_sound_clock(uint64_t now_ms, bool real_time) {
    if (fake_dsound_set_clock_ms != nullptr) fake_dsound_set_clock_ms(now_ms);
    if (!real_time) return;
    // Each step waits its own length after the previous one was due; after a late step the pace
    // starts afresh from now, rather than running the following steps with no wait to catch up.
    static auto due = std::chrono::steady_clock::now();
    static uint64_t last_ms = 0;
    due += std::chrono::milliseconds(now_ms - last_ms);
    last_ms = now_ms;
    const auto now = std::chrono::steady_clock::now();
    if (due < now) due = now;
    else std::this_thread::sleep_until(due);
}

bool click_audio(std::string &wav, std::string &why) {
    if (fake_dsound_timeline_wav == nullptr) {
        why = "this stand-in platform has no recording DirectSound";
        return false;
    }
    size_t size = 0;
    void *bytes = fake_dsound_timeline_wav(&size);
    if (bytes == nullptr) throw BenchError("the click audio cannot be mixed: too long for a WAV file, or no memory for it");
    wav.assign(static_cast<const char *>(bytes), size);
    std::free(bytes);
    return true;
}
