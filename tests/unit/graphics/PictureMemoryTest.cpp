// The reserve behind decoded pictures: a buffer is reused only once nobody holds it.
#include <gtest/gtest.h>

#include "PictureMemory.h"

namespace {

TEST(PictureMemory, ReusesABufferOnlyAfterItsLastImageIsGone)
{
    QImage first = NewPictureImage(300, 200);
    ASSERT_EQ(first.format(), QImage::Format_RGB32);
    ASSERT_EQ(first.size(), QSize(300, 200));
    const uchar* firstPixels = first.constBits();
    QImage copy = first;

    first = QImage();
    QImage second = NewPictureImage(300, 200);
    EXPECT_NE(second.constBits(), firstPixels) << "a copy still shows those pixels";

    copy = QImage();
    QImage third = NewPictureImage(290, 200);
    EXPECT_EQ(third.constBits(), firstPixels);
    EXPECT_EQ(third.bytesPerLine(), 290 * 4);
    EXPECT_TRUE(NewPictureImage(0, 5).isNull());
}

}  // namespace
