/*
 * Keeps the main window on the primary monitor and one more window on each other monitor
 * rectangle. The constructor and the screen's change callback both go through Arrange, which
 * compares rectangles and moves, deletes or creates windows only where they differ. Windows made
 * before the main show has an engine wait for StartShows.
 */
#include "MonitorShows.h"

#include <algorithm>

#include "View.h"

TMonitorShows::TMonitorShows(TViewForm& mainView) : main_(mainView)
{
    Arrange(CurrentMonitors());
    Screen->SetOnMonitorsChanged([this] { Arrange(CurrentMonitors()); });
}

TMonitorShows::~TMonitorShows()
{
    // Unhooked before the windows go, since the callback captures this object.
    Screen->SetOnMonitorsChanged(nullptr);
    for (TViewForm* view : others_)
        delete view;
}

std::vector<TMonitor> TMonitorShows::CurrentMonitors()
{
    std::vector<TMonitor> monitors;
    for (int i = 0; i < Screen->MonitorCount(); ++i)
        monitors.push_back(Screen->Monitors(i));
    return monitors;
}

void TMonitorShows::Arrange(const std::vector<TMonitor>& monitors)
{
    if (monitors.empty())
        return;
    auto marked = std::find_if(monitors.begin(), monitors.end(), [](const TMonitor& m) { return m.Primary; });
    const TRect primary = (marked != monitors.end() ? *marked : monitors.front()).BoundsRect;
    if (main_.Monitor() != primary)
        main_.MoveToMonitor(primary);

    std::erase_if(others_, [&](TViewForm* view) {
        bool stays = view->Monitor() != primary &&
                     std::any_of(monitors.begin(), monitors.end(),
                                 [&](const TMonitor& m) { return m.BoundsRect == view->Monitor(); });
        // The list owns its windows, so one that leaves it is deleted here.
        if (!stays)
            delete view;
        return !stays;
    });
    for (const TMonitor& monitor : monitors) {
        // Covered also sees windows added earlier in this loop, which is how monitors with equal
        // rectangles come to share one.
        if (monitor.BoundsRect == primary || Covered(monitor.BoundsRect))
            continue;
        auto* view = new TViewForm(&main_, &main_, monitor.BoundsRect, nextShowNumber_++);
        others_.push_back(view);
        view->Show();
        if (main_.ShowEngine())
            view->StartShow();
    }
}

bool TMonitorShows::Covered(const TRect& monitor) const
{
    return std::any_of(others_.begin(), others_.end(),
                       [&](const TViewForm* view) { return view->Monitor() == monitor; });
}

void TMonitorShows::StartShows()
{
    // Windows that already have an engine are passed over.
    for (TViewForm* view : others_)
        if (!view->ShowEngine())
            view->StartShow();
}
