// How a form's pixels reach the screen where the display system shares no memory with us
// (here Qt's offscreen platform): through Qt's backing store, from the form's own pixels.
#include <QImage>
#include <QWidget>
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
