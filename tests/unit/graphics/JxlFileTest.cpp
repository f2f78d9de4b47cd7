// JPEG XL through libjxl, on files that cjxl makes here: lossless ones give back their pixels,
// lossy ones (libjxl's own colours, rendered to sRGB) their colours, transparency is drawn
// over black, and damaged or too costly files are refused with their name.
#include <QImageWriter>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

DecodedPicture Decode(const std::string& path, const DecodeLimits& limits = {})
{
    return DecodePictureFile(FormatNamedBy("jxl"), path, limits, {});
}

// Gives the error's text, or "loaded" when nothing was raised, so that a file wrongly accepted
// fails the caller's substring check with a readable value.
std::string Message(const std::function<void()>& load)
{
    try {
        load();
    } catch (const Exception& e) {
        return e.Message();
    }
    return "loaded";
}

// cjxl's file of the picture, at the distance given (0: lossless).
std::string MadeJxl(const TempDir& dir, const QImage& picture, const std::string& name, const char* distance)
{
    // PNG is lossless, so cjxl gets the exact pixels. The PNG stays in the folder beside the
    // result, and the test of damaged files reads it from there.
    const std::string png = dir.File(name + ".png");
    QImageWriter writer(QString::fromStdString(png), "png");
    EXPECT_TRUE(writer.write(picture));
    const std::string out = dir.File(name + ".jxl");
    // EXPECT and not ASSERT, because ASSERT can only be used in a function that returns void.
    EXPECT_EQ(RunProgram({"cjxl", "-d", distance, "-e", "3", png, out}), 0);
    return out;
}

// A code stream that is only its size header (height and width as 30-bit numbers) and
// all-default metadata: what libjxl reads before any pixel.
std::string JxlClaiming(std::uint32_t width, std::uint32_t height)
{
    // The length is given so that exactly the two signature bytes of a bare code stream are taken.
    std::string bytes("\xFF\x0A", 2);
    std::uint64_t bits = 0;
    int count = 0;
    // Packs numbers with the lowest bit first and hands out each full byte. For height 20000 the
    // first byte holds 0, then 3, then the low five bits of 19999 (31): 0 + 6 + 248 = 0xFE. At
    // most 7 bits wait between calls, so 30 more fit easily.
    auto put = [&](std::uint64_t value, int width) {
        bits |= value << count;
        count += width;
        while (count >= 8) {
            bytes += char(bits & 0xFF);
            bits >>= 8;
            count -= 8;
        }
    };
    put(0, 1);  // not small
    put(3, 2);  // height: 30 bits, plus one
    // Sizes are stored less one, so neither may be 0.
    put(height - 1, 30);
    put(0, 3);  // no ratio: the width follows
    put(3, 2);
    put(width - 1, 30);
    put(1, 1);  // all-default metadata
    // The fields before this make 69 bits, which leaves 5 waiting; eight zero bits push them out
    // as the ninth byte.
    put(0, 8);
    return bytes + std::string(64, '\0');
}

}  // namespace

TEST(JxlFile, LosslessFilesGiveBackTheirPixels)
{
    SKIP_WITHOUT_ENCODER("cjxl");
    TempDir dir;
    const QImage pattern = PatternImage(40, 30);
    // A one-channel picture makes a grey file, which must still come back as RGB32 with three
    // equal channels.
    const QImage grey = pattern.convertToFormat(QImage::Format_Grayscale8);
    const struct {
        const char* name;
        QImage picture;
    } cases[] = {
        {"colour", pattern},
        {"grey", grey},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const DecodedPicture decoded = Decode(MadeJxl(dir, c.picture, c.name, "0"));
        ASSERT_EQ(decoded.image.format(), QImage::Format_RGB32);
        EXPECT_EQ(decoded.fullSize, (TSize{40, 30}));
        // Exact equality is fair only because distance 0 is lossless; the lossy test allows 4
        // levels a channel.
        EXPECT_EQ(decoded.image, c.picture.convertToFormat(QImage::Format_RGB32));
    }
}

TEST(JxlFile, LossyFilesKeepTheirColours)
{
    SKIP_WITHOUT_ENCODER("cjxl");
    TempDir dir;
    QImage picture(64, 64, QImage::Format_RGB32);
    // One flat colour leaves no edges to blur, so a difference in the middle comes from the colour
    // conversion.
    picture.fill(qRgb(200, 120, 40));
    const QImage loaded = Decode(MadeJxl(dir, picture, "lossy", "1")).image;
    const QRgb middle = loaded.pixel(32, 32);
    EXPECT_NEAR(qRed(middle), 200, 4);
    EXPECT_NEAR(qGreen(middle), 120, 4);
    EXPECT_NEAR(qBlue(middle), 40, 4);
}

TEST(JxlFile, TransparencyIsDrawnOverBlack)
{
    SKIP_WITHOUT_ENCODER("cjxl");
    TempDir dir;
    QImage picture(3, 1, QImage::Format_ARGB32);
    // White at alpha 0 must turn black: the hidden colour may not show through.
    picture.setPixel(0, 0, qRgba(255, 255, 255, 0));
    picture.setPixel(1, 0, qRgba(200, 100, 50, 128));
    picture.setPixel(2, 0, qRgb(0, 255, 0));
    const QImage loaded = Decode(MadeJxl(dir, picture, "glass", "0")).image;
    EXPECT_EQ(loaded.pixel(0, 0), qRgb(0, 0, 0));
    // Each channel is scaled by alpha over black: 200 * 128 / 255 is 100, 100 gives 50 and 50
    // gives 25.
    EXPECT_EQ(loaded.pixel(1, 0), qRgb(100, 50, 25));
    EXPECT_EQ(loaded.pixel(2, 0), qRgb(0, 255, 0));
}

TEST(JxlFile, DamagedOrCostlyFilesAreRefusedWithTheirName)
{
    SKIP_WITHOUT_ENCODER("cjxl");
    TempDir dir;
    const std::string good = ReadFile(MadeJxl(dir, PatternImage(300, 300), "good", "1"));
    // The flag is up before the decode starts and the limits only point to it, so it has to
    // outlive them.
    std::atomic<bool> cancelled{true};
    DecodeLimits cancelledLimits;
    cancelledLimits.cancelled = &cancelled;
    DecodeLimits noTime;
    // A budget of zero is a limit that is already used up, not the absence of one.
    noTime.timeBudget = std::chrono::nanoseconds(0);
    const struct {
        const char* name;
        std::string file;
        DecodeLimits limits;
        const char* says;
    } cases[] = {
        {"empty", "", {}, "JPEG XL ファイルではありません"},
        {"a PNG named .jxl", ReadFile(dir.File("good.png")), {}, "JPEG XL ファイルではありません"},
        {"cut short", good.substr(0, good.size() / 2), {}, "JPEG XL の読み込みに失敗しました"},
        {"garbage after the signature",
         std::string("\xFF\x0A", 2) + std::string(200, '\xA5'),
         {},
         "JPEG XL の読み込みに失敗しました"},
        {"too many pixels", JxlClaiming(20000, 20000), {}, "画像が大きすぎます"},
        {"over its time", good, noTime, "時間がかかりすぎます"},
    };
    // The claimed 20000 × 20000 picture is a file of only 75 bytes, so its refusal must come from
    // the header and not from decoded pixels.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("bad.jxl"), c.file);
        const std::string message = Message([&] { Decode(dir.File("bad.jxl"), c.limits); });
        EXPECT_THAT(message, HasSubstr(c.says));
        EXPECT_THAT(message, HasSubstr(dir.File("bad.jxl")));
    }
    WriteFile(dir.File("good.jxl"), good);
    // The file is a good one, so only the flag can stop it. Cancelling raises EAbort and not an
    // error with a message about the file.
    EXPECT_THROW(Decode(dir.File("good.jxl"), cancelledLimits), EAbort);
}
