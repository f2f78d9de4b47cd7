// Windows bitmaps through Qt's BMP reader, after a check of our own.
//
// Qt's reader fails cleanly on damaged headers, but a file whose pixel data is cut short
// comes back as a normal picture whose missing rows are uninitialised memory. So the headers
// are read here first, and the file must hold all the pixel data they promise. For run-length
// compressed files the size is only known by decoding; they pass when the file holds at least
// the header's data size (biSizeImage) where that is given, and their picture is cleared
// before Qt draws the runs into it, since runs may skip pixels or end early.
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <cstdint>

#include "Graphics.h"
#include "PictureFile.h"

namespace {

const char* const BadBitmap = "ビットマップが正しくありません";

// Like JPEG's own limit; keeps Qt's int arithmetic on rows far from overflowing.
constexpr std::int64_t MaxBmpSide = 65535;

constexpr int FileHeaderSize = 14;
constexpr std::uint32_t CoreHeaderSize = 12;  // OS/2 1.x: 16-bit sizes, no compression
constexpr std::uint32_t V4HeaderSize = 108;   // carries its colour masks inside
enum Compression : std::uint32_t { BiRgb = 0, BiRle8 = 1, BiRle4 = 2, BiBitfields = 3 };

// The header sizes Qt's reader understands; it reads any other size as a core header.
bool KnownInfoHeaderSize(std::uint32_t size)
{
    return size == CoreHeaderSize || size == 40 || size == 64 || size == V4HeaderSize || size == 124;
}

std::uint32_t U16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t U32(const unsigned char* p) { return U16(p) | U16(p + 2) << 16; }
std::int64_t S16(const unsigned char* p) { return std::int16_t(U16(p)); }
std::int64_t S32(const unsigned char* p) { return std::int32_t(U32(p)); }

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
    BmpHeaderCheck(const PictureFile& file, const AnsiString& fileName) : file_(file), fileName_(fileName) {}

    BmpLayout Run()
    {
        std::size_t got = file_.ReadAt(bytes_, sizeof bytes_, 0);
        if (got < 2 || bytes_[0] != 'B' || bytes_[1] != 'M')
            Fail("BMP ファイルではありません");
        std::uint32_t infoSize = got >= FileHeaderSize + 4 ? U32(bytes_ + 14) : 0;
        if (got < FileHeaderSize + 4 || file_.Size() < FileHeaderSize + std::int64_t(infoSize))
            Fail("ヘッダーが途中で切れています");
        if (!KnownInfoHeaderSize(infoSize))
            Fail("対応していない形式のヘッダーです (" + std::to_string(infoSize) + " バイト)");
        BmpLayout layout = ReadInfoHeader(infoSize);
        CheckFormat(layout);
        CheckSize(layout);
        layout.dataStart = std::max<std::int64_t>(U32(bytes_ + 10), HeaderEnd(layout, infoSize));
        CheckDataPresent(layout);
        return layout;
    }

private:
    [[noreturn]] void Fail(const std::string& detail) const { RaisePictureError(BadBitmap, fileName_, detail); }

    BmpLayout ReadInfoHeader(std::uint32_t infoSize) const
    {
        const unsigned char* info = bytes_ + FileHeaderSize;
        BmpLayout layout;
        if (infoSize == CoreHeaderSize) {
            layout.width = S16(info + 4);
            layout.height = S16(info + 6);
            layout.bitCount = U16(info + 10);
        } else {
            layout.width = S32(info + 4);
            layout.height = S32(info + 8);
            layout.bitCount = U16(info + 14);
            layout.compression = U32(info + 16);
            layout.dataSize = U32(info + 20);
            layout.colorsUsed = U32(info + 32);
        }
        return layout;
    }

    // The data size below depends on these; Qt's reader refuses the rest anyway.
    void CheckFormat(const BmpLayout& layout) const
    {
        const std::uint32_t bits = layout.bitCount;
        if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
            Fail("対応していない色数です (" + std::to_string(bits) + " ビット)");
        if (layout.compression > BiBitfields)
            Fail("対応していない圧縮形式です (" + std::to_string(layout.compression) + ")");
        if (layout.colorsUsed > 256)
            Fail("色の数が正しくありません (" + std::to_string(layout.colorsUsed) + ")");
    }

    void CheckSize(const BmpLayout& layout) const
    {
        if (layout.width <= 0 || layout.height == 0 || layout.width > MaxBmpSide || layout.Rows() > MaxBmpSide)
            Fail("幅または高さが正しくありません: " + std::to_string(layout.width) + " × " +
                 std::to_string(layout.height));
        CheckPictureSize(fileName_, layout.width, layout.Rows());
    }

    // End of the headers, the colour masks and the palette: Qt's reader starts the pixels there
    // when the file header's offset points before it.
    static std::int64_t HeaderEnd(const BmpLayout& layout, std::uint32_t infoSize)
    {
        std::int64_t end = FileHeaderSize + std::int64_t(infoSize);
        if (layout.compression == BiBitfields && infoSize < V4HeaderSize)
            end += 12;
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
        if (file_.Size() < needed)
            Fail("画素データが途中で切れています");
    }

    const PictureFile& file_;
    const AnsiString& fileName_;
    unsigned char bytes_[FileHeaderSize + 40]{};
};

// Qt's reader refuses pictures above its allocation limit (128 MB by default); our own
// bound is checked above.
void AllowLargestPicture()
{
    constexpr int neededMb = int(MaxPicturePixels * 4 / 1024 / 1024) + 1;
    if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb)
        QImageReader::setAllocationLimit(neededMb);
}

}  // namespace

QImage LoadBmpFile(const AnsiString& fileName)
{
    PictureFile file(fileName);
    const BmpLayout layout = BmpHeaderCheck(file, fileName).Run();

    QFile device;
    if (!device.open(file.Descriptor(), QIODevice::ReadOnly, QFileDevice::DontCloseHandle))
        RaisePictureError("画像ファイルを開けません", fileName, device.errorString().toStdString());
    AllowLargestPicture();
    QImageReader reader(&device, "bmp");
    QImage image;
    if (layout.RunLength()) {
        // Qt's reader draws into a given image of the right size and format as it is: pixels
        // that no run reaches keep colour 0 instead of stale memory.
        image = QImage(int(layout.width), int(layout.Rows()), QImage::Format_Indexed8);
        image.fill(0);
    }
    if (!reader.read(&image))
        RaisePictureError(BadBitmap, fileName, reader.errorString().toStdString());
    image = image.convertToFormat(QImage::Format_RGB32);
    if (image.isNull())
        RaisePictureError("画像のメモリを確保できません", fileName, std::to_string(layout.width) + " × " +
                                                                   std::to_string(layout.Rows()) + " 画素");
    return image;
}
