#pragma once
// What the sound tests share: small RIFF/WAVE images built in the test, a module of wave resources
// for the library to read, the fixtures that reset the stand-in platform and end every test by
// checking that no reference, block or misuse is left, and a readable trace of the DirectSound
// calls.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "fakes/directsound_control.h"
#include "platform/native/platform_control.h"
#include "sound/gauge_sounds.h"
#include "sound/wave_reader.h"

// One chunk of a test image. The body is `length` bytes unless `written` says fewer were written
// (a chunk that claims more than the image holds); an odd length that is written in full gets its
// pad byte.
struct TestChunk {
    std::string id;           // four characters
    uint32_t length;
    std::vector<uint8_t> body = {};  // empty: the default body for the id
    int64_t written = -1;       // bytes of body actually written; -1: all of them
};

// A PCM format body of `length` bytes: 8-bit mono 22050 Hz, cbSize 0, zeros behind the 18 bytes.
std::vector<uint8_t> pcm_format_body(uint32_t length, uint16_t tag = WAVE_FORMAT_PCM, uint16_t extra = 0);

// "RIFF", the RIFF length (by default what follows it), "WAVE", then the chunks.
std::vector<uint8_t> wave_image(const std::vector<TestChunk> &chunks, int64_t riff_length = -1,
                                const char *riff = "RIFF", const char *form = "WAVE");

// A heap block of exactly the bytes given, so that the address sanitizer sees any read past it.
struct ExactBytes {
    std::unique_ptr<uint8_t[]> bytes;
    size_t size = 0;
    explicit ExactBytes(const std::vector<uint8_t> &from);
    const uint8_t *data() const { return bytes.get(); }
};

// The shipped "CLICK" wave, as the lumatog module embeds it.
const std::vector<uint8_t> &shipped_click();
constexpr uint32_t CLICK_FORMAT_OFFSET = 20;
constexpr uint32_t CLICK_DATA_OFFSET = 58;
constexpr uint32_t CLICK_SAMPLES = 1322;

// A module of RCDATA wave resources for the library to read: "CLICK" (the shipped wave), "FMT16"
// and "FMT14" (the samples behind a "data" chunk, then a 16- or 14-byte "fmt " chunk that ends the
// resource), "BADFMT" (a 13-byte "fmt " chunk, then the samples), "NOISE" (not a wave) and, as a
// bitmap rather than RCDATA, "BITMAPCLICK".
HMODULE test_module();
// The bytes of one of the module's resources.
const ExactBytes &test_resource(const char *name);

// A readable trace of the DirectSound calls since event `from`: "GetStatus#0 Stop#0 Play#0=0x0",
// where #n is the buffer's slot in `object`, or without an object its index among the buffers made
// since the reset; =v is the call's value where it has one, and ! marks a failed result. AddRef and
// Release are left out unless `with_releases`.
std::string dsound_trace(size_t from, const SNDOBJ *object = nullptr, bool with_releases = false);
int buffer_index(const IDirectSoundBuffer *buffer);

// Resets the stand-in platform and the library's module-wide state; at the end checks that no
// reference on a fake object is left, no sound object block is left on the heap, no misuse was
// seen and the 3D slot is empty.
class SoundTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    uint64_t blocks_before = 0;
};

// Also opens a fake device for the object and buffer operations; it is released before the checks.
class DeviceTest : public SoundTest {
protected:
    void SetUp() override;
    void TearDown() override;
    // Ends one case of a table as a test ends (the device released, then the checks), and starts
    // the next on fresh fakes with a new device, so that buffers are counted from 0 again.
    void start_over();
    IDirectSound *device = nullptr;
};

// The checks that end every sound test, for a case of a table.
void expect_nothing_left(uint64_t blocks_before);
