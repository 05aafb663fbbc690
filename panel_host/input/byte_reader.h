#pragma once
// Hostile bytes read through one checked view: a module file, a bitmap from a module's resources, a
// designer's background picture. Every offset is taken in 64 bits, so a sum that would wrap in the
// 32-bit Windows build is simply out of range there as here. A read that falls outside the view
// reads nothing: it returns zero (or an empty view) and records a fault with the first offset that
// failed, so a parser can read a whole record and ask once whether it was all there.
#include <cstddef>
#include <cstdint>
#include <string_view>

class ByteReader {
public:
    ByteReader() = default;
    ByteReader(const uint8_t *data, uint64_t size) : data_(data), size_(size) {}
    explicit ByteReader(std::string_view bytes)
        : data_(reinterpret_cast<const uint8_t *>(bytes.data())), size_(bytes.size()) {}

    uint64_t size() const { return size_; }
    const uint8_t *data() const { return data_; }
    // True while every read so far lay inside the view.
    bool ok() const { return !faulted_; }
    // The offset of the first read that did not fit (meaningful once ok() is false).
    uint64_t fault_offset() const { return fault_offset_; }

    // True when `length` bytes at `offset` lie inside the view; records nothing.
    bool holds(uint64_t offset, uint64_t length) const {
        return offset <= size_ && length <= size_ - offset;
    }

    uint8_t u8(uint64_t offset) { return static_cast<uint8_t>(little_endian(offset, 1)); }
    uint16_t u16(uint64_t offset) { return static_cast<uint16_t>(little_endian(offset, 2)); }
    uint32_t u32(uint64_t offset) { return static_cast<uint32_t>(little_endian(offset, 4)); }
    int32_t i32(uint64_t offset) { return static_cast<int32_t>(u32(offset)); }
    uint64_t u64(uint64_t offset) { return little_endian(offset, 8); }

    // `length` bytes at `offset` as a view of their own (faults there are the new view's); an empty
    // view and a fault here when they do not fit.
    ByteReader sub(uint64_t offset, uint64_t length) {
        if (!check(offset, length)) return ByteReader();
        return ByteReader(data_ + offset, length);
    }
    // The bytes at `offset`, or null (and a fault) when `length` of them do not fit.
    const uint8_t *bytes(uint64_t offset, uint64_t length) {
        return check(offset, length) ? data_ + offset : nullptr;
    }

    // Records a fault at `offset` unless `length` bytes there fit; returns whether they do.
    bool check(uint64_t offset, uint64_t length) {
        if (holds(offset, length)) return true;
        if (!faulted_) fault_offset_ = offset;
        faulted_ = true;
        return false;
    }

private:
    uint64_t little_endian(uint64_t offset, unsigned width) {
        if (!check(offset, width)) return 0;
        uint64_t value = 0;
        for (unsigned i = width; i-- > 0;) value = (value << 8) | data_[offset + i];
        return value;
    }

    const uint8_t *data_ = nullptr;
    uint64_t size_ = 0;
    bool faulted_ = false;
    uint64_t fault_offset_ = 0;
};
