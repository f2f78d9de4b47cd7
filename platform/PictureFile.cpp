/*
 * Opens a picture file read-only and reads it by position, turning failures into an Exception that
 * names the file and the cause. The constructor accepts regular files only and notes their size,
 * which ReadAll uses to size its buffer before ReadAt fills it.
 */
#include "PictureFile.h"

#include "Graphics.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

void RaisePictureError(const std::string& failure, const AnsiString& fileName, const std::string& detail)
{
    throw Exception(failure + ": " + fileName + " (" + detail + ")");
}

void CheckPictureSize(const AnsiString& fileName, std::int64_t width, std::int64_t height)
{
    if (width * height > MaxPicturePixels)
        RaisePictureError("画像が大きすぎます", fileName,
                          std::to_string(width) + " × " + std::to_string(height) + " 画素、上限は " +
                              std::to_string(MaxPicturePixels) + " 画素");
}

namespace {

const char* const CannotOpen = "画像ファイルを開けません";

}  // namespace

PictureFile::PictureFile(const AnsiString& fileName) : fileName_(fileName)
{
    // Non-blocking, so that a FIFO with a picture's name cannot hang the show in open().
    fd_ = open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd_ < 0)
        RaisePictureError(CannotOpen, fileName_, std::strerror(errno));
    struct stat info {};
    if (fstat(fd_, &info) != 0) {
        // Saved first, because close() may change errno. The destructor does not run when the
        // constructor throws, so the descriptor must be closed here.
        int error = errno;
        close(fd_);
        RaisePictureError(CannotOpen, fileName_, std::strerror(error));
    }
    if (!S_ISREG(info.st_mode)) {
        close(fd_);
        RaisePictureError(CannotOpen, fileName_,
                          S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "通常のファイルではありません");
    }
    size_ = info.st_size;
}

PictureFile::~PictureFile() { close(fd_); }

std::size_t PictureFile::ReadAt(void* buffer, std::size_t count, std::int64_t offset) const
{
    auto* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count) {
        // pread leaves the descriptor's own position alone, so a later reader of the same
        // descriptor still starts at the beginning.
        ssize_t got = pread(fd_, bytes + done, count - done, offset + static_cast<std::int64_t>(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            RaiseReadError(errno);
        // End of file: the caller gets fewer bytes than it asked for, not an exception.
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::vector<unsigned char> PictureFile::ReadAll(std::int64_t maxSize) const
{
    if (size_ > maxSize)
        RaisePictureError(CannotOpen, fileName_, "ファイルが大きすぎます");
    std::vector<unsigned char> content(static_cast<std::size_t>(size_));
    // If the file shrank after it was opened, the vector is cut to the bytes really read.
    content.resize(ReadAt(content.data(), content.size(), 0));
    return content;
}

void PictureFile::RaiseReadError(int error) const
{
    RaisePictureError("画像ファイルを読めません", fileName_, std::strerror(error));
}
