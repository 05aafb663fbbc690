#pragma once
// The panel's clock as the click sound hears it. The Windows bench plays through the real
// DirectSound, which keeps its own time, so the clock there only paces the run when asked to; the
// native bench drives the stand-in DirectSound's clock, which places every click on a timeline
// that can be written out as a WAV file.
#include <cstdint>
#include <string>

// The scenario's clock has reached `now_ms`; `real_time` also waits until that much time has
// passed since the first call, so that sounds are heard as the simulator would space them.
void advance_sound_clock(uint64_t now_ms, bool real_time);

// The click audio of the run so far as the bytes of a WAV file. Returns false, with the reason in
// `why`, when this build of the bench records none (the Windows bench's audio goes to the sound
// device). Throws BenchError when it records but cannot make the file (too long, no memory).
bool click_audio(std::string &wav, std::string &why);
