// Fields read in order from a file's bytes, every read checked against the end: the one way
// our parsers (BMP headers, Exif blocks, PNG chunks, the remembered folder listing) read the
// numbers a hostile file gives.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

enum class ByteOrder { LittleEndian, BigEndian };

// A read past the end gives 0 (or empty text) and leaves the reader at the end: ask Has() for
// a header's length before reading its fields.
class ByteReader {
public:
    ByteReader(std::span<const unsigned char> bytes, ByteOrder order) : bytes_(bytes), order_(order) {}

    bool Has(std::uint64_t count) const { return count <= bytes_.size() - offset_; }

    // Both false, leaving the reader at the end, when the place is beyond it.
    bool Seek(std::uint64_t offset)
    {
        offset_ = 0;
        return Skip(offset);
    }
    bool Skip(std::uint64_t count)
    {
        const bool fits = Has(count);
        offset_ = fits ? offset_ + static_cast<std::size_t>(count) : bytes_.size();
        return fits;
    }

    std::uint8_t U8() { return static_cast<std::uint8_t>(Take(1)); }
    std::uint16_t U16() { return static_cast<std::uint16_t>(Take(2)); }
    std::uint32_t U32() { return Take(4); }
    std::uint64_t U64()
    {
        if (!Has(8)) {
            offset_ = bytes_.size();
            return 0;
        }
        const std::uint64_t first = Take(4);
        const std::uint64_t second = Take(4);
        return order_ == ByteOrder::BigEndian ? first << 32 | second : second << 32 | first;
    }
    bool AtEnd() const { return offset_ == bytes_.size(); }
    // The next count bytes as text, such as a chunk's four-letter type.
    std::string_view Text(std::size_t count)
    {
        if (!Has(count)) {
            offset_ = bytes_.size();
            return {};
        }
        const std::string_view text(reinterpret_cast<const char*>(bytes_.data() + offset_), count);
        offset_ += count;
        return text;
    }

private:
    std::uint32_t Take(std::size_t count)
    {
        if (!Has(count)) {
            offset_ = bytes_.size();
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < count; ++i) {
            const std::size_t shift = order_ == ByteOrder::BigEndian ? 8 * (count - 1 - i) : 8 * i;
            value |= std::uint32_t(bytes_[offset_ + i]) << shift;
        }
        offset_ += count;
        return value;
    }

    std::span<const unsigned char> bytes_;
    ByteOrder order_;
    std::size_t offset_ = 0;
};
