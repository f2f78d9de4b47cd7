// The growing delay after wrong passwords, on a clock the test sets.
#include <gtest/gtest.h>

#include "RetryDelay.h"

using namespace std::chrono_literals;

// Checks the delay as plain arithmetic on given counts and time points, then the stored state that
// carries the count between prompts; nothing here sleeps.
TEST(RetryDelayTest, StartsAtOneSecondAndDoublesUpToHalfAMinute)
{
    // From the first failure on, the delay is 2^(n-1) seconds: five give 16 s, six would give 32
    // and are cut to 30. The 1000 would show a doubling that overflows before the cut.
    const std::pair<int, std::chrono::milliseconds> cases[] = {
        {0, 0ms}, {1, 1s}, {2, 2s}, {3, 4s}, {4, 8s}, {5, 16s}, {6, 30s}, {7, 30s}, {1000, 30s},
    };
    for (const auto& [failures, delay] : cases)
        EXPECT_EQ(RetryDelay(failures), delay) << failures << " wrong passwords";
}

TEST(RetryDelayTest, RemainingWaitCountsFromTheLastWrongPassword)
{
    const RetryClock::time_point wrong = RetryClock::time_point(1h);
    const RetryState state{3, wrong};  // 4 s
    // The wait is 4 s less the time since, but not below zero; a clock one second before the
    // failure gives 4 + 1 = 5 s.
    const std::pair<RetryClock::duration, std::chrono::milliseconds> cases[] = {
        {0ms, 4s}, {1ms, 3999ms}, {3999ms, 1ms}, {4s, 0ms}, {1min, 0ms}, {-1s, 5s},
    };
    for (const auto& [since, wait] : cases)
        EXPECT_EQ(RemainingWait(state, wrong + since), wait) << std::chrono::milliseconds(
                                                                   std::chrono::duration_cast<std::chrono::milliseconds>(since))
                                                                   .count();
    EXPECT_EQ(RemainingWait(RetryState{}, wrong), 0ms) << "no wrong password, no wait";
}

TEST(RetryDelayTest, TheStateLastsAsLongAsTheApplication)
{
    const RetryState stored{2, RetryClock::now()};
    SaveRetryState(stored);
    const RetryState loaded = LoadRetryState();
    EXPECT_EQ(loaded.failures, 2);
    EXPECT_EQ(loaded.lastFailure, stored.lastFailure);
    // The state outlives this test, so it is cleared for those that follow.
    SaveRetryState({});
    EXPECT_EQ(LoadRetryState().failures, 0);
}
