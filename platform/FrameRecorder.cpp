/*
 * Appends a binary record of each frame's rectangles to a file, when QELM_RECORD_FRAMES names one.
 * EndFrame turns the rectangles gathered in log_ into bytes in frame_, writes them out and leaves
 * log_ empty for the next frame.
 */
#include "FrameRecorder.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Log.h"

namespace {

template <class T>
void Append(std::vector<unsigned char>& bytes, T value)
{
    const std::size_t at = bytes.size();
    bytes.resize(at + sizeof value);
    std::memcpy(bytes.data() + at, &value, sizeof value);
}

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

FrameRecorder::~FrameRecorder() { close(file_); }

// One write per frame, so that frames of several windows never interleave.
void FrameRecorder::EndFrame()
{
    frame_.clear();
    // The count comes first, so a reader can tell where the record ends: two rectangles take 4 + 2
    // * 10 = 24 bytes, in the machine's own byte order.
    Append(frame_, std::uint32_t(log_.size()));
    for (const TCanvas::DrawnRect& drawn : log_) {
        Append(frame_, std::uint16_t(drawn.restores ? 0 : 1));
        // Only the low 16 bits of an edge are kept: -1 is stored as 65535.
        for (int edge : {drawn.rect.Left, drawn.rect.Top, drawn.rect.Right, drawn.rect.Bottom})
            Append(frame_, std::uint16_t(edge));
    }
    log_.clear();
    if (write(file_, frame_.data(), frame_.size()) != ssize_t(frame_.size()))
        LogLine("a frame could not be recorded");
}
