// What the forms ask of the display system besides a window's pixels (Presenter.h): the
// monitors and their changes, the refresh rate, where the pointer is, the presenter for a
// window and the lock's server. Two systems stand behind it: X11 through Qt's xcb platform,
// and a Wayland compositor on a connection of our own while Qt itself runs offscreen.
#pragma once

#include <QObject>
#include <QSize>
#include <functional>
#include <memory>
#include <vector>

#include "Types.h"

class LockServer;
class Presenter;
class QWidget;

// One monitor, in device pixels on the whole desktop's coordinates.
struct DisplayMonitor {
    TRect bounds;
    bool primary;
};

class DisplaySystem : public QObject {
    Q_OBJECT

public:
    virtual std::vector<DisplayMonitor> Monitors() const = 0;
    // Frames per second of the primary monitor; 0 where it is not known.
    virtual double RefreshRate() const = 0;
    virtual bool PointerPosition(TPoint& point) const = 0;
    virtual std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size) = 0;
    virtual std::unique_ptr<LockServer> MakeLockServer() = 0;

    // A window of another program's that a preview draws into, its host: whether it is there,
    // its rectangle on the desktop, showing it, and living inside it until it goes (gone is
    // called then). The X11 system knows X windows; this knows none.
    virtual bool HostExists(unsigned long host) const;
    virtual bool HostRect(unsigned long host, TRect& rect) const;
    virtual bool ShowHost(unsigned long host);
    virtual bool EmbedInHost(QWidget& window, unsigned long host, std::function<void()> gone);

signals:
    // Monitors came, went, moved or changed size; one change may come as several signals.
    void MonitorsChanged();
    // The display system went away (said on standard error): the program ends.
    void Gone();
};

// The display system in use: the Wayland one once it is installed, else X11 through Qt
// (made when first asked for, which needs Qt's application object).
DisplaySystem& CurrentDisplay();
// Makes this the display system in use from now on; null goes back to X11 through Qt.
void InstallDisplaySystem(std::unique_ptr<DisplaySystem> system);
