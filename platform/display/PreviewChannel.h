// The preview's pixels without an X window to draw into: a Wayland client cannot embed
// another program's surface, so the setup program keeps the frame and the show, run as a
// child as ever, hands it its pixels. One socket pair between them (SOCK_SEQPACKET, one
// message per packet); the pixels in memory the child shares (a sealed memfd that cannot
// shrink under the reader):
//   setup → show   Size     the frame's size and its screen's in device pixels, once, first
//   show → setup   Buffer   the shared pixels' size and row length, with the memfd
//   show → setup   Frame    the areas that changed since the last frame
//   setup → show   Read     the frame's areas are copied: the show may draw on
// The end of the channel is the end of the frame: the show ends when the setup program's
// end closes, as when an X host window is destroyed.
#pragma once

#include <QSize>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Types.h"

// The variable that names the show's end of the channel by its descriptor number.
inline constexpr const char* PreviewChannelVariable = "QELM_PREVIEW_CHANNEL";

namespace preview_channel {

enum class Kind : std::uint32_t { Size = 1, Buffer, Frame, Read };

// More areas than this in one frame go as the one rectangle around them.
inline constexpr std::size_t MaxAreas = 256;
// A preview larger than this is no frame of a dialog.
inline constexpr int MaxSide = 16384;

struct Message {
    Kind kind{};
    QSize size;                // Size, Buffer
    QSize screen;              // Size: the monitor the frame is on, which pictures shrink by
    int bytesPerLine = 0;      // Buffer
    int memory = -1;           // Buffer: the memfd, owned by the receiver
    std::vector<TRect> areas;  // Frame
};

// Both ends made with SOCK_CLOEXEC: [0] for the setup program, [1] for the show. False with
// errno set when they cannot be had.
bool MakePair(int ends[2]);

// Sends one message; false when the other end is gone or the message cannot go.
bool Send(int socket, const Message& message);

enum class Received { message, nothing, closed };
// One message if one is waiting (the socket is non-blocking) or arrives within
// timeoutMilliseconds (0: none waited for; -1: for ever). A malformed one is dropped and
// counts as nothing; the memfd of a dropped Buffer is closed.
Received Receive(int socket, Message& message, int timeoutMilliseconds);
// The same, waiting until the deadline at most; nothing once it has passed.
Received ReceiveBefore(int socket, Message& message, std::chrono::steady_clock::time_point deadline);

// Pixels in a memfd, mapped. The show makes it, sealed at its size, so that the setup
// program's reads can never fall beyond its end; the setup program takes it only so sealed.
class SharedMemory {
public:
    // Null when it cannot be had.
    static std::unique_ptr<SharedMemory> Make(std::size_t bytes);
    // Takes the descriptor (closed in any case); null unless it is a memfd of at least that
    // many bytes that can neither shrink nor grow.
    static std::unique_ptr<SharedMemory> Take(int memory, std::size_t bytes);
    ~SharedMemory();
    SharedMemory(const SharedMemory&) = delete;
    SharedMemory& operator=(const SharedMemory&) = delete;

    unsigned char* Bits() const { return bits_; }
    // The memfd, for sending; -1 once taken from the other end.
    int Descriptor() const { return descriptor_; }

private:
    SharedMemory(unsigned char* bits, std::size_t bytes, int descriptor)
        : bits_(bits), bytes_(bytes), descriptor_(descriptor)
    {
    }

    unsigned char* bits_;
    std::size_t bytes_;
    int descriptor_;
};

// Copies the area of 32-bit pixels, clipped to size, from one picture of that size to another
// (each with its own row length): both ends copy what a frame changed. The area as clipped;
// none when nothing of it lies inside.
std::optional<TRect> CopyArea(const TRect& area, QSize size, const unsigned char* from, std::size_t fromBytesPerLine,
                              unsigned char* to, std::size_t toBytesPerLine);

// Why the descriptor is no channel end (not a socket, not a sequenced packet socket); empty
// when it is one.
std::string NotAChannel(int socket);

}  // namespace preview_channel
