/*
 * Runs one program at a time by fork and execve, tracked through pid_, which is nonzero from a
 * successful fork until the child is reaped. Start prepares every string before forking, then
 * learns through a close-on-exec pipe whether the exec worked. Stop and Ended set pid_ back to 0
 * after waiting, so that no later call signals a number the kernel may have given to another
 * process.
 */
#include "ChildProcess.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

// NAME=VALUE strings: ours, with each of `extra` replacing or adding its name.
std::vector<std::string> ChildEnvironment(const std::vector<std::pair<std::string, std::string>>& extra)
{
    std::vector<std::string> result;
    for (char** entry = environ; *entry; ++entry) {
        const std::string line = *entry;
        const std::string name = line.substr(0, line.find('='));
        bool replaced = false;
        for (const auto& [extraName, value] : extra)
            replaced = replaced || extraName == name;
        if (!replaced)
            result.push_back(line);
    }
    for (const auto& [name, value] : extra)
        result.push_back(name + "=" + value);
    return result;
}

// The pointers lead into the strings' own buffers, so the vector passed in must stay alive and
// unchanged while they are used. The closing null marks the end for execve.
std::vector<char*> Pointers(std::vector<std::string>& strings)
{
    std::vector<char*> result;
    for (std::string& text : strings)
        result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Between fork and exec only async-signal-safe calls: the exec's errno goes back through
// the pipe, which closes unread when the exec succeeds.
[[noreturn]] void RunChild(char* const argv[], char* const envp[], int reportFd, int inherited)
{
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (inherited >= 0)
        fcntl(inherited, F_SETFD, 0);
    // The signal mask survives exec: a SIGTERM blocked in the forking thread would stay blocked in
    // the new program, and Stop would have to fall back on SIGKILL.
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    execve(argv[0], argv, envp);
    const int error = errno;
    (void)!write(reportFd, &error, sizeof error);
    _exit(127);
}

}  // namespace

std::string ProgramFile()
{
    std::error_code error;
    const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string() : program.string();
}

bool ChildProcess::Start(const std::vector<std::string>& argv,
                         const std::vector<std::pair<std::string, std::string>>& environment, int inherited)
{
    Stop();
    if (argv.empty()) {
        errno = EINVAL;
        return false;
    }
    std::vector<std::string> args = argv;
    std::vector<std::string> env = ChildEnvironment(environment);
    std::vector<char*> argPointers = Pointers(args);
    std::vector<char*> envPointers = Pointers(env);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0)
        return false;
    const pid_t pid = fork();
    if (pid == 0)
        RunChild(argPointers.data(), envPointers.data(), report[1], inherited);
    const int forkError = errno;
    // Our copy of the write end must go before the read below, which would otherwise never see end
    // of file after a successful exec.
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        errno = forkError;
        return false;
    }
    int execError = 0;
    ssize_t got;
    do
        got = read(report[0], &execError, sizeof execError);
    while (got < 0 && errno == EINTR);
    close(report[0]);
    pid_ = pid;
    // A whole int means that the exec failed, end of file (got is 0) that it worked. Stop reaps
    // the failed child; errno is set after it, as its calls may change errno.
    if (got == static_cast<ssize_t>(sizeof execError)) {
        Stop();
        errno = execError;
        return false;
    }
    return true;
}

void ChildProcess::Stop()
{
    if (pid_ == 0)
        return;
    kill(pid_, SIGTERM);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    pid_t reaped = 0;
    // 0 means still running; the child's id or an error ends the loop, and only a child still
    // running at the deadline is killed.
    while ((reaped = waitpid(pid_, nullptr, WNOHANG)) == 0 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (reaped == 0) {
        kill(pid_, SIGKILL);
        while (waitpid(pid_, nullptr, 0) < 0 && errno == EINTR) {
        }
    }
    pid_ = 0;
}

bool ChildProcess::Ended()
{
    if (pid_ == 0)
        return false;
    pid_t reaped = 0;
    while ((reaped = waitpid(pid_, nullptr, WNOHANG)) < 0 && errno == EINTR) {}
    if (reaped == 0)
        return false;
    pid_ = 0;
    return true;
}
