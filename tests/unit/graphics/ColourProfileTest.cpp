// Photographs with a colour profile are shown in sRGB colours, whichever format carries the
// profile; an sRGB profile changes nothing, and a damaged one is ignored with one line.
#include <QBuffer>
#include <QColorSpace>
#include <QImageWriter>
#include <algorithm>
#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "PictureLoading.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

const std::vector<QRgb> Colours{qRgb(200, 100, 50), qRgb(50, 180, 90), qRgb(90, 90, 220), qRgb(128, 128, 128),
                                qRgb(230, 40, 40)};
// Wide enough that the pixel sampled in the middle of a block lies well away from the neighbouring
// colours, which lossy encoders smear across the edges.
constexpr int Side = 16;

QImage Blocks()
{
    QImage image(Side * int(Colours.size()), Side, QImage::Format_RGB32);
    for (int i = 0; i < int(Colours.size()); ++i)
        for (int y = 0; y < Side; ++y)
            for (int x = 0; x < Side; ++x)
                image.setPixel(i * Side + x, y, Colours[std::size_t(i)]);
    return image;
}

// Takes a channel scaled to 0..1 and undoes the sRGB transfer curve, because colours can be
// converted by a matrix only in linear light. Encoded is the way back.
double Linear(double encoded)
{
    return encoded <= 0.04045 ? encoded / 12.92 : std::pow((encoded + 0.055) / 1.055, 2.4);
}

int Encoded(double linear)
{
    // Some P3 colours lie outside sRGB. For (230, 40, 40) the linear green comes to about -0.011;
    // unclamped it would encode to a negative number, of which qRgb keeps only the low byte, a
    // bright green instead of none.
    linear = std::clamp(linear, 0.0, 1.0);
    const double encoded = linear <= 0.0031308 ? linear * 12.92 : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    return int(std::lround(encoded * 255));
}

// The Display P3 colour (sRGB's transfer, P3's primaries, both white D65) in sRGB: the linear
// light through the matrix between the two sets of primaries.
QRgb P3InSrgb(QRgb p3)
{
    const double r = Linear(qRed(p3) / 255.0), g = Linear(qGreen(p3) / 255.0), b = Linear(qBlue(p3) / 255.0);
    // Each row adds up to 1 but for rounding, so greys stay as they are: (128, 128, 128) comes out
    // unchanged.
    return qRgb(Encoded(1.2249401 * r - 0.2249404 * g), Encoded(-0.0420569 * r + 1.0420571 * g),
                Encoded(-0.0196376 * r - 0.0786361 * g + 1.0982735 * b));
}

// A quality of -1 leaves the choice to the format's writer. A failed write is reported without
// ending the test, and the bytes so far are returned.
std::string QtEncoded(const QImage& picture, const char* format, int quality = -1)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    writer.setQuality(quality);
    EXPECT_TRUE(writer.write(picture)) << format;
    return bytes.toStdString();
}

std::string ProfileOf(QColorSpace::NamedColorSpace space) { return QColorSpace(space).iccProfile().toStdString(); }

QImage Load(const std::string& path)
{
    PictureRequest request;
    request.otherFormats = true;
    return LoadPictureFile(path, request).image;
}

// The tolerance is the largest difference allowed in each channel: 1 where only rounding is
// expected, more where the encoding loses detail.
struct Made {
    const char* name;
    const char* encoder;  // the program that makes it from the PNG, nullptr: made here
    std::vector<std::string> command;
    int tolerance;
};

}  // namespace

TEST(ColourProfile, DisplayP3PicturesAreShownInSrgb)
{
    TempDir dir;
    QImage p3 = Blocks();
    // This only labels the pixels, it does not convert them, so the numbers in Colours now mean P3
    // colours.
    p3.setColorSpace(QColorSpace::DisplayP3);
    const std::string png = dir.File("p3.png");
    WriteFile(png, QtEncoded(p3, "png"));
    // Here the profile is put into the finished JPEG, whose pixels were encoded from the
    // unlabelled blocks with the same numbers.
    WriteFile(dir.File("p3.jpg"),
              WithIccProfile(EncodeJpeg(Blocks(), JpegKind::Baseline, 100), ProfileOf(QColorSpace::DisplayP3)));
    WriteFile(dir.File("p3.webp"), QtEncoded(p3, "webp", 100));
    WriteFile(dir.File("p3.tiff"), QtEncoded(p3, "tiff"));
    // The PNG written above is the input of the outside encoders, so it must exist before any
    // command runs.
    const Made cases[] = {
        {"p3.jpg", nullptr, {}, 3},
        {"p3.png", nullptr, {}, 1},
        {"p3.webp", nullptr, {}, 1},
        {"p3.tiff", nullptr, {}, 1},
        {"p3.heic", "heif-enc", {"heif-enc", "-q", "95", png, "-o", dir.File("p3.heic")}, 6},
        {"p3.avif", "avifenc", {"avifenc", "-s", "10", "--min", "0", "--max", "10", png, dir.File("p3.avif")}, 6},
        {"lossless.jxl", "cjxl", {"cjxl", "-d", "0", png, dir.File("lossless.jxl")}, 1},
        {"lossy.jxl", "cjxl", {"cjxl", "-d", "0.5", png, dir.File("lossy.jxl")}, 4},
    };
    for (const Made& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.encoder) {
            if (!ProgramInstalled(c.encoder)) {
                // Without the encoder the case is passed over on a developer's machine but fails
                // where CI is set, so that a missing program cannot quietly drop a format there.
                if (std::getenv("CI"))
                    ADD_FAILURE() << c.encoder << " is missing";
                continue;
            }
            ASSERT_EQ(RunProgram(c.command), 0);
        }
        const QImage loaded = Load(dir.File(c.name));
        ASSERT_EQ(loaded.size(), p3.size());
        for (int i = 0; i < int(Colours.size()); ++i) {
            const QRgb expected = P3InSrgb(Colours[std::size_t(i)]);
            // The middle of block i: for i = 2 that is pixel (40, 8).
            const QRgb actual = loaded.pixel(i * Side + Side / 2, Side / 2);
            SCOPED_TRACE(i);
            EXPECT_NEAR(qRed(actual), qRed(expected), c.tolerance);
            EXPECT_NEAR(qGreen(actual), qGreen(expected), c.tolerance);
            EXPECT_NEAR(qBlue(actual), qBlue(expected), c.tolerance);
        }
    }
}

TEST(ColourProfile, SrgbProfileChangesNothingAndADamagedOneIsIgnoredWithOneLine)
{
    TempDir dir;
    const std::string plain = EncodeJpeg(PatternImage(40, 30), JpegKind::Baseline, 90);
    std::string damaged = ProfileOf(QColorSpace::DisplayP3);
    // The ICC header takes the first 128 bytes and stays whole. The 24 bytes after it are the tag
    // count, the first 12-byte entry and part of the second, so the profile goes wrong only once
    // its tags are read.
    damaged.replace(128, 24, 24, '\xEE');  // into the tag table
    WriteFile(dir.File("plain.jpg"), plain);
    WriteFile(dir.File("srgb.jpg"), WithIccProfile(plain, ProfileOf(QColorSpace::SRgb)));
    WriteFile(dir.File("damaged.jpg"), WithIccProfile(plain, damaged));
    // Not a profile at all, not even in its header.
    WriteFile(dir.File("garbage.jpg"), WithIccProfile(plain, std::string(300, '\x5A')));
    // Loaded the same way as the others, so JPEG losses are equal on both sides and the pictures
    // can be compared exactly.
    const QImage expected = Load(dir.File("plain.jpg"));
    const struct {
        const char* name;
        bool logged;
    } cases[] = {{"srgb.jpg", false}, {"damaged.jpg", true}, {"garbage.jpg", true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ::testing::internal::CaptureStderr();
        const QImage loaded = Load(dir.File(c.name));
        const std::string logged = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(loaded, expected);
        if (c.logged) {
            // The one line has to name the file, so that the damaged picture can be found.
            EXPECT_THAT(logged, HasSubstr(dir.File(c.name)));
            EXPECT_EQ(std::count(logged.begin(), logged.end(), '\n'), 1) << logged;
        } else {
            EXPECT_EQ(logged, "");
        }
    }
}
