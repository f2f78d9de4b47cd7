// Clipping and scaling of TCanvas, checked against the definition pixel by pixel.
#include <climits>
#include <functional>
#include <gtest/gtest.h>
#include <ostream>
#include <tuple>

#include "Graphics.h"
#include "TestFiles.h"
#include "PictureFixtures.h"

// Beside TRect, where the test framework's printing finds it.
static std::ostream& operator<<(std::ostream& out, const TRect& r)
{
    return out << "(" << r.Left << ", " << r.Top << ", " << r.Right << ", " << r.Bottom << ")";
}

namespace {

const QRgb Grey = qRgb(50, 60, 70);

// A QImage made from a size alone starts with unset memory, so the fill is what gives each pixel a
// known value to compare with later.
QImage Filled(int width, int height, QRgb pixel)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(pixel);
    return image;
}

// A copy of `from` on `source` into `dest` on `before`, straight from the definition: every
// destination pixel inside `dest` takes the source pixel that the whole rectangles map it to,
// when that pixel exists.
QImage ExpectedCopy(const QImage& before, const QImage& source, const TRect& dest, const TRect& from)
{
    // copy() is deep, so the expected image shares no pixels with the one the test then draws on.
    QImage expected = before.copy();
    // The sides are widened before subtracting: from INT_MIN to INT_MAX is 4294967295, too much
    // for an int. The products below can come near 2^64, too much for a signed 64-bit number as
    // well.
    const __int128 destWidth = __int128(dest.Right) - dest.Left, destHeight = __int128(dest.Bottom) - dest.Top;
    const __int128 fromWidth = __int128(from.Right) - from.Left, fromHeight = __int128(from.Bottom) - from.Top;
    // An empty or inverted rectangle on either side copies nothing. This also keeps zero out of
    // the divisions below, and it must be tested for both sides: two negative widths would give a
    // positive quotient and map pixels after all.
    if (destWidth <= 0 || destHeight <= 0 || fromWidth <= 0 || fromHeight <= 0)
        return expected;
    for (int y = 0; y < before.height(); ++y) {
        for (int x = 0; x < before.width(); ++x) {
            if (x < dest.Left || x >= dest.Right || y < dest.Top || y >= dest.Bottom)
                continue;
            // Multiplying before dividing keeps the fraction until the end. The product is never
            // negative here, so the division rounds down, and the source's left edge is added only
            // afterwards, so a negative edge does not change the rounding. With 8 columns from
            // -8..8, x = 3 gives -8 + 3 * 16 / 8 = -2, which has no source pixel, and x = 4 gives
            // column 0.
            const __int128 sx = from.Left + (x - __int128(dest.Left)) * fromWidth / destWidth;
            const __int128 sy = from.Top + (y - __int128(dest.Top)) * fromHeight / destHeight;
            // The range is tested on the wide values, before they are narrowed to int. A
            // destination pixel whose source lies outside keeps its old colour; it is neither
            // blackened nor given the nearest edge pixel.
            if (sx >= 0 && sx < source.width() && sy >= 0 && sy < source.height())
                expected.setPixel(x, y, source.pixel(int(sx), int(sy)));
        }
    }
    return expected;
}

// Only comparisons, no widths, so corners at INT_MIN and INT_MAX cannot overflow. In an empty or
// inverted rectangle no x or y passes both tests, and the image stays as it was.
QImage ExpectedFill(const QImage& before, const TRect& rect, QRgb pixel)
{
    QImage expected = before.copy();
    for (int y = 0; y < before.height(); ++y)
        for (int x = 0; x < before.width(); ++x)
            if (x >= rect.Left && x < rect.Right && y >= rect.Top && y < rect.Bottom)
                expected.setPixel(x, y, pixel);
    return expected;
}

// The first differing pixel, for a readable failure.
::testing::AssertionResult SamePixels(const QImage& actual, const QImage& expected)
{
    // Sizes come first, because the loops run over the actual image's size and would ask a smaller
    // expected image for pixels it does not have.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "sizes differ";
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x)
            if (actual.pixel(x, y) != expected.pixel(x, y))
                return ::testing::AssertionFailure() << "pixel (" << x << ", " << y << ") is " << std::hex
                                                     << actual.pixel(x, y) << ", expected " << expected.pixel(x, y);
    return ::testing::AssertionSuccess();
}

// Both rectangles are half open: Right and Bottom are the first column and row not included.
struct CopyCase {
    const char* name;
    TRect dest;
    TRect from;
};

// GoogleTest finds PrintTo through the type of its argument and uses it to show the parameter of a
// failed case.
void PrintTo(const CopyCase& c, std::ostream* out) { *out << c.dest << " from " << c.from; }

// Written for a 5x4 source and an 8x6 target. In "source partly left", column 2 maps to -1 and
// stays grey while columns 3 and 4 take 0 and 1. In "whole plane from small source", every target
// pixel lands on source pixel (2, 2). In "enlarged, the visible part one to one", columns 0 and 1
// take 6 * 5 / 8 = 3 and 7 * 5 / 8 = 4, neighbours although the whole is stretched from 5 to 8.
const CopyCase CopyCases[] = {
    {"inside", {1, 1, 4, 3}, {0, 0, 3, 2}},
    {"dest partly left", {-2, 1, 2, 3}, {0, 0, 4, 2}},
    {"dest partly right", {6, 0, 10, 2}, {1, 1, 5, 3}},
    {"dest partly above", {1, -1, 3, 2}, {0, 0, 2, 3}},
    {"dest partly below", {1, 5, 3, 8}, {0, 0, 2, 3}},
    {"dest wholly right", {8, 0, 10, 2}, {0, 0, 2, 2}},
    {"dest wholly left", {-3, 0, 0, 2}, {0, 0, 3, 2}},
    {"dest wholly below", {0, 6, 2, 9}, {0, 0, 2, 3}},
    {"source partly left", {2, 2, 5, 4}, {-1, 0, 2, 2}},
    {"source partly right and below", {0, 0, 4, 4}, {3, 2, 7, 6}},
    {"source partly above", {0, 0, 3, 3}, {0, -2, 3, 1}},
    {"source wholly right", {0, 0, 2, 2}, {5, 0, 7, 2}},
    {"source wholly above left", {0, 0, 2, 2}, {-2, -2, 0, 0}},
    {"empty dest", {3, 3, 3, 5}, {0, 0, 0, 2}},
    {"inverted dest", {4, 1, 2, 3}, {0, 0, 2, 2}},
    {"both inverted", {4, 4, 2, 2}, {2, 2, 0, 0}},
    {"inverted source", {0, 0, 2, 2}, {2, 2, 0, 0}},
    {"whole plane onto itself", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
    {"at INT_MAX", {INT_MAX - 1, 0, INT_MAX, 1}, {0, 0, 1, 1}},
    {"at INT_MIN", {INT_MIN, 0, INT_MIN + 3, 2}, {0, 0, 3, 2}},
    {"source at INT_MAX", {0, 0, 3, 2}, {INT_MAX - 3, 0, INT_MAX, 2}},
    {"shifted whole plane", {INT_MIN + 2, INT_MIN, INT_MAX, INT_MAX - 1}, {INT_MIN, INT_MIN + 1, INT_MAX - 2, INT_MAX}},
    {"4x4 to 2x2", {0, 0, 2, 2}, {0, 0, 4, 4}},
    {"3 to 2 columns", {0, 0, 2, 1}, {0, 0, 3, 1}},
    {"2x2 to 5x5", {1, 1, 6, 6}, {1, 1, 3, 3}},
    {"scaled, dest partly outside", {-3, -2, 5, 4}, {0, 0, 4, 3}},
    {"scaled, source partly outside", {0, 0, 8, 6}, {-2, -1, 6, 5}},
    {"scaled, source half outside", {0, 0, 8, 6}, {-8, -6, 8, 6}},
    {"whole plane from small source", {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {0, 0, 5, 4}},
    {"small dest from whole plane", {0, 0, 8, 6}, {INT_MIN, INT_MIN, INT_MAX, INT_MAX}},
    {"wide strip from one pixel", {INT_MIN, 1, INT_MAX, 3}, {4, 3, 5, 4}},
    {"squeezed by one column, dest partly left", {-2, 1, 2, 3}, {0, 0, 5, 2}},
    {"squeezed by one each way, dest partly above", {1, -1, 4, 2}, {1, 0, 5, 4}},
    {"enlarged, the visible part one to one", {-6, 0, 2, 1}, {0, 0, 5, 1}},
};

class CopyRectCase : public ::testing::TestWithParam<CopyCase> {};

TEST_P(CopyRectCase, TouchesOnlyTheMappedPixelsInsideBothImages)
{
    const CopyCase& c = GetParam();
    QImage target = Filled(8, 6, Grey);
    QImage source = PatternImage(5, 4);
    // Worked out before the copy, since the canvas draws into target itself.
    const QImage expected = ExpectedCopy(target, source, c.dest, c.from);
    TCanvas targetCanvas(&target);
    TCanvas sourceCanvas(&source);

    targetCanvas.CopyRect(c.dest, &sourceCanvas, c.from);

    // The whole image is compared, so a pixel written outside the destination fails as surely as a
    // wrong one inside it.
    EXPECT_TRUE(SamePixels(target, expected)) << c.dest << " from " << c.from;
}

INSTANTIATE_TEST_SUITE_P(Table, CopyRectCase, ::testing::ValuesIn(CopyCases),
                         CaseName());

// Old and new place overlap in the same 8x6 image, so the order of reading and writing matters.
// Moving right by one from left to right would spread column 0 over the row; moving left has the
// opposite danger. Scaling mixes the two: in "reduced away from its corner", columns 2, 3, 4 and 5
// take 0, 2, 4 and 6, first behind the written column, then level with it, then ahead.
const CopyCase SameImageCases[] = {
    {"right by one", {1, 0, 8, 6}, {0, 0, 7, 6}},
    {"left by one", {0, 0, 7, 6}, {1, 0, 8, 6}},
    {"down by two", {0, 2, 8, 6}, {0, 0, 8, 4}},
    {"up by two", {0, 0, 8, 4}, {0, 2, 8, 6}},
    {"down and right", {1, 1, 8, 6}, {0, 0, 7, 5}},
    {"up and left, partly outside", {-1, -1, 6, 5}, {0, 0, 7, 6}},
    {"enlarged over itself", {0, 0, 8, 6}, {0, 0, 4, 3}},
    {"reduced into its corner", {0, 0, 4, 3}, {0, 0, 8, 6}},
    {"reduced away from its corner", {2, 2, 6, 5}, {0, 0, 8, 6}},
    {"reduced from the far corner", {0, 0, 3, 3}, {2, 1, 8, 6}},
    {"enlarged from inside itself", {3, 2, 8, 6}, {1, 1, 4, 3}},
    {"enlarged, partly outside", {-4, -3, 6, 5}, {2, 1, 5, 4}},
    {"squeezed by one in place", {0, 0, 7, 6}, {0, 0, 8, 6}},
    {"squeezed by one, moved right", {1, 0, 8, 6}, {0, 0, 8, 6}},
};

class SameImageCopy : public ::testing::TestWithParam<CopyCase> {};

TEST_P(SameImageCopy, ReadsTheSourceAsItWasBefore)
{
    const CopyCase& c = GetParam();
    QImage image = PatternImage(8, 6);
    // The source is a separate snapshot, so the expected pixels all come from the image as it
    // stood before any writing.
    const QImage expected = ExpectedCopy(image, image.copy(), c.dest, c.from);
    TCanvas canvas(&image);

    // The same canvas is both the one drawn on and the one read.
    canvas.CopyRect(c.dest, &canvas, c.from);

    EXPECT_TRUE(SamePixels(image, expected)) << c.dest << " from " << c.from;
}

INSTANTIATE_TEST_SUITE_P(Table, SameImageCopy, ::testing::ValuesIn(SameImageCases),
                         CaseName());

// The picks are written out by hand here, independent of ExpectedCopy, so that a mistake in that
// function's mapping could not hide the same mistake in the canvas. From 4 to 2 pixels, pixel 1
// takes 1 * 4 / 2 = 2.
TEST(CopyRect, ScalingPicksTheNearestPixelsDownward)
{
    QImage source = PatternImage(4, 4);
    QImage target = Filled(2, 2, Grey);
    TCanvas sourceCanvas(&source);
    TCanvas(&target).CopyRect(Rect(0, 0, 2, 2), &sourceCanvas, Rect(0, 0, 4, 4));
    EXPECT_EQ(target.pixel(0, 0), source.pixel(0, 0));
    EXPECT_EQ(target.pixel(1, 0), source.pixel(2, 0));
    EXPECT_EQ(target.pixel(0, 1), source.pixel(0, 2));
    EXPECT_EQ(target.pixel(1, 1), source.pixel(2, 2));

    QImage narrow = Filled(2, 1, Grey);
    // From 3 columns to 2, column 1 takes 3 / 2 = 1, rounded down, and source column 2 is not
    // shown at all.
    TCanvas(&narrow).CopyRect(Rect(0, 0, 2, 1), &sourceCanvas, Rect(0, 0, 3, 1));
    EXPECT_EQ(narrow.pixel(0, 0), source.pixel(0, 0));
    EXPECT_EQ(narrow.pixel(1, 0), source.pixel(1, 0));
}

TEST(CopyRect, SharedPixelsAreNotChangedBehindTheOtherImage)
{
    QImage source = PatternImage(4, 4);
    QImage target = source;  // shares the pixels until one side draws
    TCanvas sourceCanvas(&source);
    // QImage copies share their pixels until one is modified through its own interface. Drawing on
    // target has to separate it first, or the copied corner would appear in source too.
    TCanvas(&target).CopyRect(Rect(0, 0, 2, 2), &sourceCanvas, Rect(2, 2, 4, 4));
    EXPECT_EQ(target.pixel(0, 0), source.pixel(2, 2));
    // Compared with a newly made pattern rather than with another copy of source, which could
    // share the very pixels in question.
    EXPECT_TRUE(SamePixels(source, PatternImage(4, 4)));
}

// The old place serves as both rectangles of the first copy, so the background has the same
// coordinates as the view. The new place is drawn second and wins where the two overlap.
struct MoveCase {
    const char* name;
    TRect spot;  // the old place, put back from the background
    TRect dest;  // the new place, drawn from the picture
    TRect from;
};

void PrintTo(const MoveCase& c, std::ostream* out) { *out << c.spot << " then " << c.dest << " from " << c.from; }

// For a 12x9 view and background and a 6x5 picture. The new place does not always hide the old one
// beneath it: in "source partly beyond the picture", view column 5 maps to picture column 6, which
// does not exist, so pixel (5, 3) must show the restored background even though it lies inside the
// new rectangle.
const MoveCase MoveCases[] = {
    {"down and right, overlapping", {2, 2, 6, 5}, {3, 3, 7, 6}, {0, 0, 4, 3}},
    {"up and left, overlapping", {4, 4, 8, 7}, {2, 3, 6, 6}, {1, 1, 5, 4}},
    {"apart", {0, 0, 3, 3}, {6, 5, 9, 8}, {0, 0, 3, 3}},
    {"in place", {2, 2, 6, 5}, {2, 2, 6, 5}, {0, 0, 4, 3}},
    {"new place inside the old", {1, 1, 9, 8}, {3, 3, 5, 5}, {0, 0, 2, 2}},
    {"new place partly outside the view", {8, 6, 12, 9}, {10, 7, 14, 10}, {0, 0, 4, 3}},
    {"old place partly outside the view", {-2, -1, 2, 2}, {0, 0, 4, 3}, {1, 1, 5, 4}},
    {"squeezed at the view's edge", {-1, 1, 3, 4}, {-1, 2, 2, 5}, {0, 0, 4, 3}},
    {"source partly beyond the picture", {2, 2, 6, 5}, {3, 3, 7, 6}, {4, 3, 8, 6}},
    {"source partly before the picture", {2, 2, 6, 5}, {3, 3, 7, 6}, {-1, 0, 3, 3}},
    {"inverted old place", {6, 5, 2, 2}, {3, 3, 7, 6}, {0, 0, 4, 3}},
};

class RestoreThenDrawCase : public ::testing::TestWithParam<MoveCase> {};

// Pixels and changed area as the two copies in turn give them.
TEST_P(RestoreThenDrawCase, EqualsTheTwoCopiesInTurn)
{
    const MoveCase& c = GetParam();
    QImage background = PatternImage(12, 9);
    QImage picture = PatternImage(6, 5).mirrored(true, false);
    TCanvas backgroundCanvas(&background), pictureCanvas(&picture);
    // Two equal views: one gets the two copies, the other the single combined call, and the first
    // serves as the expectation for the second.
    QImage inTurn = Filled(12, 9, Grey), together = Filled(12, 9, Grey);
    TCanvas inTurnCanvas(&inTurn), togetherCanvas(&together);
    // Tracking has to be on before the drawing, since what is drawn earlier is not reported.
    inTurnCanvas.SetTrackChanges(true);
    togetherCanvas.SetTrackChanges(true);

    inTurnCanvas.CopyRect(c.spot, &backgroundCanvas, c.spot);
    inTurnCanvas.CopyRect(c.dest, &pictureCanvas, c.from);
    togetherCanvas.RestoreThenDraw(c.spot, &backgroundCanvas, c.dest, &pictureCanvas, c.from);

    EXPECT_TRUE(SamePixels(together, inTurn));
    // Both start from the same zeros, so the rectangles also compare equal if neither canvas has a
    // change to report.
    TRect expected(0, 0, 0, 0), changed(0, 0, 0, 0);
    EXPECT_EQ(inTurnCanvas.TakeChanged(expected), togetherCanvas.TakeChanged(changed));
    EXPECT_EQ(std::tie(changed.Left, changed.Top, changed.Right, changed.Bottom),
              std::tie(expected.Left, expected.Top, expected.Right, expected.Bottom));
}

INSTANTIATE_TEST_SUITE_P(Table, RestoreThenDrawCase, ::testing::ValuesIn(MoveCases), CaseName());

// A background drawn on in some way, then read by copies: a canvas may know parts of its
// image to be black and fill from them, but never after they changed.
struct BackgroundCase {
    const char* name;
    // Gets the image as well as its canvas, so that a case can change pixels without the canvas
    // being told.
    std::function<void(QImage& image, TCanvas& canvas)> draw;
};

void PrintTo(const BackgroundCase& c, std::ostream* out) { *out << c.name; }

// Leaves the brush black, so a case that goes on in another colour has to set it again.
void FillBlack(TCanvas& canvas, const TRect& rect)
{
    canvas.Brush.Color = clBlack;
    canvas.FillRect(rect);
}

// Each case draws on a 40x30 grey image. What it leaves behind need not be described, because the
// test takes its expectation from the image itself after the drawing.
const BackgroundCase BackgroundCases[] = {
    {"all black", [](QImage&, TCanvas& c) { FillBlack(c, Rect(0, 0, 40, 30)); }},
    {"a picture over part of a black cell",
     [](QImage&, TCanvas& c) {
         FillBlack(c, Rect(0, 0, 40, 30));
         QImage picture = PatternImage(4, 4);
         TCanvas from(&picture);
         c.CopyRect(Rect(5, 3, 9, 7), &from, Rect(0, 0, 4, 4));
     }},
    {"a colour over part of a black cell",
     [](QImage&, TCanvas& c) {
         FillBlack(c, Rect(0, 0, 40, 30));
         // Red: the lowest byte of a brush colour is the red part.
         c.Brush.Color = 0x0000FF;
         c.FillRect(Rect(20, 10, 23, 12));
     }},
    {"black over part of a picture",
     [](QImage&, TCanvas& c) {
         QImage picture = PatternImage(40, 30);
         TCanvas from(&picture);
         c.CopyRect(Rect(0, 0, 40, 30), &from, Rect(0, 0, 40, 30));
         FillBlack(c, Rect(3, 3, 20, 20));
     }},
    {"black over whole cells of a picture, then the ragged edge",
     [](QImage&, TCanvas& c) {
         QImage picture = PatternImage(40, 30);
         TCanvas from(&picture);
         c.CopyRect(Rect(0, 0, 40, 30), &from, Rect(0, 0, 40, 30));
         // The two black rectangles meet only at the corner (32, 16), so the picture survives at
         // the top right and the bottom left. Neither a wholly black nor a wholly unblack answer
         // would be right for the full image.
         FillBlack(c, Rect(0, 0, 32, 16));
         FillBlack(c, Rect(32, 16, 40, 30));
     }},
    {"written to past the canvas",
     [](QImage& image, TCanvas& c) {
         FillBlack(c, Rect(0, 0, 40, 30));
         // No canvas call announces this pixel. Of the reads in the test, the full one and the one
         // from (15, 12) to (25, 22) cover it, the latter bringing it to target pixel (2, 5).
         image.setPixel(17, 17, qRgb(255, 0, 0));
     }},
    {"scaled over",
     [](QImage&, TCanvas& c) {
         FillBlack(c, Rect(0, 0, 40, 30));
         QImage picture = PatternImage(6, 3);
         TCanvas from(&picture);
         // Twice the size each way, so the black is broken by a scaled copy rather than by a plain
         // one.
         c.CopyRect(Rect(8, 8, 20, 14), &from, Rect(0, 0, 6, 3));
     }},
    {"copied onto itself",
     [](QImage&, TCanvas& c) {
         FillBlack(c, Rect(0, 0, 40, 30));
         c.Brush.Color = 0x00FF00;
         c.FillRect(Rect(30, 20, 40, 30));
         // Brings the coloured corner over black in the top left of the same image, so the canvas
         // is the source of the copy that spoils its own black.
         c.CopyRect(Rect(0, 0, 10, 10), &c, Rect(30, 20, 40, 30));
     }},
};

class CopyFromBackground : public ::testing::TestWithParam<BackgroundCase> {};

// Also with the canvas not noting black (a form's), from the start or from after the drawing.
TEST_P(CopyFromBackground, ReadsWhatTheBackgroundHolds)
{
    enum class Noting { on, offFirst, offAfter };
    for (Noting noting : {Noting::on, Noting::offFirst, Noting::offAfter}) {
        QImage background = Filled(40, 30, Grey);
        TCanvas backgroundCanvas(&background);
        backgroundCanvas.SetNoteBlack(noting != Noting::offFirst);
        GetParam().draw(background, backgroundCanvas);
        // Switched off only after the drawing, when black may already have been noted; the reads
        // must still be right from then on.
        if (noting == Noting::offAfter)
            backgroundCanvas.SetNoteBlack(false);
        // Destination first, then source. The fourth pair reaches past the right and bottom edges
        // of both images; the last one moves the pixels, so source and destination positions
        // differ.
        const TRect reads[][2] = {
            {Rect(0, 0, 40, 30), Rect(0, 0, 40, 30)},
            {Rect(2, 1, 12, 9), Rect(2, 1, 12, 9)},
            {Rect(16, 0, 32, 16), Rect(16, 0, 32, 16)},
            {Rect(30, 20, 45, 35), Rect(30, 20, 45, 35)},
            {Rect(0, 0, 10, 10), Rect(15, 12, 25, 22)},
        };
        for (const auto& read : reads) {
            // The blue is neither the background's grey nor black, so black that was left out
            // shows up, as does black put where nothing should be copied.
            QImage target = Filled(40, 30, qRgb(0, 0, 200));
            const QImage expected = ExpectedCopy(target, background, read[0], read[1]);
            TCanvas(&target).CopyRect(read[0], &backgroundCanvas, read[1]);
            EXPECT_TRUE(SamePixels(target, expected))
                << read[0] << " from " << read[1] << ", noting " << static_cast<int>(noting);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CopyFromBackground, ::testing::ValuesIn(BackgroundCases), CaseName());

// An owner that replaces its image says so; what its canvas knew of the old one is gone.
TEST(CopyRect, ABitmapGivenNewPixelsIsReadAnew)
{
    TBitmap bitmap;
    bitmap.SetSize(40, 30);
    FillBlack(*bitmap.Canvas(), Rect(0, 0, 40, 30));
    // The canvas has just painted the whole bitmap black. If it still went by that after the new
    // pixels arrive, the copy below would come out black instead of showing the pattern.
    bitmap.Assign(PatternImage(40, 30));
    QImage target = Filled(40, 30, Grey);
    TCanvas(&target).CopyRect(Rect(0, 0, 40, 30), bitmap.Canvas(), Rect(0, 0, 40, 30));
    EXPECT_TRUE(SamePixels(target, PatternImage(40, 30)));
}

TEST(CopyRect, CanvasWithoutImageDoesNothing)
{
    QImage image = Filled(4, 4, Grey);
    QImage empty;
    TCanvas canvas(&image);
    TCanvas nowhere;
    TCanvas emptyCanvas(&empty);

    // A canvas without an image, one with a null image and a null pointer are each tried as the
    // source; then the first two are tried as the one drawn on.
    canvas.CopyRect(Rect(0, 0, 4, 4), &nowhere, Rect(0, 0, 4, 4));
    canvas.CopyRect(Rect(0, 0, 4, 4), &emptyCanvas, Rect(0, 0, 4, 4));
    canvas.CopyRect(Rect(0, 0, 4, 4), nullptr, Rect(0, 0, 4, 4));
    nowhere.CopyRect(Rect(0, 0, 4, 4), &canvas, Rect(0, 0, 4, 4));
    emptyCanvas.CopyRect(Rect(0, 0, 4, 4), &canvas, Rect(0, 0, 4, 4));
    nowhere.FillRect(Rect(0, 0, 4, 4));
    emptyCanvas.FillRect(Rect(0, 0, 4, 4));

    EXPECT_TRUE(SamePixels(image, Filled(4, 4, Grey)));
    // Drawing must not give the null image any pixels either.
    EXPECT_TRUE(empty.isNull());
}

// For an 8x6 image. {-9, -9, 0, 6} ends just before column 0 and {8, 0, 12, 6} begins just after
// column 7, so neither touches a pixel. The rows with INT_MIN and INT_MAX have sides that an int
// cannot hold, or lie far outside, or are inverted.
const TRect FillCases[] = {
    {1, 1, 4, 3},     {-5, 2, 3, 4},    {6, 1, 20, 2},    {2, -9, 4, 2},    {2, 4, 5, 60},
    {-9, -9, 0, 6},   {8, 0, 12, 6},    {0, 6, 8, 7},     {3, 3, 3, 5},     {5, 4, 2, 1},
    {INT_MIN, INT_MIN, INT_MAX, INT_MAX}, {INT_MAX - 2, INT_MIN, INT_MAX, INT_MAX},
    {INT_MIN, 2, INT_MIN + 5, 3}, {INT_MAX, INT_MAX, INT_MIN, INT_MIN},
};

class FillRectCase : public ::testing::TestWithParam<TRect> {};

TEST_P(FillRectCase, FillsOnlyThePartInsideTheImage)
{
    const TRect rect = GetParam();
    QImage image = Filled(8, 6, Grey);
    const QImage expected = ExpectedFill(image, rect, qRgb(0x99, 0x66, 0x33));
    TCanvas canvas(&image);
    canvas.Brush.Color = 0x00336699;  // blue 0x33, green 0x66, red 0x99

    canvas.FillRect(rect);

    EXPECT_TRUE(SamePixels(image, expected)) << rect;
}

INSTANTIATE_TEST_SUITE_P(Table, FillRectCase, ::testing::ValuesIn(FillCases));

TEST(FillRect, WritesOpaquePixelsInTheBrushColour)
{
    QImage image(2, 1, QImage::Format_RGB32);
    image.fill(0);
    TCanvas canvas(&image);
    canvas.Brush.Color = 0x00010203;
    canvas.FillRect(Rect(0, 0, 1, 1));
    // Read from memory because pixel() reports an RGB32 pixel as opaque whatever its top byte
    // holds. The brush keeps blue highest and red lowest, the image the reverse, so 0x010203
    // becomes 0x030201 beneath an alpha of 0xFF.
    EXPECT_EQ(reinterpret_cast<const quint32*>(image.constBits())[0], 0xFF030201u);
    canvas.Brush.Color = clBlack;
    canvas.FillRect(Rect(1, 0, 2, 1));
    EXPECT_EQ(reinterpret_cast<const quint32*>(image.constBits())[1], 0xFF000000u);
}

TEST(StretchDraw, ReducingABitmapOntoItselfKeepsTheNearestPixels)
{
    TBitmap bitmap;
    bitmap.Assign(PatternImage(800, 600));
    // A deep copy taken before the drawing, which overwrites the bitmap's own pixels.
    const QImage original = bitmap.Image().copy();

    bitmap.Canvas()->StretchDraw(Rect(0, 0, 320, 240), &bitmap);

    EXPECT_TRUE(SamePixels(bitmap.Image(), ExpectedCopy(original, original, Rect(0, 0, 320, 240), Rect(0, 0, 800, 600))));
    // The scale is 2.5, so pixel 1 takes 2.5 rounded down to 2, and the last one, (319, 239),
    // takes 797.5 and 597.5 rounded down to (797, 597).
    EXPECT_EQ(bitmap.Image().pixel(1, 1), original.pixel(2, 2));
    EXPECT_EQ(bitmap.Image().pixel(319, 239), original.pixel(797, 597));
    // The first pixel diagonally outside the rectangle keeps its old value, and the bitmap keeps
    // its size: the reduced picture is only drawn into its corner.
    EXPECT_EQ(bitmap.Image().pixel(320, 240), original.pixel(320, 240));
    EXPECT_EQ(bitmap.Width(), 800);
}

TEST(StretchDraw, EnlargingABitmapOntoItselfReadsTheOldPixels)
{
    TBitmap bitmap;
    bitmap.Assign(PatternImage(6, 4));
    const QImage original = bitmap.Image().copy();

    // Twice the size, starting at (1, 1), so only columns 1 to 5 and rows 1 to 3 are visible.
    // Column 3 takes old column 1, which a plain pass from left to right would already have
    // overwritten.
    bitmap.Canvas()->StretchDraw(Rect(1, 1, 13, 9), &bitmap);

    EXPECT_TRUE(SamePixels(bitmap.Image(), ExpectedCopy(original, original, Rect(1, 1, 13, 9), Rect(0, 0, 6, 4))));
}

TEST(StretchDraw, DrawsAnotherGraphicWholeIntoTheRectangle)
{
    TBitmap picture;
    picture.Assign(PatternImage(4, 2));
    QImage target = Filled(8, 6, Grey);
    // The 4x2 picture is doubled to 8x4 with its first column beyond the left edge, so target
    // column 0 takes picture column 0 and columns 1 and 2 take column 1.
    TCanvas(&target).StretchDraw(Rect(-1, 1, 7, 5), &picture);
    EXPECT_TRUE(SamePixels(target, ExpectedCopy(Filled(8, 6, Grey), picture.Image(), Rect(-1, 1, 7, 5), Rect(0, 0, 4, 2))));
}

// The measuring scripts replay the log: a moving tile's whole old place comes first, for the
// floor that clears it whole, then the parts of it that were put back, then the new drawing.
TEST(DrawLog, NamesHowEachRectangleCameToBeDrawn)
{
    using Kind = TCanvas::DrawnKind;
    QImage view = Filled(12, 9, Grey), background = PatternImage(12, 9), picture = PatternImage(6, 5);
    TCanvas canvas(&view), backgroundCanvas(&background), pictureCanvas(&picture);
    std::vector<TCanvas::DrawnRect> log;
    // The canvas appends to the test's own vector, which therefore has to outlive the drawing.
    canvas.SetDrawLog(&log);
    canvas.FillRect(Rect(0, 0, 2, 2));
    EXPECT_TRUE(log.empty()) << "logged only while changes are tracked";

    canvas.SetTrackChanges(true);
    // Logged as cut to the 12x9 view, (0, 7, 3, 9), and as restored, although it is a fill and not
    // a copy.
    canvas.FillRect(Rect(-1, 7, 3, 12));
    // Copied from the same position in the background, this is logged as restored; the next call
    // draws on the same spot from another position in the picture and is logged as copied.
    canvas.CopyRect(Rect(9, 0, 11, 2), &backgroundCanvas, Rect(9, 0, 11, 2));
    canvas.CopyRect(Rect(9, 0, 11, 2), &pictureCanvas, Rect(0, 0, 2, 2));
    canvas.RestoreThenDraw(Rect(2, 2, 6, 5), &backgroundCanvas, Rect(3, 3, 7, 6), &pictureCanvas, Rect(0, 0, 4, 3));
    canvas.RestoreThenDraw(Rect(-2, -1, 2, 2), &backgroundCanvas, Rect(5, 5, 9, 8), &pictureCanvas, Rect(0, 0, 4, 3));

    // The first move leaves an L of the old place uncovered: its top row, (2, 2, 6, 3), and the
    // column left of the new place, (2, 3, 3, 5). In the second the places are apart, so the one
    // part put back equals the whole old place, cut to the view.
    const std::vector<std::pair<Kind, TRect>> expected = {
        {Kind::restored, Rect(0, 7, 3, 9)},     {Kind::restored, Rect(9, 0, 11, 2)},
        {Kind::copied, Rect(9, 0, 11, 2)},      {Kind::oldPlace, Rect(2, 2, 6, 5)},
        {Kind::oldPlacePart, Rect(2, 2, 6, 3)}, {Kind::oldPlacePart, Rect(2, 3, 3, 5)},
        {Kind::copied, Rect(3, 3, 7, 6)},       {Kind::oldPlace, Rect(0, 0, 2, 2)},
        {Kind::oldPlacePart, Rect(0, 0, 2, 2)}, {Kind::copied, Rect(5, 5, 9, 8)},
    };
    // An assertion that ends the test, since the loop below indexes both lists by the same number.
    ASSERT_EQ(log.size(), expected.size());
    for (std::size_t i = 0; i < log.size(); ++i) {
        EXPECT_EQ(log[i].kind, expected[i].first) << "entry " << i;
        EXPECT_EQ(std::tie(log[i].rect.Left, log[i].rect.Top, log[i].rect.Right, log[i].rect.Bottom),
                  std::tie(expected[i].second.Left, expected[i].second.Top, expected[i].second.Right,
                           expected[i].second.Bottom))
            << "entry " << i;
    }
}

TEST(ChangeTracking, ReportsTheBoundingBoxOfWhatWasDrawnSinceTheLastTake)
{
    QImage image = Filled(10, 8, Grey);
    QImage source = PatternImage(4, 4);
    TCanvas canvas(&image);
    TCanvas sourceCanvas(&source);
    TRect changed(0, 0, 0, 0);

    canvas.FillRect(Rect(0, 0, 2, 2));
    EXPECT_FALSE(canvas.TakeChanged(changed)) << "not tracking yet";

    canvas.SetTrackChanges(true);
    EXPECT_FALSE(canvas.TakeChanged(changed));
    canvas.FillRect(Rect(-3, 5, 2, 6));
    canvas.CopyRect(Rect(7, 1, 12, 3), &sourceCanvas, Rect(0, 0, 5, 2));
    canvas.FillRect(Rect(20, 20, 30, 30));                             // wholly outside
    canvas.CopyRect(Rect(0, 0, 2, 2), &sourceCanvas, Rect(9, 9, 11, 11));  // source wholly outside
    // The box joins (0, 5, 2, 6) and (7, 1, 10, 3), the two drawings as cut to the 10x8 image. The
    // last two calls change no pixel and must not widen it: the copy from outside the source would
    // otherwise pull Top up to 0.
    ASSERT_TRUE(canvas.TakeChanged(changed));
    EXPECT_EQ(changed.Left, 0);
    EXPECT_EQ(changed.Top, 1);
    EXPECT_EQ(changed.Right, 10);
    EXPECT_EQ(changed.Bottom, 6);
    // Taking the box also empties it, so the next one below covers only the later drawing.
    EXPECT_FALSE(canvas.TakeChanged(changed));

    canvas.StretchDraw(Rect(3, 3, 5, 4), nullptr);
    EXPECT_FALSE(canvas.TakeChanged(changed));
    // The earlier box is gone and the whole destination is reported, without regard to the 4x4
    // source being reduced to 2x1.
    canvas.CopyRect(Rect(3, 3, 5, 4), &sourceCanvas, Rect(0, 0, 4, 4));
    ASSERT_TRUE(canvas.TakeChanged(changed));
    EXPECT_EQ(changed.Left, 3);
    EXPECT_EQ(changed.Top, 3);
    EXPECT_EQ(changed.Right, 5);
    EXPECT_EQ(changed.Bottom, 4);
}

}  // namespace
