#include "FrameRecorder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "Log.h"

namespace {

constexpr std::size_t WriteBytes = std::size_t{1} << 20;

// Fields laid end to end from `at`, which the caller has made room for.
template <class T>
unsigned char* Put(unsigned char* at, T value)
{
    std::memcpy(at, &value, sizeof value);
    return at + sizeof value;
}

constexpr std::size_t FrameHeaderBytes = sizeof(std::uint64_t) + sizeof(std::uint32_t);
constexpr std::size_t RecordBytes = 5 * sizeof(std::uint16_t);

}  // namespace

std::unique_ptr<FrameRecorder> FrameRecorder::FromEnvironment()
{
    const char* path = std::getenv("QELM_RECORD_FRAMES");
    if (!path || !*path)
        return nullptr;
    const int file = open(path, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (file < 0) {
        LogLine(std::string("cannot record the frames in ") + path + ": " + std::strerror(errno));
        return nullptr;
    }
    return std::unique_ptr<FrameRecorder>(new FrameRecorder(file));
}

FrameRecorder::~FrameRecorder()
{
    Write();
    close(file_);
}

// One resize per frame: the show pays for what it records while it is measured.
void FrameRecorder::EndFrame()
{
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const std::size_t start = frames_.size();
    frames_.resize(start + FrameHeaderBytes + log_.size() * RecordBytes);
    unsigned char* at = frames_.data() + start;
    at = Put(at, std::uint64_t(now.tv_sec) * 1'000'000'000U + std::uint64_t(now.tv_nsec));
    at = Put(at, std::uint32_t(log_.size()));
    for (const DrawnRect& drawn : log_) {
        at = Put(at, std::uint16_t(drawn.kind));
        for (int edge : {drawn.rect.Left, drawn.rect.Top, drawn.rect.Right, drawn.rect.Bottom})
            at = Put(at, std::uint16_t(edge));
    }
    log_.clear();
    if (frames_.size() >= WriteBytes)
        Write();
}

// Whole frames per write, so that frames of several windows never interleave.
void FrameRecorder::Write()
{
    if (frames_.empty())
        return;
    if (write(file_, frames_.data(), frames_.size()) != ssize_t(frames_.size()))
        LogLine("frames could not be recorded");
    frames_.clear();
}
