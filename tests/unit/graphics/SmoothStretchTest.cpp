// Fitted photographs are reduced by averaging, not by dropping rows and columns.
#include <gtest/gtest.h>

#include "SmoothStretch.h"

namespace {

// Bitmaps with known pixels are reduced in place by SmoothStretch, then checked for size and for
// colour at corners and middle. The patterns are chosen so that skipped pixels, or pixels from
// outside the requested part, would change the colour.
QImage Checkerboard(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, (x + y) % 2 ? qRgb(255, 255, 255) : qRgb(0, 0, 0));
    return image;
}

}  // namespace

TEST(SmoothStretch, ReducingAveragesWhatEachPixelCovers)
{
    TBitmap bitmap;
    bitmap.Assign(Checkerboard(400, 300));
    // Each result pixel covers a 10 × 10 block, 50 black and 50 white, so its average is about
    // 127.5.
    SmoothStretch(&bitmap, TRect(0, 0, 400, 300), 40, 30);
    ASSERT_EQ(bitmap.Width(), 40);
    ASSERT_EQ(bitmap.Height(), 30);
    EXPECT_EQ(bitmap.Image().format(), QImage::Format_RGB32);
    // Dropping rows and columns would leave black or white; averaging leaves grey everywhere.
    for (auto [x, y] : {std::pair{0, 0}, {20, 15}, {39, 29}})
        EXPECT_NEAR(qGreen(bitmap.Image().pixel(x, y)), 128, 8) << x << "," << y;
}

TEST(SmoothStretch, TakesOnlyThePartAskedFor)
{
    QImage picture(200, 100, QImage::Format_RGB32);
    picture.fill(qRgb(0, 0, 255));
    // Red fills columns 50 to 149, exactly the part requested below, so blue leaking in would show
    // at the edges.
    for (int y = 0; y < 100; ++y)
        for (int x = 50; x < 150; ++x)
            picture.setPixel(x, y, qRgb(255, 0, 0));
    TBitmap bitmap;
    bitmap.Assign(picture);
    SmoothStretch(&bitmap, TRect(50, 0, 150, 100), 20, 20);
    ASSERT_EQ(bitmap.Width(), 20);
    for (auto [x, y] : {std::pair{0, 0}, {19, 19}, {10, 10}})
        EXPECT_EQ(bitmap.Image().pixel(x, y), qRgb(255, 0, 0)) << x << "," << y;

    // A part of zero width empties the bitmap, which held 20 × 20 pixels until now.
    SmoothStretch(&bitmap, TRect(0, 0, 0, 10), 20, 20);
    EXPECT_TRUE(bitmap.Empty());
}
