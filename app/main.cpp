// The process entry: chooses the display system, then hands over to WinMain.
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "DisplaySystem.h"
#include "Forms.h"
#include "Log.h"
#include "PreviewChannelDisplay.h"
#include "Qelm.h"
#include "Usage.h"
#include "WaylandConnection.h"
#include "WaylandDisplay.h"
#include "X11Support.h"

namespace {

enum class DisplayKind { x11, wayland, waylandDialogs, previewChannel };

bool VariableSet(const char* name)
{
    const char* value = std::getenv(name);
    return value && *value;
}

// QELM_DISPLAY chooses for the full-screen saver; without it the saver runs natively in a
// Wayland session. A locker's window and the preview of an X window are X11 things; so are
// the dialogs wherever there is an X display (XWayland under Wayland): their window ids, the
// window search and the embedding are. Without one, in a Wayland session, the dialogs run on
// Qt's Wayland platform and their preview hands its pixels over a channel.
DisplayKind ChooseDisplay()
{
    if (!ShowsPictures() && !VariableSet("DISPLAY") && VariableSet("WAYLAND_DISPLAY"))
        return DisplayKind::waylandDialogs;
    if (ShowsPictures() && !ShowsFullScreen() && VariableSet("QELM_PREVIEW_CHANNEL"))
        return DisplayKind::previewChannel;
    if (!ShowsFullScreen())
        return DisplayKind::x11;
    if (const char* forced = std::getenv("QELM_DISPLAY"); forced && *forced) {
        if (std::strcmp(forced, "x11") == 0)
            return DisplayKind::x11;
        if (std::strcmp(forced, "wayland") == 0)
            return DisplayKind::wayland;
        LogLine(std::string("QELM_DISPLAY '") + forced + "' is neither x11 nor wayland; it is not followed");
    }
    return VariableSet("WAYLAND_DISPLAY") ? DisplayKind::wayland : DisplayKind::x11;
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

// The program on the platform QT_QPA_PLATFORM names.
int RunWithQt(char** argv)
{
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    TApplication application;
    return WinMain();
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
    return RunWithQt(argv);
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

// Qt aborts when its platform cannot start: what is missing is said in one line instead.
bool WaylandDialogsCanOpen()
{
    const QDir platforms(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/platforms"));
    if (platforms.entryList({QStringLiteral("libqwayland-generic.so")}, QDir::Files).isEmpty()) {
        LogLine("no X display, and Qt's Wayland platform (package qt6-wayland) is not installed; no dialog can open");
        return false;
    }
    std::string why;
    if (!WaylandConnection::Reachable(why)) {
        LogLine("no X display, and " + why + "; no dialog can open");
        return false;
    }
    return true;
}

// The setup dialog and the password's without an X display: Qt's own Wayland platform.
int RunWaylandDialogs(char** argv)
{
    if (!WaylandDialogsCanOpen())
        return 0;
    setenv("QT_QPA_PLATFORM", "wayland", 1);
    return RunWithQt(argv);
}

// Qt draws offscreen and the display system connect makes gets the pixels: a compositor on
// a connection of our own, or the setup program at the other end of a preview channel. No
// X11 call may take an offscreen window's id, or a channel's host number, for an X11 window
// id: DISPLAY goes.
int RunOffscreen(char** argv, const std::function<std::unique_ptr<DisplaySystem>(std::string& why)>& connect)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    unsetenv("DISPLAY");
    UseDevicePixels();
    qtMessages = qInstallMessageHandler(QuietOffscreenHints);
    int qtArgc = 1;
    QApplication qt(qtArgc, argv);
    std::string why;
    std::unique_ptr<DisplaySystem> display = connect(why);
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
    switch (ChooseDisplay()) {
    case DisplayKind::wayland:
        return RunOffscreen(
            argv, [](std::string& why) -> std::unique_ptr<DisplaySystem> { return WaylandDisplay::Connect(why); });
    case DisplayKind::previewChannel:
        return RunOffscreen(argv, [](std::string& why) -> std::unique_ptr<DisplaySystem> {
            return PreviewChannelDisplay::Connect(why);
        });
    case DisplayKind::waylandDialogs:
        return RunWaylandDialogs(argv);
    case DisplayKind::x11:
        break;
    }
    return RunOnX11(argv);
}
