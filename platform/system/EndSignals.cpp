#include "EndSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

int signalPipe[2] = {-1, -1};
std::function<void()> endAction;

// Only what is safe in a signal handler: the GUI thread reads the pipe.
void OnSignal(int number)
{
    std::signal(number, SIG_DFL);
    char byte = static_cast<char>(number);
    [[maybe_unused]] ssize_t written = write(signalPipe[1], &byte, 1);
}

void Drain()
{
    char bytes[16];
    while (read(signalPipe[0], bytes, sizeof bytes) > 0) {
    }
    if (endAction)
        endAction();
}

}  // namespace

void EndOnSignals(std::function<void()> end)
{
    endAction = std::move(end);
    if (signalPipe[0] >= 0)
        return;
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    auto* notifier = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, QCoreApplication::instance());
    QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { Drain(); });
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGTERM, SIGINT, SIGHUP})
        sigaction(number, &action, nullptr);
}
