/*
 * Turns a count of wrong passwords into a waiting time and keeps that count, with the time of the
 * last failure, in a property of the application object. The prompt loads this state, asks
 * RemainingWait whether a try is due, and saves a new state after a check.
 */
#include "RetryDelay.h"

#include <QCoreApplication>
#include <QVariant>
#include <algorithm>

namespace {

constexpr std::chrono::milliseconds FirstDelay{1000};
constexpr std::chrono::milliseconds DelayCap{30000};
constexpr const char* StateProperty = "qelmPasswordRetry";

}  // namespace

std::chrono::milliseconds RetryDelay(int failures)
{
    if (failures <= 0)
        return std::chrono::milliseconds{0};
    // 2^5 s already passes the cap, so larger shifts are never needed.
    const int doublings = std::min(failures - 1, 5);
    // One failure gives 1000 ms, three give 4000 and five give 16000; six would give 32000 and are
    // held at 30000.
    return std::min(FirstDelay * (1 << doublings), DelayCap);
}

std::chrono::milliseconds RemainingWait(const RetryState& state, RetryClock::time_point now)
{
    const RetryClock::time_point end = state.lastFailure + RetryDelay(state.failures);
    if (now >= end)
        return std::chrono::milliseconds{0};
    // Rounded up, because zero means the wait is over: 0.4 ms left must count as 1.
    return std::chrono::ceil<std::chrono::milliseconds>(end - now);
}

RetryState LoadRetryState()
{
    QCoreApplication* application = QCoreApplication::instance();
    if (!application)
        return {};
    // A property that was never set yields an empty list, which reads as no failures.
    const QVariantList stored = application->property(StateProperty).toList();
    if (stored.size() != 2)
        return {};
    RetryState state;
    state.failures = stored[0].toInt();
    state.lastFailure = RetryClock::time_point(RetryClock::duration(stored[1].toLongLong()));
    return state;
}

void SaveRetryState(const RetryState& state)
{
    if (QCoreApplication* application = QCoreApplication::instance())
        application->setProperty(
            StateProperty,
            QVariantList{state.failures, qlonglong(state.lastFailure.time_since_epoch().count())});
}
