/*
 * Opens and reads regular files through a descriptor that closes itself, with failures told
 * through errno. OpenRegularFile checks the kind on the descriptor it has opened, not on the path,
 * so the file checked is the file read even if the path is replaced meanwhile. ReadRegularFile
 * builds on it, and its early returns rely on the destructor leaving errno alone.
 */
#include "RegularFile.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Translation.h"

FileDescriptor::~FileDescriptor()
{
    const int error = errno;
    Close();
    errno = error;
}

FileDescriptor& FileDescriptor::operator=(FileDescriptor&& other) noexcept
{
    if (this != &other) {
        const int error = errno;
        Close();
        errno = error;
        fd_ = other.fd_;
        other.fd_ = -1;
    }
    return *this;
}

bool FileDescriptor::Close()
{
    if (fd_ < 0)
        return true;
    const int fd = fd_;
    // Forgotten before the close: Linux frees the number even when close reports an error, and a
    // second close could hit a descriptor opened since.
    fd_ = -1;
    return close(fd) == 0;
}

FileDescriptor OpenRegularFile(const std::string& path, Links links)
{
    // O_NOFOLLOW concerns the last part of the path only; links among the folders before it are
    // still followed.
    const int flags = O_RDONLY | O_CLOEXEC | O_NONBLOCK | (links == Links::Refuse ? O_NOFOLLOW : 0);
    FileDescriptor file(open(path.c_str(), flags));
    if (!file.Valid()) {
        if (errno == ENXIO)  // a socket, or a device without its driver
            errno = ENotRegularFile;
        return file;
    }
    struct stat info {};
    if (fstat(file.Get(), &info) != 0)
        return FileDescriptor();
    if (!S_ISREG(info.st_mode)) {
        errno = S_ISDIR(info.st_mode) ? EISDIR : ENotRegularFile;
        return FileDescriptor();
    }
    return file;
}

bool ReadRegularFile(const std::string& path, std::string& content, Links links, std::size_t maxSize)
{
    content.clear();
    const FileDescriptor file = OpenRegularFile(path, links);
    if (!file.Valid())
        return false;
    // Read until end of file instead of by the size fstat tells, which is 0 for files in /proc.
    char buffer[65536];
    for (;;) {
        const ssize_t count = read(file.Get(), buffer, sizeof buffer);
        if (count < 0 && errno == EINTR)
            continue;
        if (count < 0)
            return false;
        if (count == 0)
            return true;
        // Exactly maxSize bytes still pass. With a limit of 100000, a first read of 65536 and a
        // second of 34465 make 100001: EFBIG, and content keeps the first 65536.
        if (content.size() + std::size_t(count) > maxSize) {
            errno = EFBIG;
            return false;
        }
        content.append(buffer, std::size_t(count));
    }
}

bool FileModifiedTime(const std::string& path, std::int64_t& nanoseconds)
{
    struct stat info {};
    if (stat(path.c_str(), &info) != 0)
        return false;
    nanoseconds = std::int64_t(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec;
    return true;
}

std::string FileErrorText(int error)
{
    // Must come before strerror, which would give the system's text for EMEDIUMTYPE, the number
    // borrowed here.
    if (error == ENotRegularFile)
        return Tr("RegularFile", "通常のファイルではありません");
    return std::strerror(error);
}
