// Presenting from memory shared with the X server (MIT-SHM), past Qt's backing store, which
// would copy every change once more: the window's pixels lie where the server reads them,
// and a changed area is one request to put it, with no copy on our side.
#pragma once

#include <memory>

#include "Presenter.h"

class SharedPixels;

class SharedMemoryPresenter : public Presenter {
public:
    // For the X11 window with pixels of that size; null when the server cannot share memory
    // with us for it (SharedPixels::Make tells when).
    static std::unique_ptr<SharedMemoryPresenter> Make(QWidget& window, QSize size);
    ~SharedMemoryPresenter() override;

    // A copy into the shared memory, which takes the new size first; when memory of that size
    // cannot be had, the window goes back to Qt's painting.
    bool SharePixels(QImage& pixels) override;
    // One completion is awaited per frame: that of the last area put.
    void WaitUntilRead() override;
    void Present(const std::vector<TRect>& areas) override;
    // Put again from the shared memory, which holds the pixels.
    void Expose(const QImage& pixels, const QRegion& region) override;

private:
    SharedMemoryPresenter(QWidget& window, std::unique_ptr<SharedPixels> shared);

    QWidget& window_;
    std::unique_ptr<SharedPixels> shared_;
};
