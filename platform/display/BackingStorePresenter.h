// Presenting through Qt's backing store: a changed area is marked for repainting, and the
// paint event copies it from the pixels into the backing store, which Qt puts on the screen.
#pragma once

#include "Presenter.h"

class BackingStorePresenter : public Presenter {
public:
    explicit BackingStorePresenter(QWidget& window) : window_(window) {}

    // The pixels stay in the process's own memory, as they are.
    bool SharePixels(QImage&) override { return true; }
    // Qt copies the pixels before it shows them: nothing to wait for.
    void WaitUntilRead() override {}
    void Present(const std::vector<TRect>& areas) override;
    void Expose(const QImage& pixels, const QRegion& region) override;

private:
    QWidget& window_;
};
