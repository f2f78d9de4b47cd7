// PNG, GIF, WebP and TIFF through Qt's readers: only when asked for, checked before they are
// decoded, upright, over black where transparent, and failing with the file's name.
#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "DeclaredSize.h"
#include "Graphics.h"
#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

// Pictures are encoded in memory by Qt's own writer, or spelled out as bytes, written to a
// temporary directory and read back, mostly through Load, which turns on the other formats.
// Results are compared with the source picture, while refusals are caught by Message and compared
// as text. The broken PNGs are made from one valid file by cutting it, inserting a chunk or
// changing its declared size. One test reads only the declared size, and one calls the Qt loader
// directly to pass it a cancel flag.
std::string Encoded(const QImage& picture, const char* format, int quality = -1,
                    QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    writer.setTransformation(transformation);
    // EXPECT rather than ASSERT, because ASSERT returns without a value and this function has to
    // return a string.
    EXPECT_TRUE(writer.write(picture)) << format << ": " << writer.errorString().toStdString();
    return bytes.toStdString();
}

// Which formats Qt reads depends on the plugins installed, so this is asked at run time. The
// tables also ask it before calling Encoded, whose own check would fail for a format without a
// plugin.
bool Readable(const char* format) { return QImageReader::supportedImageFormats().contains(format); }

// A load that succeeds returns "loaded", so the caller's text comparison fails and shows why.
// Exceptions of other types pass through to GoogleTest.
std::string Message(const std::function<void()>& load)
{
    try {
        load();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "loaded";
}

QImage Load(const std::string& path)
{
    // A default request refuses these formats, as OnlyWhenAskedFor checks.
    PictureRequest request;
    request.otherFormats = true;
    return LoadPictureFile(path, request).image;
}

// Two frames of 2 × 2 pixels, red then blue, each one LZW code per pixel.
std::string TwoFrameGif()
{
    const unsigned char bytes[] = {
        'G', 'I', 'F', '8', '9', 'a', 2, 0, 2, 0, 0x80, 0, 0,  // screen: 2 × 2, two global colours
        0xFF, 0, 0, 0, 0, 0xFF,                                 // red, blue
        0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x04, 0x00, 0x05, 0,  // all red
        0x2C, 0, 0, 0, 0, 2, 0, 2, 0, 0, 2, 3, 0x4C, 0x12, 0x05, 0,  // all blue
        0x3B};
    // The length is given because the data contains zero bytes, at which a string built from the
    // pointer alone would end.
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

// The CRC-32 that PNG chunks carry, worked out bit by bit, lowest bit first. The register starts
// as all ones and is inverted at the end, so empty input gives 0.
std::uint32_t Crc32(const std::string& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : bytes) {
        crc ^= byte;
        // 0u - (crc & 1) is all ones when the low bit is set and zero otherwise, so the polynomial
        // is applied only when a one is shifted out.
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// The PNG with another size in its header, the header's checksum made right again.
std::string PngClaiming(std::string png, std::uint32_t width, std::uint32_t height)
{
    // Offset 12 is where the chunk's type begins. The width follows at 16, the height at 20 and
    // the checksum at 29, after 13 bytes of data.
    constexpr std::size_t ihdr = 8 + 4;  // signature, chunk length
    for (int i = 0; i < 4; ++i) {
        // PNG numbers are big-endian, so the shifts run 24, 16, 8, 0: a width of 20000 (0x4E20) is
        // stored as 00 00 4E 20.
        png[ihdr + 4 + i] = char(width >> (24 - 8 * i));
        png[ihdr + 8 + i] = char(height >> (24 - 8 * i));
    }
    // The checksum covers the type and the data but not the length. With it correct, the claimed
    // size is the only thing wrong with the file.
    const std::uint32_t crc = Crc32(png.substr(ihdr, 4 + 13));
    for (int i = 0; i < 4; ++i)
        png[ihdr + 4 + 13 + i] = char(crc >> (24 - 8 * i));
    return png;
}

}  // namespace

TEST(QtPictureFile, LoadsEachFormatWithItsPixels)
{
    TempDir dir;
    const QImage picture = PatternImage(40, 30);
    const struct {
        const char* name;
        const char* format;
        std::string file;
        bool exact;
    } cases[] = {
        {"a.png", "png", Encoded(picture, "png"), true},
        {"b.TIFF", "tiff", Readable("tiff") ? Encoded(picture, "tiff") : "", true},
        {"c.tif", "tiff", Readable("tiff") ? Encoded(picture, "tiff") : "", true},
        {"d.webp", "webp", Readable("webp") ? Encoded(picture, "webp", 100) : "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Readable(c.format)) {
            // ADD_FAILURE does not return, so the remaining formats are still tested.
            ADD_FAILURE() << "no Qt reader for " << c.format << " (package qt6-image-formats-plugins)";
            continue;
        }
        WriteFile(dir.File(c.name), c.file);
        const QImage loaded = Load(dir.File(c.name));
        ASSERT_EQ(loaded.size(), picture.size());
        EXPECT_EQ(loaded.format(), QImage::Format_RGB32);
        if (c.exact)
            EXPECT_EQ(loaded, picture);
        else
            EXPECT_NEAR(qRed(loaded.pixel(39, 29)), qRed(picture.pixel(39, 29)), 12);
    }
}

// The size read from the first bytes, before the file is read whole, is the picture's own
// for files as their writers make them: each kind of WebP, a TIFF, a PNG, a GIF.
TEST(QtPictureFile, TheHeaderDeclaresThePicturesOwnSize)
{
    TempDir dir;
    const QImage picture = PatternImage(37, 23);
    QImage translucent = picture.convertToFormat(QImage::Format_ARGB32);
    // A single translucent pixel is enough to make the writer keep an alpha channel, which gives
    // the extended WebP header expected below.
    translucent.setPixel(0, 0, qRgba(10, 20, 30, 100));
    const struct {
        const char* name;
        const char* reader;
        std::string file;
        const char* firstChunk;  // where the format has chunks: the kind of header
        int width, height;
    } cases[] = {
        {"a.png", "png", Encoded(picture, "png"), "IHDR", 37, 23},
        {"b.gif", "gif", TwoFrameGif(), "", 2, 2},
        {"c.tif", "tiff", Readable("tiff") ? Encoded(picture, "tiff") : "", "", 37, 23},
        {"lossy.webp", "webp", Readable("webp") ? Encoded(picture, "webp", 80) : "", "VP8 ", 37, 23},
        {"lossless.webp", "webp", Readable("webp") ? Encoded(picture, "webp", 100) : "", "VP8L", 37, 23},
        {"translucent.webp", "webp", Readable("webp") ? Encoded(translucent, "webp", 80) : "", "VP8X", 37, 23},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (!Readable(c.reader)) {
            ADD_FAILURE() << "no Qt reader for " << c.reader << " (package qt6-image-formats-plugins)";
            continue;
        }
        // Offset 12 holds the first chunk's type in both formats: after the 8-byte signature and
        // 4-byte length in PNG, and after "RIFF", a 4-byte size and "WEBP" in WebP. This proves
        // that each WebP row really exercises the header kind it names.
        EXPECT_EQ(c.file.substr(12, std::string(c.firstChunk).size()), c.firstChunk);
        WriteFile(dir.File(c.name), c.file);
        const std::optional<DeclaredSize> declared = DeclaredPictureSize(c.reader, PictureFile(dir.File(c.name)));
        ASSERT_TRUE(declared.has_value());
        EXPECT_EQ(declared->width, c.width);
        EXPECT_EQ(declared->height, c.height);
    }
}

TEST(QtPictureFile, AnimatedGifShowsItsFirstFrame)
{
    TempDir dir;
    WriteFile(dir.File("moving.gif"), TwoFrameGif());
    const QImage loaded = Load(dir.File("moving.gif"));
    ASSERT_EQ(loaded.size(), QSize(2, 2));
    // Blue here would mean that the second frame was shown.
    EXPECT_EQ(loaded.pixel(1, 1), qRgb(255, 0, 0));
}

TEST(QtPictureFile, TransparencyIsDrawnOverBlack)
{
    TempDir dir;
    QImage picture(3, 1, QImage::Format_ARGB32);
    // White with zero alpha: a loader that merely dropped the alpha channel would show white
    // instead of black. The next pixel, white at alpha 128, becomes 255 * 128 / 255 = 128 over
    // black, with 1 allowed for rounding.
    picture.setPixel(0, 0, qRgba(255, 255, 255, 0));
    picture.setPixel(1, 0, qRgba(255, 255, 255, 128));
    picture.setPixel(2, 0, qRgba(0, 255, 0, 255));
    WriteFile(dir.File("glass.png"), Encoded(picture, "png"));
    const QImage loaded = Load(dir.File("glass.png"));
    EXPECT_EQ(loaded.pixel(0, 0), qRgb(0, 0, 0));
    EXPECT_NEAR(qRed(loaded.pixel(1, 0)), 128, 1);
    EXPECT_EQ(loaded.pixel(2, 0), qRgb(0, 255, 0));
}

TEST(QtPictureFile, TurnedTiffComesUpright)
{
    if (!Readable("tiff"))
        GTEST_SKIP() << "no TIFF reader";
    TempDir dir;
    const QImage picture = PatternImage(40, 30);
    // The sides differ, so an ignored rotation shows in the size as well: the upright result is 30
    // × 40.
    WriteFile(dir.File("turned.tiff"), Encoded(picture, "tiff", -1, QImageIOHandler::TransformationRotate90));
    EXPECT_EQ(Load(dir.File("turned.tiff")), picture.transformed(QTransform().rotate(90)));
}

TEST(QtPictureFile, OnlyWhenAskedFor)
{
    TempDir dir;
    const std::string path = dir.File("a.jpg.png");
    WriteFile(path, Encoded(PatternImage(4, 4), "png"));
    EXPECT_THAT(Message([&] { LoadPictureFile(path, PictureRequest()); }), HasSubstr("この種類の画像ファイルは扱えません: " + path));
    EXPECT_EQ(Load(path).size(), QSize(4, 4));
}

// The PNG with a text chunk after its header that claims some 2 GB: found by fuzzing, Qt's
// reader allocated all of it before it found the file short.
std::string LongChunk(const std::string& png)
{
    // The count of 18 keeps the zero bytes inside the literal. The chunk goes in at 8 + 25 because
    // the header chunk takes 4 + 4 + 13 + 4 bytes after the signature.
    const std::string text("\x77\x62\x6D\x25tEXtdate\0x\0\0\0\0", 18);
    return png.substr(0, 8 + 25) + text + png.substr(8 + 25);
}

TEST(QtPictureFile, RefusalsNameTheFileAndSayWhy)
{
    TempDir dir;
    const std::string png = Encoded(PatternImage(64, 64), "png");
    // The WAVE file shares its RIFF container with WebP, so the first four bytes cannot decide. At
    // four bytes a pixel, 20000 × 20000 needs 1.6 GB and is refused for its size, whereas
    // 1,000,001 × 1 needs only 4 MB, gets past that check and fails in the reader.
    const struct {
        const char* name;
        std::string file;
        std::string message;
    } cases[] = {
        {"jpeg.png", EncodeJpeg(PatternImage(4, 4), JpegKind::Baseline), "PNG ファイルではありません"},
        {"empty.gif", "", "GIF ファイルではありません"},
        {"riff.webp", std::string("RIFF\x10\0\0\0WAVEfmt ", 16), "WebP ファイルではありません"},
        {"short.tiff", "II*", "TIFF ファイルではありません"},
        {"cut.png", png.substr(0, png.size() / 2), "PNG の読み込みに失敗しました"},
        {"header-only.png", png.substr(0, 8 + 25), "PNG の読み込みに失敗しました"},
        {"long-chunk.png", LongChunk(png), "チャンクの長さがファイルの残りを超えています"},
        {"huge.png", PngClaiming(png, 20000, 20000), "画像が大きすぎます"},
        {"widest.png", PngClaiming(png, 0x7FFFFFFF, 1), "画像が大きすぎます"},
        {"wide.png", PngClaiming(png, 1'000'001, 1), "PNG の読み込みに失敗しました"},  // beyond libpng's width
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        WriteFile(path, c.file);
        const std::string message = Message([&] { Load(path); });
        EXPECT_THAT(message, HasSubstr(path));
        EXPECT_THAT(message, HasSubstr(c.message));
    }
}

TEST(QtPictureFile, StopsWhenCancelled)
{
    TempDir dir;
    const std::string path = dir.File("a.png");
    WriteFile(path, Encoded(PatternImage(256, 256), "png"));
    // Set before the load begins, so the outcome does not depend on timing. The limits hold only a
    // pointer to the flag, which must therefore outlive the call.
    std::atomic<bool> cancelled{true};
    DecodeLimits limits;
    limits.cancelled = &cancelled;
    try {
        LoadQtPictureFile(path, limits);
        FAIL() << "loaded";
    } catch (const EAbort& e) {
        // Cancelling raises EAbort, which callers can tell from a failed load; another exception
        // type would escape this handler and fail the test.
        EXPECT_THAT(e.Message(), HasSubstr(path));
    }
}
