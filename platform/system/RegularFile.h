// Files that the program reads: only regular ones, opened so that nothing else can block it.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>

// A file descriptor of our own, closed when it goes. Closing keeps errno, so a failure that
// is being reported keeps its cause.
class FileDescriptor {
public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor();
    FileDescriptor(FileDescriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    FileDescriptor& operator=(FileDescriptor&& other) noexcept;
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }
    // Closes now; false with errno set when the close reports an error (a late write error).
    bool Close();

private:
    int fd_ = -1;
};

// errno for something other than a regular file where one belongs: a FIFO, a device, a socket.
// Linux has no errno of its own for it; no file call made here gives this one otherwise.
constexpr int ENotRegularFile = EMEDIUMTYPE;

enum class Links { Follow, Refuse };

// Opens the file for reading. Never blocks (open() on a FIFO would wait for a writer for ever)
// and gives only a regular file; fails with errno set: EISDIR for a folder, ENotRegularFile for
// any other kind, ELOOP for a symbolic link that is not to be followed.
FileDescriptor OpenRegularFile(const std::string& path, Links links = Links::Follow);

// The whole file, at most maxSize bytes (EFBIG when it is larger). False with errno set.
bool ReadRegularFile(const std::string& path, std::string& content, Links links = Links::Follow,
                     std::size_t maxSize = std::size_t(1) << 30);

// When the file (or what a link at path points at) was last modified, in nanoseconds since
// 1970; false when it cannot be looked at.
bool FileModifiedTime(const std::string& path, std::int64_t& nanoseconds);

// The system's text for errno, and our own words for ENotRegularFile.
std::string FileErrorText(int error);
