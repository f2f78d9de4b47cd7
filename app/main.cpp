// The process entry: chooses the display system, then hands over to WinMain.
#include <QApplication>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "DisplaySystem.h"
#include "Forms.h"
#include "Log.h"
#include "Qelm.h"
#include "Usage.h"
#include "WaylandDisplay.h"
#include "X11Support.h"

namespace {

enum class DisplayKind { x11, wayland };

// QELM_DISPLAY chooses for the full-screen saver; without it the saver runs natively in a
// Wayland session. The preview, a locker's window and the dialogs stay on X11 (XWayland
// under Wayland): their window ids, the window search and the embedding are X11 things.
DisplayKind ChooseDisplay()
{
    if (!ShowsFullScreen())
        return DisplayKind::x11;
    if (const char* forced = std::getenv("QELM_DISPLAY"); forced && *forced) {
        if (std::strcmp(forced, "x11") == 0)
            return DisplayKind::x11;
        if (std::strcmp(forced, "wayland") == 0)
            return DisplayKind::wayland;
        LogLine(std::string("QELM_DISPLAY '") + forced + "' is neither x11 nor wayland; it is not followed");
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return wayland && *wayland ? DisplayKind::wayland : DisplayKind::x11;
}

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

int RunOnX11(char** argv)
{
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

QtMessageHandler qtMessages = nullptr;

// Qt's offscreen platform warns of the size hints of a box it cannot pass on: nothing is
// lost, since the compositor sees the box only as pixels above the show.
void QuietOffscreenHints(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.contains(QLatin1String("does not support propagateSizeHints")))
        return;
    qtMessages(type, context, message);
}

// Qt draws offscreen; the compositor gets the pixels on a connection of our own. No X11
// call may take an offscreen window's id for an X11 one: DISPLAY goes.
int RunOnWayland(char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    UseDevicePixels();
    qtMessages = qInstallMessageHandler(QuietOffscreenHints);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    std::string why;
    std::unique_ptr<WaylandDisplay> display = WaylandDisplay::Connect(why);
    if (!display) {
        LogLine(why + "; nothing to show");
        return 0;
    }
    InstallDisplaySystem(std::move(display));
    {
        TApplication application;
        WinMain();
    }
    InstallDisplaySystem(nullptr);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    if (const std::optional<int> answered = AnswerInformationRequest(argc, argv))
        return *answered;
    SetCommandLine(argc, argv);
    if (ChooseDisplay() == DisplayKind::wayland)
        return RunOnWayland(argv);
    return RunOnX11(argv);
}
