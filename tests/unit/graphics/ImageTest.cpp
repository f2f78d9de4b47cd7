// TBitmap, TPicture and TImage: sizes, sharing and the change notifications between them.
#include <gtest/gtest.h>

#include "ExtCtrls.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

namespace {

// Three notifications are counted: Assign gives the first, and each SetSize one more, including
// the call that empties the bitmap.
TEST(Bitmap, SetSizeKeepsTheTopLeftContentAndBlackensTheNewArea)
{
    TBitmap bitmap;
    int changes = 0;
    bitmap.OnChange = [&] { ++changes; };
    bitmap.Assign(PatternImage(4, 3));

    bitmap.SetSize(6, 2);

    ASSERT_EQ(bitmap.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(bitmap.Width(), 6);
    EXPECT_EQ(bitmap.Height(), 2);
    // (3, 1) is the corner of what both sizes share, 4 columns and 2 rows; column 4 is the first
    // new one.
    EXPECT_EQ(bitmap.Image().pixel(3, 1), PatternImage(4, 3).pixel(3, 1));
    EXPECT_EQ(bitmap.Image().pixel(4, 0), qRgb(0, 0, 0));
    EXPECT_EQ(changes, 2);

    bitmap.SetSize(0, 5);
    EXPECT_TRUE(bitmap.Empty());
    EXPECT_EQ(changes, 3);
}

TEST(Bitmap, AssignSharesThePixelsAndConvertsOtherFormats)
{
    TBitmap source;
    source.Assign(PatternImage(3, 3));
    TBitmap copy;
    copy.Assign(&source);
    // constBits() does not detach a QImage, so equal pointers mean that both bitmaps hold one
    // pixel buffer.
    EXPECT_EQ(copy.Image().constBits(), source.Image().constBits());

    copy.Canvas()->FillRect(Rect(0, 0, 1, 1));  // the copy's drawing leaves the source alone
    EXPECT_EQ(source.Image().pixel(0, 0), PatternImage(3, 3).pixel(0, 0));

    QImage indexed(2, 1, QImage::Format_Indexed8);
    indexed.setColorTable({qRgb(10, 20, 30), qRgb(40, 50, 60)});
    // On an indexed image setPixel takes a table index, so pixel 0 gets the second colour, (40,
    // 50, 60).
    indexed.setPixel(0, 0, 1);
    indexed.setPixel(1, 0, 0);
    copy.Assign(indexed);
    EXPECT_EQ(copy.Image().format(), QImage::Format_RGB32);
    EXPECT_EQ(copy.Image().pixel(0, 0), qRgb(40, 50, 60));

    // The cast selects the TGraphic overload; a null graphic empties the bitmap.
    copy.Assign(static_cast<const TGraphic*>(nullptr));
    EXPECT_TRUE(copy.Empty());
}

TEST(Picture, AssignAndChangesOfItsBitmapReachItsOnChange)
{
    TPicture source;
    source.Bitmap()->Assign(PatternImage(5, 2));
    TPicture picture;
    int changes = 0;
    // The handler is set before Assign, so the count of 2 is one for Assign and one for SetSize on
    // the bitmap held afterwards.
    picture.OnChange = [&] { ++changes; };

    picture.Assign(&source);
    EXPECT_EQ(picture.Graphic()->Width(), 5);
    picture.Bitmap()->SetSize(7, 7);
    EXPECT_EQ(changes, 2);
}

TEST(Image, AutoSizeFollowsThePictureAtOnceAndOnEveryChange)
{
    TImage image(nullptr);
    image.SetAutoSize(true);
    EXPECT_EQ(image.Width(), 105) << "an empty picture leaves the size alone";

    image.Picture()->Bitmap()->Assign(PatternImage(30, 20));
    EXPECT_EQ(image.Width(), 30);
    EXPECT_EQ(image.Height(), 20);

    // With AutoSize off first, the size set by hand survives the next picture; turning it on again
    // applies 40 × 50 without another change.
    image.SetAutoSize(false);
    image.SetWidth(12);
    image.SetHeight(9);
    image.Picture()->Bitmap()->Assign(PatternImage(40, 50));
    EXPECT_EQ(image.Width(), 12) << "AutoSize off";

    image.SetAutoSize(true);
    EXPECT_EQ(image.Width(), 40);
    EXPECT_EQ(image.Height(), 50);
}

TEST(Image, CanvasMakesABlackBitmapOfTheImageSizeOnFirstUseOnly)
{
    TComponent owner(nullptr);
    auto* image = new TImage(&owner);  // the owner deletes it
    image->SetWidth(64);
    image->SetHeight(48);

    // The picture is still empty here, so this call has to make the bitmap, at the control's 64 ×
    // 48.
    TCanvas* canvas = image->Canvas();

    const TBitmap* bitmap = image->Picture()->Bitmap();
    ASSERT_EQ(canvas, image->Picture()->Bitmap()->Canvas());
    EXPECT_EQ(bitmap->Width(), 64);
    EXPECT_EQ(bitmap->Height(), 48);
    EXPECT_EQ(bitmap->Image().pixel(63, 47), qRgb(0, 0, 0));

    image->SetWidth(10);
    image->SetHeight(500);
    // ClientRect is now 10 × 500 but the bitmap has only 48 rows: columns 0 to 9 turn white down
    // to row 47, and column 10 stays black.
    image->Canvas()->FillRect(image->ClientRect());
    EXPECT_EQ(bitmap->Width(), 64) << "an existing bitmap keeps its size";
    EXPECT_EQ(bitmap->Height(), 48);
    EXPECT_EQ(bitmap->Image().pixel(9, 47), qRgb(255, 255, 255));
    EXPECT_EQ(bitmap->Image().pixel(10, 47), qRgb(0, 0, 0));
}

// The engine's road of a picture: load into a temporary picture, hand it to the image,
// reduce it in place with AutoSize off.
TEST(Image, TakesALoadedPictureAndReducesItInPlace)
{
    TempDir dir;
    const std::string path = dir.File("photo.bmp");
    WriteFile(path, EncodeBmp(PatternImage(80, 60), 24));
    TImage image(nullptr);
    image.SetAutoSize(true);
    {
        // The loaded picture dies with this block, so the image must keep the pixels alive by
        // itself.
        TPicture picture;
        picture.LoadFromFile(path);
        image.Picture()->Bitmap()->Assign(picture.Graphic());
    }
    ASSERT_EQ(image.Width(), 80);
    ASSERT_EQ(image.Height(), 60);

    image.SetAutoSize(false);
    // Source and target are the same bitmap. It stays 80 × 60, with the reduced copy in its top
    // left corner: each step is 2.5 pixels, so (31, 23) takes (77.5, 57.5) cut to (77, 57).
    image.Canvas()->StretchDraw(Rect(0, 0, 32, 24), image.Picture()->Bitmap());
    image.SetWidth(32);
    image.SetHeight(24);

    EXPECT_EQ(image.Picture()->Bitmap()->Width(), 80);
    EXPECT_EQ(image.Picture()->Bitmap()->Image().pixel(31, 23), PatternImage(80, 60).pixel(77, 57));
}

}  // namespace
