// What the view presents after drawing: a few rectangles around the touched cells, cut to
// what was drawn in them.
#include <QImage>
#include <gtest/gtest.h>
#include <vector>

#include "Graphics.h"

namespace {

std::vector<QRect> Areas(TCanvas& canvas)
{
    std::vector<TRect> areas;
    std::vector<QRect> result;
    if (canvas.TakeChangedAreas(areas))
        for (const TRect& a : areas)
            result.push_back(QRect(a.Left, a.Top, a.Width(), a.Height()));
    return result;
}

}  // namespace

TEST(ChangedAreas, CoverWhatWasDrawnWithAFewRowSpansCutToTheDrawing)
{
    QImage image(200, 100, QImage::Format_RGB32);
    TCanvas canvas(&image);
    canvas.SetTrackChanges(true);
    EXPECT_TRUE(Areas(canvas).empty());

    canvas.FillRect(TRect(2, 3, 6, 8));       // cell (0, 0)
    canvas.FillRect(TRect(40, 10, 50, 20));   // cell (1, 0): joins the first along the row
    canvas.FillRect(TRect(150, 70, 170, 90)); // cells (4, 2) and (5, 2)
    canvas.FillRect(TRect(100, 40, 101, 41)); // one pixel of cell (3, 1)
    canvas.FillRect(TRect(70, 60, 90, 62));   // cell (2, 1), its bottom rows
    canvas.FillRect(TRect(-10, -10, -1, -1)); // outside: nothing
    std::vector<QRect> expected = {
        QRect(QPoint(2, 3), QPoint(49, 19)),      // from the first drawing's left to the last one's right
        QRect(QPoint(70, 40), QPoint(100, 61)),   // as high as the drawings in the run reach
        QRect(QPoint(150, 70), QPoint(169, 89)),
    };
    EXPECT_EQ(Areas(canvas), expected);
    EXPECT_TRUE(Areas(canvas).empty()) << "taken once";

    // Rows of cells one below the other join where little is added: a tile over three rows,
    // a whole image; not two drawings far apart.
    canvas.FillRect(TRect(10, 20, 110, 87));
    EXPECT_EQ(Areas(canvas), std::vector<QRect>{QRect(QPoint(10, 20), QPoint(109, 86))});
    canvas.FillRect(TRect(0, 0, 200, 100));
    EXPECT_EQ(Areas(canvas), std::vector<QRect>{QRect(0, 0, 200, 100)});
    canvas.FillRect(TRect(0, 0, 10, 40));
    canvas.FillRect(TRect(150, 40, 160, 50));
    EXPECT_EQ(Areas(canvas).size(), 2u);

    TRect bounding;
    EXPECT_FALSE(canvas.TakeChanged(bounding)) << "taken with the areas";
}
