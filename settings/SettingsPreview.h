// The show, live, in a small frame of a settings dialog: the program itself run in preview
// mode into the frame's window (on Wayland: handing its pixels to the frame over a channel), over a settings file of
// its own in a private folder, so that the user's file is never written for it. At most one show runs; it ends with the
// dialog. A show that ends by itself is started again, a few times at most until a setting changes.
#pragma once

#include <QTimer>
#include <functional>
#include <memory>
#include <string>

#include "ChildProcess.h"
#include "IniFiles.h"
#include "PreviewChannelHost.h"
#include "TemporaryFolder.h"

class QWidget;

class TSettingsPreview {
public:
    // write puts the dialog's values into the preview's copy of the saved settings.
    TSettingsPreview(QWidget* frame, std::function<void(TIniFile&)> write);

    // Shows the settings now.
    void Start();
    // Shows them once the changes have paused, so that a burst of changes restarts the show once.
    void Changed();
    // Ends the show and removes its folder; the frame goes black.
    void Stop();

    // The settings file the show reads; empty before Start and after Stop.
    std::string SettingsFile() const;
    // The show's process id; 0 when none runs.
    pid_t ShowPid() const { return show_.Pid(); }

private:
    void Restart();
    bool WriteSettings();
    bool StartOnChannel();
    void CheckShow();

    QWidget* frame_;
    std::function<void(TIniFile&)> write_;
    QTimer pause_;
    QTimer watch_;      // looks for a show that ended by itself
    int restarts_ = 0;  // of shows that ended by themselves, since the settings last changed
    std::unique_ptr<TemporaryFolder> folder_;
    std::unique_ptr<PreviewChannelHost> channel_;  // on Wayland: the frame's end
    ChildProcess show_;
};
