// The layer's own Xlib connection, for the platform files that speak X11 themselves.
// Include after any Qt header: Xlib's macros (Bool, Status, None) clash with Qt's names.
#pragma once

#include <X11/Xlib.h>
#include <functional>

namespace x11 {

// Opened on first use; null when there is no X display. An X error on it never ends the
// process: it is recorded, and Checked reports it.
Display* Connection();

// Runs requests with their X errors recorded; true when none came.
bool Checked(Display* display, const std::function<void()>& requests);

}  // namespace x11
