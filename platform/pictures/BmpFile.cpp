// Windows bitmaps through Qt's BMP reader, after a check of our own.
//
// Qt's reader fails cleanly on damaged headers, but a file whose pixel data is cut short
// comes back as a normal picture whose missing rows are uninitialised memory. So the headers
// are read here first, and the file must hold all the pixel data they promise. For run-length
// compressed files the size is only known by decoding; they pass when the file holds at least
// the header's data size (biSizeImage) where that is given, and their picture is cleared
// before Qt draws the runs into it, since runs may skip pixels or end early.
//
// The file is read into memory once, and both the checks (the signature again among them) and
// Qt's reader work on those bytes: a file that changes meanwhile cannot slip past a check.
#include <QImageReader>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string_view>

#include "ByteReader.h"
#include "PictureFile.h"
#include "PictureFormats.h"
#include "QtImageReading.h"
#include "Translation.h"

namespace {

std::string BadBitmap() { return Tr("BmpFile", "ビットマップが正しくありません"); }

// Like JPEG's own limit; keeps Qt's int arithmetic on rows far from overflowing.
constexpr std::int64_t MaxBmpSide = 65535;

constexpr std::uint64_t FileHeaderSize = 14;    // "BM", the file's size, two reserved words, the pixels' offset
constexpr std::uint64_t InfoSizeFieldSize = 4;  // biSize, the first field of every info header
constexpr std::uint32_t CoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, no compression
constexpr std::uint32_t InfoHeaderSize = 40;
constexpr std::uint32_t Os2V2HeaderSize = 64;
constexpr std::uint32_t V4HeaderSize = 108;  // carries its colour masks inside
constexpr std::uint32_t V5HeaderSize = 124;
constexpr std::int64_t BitfieldMasksSize = 12;  // after a header that lacks them
constexpr std::size_t HeadersSize = FileHeaderSize + V5HeaderSize;  // the largest
enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// The header sizes Qt's reader understands; it reads any other size as a core header.
bool KnownInfoHeaderSize(std::uint32_t size)
{
    return size == CoreHeaderSize || size == InfoHeaderSize || size == Os2V2HeaderSize || size == V4HeaderSize ||
           size == V5HeaderSize;
}

// What the headers promise, in the file's own terms.
struct BmpLayout {
    std::int64_t width = 0;
    std::int64_t height = 0;  // negative: rows stored top-down
    std::uint32_t bitCount = 0;
    std::uint32_t compression = BiRgb;
    std::uint32_t dataSize = 0;    // biSizeImage, 0 when not given
    std::uint32_t colorsUsed = 0;  // palette entries, 0: all that the depth allows
    std::int64_t dataStart = 0;  // where Qt's reader starts reading pixels

    std::int64_t Rows() const { return height < 0 ? -height : height; }
    bool RunLength() const { return compression == BiRle8 || compression == BiRle4; }
};

class BmpHeaderCheck {
public:
    BmpHeaderCheck(std::span<const unsigned char> bytes, const AnsiString& fileName)
        : bytes_(bytes), fileName_(fileName)
    {
    }

    // The headers alone, all of which lie in the file's first HeadersSize bytes.
    BmpLayout Headers()
    {
        ByteReader headers(bytes_, ByteOrder::LittleEndian);
        if (!headers.Has(FileHeaderSize + InfoSizeFieldSize))
            Fail(Tr("BmpFile", "ヘッダーが途中で切れています"));
        headers.Skip(2 + 4 + 4);  // "BM", the file's size, two reserved words
        const std::uint32_t offBits = headers.U32();
        const std::uint32_t infoSize = headers.U32();
        if (!headers.Seek(FileHeaderSize) || !headers.Has(infoSize))
            Fail(Tr("BmpFile", "ヘッダーが途中で切れています"));
        if (!KnownInfoHeaderSize(infoSize))
            Fail(FillIn(Tr("BmpFile", "対応していない形式のヘッダーです (%1 バイト)"), {std::to_string(infoSize)}));
        headers.Skip(InfoSizeFieldSize);
        BmpLayout layout = ReadInfoHeader(headers, infoSize);
        CheckFormat(layout);
        CheckSize(layout);
        layout.dataStart = std::max<std::int64_t>(offBits, HeaderEnd(layout, infoSize));
        return layout;
    }

    // The headers, and the pixel data they promise.
    BmpLayout Run()
    {
        const BmpLayout layout = Headers();
        CheckDataPresent(layout);
        return layout;
    }

private:
    [[noreturn]] void Fail(const std::string& detail) const { RaisePictureError(BadBitmap(), fileName_, detail); }

    // The fields after biSize; the caller made sure the whole header is there.
    static BmpLayout ReadInfoHeader(ByteReader& info, std::uint32_t infoSize)
    {
        BmpLayout layout;
        if (infoSize == CoreHeaderSize) {
            layout.width = std::int16_t(info.U16());
            layout.height = std::int16_t(info.U16());
            info.Skip(2);  // planes
            layout.bitCount = info.U16();
        } else {
            layout.width = std::int32_t(info.U32());
            layout.height = std::int32_t(info.U32());
            info.Skip(2);  // planes
            layout.bitCount = info.U16();
            layout.compression = info.U32();
            layout.dataSize = info.U32();
            info.Skip(8);  // pixels per metre, both ways
            layout.colorsUsed = info.U32();
        }
        return layout;
    }

    // The data size below depends on these; Qt's reader refuses the rest anyway.
    void CheckFormat(const BmpLayout& layout) const
    {
        const std::uint32_t bits = layout.bitCount;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            Fail(FillIn(Tr("BmpFile", "対応していない色数です (%1 ビット)"), {std::to_string(bits)}));
        if (layout.compression > BiBitfields)
            Fail(FillIn(Tr("BmpFile", "対応していない圧縮形式です (%1)"), {std::to_string(layout.compression)}));
        if (layout.colorsUsed > 256)
            Fail(FillIn(Tr("BmpFile", "色の数が正しくありません (%1)"), {std::to_string(layout.colorsUsed)}));
    }

    void CheckSize(const BmpLayout& layout) const
    {
        if (layout.width <= 0 || layout.height == 0 || layout.width > MaxBmpSide || layout.Rows() > MaxBmpSide)
            Fail(FillIn(Tr("BmpFile", "幅または高さが正しくありません: %1 × %2"),
                        {std::to_string(layout.width), std::to_string(layout.height)}));
        CheckPictureSize(fileName_, layout.width, layout.Rows());
    }

    // End of the headers, the colour masks and the palette: Qt's reader starts the pixels there
    // when the file header's offset points before it.
    static std::int64_t HeaderEnd(const BmpLayout& layout, std::uint32_t infoSize)
    {
        std::int64_t end = std::int64_t(FileHeaderSize) + infoSize;
        if (layout.compression == BiBitfields && infoSize < V4HeaderSize)
            end += BitfieldMasksSize;
        if (layout.bitCount <= 8) {
            const std::int64_t entrySize = infoSize == CoreHeaderSize ? 3 : 4;
            end += entrySize * (layout.colorsUsed ? layout.colorsUsed : 1u << layout.bitCount);
        }
        return end;
    }

    void CheckDataPresent(const BmpLayout& layout) const
    {
        std::int64_t needed = layout.dataStart;
        if (layout.RunLength())
            needed += layout.dataSize;
        else
            needed += (layout.width * layout.bitCount + 31) / 32 * 4 * layout.Rows();
        if (std::int64_t(bytes_.size()) < needed)
            Fail(Tr("BmpFile", "画素データが途中で切れています"));
    }

    std::span<const unsigned char> bytes_;
    const AnsiString& fileName_;
};

std::string BmpFailure(const PictureFormat&) { return BadBitmap(); }

std::string NotBitmap(const PictureFormat&, std::string_view) { return Tr("BmpFile", "BMP ファイルではありません"); }

namespace {

QImage AsShown(const QImage& band) { return band.convertToFormat(QImage::Format_RGB32); }

// Colour 0 in every pixel, a band of rows at a time with the watch asked between bands: a
// hundred megabytes take a while to clear.
DecodeWatch::Verdict ClearWatched(QImage& image, const DecodeWatch& watch)
{
    constexpr qsizetype BandBytes = qsizetype(1) << 20;
    const int bandRows = int(std::max<qsizetype>(1, BandBytes / std::max<qsizetype>(image.bytesPerLine(), 1)));
    for (int top = 0; top < image.height(); top += bandRows) {
        if (const DecodeWatch::Verdict stopped = watch.Check(); stopped != DecodeWatch::Go)
            return stopped;
        const int rows = std::min(bandRows, image.height() - top);
        std::memset(image.scanLine(top), 0, std::size_t(rows) * std::size_t(image.bytesPerLine()));
    }
    return DecodeWatch::Go;
}

}  // namespace

DecodedPicture DecodeBmp(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits,
                         const NeededSize&)
{
    const AnsiString& fileName = file.FileName();
    // A picture too large is refused before the file is read whole.
    const std::string head = file.Head(HeadersSize);
    BmpHeaderCheck({reinterpret_cast<const unsigned char*>(head.data()), head.size()}, fileName).Headers();
    const std::vector<unsigned char> bytes = file.ReadAll(limits);
    CheckSignature(format, fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const BmpLayout layout = BmpHeaderCheck(bytes, fileName).Run();

    const DecodeWatch watch(limits);
    WatchedBytes device(bytes, watch);
    AllowLargestPicture();
    QImageReader reader(&device, "bmp");
    QImage image;
    if (layout.RunLength()) {
        // Qt's reader draws into a given image of the right size and format as it is: pixels
        // that no run reaches keep colour 0 instead of stale memory.
        image = QImage(int(layout.width), int(layout.Rows()), QImage::Format_Indexed8);
        if (const DecodeWatch::Verdict stopped = ClearWatched(image, watch); stopped != DecodeWatch::Go)
            RaiseDecodeStopped(watch, stopped, BadBitmap(), fileName);
    }
    const bool read = reader.read(&image);
    // Checked first: a run-length reader that is cut off may still call its picture whole.
    if (device.Stopped() != DecodeWatch::Go)
        RaiseDecodeStopped(watch, device.Stopped(), BadBitmap(), fileName);
    if (!read)
        RaisePictureError(BadBitmap(), fileName, reader.errorString().toStdString());
    DecodeWatch::Verdict stopped = DecodeWatch::Go;
    image = ConvertWatched(image, AsShown, watch, stopped);
    if (stopped != DecodeWatch::Go)
        RaiseDecodeStopped(watch, stopped, BadBitmap(), fileName);
    if (image.isNull())
        RaiseOutOfPictureMemory(fileName, layout.width, layout.Rows());
    return WholePicture(std::move(image));
}

}  // namespace

const PictureDecoder BmpDecoder{DecodeBmp, BmpFailure, NotBitmap};
