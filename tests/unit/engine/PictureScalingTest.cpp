// Which part of a picture fitted to cover its monitor is shown, and which decoded pixels it is
// cut from: exact to the pixel, since a crop one pixel off centre is invisible in a show.
#include <gtest/gtest.h>
#include <ostream>

#include "PictureScaling.h"

std::ostream& operator<<(std::ostream& out, const TRect& rect)
{
    return out << "(" << rect.Left << ", " << rect.Top << ")-(" << rect.Right << ", " << rect.Bottom << ")";
}

namespace {

TPictureScaling Covering(TSize view)
{
    TPictureScaling scaling;
    scaling.Fit = fmCover;
    scaling.View = view;
    scaling.Screen = view;
    return scaling;
}

TEST(CoveringTheMonitor, ShowsTheCentredPartWithTheOddPixelOfAnOverflowOnTheFarSide)
{
    struct Case {
        const char* name;
        TFitMode fit;
        TSize scaled;
        TRect expected;
    } cases[] = {
        {"even overflow across", fmCover, {104, 50}, TRect(2, 0, 102, 50)},
        {"odd overflow across", fmCover, {103, 50}, TRect(1, 0, 101, 50)},
        {"overflow of one", fmCover, {101, 50}, TRect(0, 0, 100, 50)},
        {"even overflow down", fmCover, {100, 58}, TRect(0, 4, 100, 54)},
        {"odd overflow down", fmCover, {100, 57}, TRect(0, 3, 100, 53)},
        {"no overflow", fmCover, {100, 50}, TRect(0, 0, 100, 50)},
        {"contained: all of it", fmContain, {90, 50}, TRect(0, 0, 90, 50)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPictureScaling scaling = Covering({100, 50});
        scaling.Fit = c.fit;
        EXPECT_EQ(scaling.ShownPart(c.scaled), c.expected);
    }
}

TEST(CoveringTheMonitor, CutsTheShownPartFromAtLeastOneDecodedPixelEachWay)
{
    struct Case {
        const char* name;
        TSize view;
        TSize full;     // the picture's size in its file
        TSize decoded;  // smaller where the decoder scaled it down
        TSize expectedScaled;
        TRect expectedPart;
    } cases[] = {
        // Enlarged 1920 times: the shown rows 420..1499 all lie in the one decoded row.
        {"1 x 1", {1920, 1080}, {1, 1}, {1, 1}, {1920, 1920}, TRect(0, 0, 1, 1)},
        // The shown rows are inside decoded row 32767.
        {"1 x 65535", {1920, 1080}, {1, 65535}, {1, 65535}, {1920, 125827200}, TRect(0, 32767, 1, 32768)},
        {"65535 x 1", {640, 768}, {65535, 1}, {65535, 1}, {50330880, 768}, TRect(32767, 0, 32768, 1)},
        // 3000 x 1000 to 2304 x 768: columns 640..1663 are decoded 833.3..2166.7, truncated.
        {"reduced", {1024, 768}, {3000, 1000}, {3000, 1000}, {2304, 768}, TRect(833, 0, 2166, 1000)},
        {"decoded at an eighth", {1024, 768}, {3000, 1000}, {375, 125}, {2304, 768}, TRect(104, 0, 270, 125)},
        {"enlarged", {1024, 768}, {400, 600}, {400, 600}, {1024, 1536}, TRect(0, 150, 400, 450)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TPictureScaling scaling = Covering(c.view);
        const TSize scaled = scaling.ScaledSize(c.full);
        ASSERT_EQ(scaled.cx, c.expectedScaled.cx);
        ASSERT_EQ(scaled.cy, c.expectedScaled.cy);
        EXPECT_EQ(scaling.DecodedPart(c.decoded, scaled), c.expectedPart);
    }
}

TEST(CoveringTheMonitor, NothingShownIsCutFromNothing)
{
    const TPictureScaling scaling = Covering({0, 768});
    EXPECT_EQ(scaling.DecodedPart({100, 100}, {0, 768}), TRect(0, 0, 0, 0));
    EXPECT_EQ(Covering({1024, 768}).DecodedPart({0, 0}, {1024, 768}), TRect(0, 0, 0, 0));
}

}  // namespace
