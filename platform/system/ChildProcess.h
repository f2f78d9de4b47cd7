// A program run as a child of ours: started from an argument list (no shell), ended with
// SIGTERM and always reaped, so that it outlives neither its owner nor us.
#pragma once

#include <string>
#include <sys/types.h>
#include <utility>
#include <vector>

// The file of the running program, as the kernel knows it; empty when it cannot tell.
std::string ProgramFile();

class ChildProcess {
public:
    ChildProcess() = default;
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;
    ~ChildProcess() { Stop(); }

    // Ends the running child first. Runs argv[0] (a path, not searched for) with our
    // environment plus `environment`; returns false with errno set when it could not be
    // run. The child gets SIGTERM should we die first. The child inherits the descriptor
    // `inherited` (when not -1) under its number, and none other of ours that is close-on-exec.
    bool Start(const std::vector<std::string>& argv,
               const std::vector<std::pair<std::string, std::string>>& environment = {}, int inherited = -1);
    // SIGTERM, and SIGKILL when it has not gone within two seconds; then reaped.
    void Stop();
    // True once the child has ended by itself, which reaps it: Pid() is 0 from then on.
    bool Ended();
    // The running child's id; 0 when there is none.
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = 0;
};
