// The process entry: finds an X display, then hands over to WinMain.
#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "Forms.h"
#include "Log.h"
#include "Qelm.h"
#include "Usage.h"
#include "X11Support.h"

namespace {

// Qt aborts when it cannot reach its display: say so in one line instead.
bool DisplayReachable()
{
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) {
        LogLine("no X display (DISPLAY is not set); nothing to show");
        return false;
    }
    if (!x11::Available()) {
        LogLine(std::string("cannot open the X display ") + name + "; nothing to show");
        return false;
    }
    return true;
}

// The show is measured in the monitors' own pixels: a picture of 320 × 240 covers 320 × 240
// of them whatever scale the desktop asks of Qt. The dialogs keep the desktop's scale.
void UseDevicePixels()
{
    setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
    unsetenv("QT_SCALE_FACTOR");
    unsetenv("QT_SCREEN_SCALE_FACTORS");
}

}  // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = AnswerInformationRequest(argc, argv))
        return *answered;
    SetCommandLine(argc, argv);
    // Window search, embedding, the window class and the grabs are X11 things: X11 whenever
    // there is an X display (XWayland under Wayland), whatever QT_QPA_PLATFORM says.
    if (!DisplayReachable())
        return 0;
    setenv("QT_QPA_PLATFORM", "xcb", 1);
    if (ShowsPictures())
        UseDevicePixels();
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    TApplication application;
    return WinMain();
}
