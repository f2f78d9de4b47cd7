/*
 * Answers questions about monitors and the pointer, chooses presenters, and hands requests about a
 * host window to the x11 functions. The constructor joins the application's screen signals to
 * MonitorsChanged and Follow adds each screen's geometry changes, so one signal stands for every
 * such change. Nothing is cached: each call asks Qt or the X server afresh.
 */
#include "X11Display.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include "BackingStorePresenter.h"
#include "ScreenLock.h"
#include "SharedMemoryPresenter.h"
#include "X11Support.h"

X11Display::X11Display()
{
    if (!qGuiApp)
        return;
    // A screen plugged in later must be followed too, or its later geometry changes would go
    // unreported.
    connect(qGuiApp, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        Follow(screen);
        emit MonitorsChanged();
    });
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &DisplaySystem::MonitorsChanged);
    connect(qGuiApp, &QGuiApplication::primaryScreenChanged, this, &DisplaySystem::MonitorsChanged);
    for (QScreen* screen : QGuiApplication::screens())
        Follow(screen);
}

void X11Display::Follow(QScreen* screen)
{
    connect(screen, &QScreen::geometryChanged, this, &DisplaySystem::MonitorsChanged);
}

std::vector<DisplayMonitor> X11Display::Monitors() const
{
    std::vector<DisplayMonitor> monitors;
    for (QScreen* screen : QGuiApplication::screens()) {
        QRect bounds = screen->geometry();
        // Right and bottom lie one past the last pixel, unlike QRect::right(): a screen 1920 wide
        // at 1920 gives 1920 to 3840.
        monitors.push_back(
            {TRect(bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height()),
             screen == QGuiApplication::primaryScreen()});
    }
    return monitors;
}

double X11Display::RefreshRate() const
{
    QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? screen->refreshRate() : 0;
}

bool X11Display::PointerPosition(TPoint& point) const
{
    if (x11::PointerPosition(point))
        return true;
    QPoint position = QCursor::pos();
    point = TPoint{position.x(), position.y()};
    return true;
}

std::unique_ptr<Presenter> X11Display::ChoosePresenter(QWidget& window, QSize size)
{
    // Shared memory is tried on xcb alone; a null from Make falls through to the backing store.
    if (QGuiApplication::platformName() == QLatin1String("xcb"))
        if (std::unique_ptr<Presenter> shared = SharedMemoryPresenter::Make(window, size))
            return shared;
    return MakeBackingStorePresenter(window);
}

std::unique_ptr<LockServer> X11Display::MakeLockServer() { return X11LockServer(); }

bool X11Display::HostExists(unsigned long host) const { return x11::WindowExists(host); }

bool X11Display::HostRect(unsigned long host, TRect& rect) const { return x11::WindowRect(host, rect); }

bool X11Display::ShowHost(unsigned long host) { return x11::MapWindow(host); }

// The window must already have its native handle, as windowHandle() is null before that. The
// watcher is the window's child, so it goes with the window and cannot call gone afterwards.
bool X11Display::EmbedInHost(QWidget& window, unsigned long host, std::function<void()> gone)
{
    if (!x11::WindowExists(host))
        return false;
    window.windowHandle()->setParent(QWindow::fromWinId(host));
    new x11::DestroyWatcher(host, std::move(gone), &window);
    return true;
}
