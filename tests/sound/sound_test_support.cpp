/*
 * Builds wave images in memory, serves them to the library as a resource module, and brackets the
 * sound tests with resets and leak checks. Chunk descriptions become bytes in wave_image(),
 * ExactBytes blocks hold copies of them, and one static TestModule points its resource table at
 * those blocks. The trace functions turn the DirectSound fake's event log into text that a test
 * can compare. The closing checks compare against blocks_before from SetUp(), and have to run
 * after the device is released and before the fakes are reset.
 */
#include "tests/sound/sound_test_support.h"

#include <cstring>
#include <map>

extern "C" PLATFORM_MODULE gauge_module_resources;  // lumatog's embedded resources

namespace {

// Low byte first, as RIFF stores its numbers: 1322 (0x52A) becomes 2A 05 00 00.
void put_word(std::vector<uint8_t> &out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(uint8_t(v >> (8 * i)));
}

// Fills a short id with blanks and cuts a long one to four characters. A zero inside the string
// counts as a character, so a four-character "fmt\0" stays different from "fmt ".
void put_id(std::vector<uint8_t> &out, const std::string &id) {
    for (size_t i = 0; i < 4; ++i) out.push_back(i < id.size() ? uint8_t(id[i]) : uint8_t(' '));
}

// The default body, as far as it is written.
std::vector<uint8_t> default_body(const TestChunk &c) {
    // Sized by what is written, not by the claimed length: a chunk that claims 0xFFFFFFF8 bytes
    // with 4 written takes 4 bytes of memory.
    const uint32_t bytes = c.written < 0 ? c.length : uint32_t(c.written);
    if (c.id == "fmt ") return pcm_format_body(bytes);
    std::vector<uint8_t> body(bytes);
    for (size_t i = 0; i < body.size(); ++i) body[i] = uint8_t(0x80 + i % 7);
    return body;
}

std::vector<uint8_t> samples_of_click() {
    const std::vector<uint8_t> &click = shipped_click();
    return {click.begin() + CLICK_DATA_OFFSET, click.end()};
}

struct TestResource {
    uint32_t type;
    ExactBytes bytes;
};

struct TestModule {
    std::map<std::string, TestResource> resources;  // nodes stay put: the table points into them
    std::vector<PLATFORM_RESOURCE> table;
    PLATFORM_MODULE module{};

    TestModule() {
        const std::vector<uint8_t> samples = samples_of_click();
        const uint32_t n = uint32_t(samples.size());
        add("CLICK", 10, shipped_click());
        add("FMT16", 10, wave_image({{"data", n, samples}, {"fmt ", 16}}));
        add("FMT14", 10, wave_image({{"data", n, samples}, {"fmt ", 14}}));
        add("BADFMT", 10, wave_image({{"fmt ", 13}, {"data", n, samples}}));
        add("NOISE", 10, std::vector<uint8_t>(64, 0x55));
        add("BITMAPCLICK", 2, shipped_click());
        // Runs after the last add(), because module then takes the finished table's address and
        // count. A resource added later would be in the map but not in the table.
        for (auto &entry : resources)
            table.push_back({entry.second.type, nullptr, 0, entry.first.c_str(), 0x0809, entry.second.bytes.data(),
                             uint32_t(entry.second.bytes.size)});
        module = {table.data(), uint32_t(table.size())};
    }
    void add(const char *name, uint32_t type, const std::vector<uint8_t> &image) {
        resources.emplace(name, TestResource{type, ExactBytes(image)});
    }
};

TestModule &the_module() {
    static TestModule m;
    return m;
}

}  // namespace

// Cuts or extends an 18-byte record, so the length decides which fields exist: 14 bytes end before
// the bits per sample, and 17 bytes keep only the low byte of extra.
std::vector<uint8_t> pcm_format_body(uint32_t length, uint16_t tag, uint16_t extra) {
    std::vector<uint8_t> full = {uint8_t(tag), uint8_t(tag >> 8), 1, 0, 0x22, 0x56, 0, 0, 0x22, 0x56, 0, 0,
                                 1, 0, 8, 0, uint8_t(extra), uint8_t(extra >> 8)};
    full.resize(length, 0);
    return full;
}

std::vector<uint8_t> wave_image(const std::vector<TestChunk> &chunks, int64_t riff_length, const char *riff,
                                const char *form) {
    std::vector<uint8_t> out;
    put_id(out, riff);
    put_word(out, 0);
    put_id(out, form);
    for (const TestChunk &c : chunks) {
        put_id(out, c.id);
        put_word(out, c.length);
        // With written at -1, a body given by the caller goes out at its own size, so it has to
        // match length for the next chunk to start where the length says.
        std::vector<uint8_t> body = c.body.empty() && c.length > 0 ? default_body(c) : c.body;
        const size_t written = c.written < 0 ? body.size() : size_t(c.written);
        body.resize(written, 0);
        out.insert(out.end(), body.begin(), body.end());
        if (c.written < 0 && (c.length & 1)) out.push_back(0);
    }
    // The RIFF length leaves out the first 8 bytes: an 18-byte "fmt " and a 4-byte "data" make an
    // image of 50 bytes, so 42 goes into bytes 4 to 7.
    const uint32_t length = riff_length < 0 ? uint32_t(out.size() - 8) : uint32_t(riff_length);
    for (int i = 0; i < 4; ++i) out[4 + i] = uint8_t(length >> (8 * i));
    return out;
}

ExactBytes::ExactBytes(const std::vector<uint8_t> &from) : bytes(new uint8_t[from.size()]), size(from.size()) {
    // The data() of an empty vector may be null, which memcpy does not allow. The block is
    // allocated even then, so an empty image still has a non-null address.
    if (!from.empty()) std::memcpy(bytes.get(), from.data(), from.size());
}

const std::vector<uint8_t> &shipped_click() {
    static const std::vector<uint8_t> click = [] {
        HRSRC found = FindResourceA(&gauge_module_resources, "CLICK", RT_RCDATA);
        if (found == nullptr) return std::vector<uint8_t>();
        const uint8_t *bytes = static_cast<const uint8_t *>(LockResource(LoadResource(&gauge_module_resources, found)));
        return std::vector<uint8_t>(bytes, bytes + SizeofResource(&gauge_module_resources, found));
    }();
    return click;
}

HMODULE test_module() { return &the_module().module; }

const ExactBytes &test_resource(const char *name) { return the_module().resources.at(name).bytes; }

int buffer_index(const IDirectSoundBuffer *buffer) {
    for (size_t i = 0; i < fake_dsound_buffer_count(); ++i)
        if (fake_dsound_buffer(i) == buffer) return int(i);
    return -1;
}

static int slot_of(const SNDOBJ *object, const void *buffer) {
    for (LONG i = 0; i < object->buffer_count; ++i)
        if (buffer != nullptr && object->buffers()[i] == buffer) return int(i);
    return -1;
}

std::string dsound_trace(size_t from, const SNDOBJ *object, bool with_releases) {
    std::string trace;
    for (size_t i = from; i < fake_dsound_event_count(); ++i) {
        const FAKE_DSOUND_EVENT e = fake_dsound_event(i);
        const bool counting = e.call == FAKE_ADD_REF || e.call == FAKE_BUFFER_RELEASE ||
                              e.call == FAKE_3D_BUFFER_RELEASE || e.call == FAKE_DEVICE_RELEASE;
        if (counting && !with_releases) continue;
        std::string item = fake_dsound_call_name(e.call);
        // Events on other objects pass through here too. The pointer is only compared, and one
        // that matches no buffer gets index -1 and no number.
        const IDirectSoundBuffer *buffer = static_cast<const IDirectSoundBuffer *>(e.object);
        const int index = object ? slot_of(object, buffer) : buffer_index(buffer);
        if (index >= 0) item += "#" + std::to_string(index);
        char value[32] = "";
        switch (e.call) {
        case FAKE_LOCK:
        case FAKE_SET_CURRENT_POSITION:
        case FAKE_SET_FREQUENCY: snprintf(value, sizeof value, "=%u", unsigned(e.value)); break;
        // Volume and pan are signed: a stored 0xFFFFFC18 prints as -1000.
        case FAKE_SET_VOLUME:
        case FAKE_SET_PAN: snprintf(value, sizeof value, "=%d", int32_t(uint32_t(e.value))); break;
        case FAKE_PLAY: snprintf(value, sizeof value, "=0x%x", unsigned(e.value)); break;
        default: break;
        }
        item += value;
        // AddRef and Release return a count and not an HRESULT, so they get no failure mark.
        if (!counting && FAILED(e.result)) item += "!";
        trace += (trace.empty() ? "" : " ") + item;
    }
    return trace;
}

void SoundTest::SetUp() {
    fake_dsound_reset();
    platform_reset();
    blocks_before = platform_heap_counts().live_blocks;
    sound_device = nullptr;
    sound_3d_buffer = nullptr;
    sound_module = test_module();
    ASSERT_EQ(shipped_click().size(), 1380u) << "the shipped CLICK wave was not found in lumatog's resources";
}

// These are EXPECTs and not ASSERTs, so one run reports every kind of leftover.
void expect_nothing_left(uint64_t blocks_before) {
    EXPECT_EQ(fake_dsound_live_references(), 0u) << "references left:\n" << fake_dsound_describe_live();
    EXPECT_EQ(fake_dsound_misuse_count(), 0u) << "misuse:\n" << fake_dsound_misuse_report();
    EXPECT_EQ(platform_heap_counts().live_blocks, blocks_before) << "sound object blocks left on the local heap";
    EXPECT_EQ(sound_3d_buffer, nullptr) << "the 3D slot still holds an interface";
}

void SoundTest::TearDown() {
    expect_nothing_left(blocks_before);
    fake_dsound_reset();
    platform_reset();
}

void DeviceTest::SetUp() {
    SoundTest::SetUp();
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
}

void DeviceTest::start_over() {
    // The device is itself a live reference, so it goes before the checks. The null keeps
    // TearDown() from releasing it again if the create below fails.
    if (device) device->Release();
    device = nullptr;
    expect_nothing_left(blocks_before);
    fake_dsound_reset();
    platform_reset();
    ASSERT_EQ(DirectSoundCreate(nullptr, &device, nullptr), DS_OK);
}

void DeviceTest::TearDown() {
    if (device) device->Release();
    device = nullptr;
    SoundTest::TearDown();
}
