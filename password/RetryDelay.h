// How long the password prompt makes the user wait after wrong passwords: no wait before
// the first try, 1 s after the first wrong one, doubling with each further one up to 30 s.
#pragma once

#include <chrono>

using RetryClock = std::chrono::steady_clock;

struct RetryState {
    int failures = 0;  // wrong passwords in a row
    RetryClock::time_point lastFailure{};
};

std::chrono::milliseconds RetryDelay(int failures);
// Zero once the delay since the last wrong password has passed.
std::chrono::milliseconds RemainingWait(const RetryState& state, RetryClock::time_point now);

// The state lives on the application object, so it lasts exactly one saver run, however
// often the component is loaded and released in between.
RetryState LoadRetryState();
void SaveRetryState(const RetryState& state);
