// One show per monitor for the full-screen saver. The main window covers the primary
// monitor; every other monitor gets a window of its own with its own engine. The windows
// follow the monitors as they come, go, move or change size.
#pragma once

#include <vector>

#include "Forms.h"

class TViewForm;

class TMonitorShows {
public:
    // Covers the monitors at once, then follows their changes.
    explicit TMonitorShows(TViewForm& mainView);
    ~TMonitorShows();
    TMonitorShows(const TMonitorShows&) = delete;
    TMonitorShows& operator=(const TMonitorShows&) = delete;

    // The main window takes the primary monitor (the first one when none is marked); every
    // other monitor keeps or gets a window, and windows of monitors that are gone go.
    // Monitors of the same rectangle share one window. No monitor at all changes nothing.
    void Arrange(const std::vector<TMonitor>& monitors);
    // Starts the shows of the windows that wait for the main window's show: a window made
    // before the main show started shows black until then.
    void StartShows();
    // The other monitors' windows, in the order they were made.
    const std::vector<TViewForm*>& Windows() const { return others_; }

private:
    static std::vector<TMonitor> CurrentMonitors();
    bool Covered(const TRect& monitor) const;

    TViewForm& main_;
    std::vector<TViewForm*> others_;
    int nextShowNumber_ = 1;
};
