// JPEGs decoded at the scale they are shown: the smallest eighth of the picture that is not
// below the size asked for, and the full size reported beside it.
#include <gtest/gtest.h>

#include "Graphics.h"
#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

namespace {

// The mean of one channel over a rectangle given in fractions of the picture.
double MeanRed(const QImage& image, double left, double top, double right, double bottom)
{
    double sum = 0;
    int count = 0;
    for (int y = int(top * image.height()); y < int(bottom * image.height()); ++y)
        for (int x = int(left * image.width()); x < int(right * image.width()); ++x, ++count)
            sum += qRed(image.pixel(x, y));
    return sum / count;
}

}  // namespace

TEST(JpegScaling, DecodesTheSmallestEighthNotBelowTheSizeAskedFor)
{
    TempDir dir;
    const std::string path = dir.File("photo.jpg");
    WriteFile(path, EncodeJpeg(PatternImage(800, 600), JpegKind::Baseline));
    const struct {
        TSize asked;
        QSize decoded;
    } cases[] = {
        {{100, 75}, {100, 75}},    // 1/8
        {{0, 0}, {100, 75}},       // nothing shown: the smallest
        {{101, 75}, {200, 150}},   // one pixel more: 2/8
        {{100, 76}, {200, 150}},
        {{300, 225}, {300, 225}},  // 3/8
        {{320, 240}, {400, 300}},  // the ImageSize box of 320
        {{799, 1}, {800, 600}},
        {{800, 600}, {800, 600}},  // shown at its size: never enlarged by the decoder
        {{4000, 3000}, {800, 600}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.asked.cx) + "x" + std::to_string(c.asked.cy));
        int calls = 0;
        const DecodedPicture decoded = DecodeJpegFile(path, {}, [&](int width, int height) {
            ++calls;
            EXPECT_EQ(width, 800);
            EXPECT_EQ(height, 600);
            return c.asked;
        });
        EXPECT_EQ(calls, 1);
        EXPECT_EQ(decoded.image.size(), c.decoded);
        EXPECT_EQ(decoded.fullSize.cx, 800);
        EXPECT_EQ(decoded.fullSize.cy, 600);
        EXPECT_EQ(decoded.image.format(), QImage::Format_RGB32);
    }
}

TEST(JpegScaling, AScaledPictureIsTheWholePictureSmaller)
{
    TempDir dir;
    QImage picture(640, 480, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 0));
    for (int y = 0; y < 240; ++y)  // the top left quarter bright
        for (int x = 0; x < 320; ++x)
            picture.setPixel(x, y, qRgb(250, 0, 0));
    for (JpegKind kind : {JpegKind::Baseline, JpegKind::Progressive, JpegKind::AdobeCmyk}) {
        const std::string path = dir.File("quarters.jpg");
        WriteFile(path, EncodeJpeg(picture, kind));
        const QImage scaled = DecodeJpegFile(path, {}, [](int, int) { return TSize{80, 60}; }).image;
        ASSERT_EQ(scaled.size(), QSize(80, 60));
        EXPECT_GT(MeanRed(scaled, 0.05, 0.05, 0.45, 0.45), 230);
        EXPECT_LT(MeanRed(scaled, 0.55, 0.05, 0.95, 0.45), 25);
        EXPECT_LT(MeanRed(scaled, 0.05, 0.55, 0.45, 0.95), 25);
    }
}

TEST(JpegScaling, ReadsAFileLargerThanOneChunkToItsEnd)
{
    TempDir dir;
    const std::string path = dir.File("noisy.jpg");
    QImage picture(512, 512, QImage::Format_RGB32);
    picture.fill(qRgb(0, 200, 0));
    unsigned state = 1;
    for (int y = 0; y < 448; ++y)  // noise, so that the file is several chunks long
        for (int x = 0; x < picture.width(); ++x) {
            state = state * 1103515245u + 12345u;
            picture.setPixel(x, y, qRgb(int(state >> 24), int(state >> 16 & 0xFF), int(state >> 8 & 0xFF)));
        }
    const std::string file = EncodeJpeg(picture, JpegKind::Baseline, 100);
    ASSERT_GT(file.size(), 3u * 64 * 1024);
    WriteFile(path, file);
    // The bottom rows come from the file's last chunk: a decoder that stopped early leaves them grey.
    const QImage decoded = LoadJpegFile(path);
    for (int x : {0, 255, 511})
        EXPECT_NEAR(qGreen(decoded.pixel(x, 511)), 200, 4) << x;
}
