/*
 * Makes the entries that stand in a file's place and frees a reader stuck on one. The two makers
 * throw when the entry cannot be made. The rescue's thread waits three seconds for the
 * destructor's stop flag; without it, it opens the FIFO once for writing.
 */
#include "SpecialFiles.h"

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

void MakeFifo(const std::string& path)
{
    if (mkfifo(path.c_str(), 0600) != 0)
        throw std::runtime_error("cannot make a FIFO at " + path);
}

void MakeSocket(const std::string& path)
{
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The closing zero must fit too, as it is copied along with the path.
    if (path.size() >= sizeof address.sun_path)
        throw std::runtime_error("socket path too long: " + path);
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const bool bound = fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    if (fd >= 0)
        close(fd);
    if (!bound)
        throw std::runtime_error("cannot make a socket at " + path);
}

FifoRescue::FifoRescue(std::string path) : path_(std::move(path))
{
    watcher_ = std::thread([this] {
        std::unique_lock<std::mutex> guard(lock_);
        if (stop_.wait_for(guard, std::chrono::seconds(3), [this] { return stopping_; }))
            return;
        // With no reader, a non-blocking open for writing fails at once (ENXIO), so the flag is
        // set only when the FIFO was open for reading or being opened so.
        const int fd = open(path_.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd >= 0) {
            rescued_ = true;
            close(fd);
        }
    });
}

FifoRescue::~FifoRescue()
{
    {
        std::lock_guard<std::mutex> guard(lock_);
        // Changed under the lock, so the watcher cannot miss it between its check and its wait.
        stopping_ = true;
    }
    stop_.notify_all();
    watcher_.join();
}
