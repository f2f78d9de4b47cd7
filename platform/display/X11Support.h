// The few X11 requests the layer needs, on a connection of our own so that Qt's is never
// disturbed. Every request survives an id that names no window; off X11 all of them fail.
#pragma once

#include <QObject>
#include <functional>
#include <string>

#include "Types.h"

namespace x11 {

using WindowId = unsigned long;

bool Available();
bool WindowExists(WindowId window);
// The outer rectangle in root coordinates.
bool WindowRect(WindowId window, TRect& rect);
bool MapWindow(WindowId window);
bool PointerPosition(TPoint& point);
// A client window, a child of the root or inside a window manager's frame, whose WM_CLASS
// class is className; 0 when there is none.
WindowId FindClientByClass(const char* className);
void SetClassHint(WindowId window, const char* name, const char* className);
// Off the taskbar and the pager: the two states join the window's _NET_WM_STATE once each,
// however often this is called, and the states already there stay.
void SetSkipTaskbar(WindowId window);

// Unavailable: the display system has no way to hold the input that would hold (a Wayland
// compositor without a lock protocol, X11 grabs under XWayland); nothing is waited for.
enum class GrabResult { Held, Busy, NoX11, Unavailable };
// Takes the keyboard and the pointer for our client, as screen lockers do (window 0: the
// root). Events for our own windows still reach them; all others come to the grab window.
// Busy when another client holds a grab or the window cannot take it (why says which);
// NoX11 when Qt does not run on X11, where nothing can be held.
GrabResult GrabInput(WindowId window, std::string& why);
void RaiseWindow(WindowId window);
// Returns once the X server has done all that Qt asked of it so far: a window Qt has just made
// exists then for other clients too, such as a child process handed its id.
void SyncQtConnection();

// The X server's own screen saver settings, as XGetScreenSaver gives them.
struct ScreenSaverSettings {
    int timeout = 0;
    int interval = 0;
    int preferBlanking = 0;
    int allowExposures = 0;
};
bool GetScreenSaver(ScreenSaverSettings& settings);
bool SetScreenSaver(const ScreenSaverSettings& settings);

// Calls onGone once when the window is destroyed.
class DestroyWatcher : public QObject {
public:
    DestroyWatcher(WindowId window, std::function<void()> onGone, QObject* parent = nullptr);

private:
    void Drain();
    WindowId window_;
    std::function<void()> onGone_;
};

}  // namespace x11
