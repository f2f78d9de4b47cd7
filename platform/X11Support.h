// The few X11 requests the layer needs, on a connection of our own so that Qt's is never
// disturbed. Every request survives an id that names no window; off X11 all of them fail.
#pragma once

#include <QObject>
#include <functional>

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
void SetSkipTaskbar(WindowId window);
// Takes the keyboard and the pointer for our client, as screen lockers do (window 0: the
// root). Events for our own windows still reach them; all others come to the grab window.
// False when another client holds a grab. Off X11 there is nothing to take: true.
bool GrabInput(WindowId window);
void RaiseWindow(WindowId window);

// Restarts the X server's idle timer, so that its own blanking does not start.
void ResetScreenSaver();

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
