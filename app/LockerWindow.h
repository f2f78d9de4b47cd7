// Screen lockers start their savers the xscreensaver way: XSCREENSAVER_WINDOW holds the id
// of the window to draw into, and the command line is "-root" (mate-screensaver's theme
// files, xsecurelock's saver modules, xscreensaver hacks) or empty (a saver module takes no
// input). Such a run draws into that window as a preview does, leaving the input to the locker.
#pragma once

#include <functional>

#include "SysUtils.h"
#include "Windows.h"

struct LockerRequest {
    HWND window = 0;       // the locker's window; 0 when the run is no locker's
    AnsiString complaint;  // why a variable the locker's command line came with was not taken
};

// The rule: the count of arguments and the first one, the variable's text (null when it is
// not set), and a test that an id names a window.
LockerRequest ReadLockerRequest(int paramCount, const AnsiString& first, const char* variable,
                                const std::function<bool(HWND)>& isWindow);

// This process's locker window, or 0. Read once; a complaint goes to standard error once.
HWND LockerWindow();
