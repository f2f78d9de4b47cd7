// How a form's pixels reach the screen where the display system shares no memory with us
// (here Qt's offscreen platform): through Qt's backing store, from the form's own pixels.
#include <QCoreApplication>
#include <QImage>
#include <QScreen>
#include <QTest>
#include <QWidget>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "BackingStorePresenter.h"
#include "Forms.h"
#include "Presenter.h"

TEST(Presenter, OffX11TheBackingStoreIsChosenAndThePixelsStayWhereTheyAre)
{
    QWidget window;
    window.resize(40, 30);
    window.winId();
    std::unique_ptr<Presenter> presenter = ChoosePresenter(window, QSize(40, 30));
    EXPECT_NE(dynamic_cast<BackingStorePresenter*>(presenter.get()), nullptr);

    QImage pixels(40, 30, QImage::Format_RGB32);
    pixels.fill(Qt::red);
    const uchar* bits = pixels.constBits();
    EXPECT_TRUE(presenter->SharePixels(pixels));
    EXPECT_EQ(pixels.constBits(), bits);
    EXPECT_EQ(pixels.pixel(39, 29), qRgb(255, 0, 0));
    EXPECT_FALSE(window.testAttribute(Qt::WA_PaintOnScreen));
}

// Qt paints the window from the form's pixels, drawn and presented as the show does.
TEST(Presenter, AFormPaintsWhatItsCanvasHolds)
{
    TForm form(nullptr);
    form.SetBounds(0, 0, 64, 48);
    TCanvas* canvas = form.Canvas();
    canvas->Brush.Color = 0x00336699;
    canvas->FillRect(TRect(5, 7, 60, 20));
    form.PresentChanges();
    canvas = form.Canvas();
    canvas->Brush.Color = 0x00FF0000;
    canvas->FillRect(TRect(-3, 30, 10, 100));
    form.PresentChanges();

    const QImage shown = form.grab().toImage().convertToFormat(QImage::Format_RGB32);
    EXPECT_FALSE(form.testAttribute(Qt::WA_PaintOnScreen));
    EXPECT_EQ(shown, *form.Canvas()->Target());
    EXPECT_EQ(shown.pixel(5, 7), qRgb(0x99, 0x66, 0x33));
    EXPECT_EQ(shown.pixel(0, 47), qRgb(0, 0, 0xFF));
}

namespace {

// What reached the screen: the offscreen platform's backing store as Qt last flushed it, once
// the repaints that presenting asked for are done.
QImage OnScreen(TForm& form)
{
    QCoreApplication::processEvents();
    return form.screen()->grabWindow(form.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// Black is drawn like any colour: a window moved to another monitor is cleared to black
// there, and a black fill left unpresented would keep the old picture on the screen.
TEST(Presenter, BlackDrawnOnAPresentedCanvasReachesTheScreen)
{
    TApplication application;
    TBitmap background;
    background.SetSize(64, 48);
    background.Canvas()->Brush.Color = clBlack;
    background.Canvas()->FillRect(TRect(0, 0, 64, 48));
    const TRect left(0, 0, 32, 48);
    struct Case {
        const char* name;
        std::function<void(TCanvas&)> drawBlack;
    } cases[] = {
        {"a black fill",
         [&](TCanvas& canvas) {
             canvas.Brush.Color = clBlack;
             canvas.FillRect(left);
         }},
        {"a copy from a known-black background",
         [&](TCanvas& canvas) { canvas.CopyRect(left, background.Canvas(), left); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm form(nullptr);
        form.SetBounds(0, 0, 64, 48);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.Canvas()->Brush.Color = 0x000000FF;
        form.Canvas()->FillRect(TRect(0, 0, 64, 48));
        form.PresentChanges();
        ASSERT_EQ(OnScreen(form).pixel(10, 10), qRgb(0xFF, 0, 0));

        c.drawBlack(*form.Canvas());
        form.PresentChanges();
        const QImage shown = OnScreen(form);
        EXPECT_EQ(shown.pixel(10, 10), qRgb(0, 0, 0));
        EXPECT_EQ(shown.pixel(31, 47), qRgb(0, 0, 0));
        EXPECT_EQ(shown.pixel(32, 10), qRgb(0xFF, 0, 0));
    }
}
