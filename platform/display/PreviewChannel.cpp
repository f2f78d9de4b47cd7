/*
 * Carries messages and pixel memory between two processes over a packet socket. Send packs a
 * message into one packet, with the memfd as ancillary data; Receive waits, reads one packet,
 * collects its descriptor and lets Parse check the rest before the caller sees it. The pixels
 * never travel through the socket: one end maps them with Make, the other with Take, and CopyArea
 * moves the changed parts. Each descriptor that arrives ends up either in the message or closed.
 */
#include "PreviewChannel.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace preview_channel {

namespace {

// What goes on the wire: a header, then for a frame its areas as four int32 each.
struct Header {
    std::uint32_t kind;
    std::int32_t width;
    std::int32_t height;
    std::int32_t bytesPerLine;
    std::uint32_t areaCount;
    std::int32_t screenWidth;
    std::int32_t screenHeight;
};

struct WireArea {
    std::int32_t left, top, right, bottom;
};

// 28 bytes of header and 256 areas of 16 bytes make 4124; a longer packet arrives cut off and is
// dropped.
constexpr std::size_t MaxPacket = sizeof(Header) + MaxAreas * sizeof(WireArea);

// An empty list returns at the first test, so front() has an element. With 257 areas the result is
// a single rectangle.
std::vector<TRect> Bounded(const std::vector<TRect>& areas)
{
    if (areas.size() <= MaxAreas)
        return areas;
    TRect around = areas.front();
    for (const TRect& area : areas) {
        around.Left = std::min(around.Left, area.Left);
        around.Top = std::min(around.Top, area.Top);
        around.Right = std::max(around.Right, area.Right);
        around.Bottom = std::max(around.Bottom, area.Bottom);
    }
    return {around};
}

bool SizeFits(int width, int height) { return width > 0 && height > 0 && width <= MaxSide && height <= MaxSide; }

// The memfd of a Buffer, or -1 (any other descriptors that came are closed).
int TakeDescriptor(msghdr& header)
{
    int taken = -1;
    for (cmsghdr* control = CMSG_FIRSTHDR(&header); control; control = CMSG_NXTHDR(&header, control)) {
        if (control->cmsg_level != SOL_SOCKET || control->cmsg_type != SCM_RIGHTS)
            continue;
        // cmsg_len counts the control header too; without it, 8 bytes of data are two descriptors.
        const std::size_t count = (control->cmsg_len - CMSG_LEN(0)) / sizeof(int);
        for (std::size_t i = 0; i < count; ++i) {
            int descriptor;
            std::memcpy(&descriptor, CMSG_DATA(control) + i * sizeof(int), sizeof descriptor);
            if (taken < 0)
                taken = descriptor;
            else
                close(descriptor);
        }
    }
    return taken;
}

// Never closes the descriptor: when this returns false, the caller must.
bool Parse(const unsigned char* bytes, std::size_t length, int descriptor, Message& message)
{
    if (length < sizeof(Header))
        return false;
    Header header;
    std::memcpy(&header, bytes, sizeof header);
    // Clears what an earlier message left in the caller's object, so that fields this kind does
    // not set hold their defaults.
    message = Message{};
    message.kind = static_cast<Kind>(header.kind);
    switch (message.kind) {
    case Kind::Size:
        message.size = QSize(header.width, header.height);
        message.screen = QSize(header.screenWidth, header.screenHeight);
        return SizeFits(header.width, header.height) && SizeFits(header.screenWidth, header.screenHeight) &&
            descriptor < 0;
    case Kind::Buffer:
        message.size = QSize(header.width, header.height);
        message.bytesPerLine = header.bytesPerLine;
        message.memory = descriptor;
        // A pixel is 4 bytes, so a width of 100 needs rows of at least 400. Dividing the row
        // length keeps the test free of overflow, and a negative length fails it.
        return SizeFits(header.width, header.height) && header.bytesPerLine / 4 >= header.width && descriptor >= 0;
    case Kind::Frame: {
        // The count is bounded before it is multiplied, and the exact length keeps the loop below
        // inside the packet: two areas need 28 + 32 = 60 bytes.
        if (header.areaCount > MaxAreas || length != sizeof(Header) + header.areaCount * sizeof(WireArea) ||
            descriptor >= 0)
            return false;
        for (std::size_t i = 0; i < header.areaCount; ++i) {
            WireArea area;
            std::memcpy(&area, bytes + sizeof(Header) + i * sizeof(WireArea), sizeof area);
            message.areas.push_back(TRect(area.left, area.top, area.right, area.bottom));
        }
        return true;
    }
    case Kind::Read:
        return descriptor < 0;
    }
    // A kind number outside the enumeration ends here.
    return false;
}

}  // namespace

bool MakePair(int ends[2]) { return socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, ends) == 0; }

bool Send(int socket, const Message& message)
{
    const std::vector<TRect> areas = Bounded(message.areas);
    Header header{
        static_cast<std::uint32_t>(message.kind), message.size.width(),   message.size.height(),  message.bytesPerLine,
        static_cast<std::uint32_t>(areas.size()), message.screen.width(), message.screen.height()};
    std::vector<unsigned char> packet(sizeof header + areas.size() * sizeof(WireArea));
    std::memcpy(packet.data(), &header, sizeof header);
    for (std::size_t i = 0; i < areas.size(); ++i) {
        const WireArea area{areas[i].Left, areas[i].Top, areas[i].Right, areas[i].Bottom};
        std::memcpy(packet.data() + sizeof header + i * sizeof area, &area, sizeof area);
    }
    iovec part{packet.data(), packet.size()};
    msghdr out{};
    out.msg_iov = &part;
    out.msg_iovlen = 1;
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(sizeof(int))] = {};
    // The kernel gives the receiver a descriptor of its own, so the sender's stays open and
    // remains the sender's to close.
    if (message.memory >= 0) {
        out.msg_control = control;
        out.msg_controllen = sizeof control;
        cmsghdr* rights = CMSG_FIRSTHDR(&out);
        rights->cmsg_level = SOL_SOCKET;
        rights->cmsg_type = SCM_RIGHTS;
        rights->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(rights), &message.memory, sizeof(int));
    }
    // MSG_NOSIGNAL turns a vanished other end into an error return; without it SIGPIPE could end
    // the process.
    ssize_t sent;
    do
        sent = sendmsg(socket, &out, MSG_NOSIGNAL);
    while (sent < 0 && errno == EINTR);
    return sent == static_cast<ssize_t>(packet.size());
}

Received Receive(int socket, Message& message, int timeoutMilliseconds)
{
    pollfd waiting{socket, POLLIN, 0};
    int ready;
    do
        ready = poll(&waiting, 1, timeoutMilliseconds);
    while (ready < 0 && errno == EINTR);
    // A timeout and a failed poll both count as nothing. A hang-up does not: poll reports it as
    // ready, and recvmsg then finds the end.
    if (ready <= 0)
        return Received::nothing;
    unsigned char bytes[MaxPacket];
    iovec part{bytes, sizeof bytes};
    // Room for four descriptors, though a message carries one: the surplus is received and closed,
    // and more than four set MSG_CTRUNC.
    alignas(cmsghdr) unsigned char control[CMSG_SPACE(4 * sizeof(int))];
    msghdr in{};
    in.msg_iov = &part;
    in.msg_iovlen = 1;
    in.msg_control = control;
    in.msg_controllen = sizeof control;
    ssize_t got;
    do
        got = recvmsg(socket, &in, MSG_DONTWAIT | MSG_CMSG_CLOEXEC);
    while (got < 0 && errno == EINTR);
    // Send always writes at least a header, so a length of 0 means that the other end has closed.
    if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
        return Received::closed;
    if (got < 0)
        return Received::nothing;
    // Taken before the flags are looked at, so that the descriptor of a truncated message can be
    // closed as well.
    const int descriptor = TakeDescriptor(in);
    if ((in.msg_flags & (MSG_TRUNC | MSG_CTRUNC)) ||
        !Parse(bytes, static_cast<std::size_t>(got), descriptor, message)) {
        if (descriptor >= 0)
            close(descriptor);
        // Parse may already have stored the descriptor just closed; the caller must not find its
        // number here.
        message = Message{};
        return Received::nothing;
    }
    return Received::message;
}

Received ReceiveBefore(int socket, Message& message, std::chrono::steady_clock::time_point deadline)
{
    // Rounded up, so that 0.4 ms still waits 1 ms instead of counting as passed. Once the deadline
    // is over the socket is not read, and a waiting message stays there for the next call.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0)
        return Received::nothing;
    return Receive(socket, message, static_cast<int>(left.count()));
}

std::unique_ptr<SharedMemory> SharedMemory::Make(std::size_t bytes)
{
    const int memory = memfd_create("qelm-preview-pixels", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (memory < 0)
        return nullptr;
    void* bits = MAP_FAILED;
    // The size must be set before the seals, which forbid changing it. F_SEAL_SEAL then fixes the
    // set of seals; writing stays allowed, as the show draws through this mapping.
    if (ftruncate(memory, static_cast<off_t>(bytes)) == 0 &&
        fcntl(memory, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) == 0)
        bits = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    if (bits == MAP_FAILED) {
        close(memory);
        return nullptr;
    }
    return std::unique_ptr<SharedMemory>(new SharedMemory(static_cast<unsigned char*>(bits), bytes, memory));
}

std::unique_ptr<SharedMemory> SharedMemory::Take(int memory, std::size_t bytes)
{
    constexpr int needed = F_SEAL_SHRINK | F_SEAL_GROW;
    struct stat status;
    const int seals = fcntl(memory, F_GET_SEALS);
    void* bits = MAP_FAILED;
    // A failed F_GET_SEALS gives -1, which has every bit set and would pass the mask, hence the
    // test for a negative value. The size is compared after the seals are known, so it can no
    // longer change.
    if (bytes > 0 && seals >= 0 && (seals & needed) == needed && fstat(memory, &status) == 0 &&
        static_cast<std::size_t>(status.st_size) >= bytes)
        bits = mmap(nullptr, bytes, PROT_READ, MAP_SHARED, memory, 0);
    // The mapping outlives its descriptor. The object gets -1, which keeps the destructor from
    // closing the number a second time.
    close(memory);
    if (bits == MAP_FAILED)
        return nullptr;
    return std::unique_ptr<SharedMemory>(new SharedMemory(static_cast<unsigned char*>(bits), bytes, -1));
}

SharedMemory::~SharedMemory()
{
    munmap(bits_, bytes_);
    if (descriptor_ >= 0)
        close(descriptor_);
}

std::optional<TRect> CopyArea(const TRect& area, QSize size, const unsigned char* from, std::size_t fromBytesPerLine,
                              unsigned char* to, std::size_t toBytesPerLine)
{
    // An area from -10 to 50 across, in a picture 40 wide, becomes 0 to 40: 160 bytes a row. One
    // wholly outside gets a width or height of 0 or less and copies nothing.
    const TRect inside(std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, size.width()),
                       std::min(area.Bottom, size.height()));
    if (inside.Width() <= 0 || inside.Height() <= 0)
        return std::nullopt;
    const std::size_t rowBytes = std::size_t(inside.Width()) * 4;
    const std::size_t left = std::size_t(inside.Left) * 4;
    // Both pictures use the same coordinates, and only the row lengths differ, so each row is
    // found anew on either side.
    for (int y = inside.Top; y < inside.Bottom; ++y)
        std::memcpy(to + std::size_t(y) * toBytesPerLine + left, from + std::size_t(y) * fromBytesPerLine + left,
                    rowBytes);
    return inside;
}

std::string NotAChannel(int socket)
{
    struct stat status;
    if (fstat(socket, &status) != 0)
        return std::string("it is not open (") + std::strerror(errno) + ")";
    if (!S_ISSOCK(status.st_mode))
        return "it is not a socket";
    int type = 0;
    socklen_t length = sizeof type;
    // A stream socket would not keep packet boundaries, and Receive takes each read as one whole
    // message.
    if (getsockopt(socket, SOL_SOCKET, SO_TYPE, &type, &length) != 0 || type != SOCK_SEQPACKET)
        return "it is not a socket of sequenced packets";
    return {};
}

}  // namespace preview_channel
