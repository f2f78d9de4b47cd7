// The preview's channel between the setup program's frame and the show, both ends in this
// process: what the show presents reaches the frame area by area, each end notices the
// other's going, and the frame's end takes nothing from a show that does not keep to the
// channel's rules (memory that could shrink under it, sizes that lie, areas beyond the
// pixels).
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QWidget>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

#include "Presenter.h"
#include "PreviewChannel.h"
#include "PreviewChannelDisplay.h"
#include "PreviewChannelHost.h"

namespace {

using namespace preview_channel;

constexpr int Width = 40;
constexpr int Height = 30;

// done is asked once per round: it may take what it looks for.
bool PumpUntil(const std::function<bool()>& done, int milliseconds = 3000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        if (done())
            return true;
        if (timer.elapsed() >= milliseconds)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

// Different in every pixel, never black; `shift` makes another such picture.
QImage Pattern(int shift = 0)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            image.setPixel(x, y, 0xFF000000u | std::uint32_t(x + 1 + shift) << 16 | std::uint32_t(y + 1) << 8 | 0x5A);
    return image;
}

class PreviewChannelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        frame_.resize(Width, Height);
        host_ = PreviewChannelHost::Open(frame_);
        ASSERT_NE(host_, nullptr);
        showEnd_ = fcntl(host_->ShowEnd(), F_DUPFD_CLOEXEC, 0);
        showNumber_ = static_cast<unsigned long>(showEnd_);
        host_->ShowStarted();
    }

    void TearDown() override
    {
        if (showEnd_ >= 0)
            close(showEnd_);
    }

    // The show's end as a display system (which takes the descriptor).
    std::unique_ptr<PreviewChannelDisplay> ConnectShow()
    {
        std::string why;
        auto display = PreviewChannelDisplay::Connect(std::exchange(showEnd_, -1), why);
        EXPECT_NE(display, nullptr) << why;
        return display;
    }

    // A message from the show's end as a show that breaks the rules would send it.
    void SendRaw(const Message& message) { ASSERT_TRUE(Send(showEnd_, message)); }

    bool FrameRead()
    {
        Message message;
        return Receive(showEnd_, message, 0) == Received::message && message.kind == Kind::Read;
    }

    QWidget frame_;
    std::unique_ptr<PreviewChannelHost> host_;
    int showEnd_ = -1;
    unsigned long showNumber_ = 0;  // the host's number for the show: its end's descriptor
};

TEST_F(PreviewChannelTest, TheShowGetsTheFrameAsItsHostAndItsScreenAsTheMonitor)
{
    auto display = ConnectShow();
    ASSERT_NE(display, nullptr);
    TRect host;
    ASSERT_TRUE(display->HostRect(showNumber_, host));
    EXPECT_EQ(host, TRect(0, 0, Width, Height));
    EXPECT_FALSE(display->HostExists(showNumber_ + 1));
    const std::vector<DisplayMonitor> monitors = display->Monitors();
    ASSERT_EQ(monitors.size(), 1u);
    // The frame on the test's 1024 × 768 screen: pictures shrink by its share of it.
    EXPECT_EQ(monitors[0].bounds, TRect(0, 0, 1024, 768));
}

TEST_F(PreviewChannelTest, WhatTheShowPresentsReachesTheFrameAreaByArea)
{
    auto display = ConnectShow();
    ASSERT_NE(display, nullptr);
    QWidget window;
    QImage pixels = Pattern();
    std::unique_ptr<Presenter> presenter = display->ChoosePresenter(window, pixels.size());
    ASSERT_TRUE(presenter->SharePixels(pixels));
    ASSERT_TRUE(PumpUntil([&] { return host_->Pixels().convertToFormat(QImage::Format_RGB32) == Pattern(); }))
        << "the whole picture did not reach the frame when it was first shared";

    // Only the presented areas change, clipped to the pixels; the rest keeps the first picture.
    const QImage second = Pattern(100);
    for (int y = 0; y < Height; ++y)
        std::memcpy(pixels.scanLine(y), second.constScanLine(y), std::size_t(Width) * 4);
    const std::vector<TRect> areas = {TRect(0, 0, 5, 1), TRect(30, 20, Width + 50, Height + 50), TRect(-9, 10, 2, 12)};
    presenter->Present(areas);
    auto inside = [&](int x, int y) {
        for (const TRect& area : areas)
            if (x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom)
                return true;
        return false;
    };
    QImage expected = Pattern();
    for (int y = 0; y < Height; ++y)
        for (int x = 0; x < Width; ++x)
            if (inside(x, y))
                expected.setPixel(x, y, second.pixel(x, y));
    EXPECT_TRUE(PumpUntil([&] { return host_->Pixels().convertToFormat(QImage::Format_RGB32) == expected; }));
}

TEST_F(PreviewChannelTest, TheShowSeesTheFrameGoOnce)
{
    auto display = ConnectShow();
    ASSERT_NE(display, nullptr);
    int told = 0;
    int gone = 0;
    ASSERT_TRUE(display->EmbedInHost(frame_, showNumber_, [&] { ++told; }));
    QObject::connect(display.get(), &DisplaySystem::Gone, [&] { ++gone; });
    host_.reset();
    EXPECT_TRUE(PumpUntil([&] { return gone == 1; }));
    EXPECT_EQ(told, 1);
    EXPECT_FALSE(display->HostExists(showNumber_));
    // A frame presented after the end neither waits nor says it again.
    QWidget window;
    QImage pixels = Pattern();
    display->ChoosePresenter(window, pixels.size())->SharePixels(pixels);
    QCoreApplication::processEvents();
    EXPECT_EQ(gone, 1);
    EXPECT_EQ(told, 1);
}

TEST_F(PreviewChannelTest, TheFrameSeesTheShowGo)
{
    auto display = ConnectShow();
    ASSERT_NE(display, nullptr);
    EXPECT_FALSE(host_->ShowGone());
    display.reset();
    EXPECT_TRUE(PumpUntil([&] { return host_->ShowGone(); }));
}

// A memfd of `bytes`, with those seals, every pixel `fill`.
int Memory(std::size_t bytes, int seals, std::uint32_t fill)
{
    const int memory = memfd_create("test", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    EXPECT_GE(memory, 0);
    EXPECT_EQ(ftruncate(memory, off_t(bytes)), 0);
    void* bits = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, memory, 0);
    for (std::size_t i = 0; i + 4 <= bytes; i += 4)
        std::memcpy(static_cast<char*>(bits) + i, &fill, 4);
    munmap(bits, bytes);
    if (seals) {
        EXPECT_EQ(fcntl(memory, F_ADD_SEALS, seals), 0);
    }
    return memory;
}

TEST_F(PreviewChannelTest, TheFrameTakesNoMemoryOutsideTheRules)
{
    const std::size_t whole = std::size_t(Width) * 4 * Height;
    constexpr int Sealed = F_SEAL_SHRINK | F_SEAL_GROW;
    struct Case {
        const char* name;
        std::size_t bytes;
        int seals;
        int bytesPerLine;
        bool taken;
    } cases[] = {
        {"sealed, of its size", whole, Sealed, Width * 4, true},
        {"that could shrink under the reader", whole, F_SEAL_GROW, Width * 4, false},
        {"smaller than its rows", whole - 4, Sealed, Width * 4, false},
        {"rows shorter than the width", whole, Sealed, Width * 4 - 4, false},
    };
    std::uint32_t fill = 0xFF102030u;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fill += 0x010101u;
        Message buffer;
        buffer.kind = Kind::Buffer;
        buffer.size = QSize(Width, Height);
        buffer.bytesPerLine = c.bytesPerLine;
        buffer.memory = Memory(c.bytes, c.seals, fill);
        SendRaw(buffer);
        close(buffer.memory);
        Message frame;
        frame.kind = Kind::Frame;
        frame.areas = {TRect(-100, -100, 1000, 1000)};
        SendRaw(frame);
        ASSERT_TRUE(PumpUntil([&] { return FrameRead(); })) << "the frame was not answered";
        const bool shown = host_->Pixels().pixel(Width - 1, Height - 1) == fill;
        EXPECT_EQ(shown, c.taken);
    }
}

TEST_F(PreviewChannelTest, PacketsThatBreakTheFormAreDropped)
{
    const std::uint32_t shortPacket[2] = {std::uint32_t(Kind::Frame), 1};
    ASSERT_EQ(send(showEnd_, shortPacket, sizeof shortPacket, 0), ssize_t(sizeof shortPacket));
    const std::uint32_t unknown[7] = {99, 1, 1, 4, 0, 1, 1};
    ASSERT_EQ(send(showEnd_, unknown, sizeof unknown, 0), ssize_t(sizeof unknown));
    Message frame;
    frame.kind = Kind::Frame;
    SendRaw(frame);
    // The frame after them is still read: the channel goes on.
    EXPECT_TRUE(PumpUntil([&] { return FrameRead(); }));
    EXPECT_FALSE(host_->ShowGone());
}

TEST(PreviewChannelConnect, WhatIsNoChannelIsSaidAndNotUsed)
{
    struct Case {
        const char* name;
        std::function<int()> make;
        const char* said;
    } cases[] = {
        {"a pipe",
         [] {
             int ends[2];
             EXPECT_EQ(pipe2(ends, O_CLOEXEC), 0);
             close(ends[1]);
             return ends[0];
         },
         "not a socket"},
        {"a stream socket",
         [] {
             int ends[2];
             EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0);
             close(ends[1]);
             return ends[0];
         },
         "not a socket of sequenced packets"},
        {"a channel whose other end goes without a size",
         [] {
             int ends[2];
             EXPECT_TRUE(MakePair(ends));
             close(ends[0]);
             return ends[1];
         },
         "told no frame size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string why;
        EXPECT_EQ(PreviewChannelDisplay::Connect(c.make(), why), nullptr);
        EXPECT_NE(why.find(c.said), std::string::npos) << why;
    }
    for (const char* named : {"", "x", "-1", "99999999999", "3x"}) {
        SCOPED_TRACE(named);
        setenv("QELM_PREVIEW_CHANNEL", named, 1);
        std::string why;
        EXPECT_EQ(PreviewChannelDisplay::Connect(why), nullptr);
        EXPECT_NE(why.find("names no descriptor"), std::string::npos) << why;
    }
    unsetenv("QELM_PREVIEW_CHANNEL");
}

}  // namespace
