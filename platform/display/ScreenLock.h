// The lock of the full-screen saver: it holds the keyboard and the pointer, keeps the saver's
// windows above every other window, and keeps the X server's own blanking off the show.
#pragma once

#include <QObject>
#include <functional>
#include <memory>
#include <string>

#include "X11Support.h"

class QEvent;
class QTimer;
class QWidget;

// What the lock asks of the display server: the X server behind Qt here, a stand-in in tests.
class LockServer {
public:
    using Grab = x11::GrabResult;
    using SaverSettings = x11::ScreenSaverSettings;

    virtual ~LockServer() = default;
    // The keyboard and the pointer for this program, onto the window (0: the root); why
    // says what failed.
    virtual Grab GrabInput(x11::WindowId window, std::string& why) = 0;
    virtual void Raise(x11::WindowId window) = 0;
    virtual bool GetScreenSaver(SaverSettings& settings) = 0;
    virtual bool SetScreenSaver(const SaverSettings& settings) = 0;
    // True where holding the input only locks and the show has the input anyway (a
    // compositor's input inhibitor, of which there is one at a time): it is taken only while
    // a password guards the show, and a locker of the session's own may take it otherwise.
    virtual bool HeldOnlyToLock() const { return false; }
};

std::unique_ptr<LockServer> X11LockServer();

// When set, every new lock talks to the server this makes, in place of the X server.
extern std::function<std::unique_ptr<LockServer>()> LockServerHook;

class ScreenLock : public QObject {
public:
    // The lock of the saver's window; refusesScreenSavers answers whether the window refuses
    // the system's screen saver while it is shown (then the X server's blanking goes off).
    ScreenLock(QWidget& window, std::function<bool()> refusesScreenSavers);
    // Puts the X server's screen saver settings back, if the lock changed them.
    ~ScreenLock() override;

    // Takes the keyboard and the pointer, onto the root until the window is shown, retrying
    // for up to retryMilliseconds while another client holds them. A failure is reported on
    // standard error; where nothing can be held that would hold (off X11 and Wayland, X11
    // under XWayland, a compositor without a lock protocol) nothing is waited for, and where
    // no lock can hold (NoLock) nothing is said.
    // passwordGuards: a password guards the show (else a server that holds the input only to
    // lock is not asked, and nothing is held or said).
    bool HoldInput(int retryMilliseconds, bool passwordGuards);
    bool InputHeld() const { return held_; }
    // Why no lock can hold here at all (see HoldInput), unsaid: the caller says it when it
    // matters. Empty when one could.
    const std::string& NoLock() const { return noLock_; }

    // Once the window is shown: the input onto the window, the saver's windows kept above any
    // window that appears later (our own message boxes above them), and, when the window
    // refuses the system's screen saver, the X server's blanking off until the lock goes.
    void Engage();

    static constexpr int CheckMilliseconds = 250;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void KeepAbove();
    void KeepInput();
    void SuspendServerSaver();
    void RestoreServerSaver();

    QWidget& window_;
    std::function<bool()> refusesScreenSavers_;
    std::unique_ptr<LockServer> server_;
    QTimer* timer_ = nullptr;
    bool wanted_ = false;
    bool held_ = false;
    bool onWindow_ = false;  // held by the window itself, not by the root
    std::string noLock_;
    bool saverSuspended_ = false;
    LockServer::SaverSettings savedSaver_;
    LockServer::SaverSettings suspendedAs_;
};
