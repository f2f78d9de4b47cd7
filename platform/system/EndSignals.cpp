/*
 * Turns signals into a call on the event loop by way of a pipe: OnSignal writes a byte, the socket
 * notifier wakes, and Drain runs endAction. EndOnSignals stores the action and opens the pipe
 * before it takes any signal, so a signal that comes at once already has its way through. The
 * tables taken and earlier, indexed by signal number, record what GiveBack has to restore.
 */
#include "EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>
#include <vector>

namespace {

int signalPipe[2] = {-1, -1};
std::function<void()> endAction;
std::array<bool, NSIG> taken{};
std::array<struct sigaction, NSIG> earlier{};

// Only what is safe in a signal handler: the GUI thread reads the pipe. SA_RESETHAND has
// given the signal its default action back already.
void OnSignal(int number)
{
    // The handler may interrupt code between a failed call and its look at errno, so errno is put
    // back at the end.
    const int error = errno;
    if (number == SIGPIPE) {
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigaction(SIGPIPE, &ignore, nullptr);
    }
    const char byte = static_cast<char>(number);
    [[maybe_unused]] const ssize_t written = write(signalPipe[1], &byte, 1);
    errno = error;
}

void Drain()
{
    // The bytes' values are not looked at: three signals waiting in the pipe lead to one call of
    // endAction. The read end is non-blocking, so the loop ends when the pipe is empty.
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (endAction)
        endAction();
}

// Those that end the program without meaning a fault in it.
std::vector<int> SignalsTakenWhenDefault()
{
    std::vector<int> numbers = {SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE, SIGALRM, SIGVTALRM,
                                SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGSTKFLT};
    for (int number = SIGRTMIN; number <= SIGRTMAX; ++number)
        numbers.push_back(number);
    return numbers;
}

bool HasAction(const struct sigaction& action, void (*handler)(int))
{
    // sa_handler shares its storage with sa_sigaction, so it means something only without
    // SA_SIGINFO.
    return (action.sa_flags & SA_SIGINFO) == 0 && action.sa_handler == handler;
}

// After a signal of ours the action is the default one (SIGPIPE: ignored) until it is taken again.
bool StillOurs(int number, const struct sigaction& current)
{
    return HasAction(current, OnSignal) || HasAction(current, SIG_DFL) ||
        (number == SIGPIPE && HasAction(current, SIG_IGN));
}

void Take(int number, bool evenWhenSet)
{
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) != 0)
        return;
    if (taken[number] && !StillOurs(number, current)) {
        taken[number] = false;  // someone else's now: theirs to keep
        return;
    }
    if (!taken[number] && !evenWhenSet && !HasAction(current, SIG_DFL))
        return;
    // Saved on the first taking only. If SIGINT had a handler before ours, it shows SIG_DFL after
    // one signal because of SA_RESETHAND; saving again then would lose that handler.
    if (!taken[number])
        earlier[number] = current;
    struct sigaction action {};
    action.sa_handler = OnSignal;
    action.sa_flags = SA_RESETHAND | SA_RESTART;
    sigemptyset(&action.sa_mask);
    if (sigaction(number, &action, nullptr) == 0)
        taken[number] = true;
}

void GiveBack()
{
    for (int number = 1; number < NSIG; ++number) {
        if (!taken[number])
            continue;
        sigaction(number, &earlier[number], nullptr);
        taken[number] = false;
    }
}

bool OpenPipe()
{
    if (signalPipe[0] >= 0)
        return true;
    // Non-blocking for both ends: a full pipe must not hold up the signal handler, nor an empty
    // one Drain.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { Drain(); });
    return true;
}

}  // namespace

void EndOnSignals(std::function<void()> end)
{
    endAction = std::move(end);
    if (!endAction) {
        GiveBack();
        return;
    }
    if (!OpenPipe())
        return;
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        Take(number, true);
    for (int number : SignalsTakenWhenDefault())
        Take(number, false);
}
