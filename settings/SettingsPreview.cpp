#include "SettingsPreview.h"

#include <QGuiApplication>
#include <QWidget>
#include <cstring>

#include "AtomicFile.h"
#include "Log.h"
#include "PreviewChannelHost.h"
#include "Profile.h"
#include "RegularFile.h"
#include "SettingsFile.h"
#include "SysUtils.h"
#include "X11Support.h"

namespace {

constexpr int PauseMilliseconds = 300;
// A show that always dies is started again this often at most, once a second.
constexpr int MaxRestarts = 3;
constexpr int WatchMilliseconds = 1000;
constexpr const char* FolderPrefix = "qelm-preview";

// On X11 the show draws into the frame's own window. A Wayland client cannot embed another
// program's surface: there the show hands its pixels over a channel and the frame paints
// them. Elsewhere (Qt's offscreen platform) there is nothing to show them on.
enum class PreviewWay { frameWindow, channel, none };

PreviewWay WayOfThisPlatform()
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QStringLiteral("xcb"))
        return PreviewWay::frameWindow;
    if (platform.startsWith(QStringLiteral("wayland")))
        return PreviewWay::channel;
    return PreviewWay::none;
}

}  // namespace

TSettingsPreview::TSettingsPreview(QWidget* frame, std::function<void(TIniFile&)> write)
    : frame_(frame), write_(std::move(write))
{
    if (WayOfThisPlatform() == PreviewWay::frameWindow)
        frame_->setAttribute(Qt::WA_NativeWindow);
    frame_->setAutoFillBackground(true);
    QPalette black = frame_->palette();
    black.setColor(QPalette::Window, Qt::black);
    frame_->setPalette(black);
    pause_.setSingleShot(true);
    pause_.setInterval(PauseMilliseconds);
    pause_.callOnTimeout([this] { Restart(); });
    watch_.setInterval(WatchMilliseconds);
    watch_.callOnTimeout([this] { CheckShow(); });
}

void TSettingsPreview::Start()
{
    pause_.stop();
    restarts_ = 0;
    Restart();
}

void TSettingsPreview::Changed()
{
    if (!folder_)
        return;
    restarts_ = 0;
    pause_.start();
}

void TSettingsPreview::Stop()
{
    pause_.stop();
    watch_.stop();
    show_.Stop();
    channel_.reset();
    folder_.reset();
}

std::string TSettingsPreview::SettingsFile() const
{
    return folder_ ? folder_->Path() + "/" + SettingsFileName : std::string();
}

// The saved settings, copied afresh each time, with the dialog's values over them.
bool TSettingsPreview::WriteSettings()
{
    if (!folder_) {
        // A setup program killed before it could clean up left its folder behind.
        TemporaryFolder::RemoveLeftBehind(FolderPrefix);
        folder_ = std::make_unique<TemporaryFolder>(FolderPrefix);
    }
    if (folder_->Path().empty()) {
        LogLine(std::string("no folder for the preview's settings: ") + std::strerror(errno));
        return false;
    }
    std::string saved;
    if (!ReadRegularFile(ResolveProfilePath(SettingsFileName), saved))
        saved.clear();
    if (!ReplacePrivateFileAtomically(SettingsFile(), saved)) {
        LogLine("cannot write the preview's settings " + SettingsFile() + ": " + FileErrorText(errno));
        return false;
    }
    try {
        TIniFile ini(SettingsFile());
        write_(ini);
    } catch (const Exception& error) {
        LogLine(error.Message());
        return false;
    }
    return true;
}

void TSettingsPreview::Restart()
{
    watch_.stop();
    show_.Stop();
    channel_.reset();
    if (!WriteSettings())
        return;
    const PreviewWay way = WayOfThisPlatform();
    bool started = false;
    if (way == PreviewWay::frameWindow) {
        const std::string frameWindow = std::to_string(frame_->winId());
        x11::SyncQtConnection();  // Qt sends the new window later: the child must find it at once
        // An empty channel variable: one the setup program inherited must not turn the show away
        // from the frame's window.
        started = show_.Start({ProgramFile(), "/p", frameWindow},
                              {{"QELM_CONFIG_DIR", folder_->Path()}, {PreviewChannelVariable, ""}});
    } else if (way == PreviewWay::channel) {
        started = StartOnChannel();
    } else {
        return;
    }
    if (!started) {
        LogLine("the preview did not start: " + ProgramFile() + ": " + std::strerror(errno));
        return;
    }
    watch_.start();
}

// The show's host is the channel's end, which it inherits under the number it is given.
bool TSettingsPreview::StartOnChannel()
{
    channel_ = PreviewChannelHost::Open(*frame_);
    if (!channel_)
        return false;
    const std::string end = std::to_string(channel_->ShowEnd());
    const bool started =
        show_.Start({ProgramFile(), "/p", end}, {{"QELM_CONFIG_DIR", folder_->Path()}, {PreviewChannelVariable, end}},
                    channel_->ShowEnd());
    channel_->ShowStarted();
    return started;
}

// Reaped at once, and started again unless it keeps ending.
void TSettingsPreview::CheckShow()
{
    if (!show_.Ended())
        return;
    if (restarts_ >= MaxRestarts) {
        watch_.stop();
        LogLine("the preview ended by itself " + std::to_string(MaxRestarts + 1) +
                " times; it starts again when a setting changes");
        return;
    }
    ++restarts_;
    Restart();
}
