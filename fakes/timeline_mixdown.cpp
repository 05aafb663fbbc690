// Mixdown of the bench's sound timeline into a WAV file.
#include "fakes/timeline_mixdown.h"

#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

namespace {

// Turns timeline entries into a mono 16-bit WAV image in two passes: each play is resampled and
// summed into a 32-bit mix, then the sums are clamped and written behind a 44-byte header.
// timeline_mixdown picks the length, has mix_play add each entry and hands the mix to wav_bytes;
// write_timeline_mixdown puts the result on disk. No state is kept between calls.
constexpr DWORD MIX_RATE = 22050;

// One source frame as a signed 16-bit value, the channels averaged.
int32_t frame_value(const TimelineEntry &e, DWORD frame) {
    const DWORD frame_bytes = e.channels * (e.bits / 8);
    const uint8_t *p = e.samples + size_t(frame) * frame_bytes;
    int32_t sum = 0;
    for (WORD c = 0; c < e.channels; ++c) {
        if (e.bits == 8) {
            sum += (int32_t(p[c]) - 128) * 256;
        } else {
            sum += int16_t(uint16_t(p[2 * c] | (p[2 * c + 1] << 8)));
        }
    }
    return e.channels ? sum / e.channels : 0;
}

void mix_play(const TimelineEntry &e, int32_t *mix, uint64_t mix_frames, uint64_t until_ms) {
    const DWORD frame_bytes = e.channels * (e.bits / 8);
    // A zero frame size would divide by zero below, and a zero frequency would hold one source
    // frame for the whole play.
    if (frame_bytes == 0 || e.frequency == 0) return;
    const uint64_t frames = e.size / frame_bytes;
    const uint64_t first_frame = e.start_position / frame_bytes;
    const uint64_t end_ms = e.play.end_ms < until_ms ? e.play.end_ms : until_ms;
    // Start and end are both converted from clock time, rounding down (10 ms gives frame 220), so
    // a play that starts where another ends meets it without gap or overlap.
    const uint64_t begin = e.play.start_ms * MIX_RATE / 1000;
    const uint64_t end = end_ms * MIX_RATE / 1000;
    // The volume is an attenuation in hundredths of a decibel.
    const double gain = e.volume < 0 ? pow(10.0, e.volume / 2000.0) : 1.0;
    const bool loops = (e.play.flags & DSBPLAY_LOOPING) != 0;
    for (uint64_t n = begin; n < end && n < mix_frames; ++n) {
        // Takes the source frame at or before the wanted moment, without interpolation: at 11025
        // Hz the play's first four mix frames read source frames 0, 0, 1, 1 past first_frame.
        uint64_t source = first_frame + (n - begin) * e.frequency / MIX_RATE;
        if (source >= frames) {
            if (!loops) break;
            // A loop wraps to the start of the buffer, not to first_frame.
            source %= frames;
        }
        mix[n] += int32_t(frame_value(e, DWORD(source)) * gain);
    }
}

void put_u16(uint8_t *&at, uint32_t v) {
    *at++ = uint8_t(v & 0xFF);
    *at++ = uint8_t((v >> 8) & 0xFF);
}

void put_u32(uint8_t *&at, uint32_t v) {
    put_u16(at, v & 0xFFFF);
    put_u16(at, v >> 16);
}

void put_text(uint8_t *&at, const char *text) {
    const size_t length = strlen(text);
    memcpy(at, text, length);
    at += length;
}

// The WAV file of `frames` mixed frames, in a buffer of malloc's (null when there is no memory).
uint8_t *wav_bytes(const int32_t *mix, uint64_t frames, size_t *size) {
    const uint32_t data_bytes = uint32_t(frames * 2);
    *size = 44 + size_t(data_bytes);
    uint8_t *bytes = static_cast<uint8_t *>(malloc(*size));
    if (bytes == nullptr) return nullptr;
    uint8_t *at = bytes;
    put_text(at, "RIFF");
    put_u32(at, 36 + data_bytes);
    put_text(at, "WAVEfmt ");
    put_u32(at, 16);
    put_u16(at, WAVE_FORMAT_PCM);
    put_u16(at, 1);
    put_u32(at, MIX_RATE);
    put_u32(at, MIX_RATE * 2);
    put_u16(at, 2);
    put_u16(at, 16);
    put_text(at, "data");
    put_u32(at, data_bytes);
    for (uint64_t n = 0; n < frames; ++n) {
        // Clamped only after all plays are summed, so loud plays of opposite sign can still
        // cancel.
        const int32_t v = mix[n] > 32767 ? 32767 : (mix[n] < -32768 ? -32768 : mix[n]);
        put_u16(at, uint16_t(int16_t(v)));
    }
    return bytes;
}

}  // namespace

uint8_t *timeline_mixdown(const TimelineEntry *entries, size_t count, uint64_t clock_ms, size_t *size) {
    uint64_t until_ms = clock_ms, length_ms = clock_ms;
    for (size_t i = 0; i < count; ++i) {
        const uint64_t end = entries[i].play.end_ms;
        // An end of UINT64_MAX does not lengthen the file; mix_play cuts such a play at until_ms.
        if (end != UINT64_MAX && end > length_ms) length_ms = end;
    }
    const uint64_t frames = length_ms * MIX_RATE / 1000;
    if (frames > 0xFFFFFFFFull / 4) return nullptr;
    // Zeroed because plays add to it. At least one element is requested, since calloc of zero may
    // return null, which would be taken for lack of memory.
    int32_t *mix = static_cast<int32_t *>(calloc(frames ? frames : 1, sizeof(int32_t)));
    if (mix == nullptr) return nullptr;
    if (until_ms < length_ms) until_ms = length_ms;
    for (size_t i = 0; i < count; ++i) mix_play(entries[i], mix, frames, until_ms);
    uint8_t *bytes = wav_bytes(mix, frames, size);
    free(mix);
    return bytes;
}

bool write_timeline_mixdown(const TimelineEntry *entries, size_t count, uint64_t clock_ms, const char *path) {
    size_t size = 0;
    uint8_t *bytes = timeline_mixdown(entries, count, clock_ms, &size);
    if (bytes == nullptr) return false;
    // Room for ".tmp" and the terminating zero.
    const size_t tmp_size = strlen(path) + 5;
    char *tmp = static_cast<char *>(malloc(tmp_size));
    if (tmp == nullptr) abort();
    snprintf(tmp, tmp_size, "%s.tmp", path);
    FILE *f = fopen(tmp, "wb");
    bool written = f != nullptr && fwrite(bytes, 1, size, f) == size;
    if (f != nullptr) written = fflush(f) == 0 && ferror(f) == 0 && fclose(f) == 0 && written;
    free(bytes);
    if (written) written = rename(tmp, path) == 0;
    if (!written) remove(tmp);
    free(tmp);
    return written;
}
