#include "Orientation.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

// Integers of a TIFF block, read at offsets from its start; every read is checked.
class TiffReader {
public:
    TiffReader(const unsigned char* data, std::size_t size, bool bigEndian)
        : data_(data), size_(size), bigEndian_(bigEndian)
    {
    }

    bool U16(std::uint64_t offset, std::uint32_t& value) const { return Read(offset, 2, value); }
    bool U32(std::uint64_t offset, std::uint32_t& value) const { return Read(offset, 4, value); }

private:
    bool Read(std::uint64_t offset, int bytes, std::uint32_t& value) const
    {
        if (offset > size_ || size_ - offset < std::uint64_t(bytes))
            return false;
        value = 0;
        for (int i = 0; i < bytes; ++i) {
            const int shift = bigEndian_ ? 8 * (bytes - 1 - i) : 8 * i;
            value |= std::uint32_t(data_[offset + i]) << shift;
        }
        return true;
    }

    const unsigned char* data_;
    std::size_t size_;
    bool bigEndian_;
};

constexpr unsigned char ExifHeader[] = {'E', 'x', 'i', 'f', 0, 0};
constexpr std::uint32_t TiffMagic = 42;
constexpr std::uint32_t OrientationTag = 0x0112;
constexpr std::uint32_t ShortType = 3;
constexpr int DirectoryEntrySize = 12;

}  // namespace

bool SwapsAxes(TOrientation orientation) { return orientation >= orTransposed; }

TOrientation ExifOrientation(const unsigned char* data, std::size_t size)
{
    if (size < sizeof ExifHeader || std::memcmp(data, ExifHeader, sizeof ExifHeader) != 0)
        return orUpright;
    const unsigned char* tiff = data + sizeof ExifHeader;
    const std::size_t tiffSize = size - sizeof ExifHeader;
    if (tiffSize < 2 || tiff[0] != tiff[1] || (tiff[0] != 'I' && tiff[0] != 'M'))
        return orUpright;
    const TiffReader reader(tiff, tiffSize, tiff[0] == 'M');
    std::uint32_t magic = 0, directory = 0, entries = 0;
    if (!reader.U16(2, magic) || magic != TiffMagic || !reader.U32(4, directory) || !reader.U16(directory, entries))
        return orUpright;
    for (std::uint32_t i = 0; i < entries; ++i) {
        const std::uint64_t entry = std::uint64_t(directory) + 2 + std::uint64_t(i) * DirectoryEntrySize;
        std::uint32_t tag = 0, type = 0, count = 0, value = 0;
        if (!reader.U16(entry, tag))
            break;
        if (tag != OrientationTag)
            continue;
        if (!reader.U16(entry + 2, type) || type != ShortType || !reader.U32(entry + 4, count) || count < 1 ||
            !reader.U16(entry + 8, value) || value < orUpright || value > orTurnedLeft)
            return orUpright;
        return TOrientation(value);
    }
    return orUpright;
}

UprightRows::UprightRows(QImage& upright, int width, int height, TOrientation orientation, int stripRows)
    : upright_(upright), width_(width), height_(height), orientation_(orientation)
{
    if (SwapsAxes(orientation))
        strip_.resize(std::size_t(stripRows) * std::size_t(width) * 4);
}

unsigned char* UprightRows::RowToDecode(int y, int index)
{
    if (SwapsAxes(orientation_))
        return strip_.data() + std::size_t(index) * std::size_t(width_) * 4;
    const bool bottomUp = orientation_ == orUpsideDown || orientation_ == orFlipped;
    return upright_.scanLine(bottomUp ? height_ - 1 - y : y);
}

void UprightRows::Place(int first, int count)
{
    for (int i = 0; i < count; ++i) {
        const int y = first + i;
        if (!SwapsAxes(orientation_)) {
            if (orientation_ == orMirrored || orientation_ == orUpsideDown) {
                auto* row = reinterpret_cast<QRgb*>(RowToDecode(y, i));
                std::reverse(row, row + width_);
            }
            continue;
        }
        // Stored row y becomes upright column x; its pixels run down (or up) that column.
        const bool columnFromRight = orientation_ == orTurnedRight || orientation_ == orTransversed;
        const bool runsUp = orientation_ == orTransversed || orientation_ == orTurnedLeft;
        const int x = columnFromRight ? height_ - 1 - y : y;
        const qsizetype stride = upright_.bytesPerLine() / qsizetype(sizeof(QRgb));
        auto* out = reinterpret_cast<QRgb*>(upright_.bits()) + x + (runsUp ? qsizetype(width_ - 1) * stride : 0);
        const qsizetype step = runsUp ? -stride : stride;
        const auto* in = reinterpret_cast<const QRgb*>(strip_.data() + std::size_t(i) * std::size_t(width_) * 4);
        for (int column = 0; column < width_; ++column, out += step)
            *out = in[column];
    }
}
