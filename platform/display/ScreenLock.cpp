#include "ScreenLock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QThread>
#include <QTimer>
#include <QWidget>
#include <cstdlib>

#include "DisplaySystem.h"
#include "Log.h"

std::function<std::unique_ptr<LockServer>()> LockServerHook;

namespace {

// In a Wayland session (XWayland) X11 grabs hold only against the other X11 clients: they
// are taken all the same, but they are no lock.
bool InWaylandSession()
{
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland;
}

class X11Server : public LockServer {
public:
    Grab GrabInput(x11::WindowId window, std::string& why) override
    {
        Grab grab = x11::GrabInput(window, why);
        if (grab != Grab::Held || !InWaylandSession())
            return grab;
        why = "in a Wayland session X11 grabs hold only against X11 programs";
        return Grab::Unavailable;
    }
    void Raise(x11::WindowId window) override { x11::RaiseWindow(window); }
    bool GetScreenSaver(SaverSettings& settings) override { return x11::GetScreenSaver(settings); }
    bool SetScreenSaver(const SaverSettings& settings) override { return x11::SetScreenSaver(settings); }
};

bool SameSettings(const LockServer::SaverSettings& a, const LockServer::SaverSettings& b)
{
    return a.timeout == b.timeout && a.interval == b.interval && a.preferBlanking == b.preferBlanking &&
           a.allowExposures == b.allowExposures;
}

}  // namespace

std::unique_ptr<LockServer> X11LockServer() { return std::make_unique<X11Server>(); }

ScreenLock::ScreenLock(QWidget& window, std::function<bool()> refusesScreenSavers)
    : window_(window),
      refusesScreenSavers_(std::move(refusesScreenSavers)),
      server_(LockServerHook ? LockServerHook() : CurrentDisplay().MakeLockServer())
{
}

ScreenLock::~ScreenLock() { RestoreServerSaver(); }

bool ScreenLock::HoldInput(int retryMilliseconds, bool passwordGuards)
{
    if (!passwordGuards && server_->HeldOnlyToLock())
        return false;
    wanted_ = true;
    QElapsedTimer waited;
    waited.start();
    x11::WindowId target = window_.isVisible() ? window_.winId() : 0;
    std::string why;
    for (;;) {
        LockServer::Grab result = server_->GrabInput(target, why);
        if (result == LockServer::Grab::Held) {
            held_ = true;
            return true;
        }
        if (result == LockServer::Grab::Unavailable) {
            held_ = false;
            noLock_ = why;
            return false;
        }
        if (result == LockServer::Grab::NoX11 || waited.elapsed() >= retryMilliseconds)
            break;
        QThread::msleep(100);
    }
    held_ = false;
    LogLine("cannot hold the keyboard and the pointer (" + why + ")");
    return false;
}

void ScreenLock::Engage()
{
    if (!timer_) {
        timer_ = new QTimer(this);
        connect(timer_, &QTimer::timeout, this, [this] {
            KeepAbove();
            KeepInput();
        });
        timer_->start(CheckMilliseconds);
        window_.installEventFilter(this);
    }
    KeepInput();  // now onto the window itself, so that keys reach it wherever the focus was
    if (!saverSuspended_ && refusesScreenSavers_ && refusesScreenSavers_())
        SuspendServerSaver();
}

// Our own modal boxes go above the saver's windows.
void ScreenLock::KeepAbove()
{
    if (!window_.isVisible())
        return;
    QWidget* box = QApplication::activeModalWidget();
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window != box && window->isVisible() && window->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
            server_->Raise(window->winId());
    if (box)
        server_->Raise(box->winId());
}

// Takes the input again after a window was raised above ours; says so whenever it is lost
// or won back, since the screen is not locked in between. A window that a window manager
// has not mapped yet cannot take the grab: the root holds it meanwhile.
void ScreenLock::KeepInput()
{
    if (!wanted_)
        return;
    std::string why;
    x11::WindowId window = window_.isVisible() ? window_.winId() : 0;
    onWindow_ = window != 0 && server_->GrabInput(window, why) == LockServer::Grab::Held;
    bool held = onWindow_ || server_->GrabInput(0, why) == LockServer::Grab::Held;
    if (held_ && !held)
        LogLine("lost the keyboard and the pointer (" + why + "); other programs get the input");
    else if (!held_ && held)
        LogLine("holds the keyboard and the pointer now");
    held_ = held;
}

// The window can take the grab only once it is viewable, which its first paint shows: until
// then the root holds it, and keys aimed at other windows would be lost to the show.
bool ScreenLock::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Paint && wanted_ && !onWindow_)
        KeepInput();
    return false;
}

// The server's own blanking would cover the show: its timeout is off while the lock lives.
// The user's other settings stay.
void ScreenLock::SuspendServerSaver()
{
    if (!server_->GetScreenSaver(savedSaver_)) {
        LogLine("cannot read the X server's screen saver settings; its blanking may cover the show");
        return;
    }
    LockServer::SaverSettings off = savedSaver_;
    off.timeout = 0;
    if (!server_->SetScreenSaver(off)) {
        LogLine("cannot switch the X server's screen saver off; its blanking may cover the show");
        return;
    }
    suspendedAs_ = off;
    saverSuspended_ = true;
}

// Only what the lock set is put back: settings someone changed meanwhile are theirs.
void ScreenLock::RestoreServerSaver()
{
    if (!saverSuspended_)
        return;
    saverSuspended_ = false;
    LockServer::SaverSettings now;
    if (server_->GetScreenSaver(now) && !SameSettings(now, suspendedAs_))
        return;
    if (!server_->SetScreenSaver(savedSaver_))
        LogLine("cannot put the X server's screen saver settings back");
}
