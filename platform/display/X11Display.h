// The display system of X11 through Qt's xcb platform: Qt's screens, the X server's pointer,
// MIT-SHM or Qt's backing store, and the X server's grabs for the lock. Also what every
// window uses on Qt's offscreen platform, as the unit tests run it.
#pragma once

#include "DisplaySystem.h"

class QScreen;

class X11Display : public DisplaySystem {
public:
    X11Display();

    std::vector<DisplayMonitor> Monitors() const override;
    double RefreshRate() const override;
    bool PointerPosition(TPoint& point) const override;
    std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size) override;
    std::unique_ptr<LockServer> MakeLockServer() override;

    bool HostExists(unsigned long host) const override;
    bool HostRect(unsigned long host, TRect& rect) const override;
    bool ShowHost(unsigned long host) override;
    bool EmbedInHost(QWidget& window, unsigned long host, std::function<void()> gone) override;

private:
    void Follow(QScreen* screen);
};
