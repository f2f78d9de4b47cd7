// The process entry: finds an X display, then hands over to WinMain.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "Forms.h"
#include "Qelm.h"
#include "X11Support.h"

namespace {

// Qt aborts when it cannot reach its display: say so in one line instead.
bool DisplayReachable()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        std::fprintf(stderr, "qelm.scr: no X display (DISPLAY is not set); nothing to show\n");
        return false;
    }
    if (!x11::Available()) {
        std::fprintf(stderr, "qelm.scr: cannot open the X display %s; nothing to show\n", name);
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    SetCommandLine(argc, argv);
    // Window search, embedding and the window class are X11 things: use X11 (XWayland under Wayland).
    if (!std::getenv("QT_QPA_PLATFORM")) {
        if (!DisplayReachable())
            return 0;
        setenv("QT_QPA_PLATFORM", "xcb", 1);
    }
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    TApplication application;
    return WinMain();
}
