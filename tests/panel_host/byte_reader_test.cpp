#include "panel_host/input/byte_reader.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

const uint8_t BYTES[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};

TEST(ByteReader, ReadsLittleEndianInsideTheView) {
    ByteReader reader(BYTES, sizeof BYTES);
    EXPECT_EQ(reader.u8(7), 0x08u);
    EXPECT_EQ(reader.u16(0), 0x0201u);
    EXPECT_EQ(reader.u32(4), 0x08070605u);
    EXPECT_EQ(reader.u64(0), 0x0807060504030201ull);
    EXPECT_TRUE(reader.ok());
}

// Each read falls outside the view, some only through a sum that wraps in 32 or 64 bits: each reads
// zero and records the first offset that failed, and a later good read does not clear the fault.
TEST(ByteReader, AReadOutsideReadsNothingAndIsKept) {
    struct Case {
        const char *name;
        uint64_t offset, length;
    } cases[] = {
        {"one byte past the end", 8, 1},
        {"a word over the end", 6, 4},
        {"a length that wraps 32 bits", 4, 0xFFFFFFFDull},
        {"an offset that wraps 32 bits", 0x100000004ull, 1},
        {"a length that wraps 64 bits", 1, ~0ull},
    };
    for (const Case &c : cases) {
        ByteReader reader(BYTES, sizeof BYTES);
        EXPECT_EQ(reader.bytes(c.offset, c.length), nullptr) << c.name;
        EXPECT_FALSE(reader.ok()) << c.name;
        EXPECT_EQ(reader.fault_offset(), c.offset) << c.name;
        EXPECT_EQ(reader.u32(0), 0x04030201u) << c.name;
        EXPECT_FALSE(reader.ok()) << c.name;
        EXPECT_EQ(reader.fault_offset(), c.offset) << c.name;
    }
    ByteReader reader(BYTES, sizeof BYTES);
    EXPECT_EQ(reader.u32(6), 0u);
    EXPECT_EQ(reader.fault_offset(), 6u);
}

TEST(ByteReader, ASubViewIsBoundedByItsOwnLength) {
    ByteReader reader(BYTES, sizeof BYTES);
    ByteReader part = reader.sub(2, 4);
    EXPECT_TRUE(reader.ok());
    EXPECT_EQ(part.u16(2), 0x0605u);
    EXPECT_EQ(part.u16(3), 0u);
    EXPECT_FALSE(part.ok());
    EXPECT_TRUE(reader.ok());
    ByteReader none = reader.sub(6, 3);
    EXPECT_FALSE(reader.ok());
    EXPECT_EQ(none.size(), 0u);
}

}  // namespace
