// The stand-in DirectSound as the native bench's recording device: plays placed on its clock, a
// status that follows the clock, and the mixdown into one WAV file.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>

#include "tests/sound/sound_test_support.h"

namespace {

struct Wav {
    uint16_t format = 0, channels = 0, bits = 0;
    uint32_t rate = 0;
    std::vector<int16_t> samples;
};

// Reads four bytes, lowest first, so at + 3 must lie inside b. The hex bytes 22 56 00 00 give
// 0x5622, or 22050. The top byte is widened before its shift, which could otherwise run into the
// sign bit of an int.
uint32_t word_at(const std::vector<uint8_t> &b, size_t at) {
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

bool read_wav(const std::string &path, Wav *wav) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    if (b.size() < 44 || std::string(b.begin(), b.begin() + 4) != "RIFF" ||
        std::string(b.begin() + 8, b.begin() + 16) != "WAVEfmt " || std::string(b.begin() + 36, b.begin() + 40) != "data")
        return false;
    // word_at takes two neighbouring 16-bit fields together; the cast keeps the lower one.
    wav->format = uint16_t(word_at(b, 20));
    wav->channels = uint16_t(word_at(b, 22));
    wav->rate = word_at(b, 24);
    wav->bits = uint16_t(word_at(b, 34));
    const uint32_t bytes = word_at(b, 40);
    // Both lengths must fit the file: 4410 samples make 8820 data bytes, a file of 8864 and a RIFF
    // size of 8856, which leaves out its own 8-byte head.
    if (b.size() != 44 + size_t(bytes) || word_at(b, 4) != 36 + bytes) return false;
    for (size_t i = 44; i + 1 < b.size(); i += 2) wav->samples.push_back(int16_t(b[i] | b[i + 1] << 8));
    return true;
}

std::string temporary_path(const char *name) {
    return ::testing::TempDir() + "/" + name + "_" + std::to_string(getpid()) + ".wav";
}

bool file_exists(const std::string &path) { return std::ifstream(path).good(); }

class RecordingDevice : public DeviceTest {};

TEST_F(RecordingDevice, PlaysFollowTheClockAndMixIntoAWav) {
    SNDOBJ *object = CreateSoundObject(device, "CLICK", 1);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(PlaySoundObject(object, 0), 1);
    fake_dsound_set_clock_ms(59);
    // The click lasts 1322 / 22050 s, about 59.95 ms. An object with one buffer refuses a play
    // while that buffer is busy, and the refusal adds nothing to the timeline.
    EXPECT_EQ(PlaySoundObject(object, 0), 0) << "1322 samples at 22050 Hz still play at 59 ms";
    fake_dsound_set_clock_ms(60);
    EXPECT_FALSE(fake_dsound_buffer_info(object->buffers()[0]).playing) << "ended by 60 ms";
    fake_dsound_set_clock_ms(100);
    ASSERT_EQ(PlaySoundObject(object, 0), 1) << "again after its end";
    fake_dsound_set_clock_ms(200);

    ASSERT_EQ(fake_dsound_timeline_count(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const FAKE_TIMELINE_PLAY play = fake_dsound_timeline_play(i);
        EXPECT_EQ(play.buffer, object->buffers()[0]);
        EXPECT_EQ(play.start_ms, 100u * i);
        EXPECT_EQ(play.end_ms, 100u * i + 60) << "play " << i;
    }

    const std::string path = temporary_path("timeline");
    ASSERT_TRUE(fake_dsound_write_timeline_wav(path.c_str()));
    EXPECT_FALSE(file_exists(path + ".tmp"));
    Wav wav;
    ASSERT_TRUE(read_wav(path, &wav)) << "not a WAV file: " << path;
    std::remove(path.c_str());
    EXPECT_EQ(wav.format, 1);
    EXPECT_EQ(wav.channels, 1);
    EXPECT_EQ(wav.bits, 16);
    EXPECT_EQ(wav.rate, 22050u);
    ASSERT_EQ(wav.samples.size(), 200u * 22050 / 1000) << "as long as the clock";
    // Each play holds the click's samples from its start, 8-bit widened to 16-bit; silence between.
    const uint8_t *click = test_resource("CLICK").data() + CLICK_DATA_OFFSET;
    // The second play began at 100 ms, which is frame 2205.
    for (size_t start : {size_t(0), size_t(2205)}) {
        size_t wrong = 0;
        for (size_t k = 0; k < CLICK_SAMPLES; ++k)
            if (wav.samples[start + k] != (int(click[k]) - 128) * 256) ++wrong;
        EXPECT_EQ(wrong, 0u) << "samples unlike the click in the play at frame " << start;
    }
    size_t sounding = 0;
    for (size_t n = CLICK_SAMPLES; n < 2205; ++n) sounding += wav.samples[n] != 0;
    EXPECT_EQ(sounding, 0u) << "frames sounding between the two plays";
    DestroySoundObject(object);
}

TEST_F(RecordingDevice, StopEndsAPlayAndLoopingLastsUntilStopped) {
    SNDOBJ *object = CreateSoundObject(device, "CLICK", 1);
    ASSERT_NE(object, nullptr);
    ASSERT_EQ(PlaySoundObject(object, DSBPLAY_LOOPING), 1);
    // A looping play has no end until a stop puts the clock's time in place of this mark.
    EXPECT_EQ(fake_dsound_timeline_play(0).end_ms, UINT64_MAX);
    fake_dsound_set_clock_ms(250);
    EXPECT_EQ(StopSoundObject(object), 1);
    EXPECT_EQ(fake_dsound_timeline_play(0).end_ms, 250u);

    const std::string path = temporary_path("looping");
    ASSERT_TRUE(fake_dsound_write_timeline_wav(path.c_str()));
    Wav wav;
    ASSERT_TRUE(read_wav(path, &wav));
    std::remove(path.c_str());
    // The click repeats every 1322 frames until the stop at frame 5512.
    const uint8_t *click = test_resource("CLICK").data() + CLICK_DATA_OFFSET;
    // 250 ms are 5512.5 frames and the half is dropped: four full rounds of 1322 and 224 frames of
    // a fifth.
    ASSERT_EQ(wav.samples.size(), 5512u);
    size_t wrong = 0;
    for (size_t n = 0; n < wav.samples.size(); ++n)
        if (wav.samples[n] != (int(click[n % CLICK_SAMPLES]) - 128) * 256) ++wrong;
    EXPECT_EQ(wrong, 0u) << "frames unlike the looping click";
    DestroySoundObject(object);
}

TEST_F(RecordingDevice, AnUnwritableWavIsReportedAndLeavesNoTemporaryFile) {
    const std::string path = ::testing::TempDir() + "/no_such_folder_" + std::to_string(getpid()) + "/out.wav";
    EXPECT_FALSE(fake_dsound_write_timeline_wav(path.c_str()));
    EXPECT_FALSE(file_exists(path + ".tmp"));
}

}  // namespace
