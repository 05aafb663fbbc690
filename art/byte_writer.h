// Appends little-endian integers and ASCII tags to a growing byte buffer.
#pragma once

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

class ByteWriter {
public:
    void u8(std::uint8_t value) { bytes_.push_back(value); }
    // Shifts and masks put the low byte first whatever the byte order of the host: 0x1234 is
    // appended as 0x34, 0x12.
    void u16(std::uint16_t value) {
        u8(static_cast<std::uint8_t>(value & 0xFFu));
        u8(static_cast<std::uint8_t>(value >> 8));
    }
    void u32(std::uint32_t value) {
        u16(static_cast<std::uint16_t>(value & 0xFFFFu));
        u16(static_cast<std::uint16_t>(value >> 16));
    }
    void text(std::string_view tag) {
        for (char c : tag) u8(static_cast<std::uint8_t>(c));
    }
    // Moves the buffer out instead of copying it, so call it last, once everything has been
    // appended.
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};
