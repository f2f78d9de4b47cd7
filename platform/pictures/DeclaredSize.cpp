#include "DeclaredSize.h"

#include <algorithm>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "ByteReader.h"
#include "PictureFile.h"

namespace {

std::span<const unsigned char> Bytes(const std::string& text)
{
    return {reinterpret_cast<const unsigned char*>(text.data()), text.size()};
}

// Beyond every bound on pictures, and small enough that width × height cannot overflow.
constexpr std::uint64_t Beyond = std::uint64_t(1) << 31;

std::optional<DeclaredSize> Positive(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        return std::nullopt;
    return DeclaredSize{std::int64_t(std::min(width, Beyond)), std::int64_t(std::min(height, Beyond))};
}

// The signature, then the first chunk, which must be IHDR: its width and height.
std::optional<DeclaredSize> PngSize(const PictureFile& file)
{
    const std::string head = file.Head(24);
    ByteReader header(Bytes(head), ByteOrder::BigEndian);
    if (!header.Has(24) || !header.Skip(12) || header.Text(4) != "IHDR")
        return std::nullopt;
    const std::uint32_t width = header.U32();
    return Positive(width, header.U32());
}

// "GIF89a", then the logical screen's width and height.
std::optional<DeclaredSize> GifSize(const PictureFile& file)
{
    const std::string head = file.Head(10);
    ByteReader header(Bytes(head), ByteOrder::LittleEndian);
    if (!header.Has(10) || !header.Skip(6))
        return std::nullopt;
    const std::uint16_t width = header.U16();
    return Positive(width, header.U16());
}

// Little-endian, as WebP's canvas sizes are stored.
std::uint64_t U24(ByteReader& reader)
{
    const std::uint64_t low = reader.U16();
    return low | std::uint64_t(reader.U8()) << 16;
}

// "RIFF", its size, "WEBP", then the first chunk: a lossy frame (VP8), a lossless one (VP8L)
// or the extended header (VP8X) with the canvas size.
std::optional<DeclaredSize> WebpSize(const PictureFile& file)
{
    const std::string head = file.Head(30);
    ByteReader header(Bytes(head), ByteOrder::LittleEndian);
    if (!header.Has(30) || !header.Skip(12))
        return std::nullopt;
    const std::string_view chunk = header.Text(4);
    header.Skip(4);  // the chunk's size
    if (chunk == "VP8 ") {
        header.Skip(3);  // the frame tag
        if (header.U8() != 0x9D || header.U8() != 0x01 || header.U8() != 0x2A)
            return std::nullopt;
        const std::uint16_t width = header.U16() & 0x3FFF;  // the top two bits are a scale
        return Positive(width, header.U16() & 0x3FFF);
    }
    if (chunk == "VP8L") {
        if (header.U8() != 0x2F)
            return std::nullopt;
        const std::uint32_t bits = header.U32();
        return Positive((bits & 0x3FFF) + 1, ((bits >> 14) & 0x3FFF) + 1);
    }
    if (chunk == "VP8X") {
        header.Skip(4);  // flags
        const std::uint64_t width = U24(header);
        return Positive(width + 1, U24(header) + 1);
    }
    return std::nullopt;
}

// The first directory of a TIFF (classic: 32-bit offsets and counts; BigTIFF: 64-bit ones):
// its ImageWidth and ImageLength entries.
class TiffDirectory {
public:
    explicit TiffDirectory(const PictureFile& file) : file_(file) {}

    std::optional<DeclaredSize> Size()
    {
        const std::string head = file_.Head(16);
        if (head.size() < 16)
            return std::nullopt;
        order_ = head[0] == 'I' ? ByteOrder::LittleEndian : ByteOrder::BigEndian;
        ByteReader header(Bytes(head), order_);
        header.Skip(2);
        big_ = header.U16() == 43;
        if (big_)
            header.Skip(4);  // the offsets' size (8) and a zero
        const std::uint64_t directory = big_ ? U64(header) : header.U32();
        return Entries(directory);
    }

private:
    static constexpr std::uint16_t Short = 3, Long = 4, Long8 = 16;
    static constexpr std::uint64_t Uncompressed = 1;

    // The entries that tell the size and how the pixels are cut into pieces, with the
    // defaults of entries that are missing.
    struct Fields {
        std::uint64_t width = 0;
        std::uint64_t height = 0;
        std::uint64_t compression = Uncompressed;
        std::uint64_t rowsPerStrip = UINT32_MAX;  // one strip
        std::uint64_t tileWidth = 0;
        std::uint64_t tileLength = 0;

        void Set(std::uint16_t tag, std::uint64_t value)
        {
            enum : std::uint16_t {
                ImageWidth = 256,
                ImageLength = 257,
                Compression = 259,
                RowsPerStrip = 278,
                TileWidth = 322,
                TileLength = 323
            };
            switch (tag) {
            case ImageWidth:
                width = value;
                break;
            case ImageLength:
                height = value;
                break;
            case Compression:
                compression = value;
                break;
            case RowsPerStrip:
                rowsPerStrip = value;
                break;
            case TileWidth:
                tileWidth = value;
                break;
            case TileLength:
                tileLength = value;
                break;
            default:
                break;
            }
        }

        std::int64_t PiecePixels(const DeclaredSize& size) const
        {
            if (tileWidth != 0 && tileLength != 0)
                return std::int64_t(std::min(tileWidth, Beyond) * std::min(tileLength, Beyond));
            return size.width * std::int64_t(std::min<std::uint64_t>(rowsPerStrip, size.height));
        }
    };
    static constexpr std::uint64_t MaxEntries = 65535;

    std::uint64_t U64(ByteReader& reader) const
    {
        const std::uint64_t first = reader.U32();
        const std::uint64_t second = reader.U32();
        return order_ == ByteOrder::LittleEndian ? first | second << 32 : first << 32 | second;
    }

    std::string ReadAt(std::uint64_t offset, std::uint64_t count) const
    {
        if (offset > std::uint64_t(INT64_MAX))
            return {};
        std::string bytes(count, '\0');
        bytes.resize(file_.ReadAt(bytes.data(), count, std::int64_t(offset)));
        return bytes;
    }

    std::optional<DeclaredSize> Entries(std::uint64_t directory) const
    {
        const std::uint64_t countSize = big_ ? 8 : 2;
        const std::uint64_t entrySize = big_ ? 20 : 12;
        const std::string countBytes = ReadAt(directory, countSize);
        ByteReader counter(Bytes(countBytes), order_);
        if (!counter.Has(countSize))
            return std::nullopt;
        const std::uint64_t count = std::min(big_ ? U64(counter) : counter.U16(), MaxEntries);
        const std::string entries = ReadAt(directory + countSize, count * entrySize);
        ByteReader entry(Bytes(entries), order_);
        Fields fields;
        while (entry.Has(entrySize)) {
            const std::uint16_t tag = entry.U16();
            const std::uint16_t type = entry.U16();
            entry.Skip(big_ ? 8 : 4);  // the count of values: one
            fields.Set(tag, Value(type, entry.Text(big_ ? 8 : 4)));
        }
        std::optional<DeclaredSize> size = Positive(fields.width, fields.height);
        if (size && fields.compression != Uncompressed)
            size->piecePixels = fields.PiecePixels(*size);
        return size;
    }

    // An entry's one value, in the first bytes of its value field.
    std::uint64_t Value(std::uint16_t type, std::string_view field) const
    {
        ByteReader value({reinterpret_cast<const unsigned char*>(field.data()), field.size()}, order_);
        if (type == Short)
            return value.U16();
        if (type == Long)
            return value.U32();
        if (type == Long8 && big_)
            return U64(value);
        return 0;
    }

    const PictureFile& file_;
    ByteOrder order_ = ByteOrder::LittleEndian;
    bool big_ = false;
};

}  // namespace

std::optional<DeclaredSize> DeclaredPictureSize(std::string_view qtReader, const PictureFile& file)
{
    if (qtReader == "png")
        return PngSize(file);
    if (qtReader == "gif")
        return GifSize(file);
    if (qtReader == "webp")
        return WebpSize(file);
    if (qtReader == "tiff")
        return TiffDirectory(file).Size();
    return std::nullopt;
}
