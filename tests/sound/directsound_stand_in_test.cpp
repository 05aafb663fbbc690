// The stand-in DirectSound's own bookkeeping: every buffer made since the reset stays findable by
// its address, references and live buffers are counted as they change, and each play keeps the
// samples it started with while later plays of unchanged memory share them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

#include "tests/sound/sound_test_support.h"

namespace {

constexpr DWORD TENTH_OF_A_SECOND = 2205;  // bytes of 8-bit mono at 22050 Hz

WAVEFORMATEX mono_8_bit() { return {WAVE_FORMAT_PCM, 1, 22050, 22050, 1, 8, 0}; }

IDirectSoundBuffer *make_buffer(IDirectSound *device, WAVEFORMATEX *format, DWORD flags = DSBCAPS_CTRL3D) {
    DSBUFFERDESC1 description = {DSBUFFERDESC1_SIZE, flags, TENTH_OF_A_SECOND, 0, format};
    IDirectSoundBuffer *buffer = nullptr;
    EXPECT_EQ(device->CreateSoundBuffer(reinterpret_cast<LPCDSBUFFERDESC>(&description), &buffer, nullptr), DS_OK);
    return buffer;
}

// Fills the whole buffer with one sample value through a lock.
void fill(IDirectSoundBuffer *buffer, uint8_t value) {
    void *first = nullptr, *second = nullptr;
    DWORD first_bytes = 0, second_bytes = 0;
    ASSERT_EQ(buffer->Lock(0, TENTH_OF_A_SECOND, &first, &first_bytes, &second, &second_bytes, 0), DS_OK);
    memset(first, value, first_bytes);
    if (second_bytes) memset(second, value, second_bytes);
    ASSERT_EQ(buffer->Unlock(first, first_bytes, second, second_bytes), DS_OK);
}

// The 16-bit samples of a mixdown WAV (44-byte header).
std::vector<int16_t> mixdown_samples() {
    const std::string path = ::testing::TempDir() + "/stand_in_" + std::to_string(getpid()) + ".wav";
    EXPECT_TRUE(fake_dsound_write_timeline_wav(path.c_str()));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> b{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::remove(path.c_str());
    std::vector<int16_t> samples;
    for (size_t i = 44; i + 1 < b.size(); i += 2) samples.push_back(int16_t(b[i] | b[i + 1] << 8));
    return samples;
}

class DirectSoundStandIn : public DeviceTest {};

TEST_F(DirectSoundStandIn, EachPlayKeepsTheSamplesItStartedWith) {
    WAVEFORMATEX format = mono_8_bit();
    IDirectSoundBuffer *buffer = make_buffer(device, &format);
    ASSERT_NE(buffer, nullptr);
    IDirectSoundBuffer *duplicate = nullptr;
    ASSERT_EQ(device->DuplicateSoundBuffer(buffer, &duplicate), DS_OK);
    // Plays at 0, 100, 200, 300 and 400 ms: the memory rewritten before the second, unchanged before
    // the third, played through the duplicate for the fourth, lost (zeroed) before the fifth.
    struct Play {
        IDirectSoundBuffer *through;
        int rewrite;  // -1: leave the memory as it is
        bool lose;
        uint8_t heard;
    };
    const Play plays[] = {{buffer, 200, false, 200}, {buffer, 50, false, 50}, {buffer, -1, false, 50},
                          {duplicate, -1, false, 50}, {buffer, -1, true, 0}};
    for (size_t i = 0; i < std::size(plays); ++i) {
        fake_dsound_set_clock_ms(100 * i);
        if (plays[i].rewrite >= 0) fill(buffer, uint8_t(plays[i].rewrite));
        if (plays[i].lose) {
            fake_dsound_lose_buffer(buffer);
            ASSERT_EQ(buffer->Restore(), DS_OK);
        }
        ASSERT_EQ(plays[i].through->Play(0, 0, 0), DS_OK) << "play " << i;
    }
    fake_dsound_set_clock_ms(500);
    ASSERT_EQ(fake_dsound_timeline_count(), std::size(plays));
    const std::vector<int16_t> samples = mixdown_samples();
    ASSERT_EQ(samples.size(), 5u * TENTH_OF_A_SECOND);
    for (size_t i = 0; i < std::size(plays); ++i) {
        const int16_t expected = int16_t((int(plays[i].heard) - 128) * 256);
        size_t wrong = 0;
        for (size_t k = 0; k < TENTH_OF_A_SECOND; ++k) wrong += samples[i * TENTH_OF_A_SECOND + k] != expected;
        EXPECT_EQ(wrong, 0u) << "samples of play " << i << " unlike " << int(plays[i].heard)
                             << "; first one heard: " << samples[i * TENTH_OF_A_SECOND];
    }
    duplicate->Release();
    buffer->Release();
}

TEST_F(DirectSoundStandIn, EveryBufferMadeStaysFoundAndCounted) {
    WAVEFORMATEX format = mono_8_bit();
    // Far more buffers than the address index starts with, each released at once.
    constexpr size_t MADE = 500;
    for (size_t i = 0; i < MADE; ++i) {
        IDirectSoundBuffer *b = make_buffer(device, &format);
        ASSERT_NE(b, nullptr);
        EXPECT_EQ(b->Release(), 0u);
    }
    ASSERT_EQ(fake_dsound_buffer_count(), MADE);
    size_t unknown = 0;
    for (size_t i = 0; i < MADE; ++i) {
        const FAKE_BUFFER_INFO info = fake_dsound_buffer_info(fake_dsound_buffer(i));
        unknown += !info.known || info.references != 0;
    }
    EXPECT_EQ(unknown, 0u) << "buffers not found, or still referenced";
    int not_a_buffer = 0;
    EXPECT_FALSE(fake_dsound_buffer_info(reinterpret_cast<IDirectSoundBuffer *>(&not_a_buffer)).known);
    EXPECT_FALSE(fake_dsound_device_info(reinterpret_cast<IDirectSound *>(&not_a_buffer)).known);
    EXPECT_EQ(fake_dsound_live_references(), 1u) << fake_dsound_describe_live();
    EXPECT_EQ(fake_dsound_calls_of(FAKE_CREATE_SOUND_BUFFER), MADE);
    // A released buffer's record stays: a call on it is misuse.
    EXPECT_EQ(fake_dsound_buffer(MADE - 1)->Play(0, 0, 0), DSERR_GENERIC);
    EXPECT_EQ(fake_dsound_misuse_count(), 1u);
    device->Release();
    device = nullptr;
    fake_dsound_reset();  // forgets the misuse that this test made on purpose
}

TEST_F(DirectSoundStandIn, ADeviceReleasedWhileA3DInterfaceKeepsItsBufferIsMisuse) {
    WAVEFORMATEX format = mono_8_bit();
    IDirectSoundBuffer *buffer = make_buffer(device, &format);
    ASSERT_NE(buffer, nullptr);
    IDirectSound3DBuffer *interface_3d = nullptr;
    const GUID iid_3d = {0x279AFA86, 0x4981, 0x11CE, {0xA5, 0x21, 0x00, 0x20, 0xAF, 0x0B, 0xE5, 0x60}};
    ASSERT_EQ(buffer->QueryInterface(iid_3d, reinterpret_cast<void **>(&interface_3d)), S_OK);
    EXPECT_EQ(fake_dsound_live_references(), 3u) << fake_dsound_describe_live();
    EXPECT_EQ(buffer->Release(), 0u);
    EXPECT_EQ(fake_dsound_live_references(), 2u) << "the device and the 3D interface:\n" << fake_dsound_describe_live();
    EXPECT_EQ(device->Release(), 0u);
    device = nullptr;
    EXPECT_EQ(fake_dsound_misuse_count(), 1u);
    EXPECT_NE(std::string(fake_dsound_misuse_report()).find("device released while its buffers still live"),
              std::string::npos)
        << fake_dsound_misuse_report();
    EXPECT_EQ(interface_3d->Release(), 0u);
    EXPECT_EQ(fake_dsound_live_references(), 0u) << fake_dsound_describe_live();
    EXPECT_EQ(fake_dsound_buffer_info(buffer).memory, nullptr) << "the memory goes with the last reference";
    fake_dsound_reset();  // forgets the misuse that this test made on purpose
}

}  // namespace
