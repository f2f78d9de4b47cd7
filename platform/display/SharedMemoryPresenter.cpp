/*
 * Puts a window's pixels on the screen from memory the X server reads directly. SharePixels moves
 * the caller's image into that memory, so later drawing lands there and Present and Expose only
 * name areas to put. The caller must use WaitUntilRead before drawing again.
 */
#include "SharedMemoryPresenter.h"

#include <QWidget>
#include <cstring>

#include "SharedPixels.h"

std::unique_ptr<SharedMemoryPresenter> SharedMemoryPresenter::Make(QWidget& window, QSize size)
{
    if (!window.internalWinId())
        return nullptr;
    std::unique_ptr<SharedPixels> shared = SharedPixels::Make(window.internalWinId(), size.width(), size.height());
    if (!shared)
        return nullptr;
    // Set only once the memory exists, since it takes the window out of Qt's own painting.
    window.setAttribute(Qt::WA_PaintOnScreen);
    return std::unique_ptr<SharedMemoryPresenter>(new SharedMemoryPresenter(window, std::move(shared)));
}

SharedMemoryPresenter::SharedMemoryPresenter(QWidget& window, std::unique_ptr<SharedPixels> shared)
    : window_(window), shared_(std::move(shared))
{
}

SharedMemoryPresenter::~SharedMemoryPresenter() = default;

bool SharedMemoryPresenter::SharePixels(QImage& pixels)
{
    // The server may still be reading the memory that is about to be resized or overwritten.
    shared_->WaitUntilRead();
    const bool fits = shared_->Width() == pixels.width() && shared_->Height() == pixels.height();
    if (!fits && !shared_->Resize(pixels.width(), pixels.height())) {
        window_.setAttribute(Qt::WA_PaintOnScreen, false);
        return false;
    }
    QImage wrapped(shared_->Bits(), pixels.width(), pixels.height(), shared_->BytesPerLine(), QImage::Format_RGB32);
    const std::size_t rowBytes = std::size_t(pixels.width()) * 4;
    for (int y = 0; y < pixels.height(); ++y)
        std::memcpy(wrapped.scanLine(y), pixels.constScanLine(y), rowBytes);
    // The caller's image now points into memory it does not own, valid only while this presenter
    // keeps it.
    pixels = std::move(wrapped);
    return true;
}

void SharedMemoryPresenter::WaitUntilRead() { shared_->WaitUntilRead(); }

void SharedMemoryPresenter::Present(const std::vector<TRect>& areas) { shared_->Put(window_.winId(), areas); }

void SharedMemoryPresenter::Expose(const QImage&, const QRegion& region)
{
    std::vector<TRect> exposed;
    // QRect's right and bottom are the last pixels inside, TRect's lie one past: ten pixels from 0
    // have right 9, passed as 10.
    for (const QRect& rect : region)
        exposed.push_back(TRect(rect.left(), rect.top(), rect.right() + 1, rect.bottom() + 1));
    shared_->Put(window_.winId(), exposed);
}
