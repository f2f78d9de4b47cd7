/*
 * Tells a decode when to stop, from a cancel flag and the thread's processor time since
 * construction; construct and check on one thread.
 */
#include "DecodeLimits.h"

#include <ctime>

namespace {

std::chrono::nanoseconds ThreadProcessorTime()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

}  // namespace

DecodeWatch::DecodeWatch(const DecodeLimits& limits) : limits_(limits), start_(ThreadProcessorTime()) {}

DecodeWatch::Verdict DecodeWatch::Check() const
{
    // Asked before the clock, so a decode both cancelled and over budget reports Cancelled.
    if (limits_.cancelled && limits_.cancelled->load(std::memory_order_relaxed))
        return Cancelled;
    if (ThreadProcessorTime() - start_ > limits_.timeBudget)
        return OverBudget;
    return Go;
}
