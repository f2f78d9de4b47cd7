// How a window's pixels reach the screen: the few calls a form makes, whatever the display
// system. The form draws into an image of its own size; the presenter shows its changes.
#pragma once

#include <QImage>
#include <QRegion>
#include <QSize>
#include <memory>
#include <vector>

#include "Types.h"

class QWidget;

// A presenter that puts the pixels on the window itself, past Qt, sets Qt::WA_PaintOnScreen
// on the window while it does: the window's paintEngine() answers null then.
class Presenter {
public:
    Presenter() = default;
    virtual ~Presenter() = default;
    Presenter(const Presenter&) = delete;
    Presenter& operator=(const Presenter&) = delete;

    // Gives the window's pixels the memory the display system reads, where it shares memory,
    // keeping their size and content: pixels is the image drawn into from then on. False
    // when memory of that size cannot be had: pixels stay as they were, and the window
    // presents through another presenter from then on.
    virtual bool SharePixels(QImage& pixels) = 0;
    // Returns once the display system has read all that was presented: only then may the
    // pixels change, so that every presented frame reaches the screen as it was.
    virtual void WaitUntilRead() = 0;
    // Shows these areas of the pixels on the window; the display system may read them after
    // this returns.
    virtual void Present(const std::vector<TRect>& areas) = 0;
    // Answers the window's exposure (its paint event): shows that region of the pixels again.
    virtual void Expose(const QImage& pixels, const QRegion& region) = 0;
};

// Qt's backing store, which every window can present through: a window's presenter until it
// first draws (a form with controls never does, and Qt paints it as ever), and wherever the
// display system's shared memory cannot be had.
std::unique_ptr<Presenter> MakeBackingStorePresenter(QWidget& window);

// The presenter for a window with pixels of that size, chosen by the display system in use
// (DisplaySystem.h): on X11 memory shared with the server where it offers it for this window
// (MIT-SHM, unless QELM_NO_SHM is set), else Qt's backing store (also for a window that has
// no native window yet); on Wayland a surface of the window's output in shared memory.
std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size);
