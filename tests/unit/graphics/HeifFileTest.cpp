// HEIC and AVIF through libheif, on files that the Debian encoders (heif-enc, avifenc) make
// here: the primary picture upright as its file turns and mirrors it, 10 bits reduced to 8,
// transparency over black, a thumbnail only where no more is shown, and every damaged or too
// costly file refused with its name.
#include <QImageWriter>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

// Four blocks of plain colour, wide enough to keep their colour through 4:2:0 chroma.
QImage Blocks(const std::vector<QRgb>& colours, int side = 16)
{
    QImage image(side * int(colours.size()), side, QImage::Format_ARGB32);
    for (int i = 0; i < int(colours.size()); ++i)
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x)
                image.setPixel(i * side + x, y, colours[std::size_t(i)]);
    return image;
}

const std::vector<QRgb> Plain{qRgb(200, 40, 40), qRgb(40, 200, 40), qRgb(40, 40, 200), qRgb(128, 128, 128)};

void WritePng(const QImage& image, const std::string& path)
{
    QImageWriter writer(QString::fromStdString(path), "png");
    ASSERT_TRUE(writer.write(image)) << writer.errorString().toStdString();
}

// The encoder's command for a file of the extension from a PNG.
std::vector<std::string> EncodeCommand(const std::string& extension, const std::string& png, const std::string& out,
                                       const std::vector<std::string>& extra = {})
{
    std::vector<std::string> command = extension == "avif"
        ? std::vector<std::string>{"avifenc", "-s", "10", "--min", "0", "--max", "10"}
        : std::vector<std::string>{"heif-enc", "-q", "95"};
    command.insert(command.end(), extra.begin(), extra.end());
    if (extension == "avif") {
        command.push_back(png);
        command.push_back(out);
    } else {
        command.insert(command.end(), {png, "-o", out});
    }
    return command;
}

const char* EncoderOf(const std::string& extension) { return extension == "avif" ? "avifenc" : "heif-enc"; }

DecodedPicture Decode(const std::string& path, const NeededSize& needed = {}, const DecodeLimits& limits = {})
{
    return DecodePictureFile(FormatNamedBy(LastExtension(path)), path, limits, needed);
}

std::string Message(const std::function<void()>& load)
{
    try {
        load();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "loaded";
}

void ExpectNear(QRgb actual, QRgb expected, int tolerance)
{
    EXPECT_NEAR(qRed(actual), qRed(expected), tolerance);
    EXPECT_NEAR(qGreen(actual), qGreen(expected), tolerance);
    EXPECT_NEAR(qBlue(actual), qBlue(expected), tolerance);
}

class HeifFile : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override { extension_ = GetParam(); }

    // The PNG of the picture made into a file of the format; empty when the encoder failed.
    std::string Made(const QImage& picture, const std::string& name, const std::vector<std::string>& extra = {})
    {
        const std::string png = dir_.File(name + ".png");
        WritePng(picture, png);
        const std::string out = dir_.File(name + "." + extension_);
        EXPECT_EQ(RunProgram(EncodeCommand(extension_, png, out, extra)), 0) << EncoderOf(extension_);
        return out;
    }

    TempDir dir_;
    std::string extension_;
};

}  // namespace

TEST_P(HeifFile, LoadsThePictureWithItsColours)
{
    SKIP_WITHOUT_ENCODER(EncoderOf(extension_));
    const DecodedPicture decoded = Decode(Made(Blocks(Plain), "plain"));
    ASSERT_EQ(decoded.image.size(), QSize(64, 16));
    EXPECT_EQ(decoded.image.format(), QImage::Format_RGB32);
    EXPECT_EQ(decoded.fullSize, (TSize{64, 16}));
    for (int i = 0; i < 4; ++i)
        ExpectNear(decoded.image.pixel(i * 16 + 8, 8), Plain[std::size_t(i)], 6);
}

TEST_P(HeifFile, TransparencyIsDrawnOverBlack)
{
    SKIP_WITHOUT_ENCODER(EncoderOf(extension_));
    const DecodedPicture decoded =
        Decode(Made(Blocks({qRgba(255, 255, 255, 0), qRgba(200, 200, 200, 128), qRgb(0, 200, 0)}), "glass"));
    ExpectNear(decoded.image.pixel(8, 8), qRgb(0, 0, 0), 6);
    ExpectNear(decoded.image.pixel(24, 8), qRgb(100, 100, 100), 6);
    ExpectNear(decoded.image.pixel(40, 8), qRgb(0, 200, 0), 6);
}

TEST_P(HeifFile, TenBitSamplesAreReducedToEight)
{
    SKIP_WITHOUT_ENCODER(EncoderOf(extension_));
    QImage deep = Blocks(Plain).convertToFormat(QImage::Format_RGBX64);
    const std::vector<std::string> tenBits =
        extension_ == "avif" ? std::vector<std::string>{"-d", "10"} : std::vector<std::string>{"-b", "10"};
    const DecodedPicture decoded = Decode(Made(deep, "deep", tenBits));
    for (int i = 0; i < 4; ++i)
        ExpectNear(decoded.image.pixel(i * 16 + 8, 8), Plain[std::size_t(i)], 6);
}

// Only shown as large as the needed size: a stored thumbnail that is at least that large (only
// heif-enc stores one), else the photograph reduced by a whole factor; its own size is reported
// either way.
TEST_P(HeifFile, DecodesNoLargerThanNeeded)
{
    SKIP_WITHOUT_ENCODER(EncoderOf(extension_));
    const bool thumbnails = extension_ == "heic";
    const std::string withThumbnail = thumbnails ? Made(Blocks(Plain, 48), "thumbnail", {"-t", "96"}) : "";
    const std::string without = Made(Blocks(Plain, 48), "whole");
    const struct {
        const char* name;
        const std::string& file;
        TSize needed;
        QSize decoded;
    } cases[] = {
        {"thumbnail large enough", withThumbnail, {90, 22}, QSize(96, 24)},
        {"thumbnail too small", withThumbnail, {100, 25}, QSize(192, 48)},
        {"reduced by 3", without, {60, 15}, QSize(64, 16)},
        {"reduced by 5, the last squares partial", without, {38, 9}, QSize(39, 10)},
        {"full size", without, {192, 48}, QSize(192, 48)},
    };
    for (const auto& c : cases) {
        if (c.file.empty())
            continue;
        SCOPED_TRACE(c.name);
        const DecodedPicture decoded = Decode(c.file, [&](int, int) { return c.needed; });
        EXPECT_EQ(decoded.image.size(), c.decoded);
        EXPECT_EQ(decoded.fullSize, (TSize{192, 48}));
        ExpectNear(decoded.image.pixel(decoded.image.width() * 5 / 8, decoded.image.height() / 2), Plain[2], 8);
    }
}

// The encoders carry a JPEG's Exif block over into the file; its date taken comes with the
// decoded picture.
TEST_P(HeifFile, GivesTheDateTakenOfItsExifBlock)
{
    SKIP_WITHOUT_ENCODER(EncoderOf(extension_));
    const std::string jpeg = dir_.File("dated.jpg");
    WriteFile(jpeg, WithApp1(EncodeJpeg(Blocks(Plain), JpegKind::Baseline, 95), ExifDateBlock("2026:12:16 09:30:00")));
    const std::string dated = dir_.File("dated." + extension_);
    ASSERT_EQ(RunProgram(EncodeCommand(extension_, jpeg, dated)), 0);
    EXPECT_EQ(Decode(dated).dateTaken, "2026:12:16 09:30:00");
    EXPECT_EQ(Decode(Made(Blocks(Plain), "undated")).dateTaken, "");
}

INSTANTIATE_TEST_SUITE_P(Formats, HeifFile, ::testing::Values("heic", "avif"));

// avifenc writes the rotation (irot) and mirroring (imir) boxes; libheif reads them alike for
// HEVC and AV1 pictures.
TEST(HeifTransforms, TurnedAndMirroredPicturesComeUpright)
{
    SKIP_WITHOUT_ENCODER("avifenc");
    TempDir dir;
    // Red top left, green top right, blue bottom left, grey bottom right.
    QImage picture(32, 16, QImage::Format_RGB32);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            picture.setPixel(x, y, Plain[std::size_t(y / 8) * 2 + std::size_t(x / 16)]);
    WritePng(picture, dir.File("corners.png"));
    const struct {
        const char* name;
        std::vector<std::string> options;
        QSize size;
        QRgb topLeft;
    } cases[] = {
        {"as stored", {}, QSize(32, 16), Plain[0]},
        {"turned 90 anticlockwise", {"--irot", "1"}, QSize(16, 32), Plain[1]},
        {"turned 180", {"--irot", "2"}, QSize(32, 16), Plain[3]},
        {"mirrored left to right", {"--imir", "1"}, QSize(32, 16), Plain[1]},
        {"mirrored top to bottom", {"--imir", "0"}, QSize(32, 16), Plain[2]},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = dir.File("turned.avif");
        ASSERT_EQ(RunProgram(EncodeCommand("avif", dir.File("corners.png"), out, c.options)), 0);
        const QImage loaded = Decode(out).image;
        ASSERT_EQ(loaded.size(), c.size);
        ExpectNear(loaded.pixel(2, 2), c.topLeft, 8);
    }
}

TEST(HeifDamage, DamagedOrCostlyFilesAreRefusedWithTheirName)
{
    SKIP_WITHOUT_ENCODER("heif-enc");
    TempDir dir;
    WritePng(Blocks(Plain), dir.File("plain.png"));
    ASSERT_EQ(RunProgram(EncodeCommand("heic", dir.File("plain.png"), dir.File("plain.heic"))), 0);
    const std::string good = ReadFile(dir.File("plain.heic"));
    // Every size box (the coded one and the one of the picture shown) claims 20000 × 20000.
    std::string huge = good;
    for (std::size_t ispe = huge.find("ispe"); ispe != std::string::npos; ispe = huge.find("ispe", ispe + 1))
        for (std::size_t at : {ispe + 8, ispe + 12})  // after the box's version and flags
            for (int i = 0; i < 4; ++i)
                huge[at + std::size_t(i)] = char(20000u >> (24 - 8 * i));
    std::atomic<bool> cancelled{true};
    DecodeLimits cancelledLimits;
    cancelledLimits.cancelled = &cancelled;
    DecodeLimits noTime;
    noTime.timeBudget = std::chrono::nanoseconds(0);
    const struct {
        const char* name;
        std::string file;
        DecodeLimits limits;
        const char* says;
    } cases[] = {
        {"empty", "", {}, "HEIF ファイルではありません"},
        {"a PNG named .heic", ReadFile(dir.File("plain.png")), {}, "HEIF ファイルではありません"},
        {"cut short", good.substr(0, good.size() / 2), {}, "HEIF の読み込みに失敗しました"},
        {"header only", good.substr(0, 40), {}, "HEIF の読み込みに失敗しました"},
        {"too many pixels", huge, {}, "画像が大きすぎます"},
        {"over its time", good, noTime, "時間がかかりすぎます"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("bad.heic"), c.file);
        const std::string message = Message([&] { Decode(dir.File("bad.heic"), {}, c.limits); });
        EXPECT_THAT(message, HasSubstr(c.says));
        EXPECT_THAT(message, HasSubstr(dir.File("bad.heic")));
    }
    EXPECT_THROW(Decode(dir.File("plain.heic"), {}, cancelledLimits), EAbort);
}
