/*
 * Reads the orientation and the date taken from an Exif TIFF block, and puts a picture's rows in
 * upright order while they are being decoded. Both readers go the same way: the byte order mark
 * sets how numbers are read, the first directory's offset follows, and entries are then sought by
 * tag. A missing or damaged piece gives the neutral answer, orUpright or an empty string.
 * UprightRows works in batches: RowToDecode gives each row's address, the caller fills the rows,
 * and Place must follow before the strip serves the next batch.
 */
#include "Orientation.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string_view>

#include "ByteReader.h"

namespace {

using namespace std::string_view_literals;

// The sv suffix keeps both zeros, so the size is 6; a plain literal turned into a view would end
// at the first zero, with 4.
constexpr std::string_view ExifHeader = "Exif\0\0"sv;
constexpr std::uint32_t TiffMagic = 42;
constexpr std::size_t ByteOrderMarkSize = 2;            // "II" or "MM"
constexpr std::uint64_t MagicAndDirectorySize = 2 + 4;  // 42, the first directory's offset
constexpr std::uint32_t OrientationTag = 0x0112;
constexpr std::uint32_t ShortType = 3;
constexpr std::uint64_t EntryCountSize = 2;
constexpr std::uint64_t DirectoryEntrySize = 12;
constexpr std::uint64_t TagSize = 2;
constexpr std::uint64_t ShortEntryRestSize = 2 + 4 + 2;  // type, count, the one short value
constexpr std::uint32_t ExifDirectoryTag = 0x8769;
constexpr std::uint32_t DateTimeOriginalTag = 0x9003;
constexpr std::uint32_t LongType = 4;
constexpr std::uint32_t AsciiType = 2;
constexpr std::uint32_t DateSize = 20;  // "YYYY:MM:DD HH:MM:SS" and its zero

// Leaves the reader just after the tag of the directory's entry for the tag; false when there
// is none or the directory runs beyond the block.
bool FindEntry(ByteReader& reader, std::uint32_t directory, std::uint32_t tag)
{
    if (!reader.Seek(directory) || !reader.Has(EntryCountSize))
        return false;
    const std::uint32_t entries = reader.U16();
    for (std::uint32_t i = 0; i < entries; ++i) {
        // The 64-bit constants widen the sum, so a directory offset near 2^32 cannot wrap back
        // into the block. With the directory at 8, entry 1 starts at 8 + 2 + 12 = 22.
        if (!reader.Seek(directory + EntryCountSize + i * DirectoryEntrySize) || !reader.Has(TagSize))
            return false;
        if (reader.U16() == tag)
            return true;
    }
    return false;
}

bool IsDate(std::string_view text)
{
    constexpr std::string_view Shape = "dddd:dd:dd dd:dd:dd";
    if (text.size() < Shape.size())
        return false;
    // Digits are checked by place, not by value: "2024:99:99 99:99:99" passes, a date filled with
    // blanks does not.
    for (std::size_t i = 0; i < Shape.size(); ++i)
        if (Shape[i] == 'd' ? text[i] < '0' || text[i] > '9' : text[i] != Shape[i])
            return false;
    return true;
}

}  // namespace

// Depends on the enum's order: the values 5 to 8 are the ones that turn rows into columns.
bool SwapsAxes(TOrientation orientation) { return orientation >= orTransposed; }

TOrientation ExifOrientation(const unsigned char* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    ByteReader block(bytes, ByteOrder::BigEndian);
    if (block.Text(ExifHeader.size()) != ExifHeader)
        return orUpright;
    const std::string_view mark = block.Text(ByteOrderMarkSize);
    if (mark != "II" && mark != "MM")
        return orUpright;
    // The TIFF block's offsets count from its byte order mark.
    ByteReader reader(bytes.subspan(ExifHeader.size()), mark == "MM" ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
    // The six bytes checked here also cover the U32 below.
    if (!reader.Seek(ByteOrderMarkSize) || !reader.Has(MagicAndDirectorySize) || reader.U16() != TiffMagic)
        return orUpright;
    const std::uint32_t directory = reader.U32();
    if (!reader.Seek(directory) || !reader.Has(EntryCountSize))
        return orUpright;
    const std::uint32_t entries = reader.U16();
    for (std::uint32_t i = 0; i < entries; ++i) {
        if (!reader.Seek(directory + EntryCountSize + i * DirectoryEntrySize) || !reader.Has(TagSize))
            break;
        if (reader.U16() != OrientationTag)
            continue;
        // A short takes the first two bytes of the four-byte value field in either byte order.
        // Read as a U32 from a big-endian block, 6 would come out as 393216.
        if (!reader.Has(ShortEntryRestSize) || reader.U16() != ShortType || reader.U32() < 1)
            return orUpright;
        const std::uint32_t value = reader.U16();
        if (value < orUpright || value > orTurnedLeft)
            return orUpright;
        return TOrientation(value);
    }
    return orUpright;
}

std::string TiffDateTaken(const unsigned char* data, std::size_t size)
{
    const std::span<const unsigned char> bytes(data, size);
    ByteReader probe(bytes, ByteOrder::BigEndian);
    const std::string_view mark = probe.Text(ByteOrderMarkSize);
    if (mark != "II" && mark != "MM")
        return {};
    ByteReader reader(bytes, mark == "MM" ? ByteOrder::BigEndian : ByteOrder::LittleEndian);
    if (!reader.Seek(ByteOrderMarkSize) || !reader.Has(MagicAndDirectorySize) || reader.U16() != TiffMagic)
        return {};
    const std::uint32_t first = reader.U32();
    // The conditions must keep this order, since each read moves the reader: FindEntry stops after
    // the tag, then come type, count and the four-byte value, 10 bytes in all.
    if (!FindEntry(reader, first, ExifDirectoryTag) || !reader.Has(2 + 4 + 4) || reader.U16() != LongType ||
        reader.U32() != 1)
        return {};
    const std::uint32_t exif = reader.U32();
    // Twenty bytes do not fit the four-byte value field, so with this count the field holds the
    // text's offset from the byte order mark.
    if (!FindEntry(reader, exif, DateTimeOriginalTag) || !reader.Has(2 + 4 + 4) || reader.U16() != AsciiType ||
        reader.U32() != DateSize)
        return {};
    if (!reader.Seek(reader.U32()))
        return {};
    const std::string_view date = reader.Text(DateSize - 1);
    return IsDate(date) ? std::string(date) : std::string();
}

std::string ExifDateTaken(const unsigned char* data, std::size_t size)
{
    // The size test comes first: it keeps the view within data and the subtraction below from
    // wrapping.
    if (size < ExifHeader.size() ||
        std::string_view(reinterpret_cast<const char*>(data), ExifHeader.size()) != ExifHeader)
        return {};
    return TiffDateTaken(data + ExifHeader.size(), size - ExifHeader.size());
}

// upright is kept by reference and must outlive this object. For the column orientations, 16 strip
// rows of 4000 pixels take 256000 bytes; for the others the strip stays empty.
UprightRows::UprightRows(QImage& upright, int width, int height, TOrientation orientation, int stripRows)
    : upright_(upright), width_(width), height_(height), orientation_(orientation)
{
    if (SwapsAxes(orientation))
        strip_.resize(std::size_t(stripRows) * std::size_t(width) * 4);
}

// For the column orientations index picks the strip row and must stay below stripRows; for the
// others y alone decides.
unsigned char* UprightRows::RowToDecode(int y, int index)
{
    if (SwapsAxes(orientation_))
        return strip_.data() + std::size_t(index) * std::size_t(width_) * 4;
    const bool bottomUp = orientation_ == orUpsideDown || orientation_ == orFlipped;
    return upright_.scanLine(bottomUp ? height_ - 1 - y : y);
}

// Strip row i is taken to hold stored row first + i, so a batch's indices must start at 0. Call it
// once per batch: a second call would mirror the rows back.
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
        // The upright picture is width_ rows high, so a column that runs up starts at row width_ -
        // 1. For a stored 4 × 3 picture, orTurnedRight puts row 0 into column 2 from the top down,
        // orTurnedLeft into column 0 from row 3 up.
        auto* out = reinterpret_cast<QRgb*>(upright_.bits()) + x + (runsUp ? qsizetype(width_ - 1) * stride : 0);
        const qsizetype step = runsUp ? -stride : stride;
        const auto* in = reinterpret_cast<const QRgb*>(strip_.data() + std::size_t(i) * std::size_t(width_) * 4);
        for (int column = 0; column < width_; ++column, out += step)
            *out = in[column];
    }
}
