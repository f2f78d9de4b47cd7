/*
 * Lets a show draw into memory shared with the setup program over a channel, which stands in for
 * both the display and the host window. Connect waits for the Size message before a display
 * exists, so its sizes are known from the start. Then SharePixels makes the memory and sends its
 * descriptor, and Present waits for the answer to the frame before, copies the changed areas and
 * sends their list. Answers arrive in AwaitRead or through the socket notifier, and both clear the
 * same flag. Whichever of them finds the channel closed calls HostGone.
 */
#include "PreviewChannelDisplay.h"

#include <QImage>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "Log.h"
#include "Presenter.h"
#include "PreviewChannel.h"
#include "ScreenLock.h"

namespace {

using namespace preview_channel;

// The setup program tells the frame's size at once; a show started some other way ends.
constexpr int SizeWaitMilliseconds = 5000;
// A setup program that does not read a frame within this is busy: the show draws on.
constexpr int ReadWaitMilliseconds = 500;

// Copies each changed area into the shared memory, then tells the setup program which.
class ChannelPresenter : public Presenter {
public:
    explicit ChannelPresenter(PreviewChannelDisplay& display) : display_(display) {}

    // Keeps a view of the form's pixels, which stay where they are.
    bool SharePixels(QImage& pixels) override
    {
        // This wraps the form's pixels without copying them, so they must stay valid until the
        // next call here replaces the view.
        source_ = QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
        // A failed attempt leaves memory_ null, so the next call tries again even at the same
        // size.
        if (!memory_ || size_ != source_.size())
            MakeMemory();
        Present({TRect(0, 0, source_.width(), source_.height())});
        return true;
    }

    // The pixels are copied when they are presented: nothing to wait for.
    void WaitUntilRead() override {}

    void Present(const std::vector<TRect>& areas) override
    {
        if (!memory_)
            return;
        std::vector<TRect> copied;
        // The setup program may still be reading the last frame out of this same memory; copying
        // before its answer could mix two frames.
        display_.AwaitRead();
        for (const TRect& area : areas)
            if (std::optional<TRect> inside = CopyArea(area, size_, source_.constBits(), source_.bytesPerLine(),
                                                       memory_->Bits(), std::size_t(bytesPerLine_)))
                copied.push_back(*inside);
        if (!copied.empty())
            display_.SendFrame(copied);
    }

    // The setup program keeps its own copy of all that was presented.
    void Expose(const QImage&, const QRegion&) override {}

private:
    void MakeMemory()
    {
        memory_.reset();
        size_ = source_.size();
        // Rows are packed at four bytes a pixel: 320 by 240 gives 1280 bytes a row and 307200 in
        // all. The source's own row length may differ, which is why CopyArea is given both.
        bytesPerLine_ = source_.width() * 4;
        // Present does nothing while memory_ is null, so a picture in another pixel format is not
        // sent at all.
        if (source_.isNull() || source_.format() != QImage::Format_RGB32)
            return;
        memory_ = SharedMemory::Make(std::size_t(bytesPerLine_) * std::size_t(size_.height()));
        if (!memory_ || !display_.SendBuffer(memory_->Descriptor(), size_, bytesPerLine_)) {
            if (!display_.HostEnded())  // else that was said, and the show ends
                LogLine("cannot share the preview's pixels with the setup program: " +
                        std::string(std::strerror(errno)));
            memory_.reset();
        }
    }

    PreviewChannelDisplay& display_;
    QImage source_;
    QSize size_;
    int bytesPerLine_ = 0;
    std::unique_ptr<SharedMemory> memory_;
};

// A preview never locks: there is nothing for it to hold.
class NoLockServer : public LockServer {
public:
    Grab GrabInput(x11::WindowId, std::string& why) override
    {
        // Unavailable makes ScreenLock::HoldInput give up at once, without retries or a log line,
        // and keep this text for NoLock.
        why = "a preview holds no input";
        return Grab::Unavailable;
    }
    void Raise(x11::WindowId) override {}
    bool GetScreenSaver(SaverSettings&) override { return false; }
    bool SetScreenSaver(const SaverSettings&) override { return false; }
};

}  // namespace

std::unique_ptr<PreviewChannelDisplay> PreviewChannelDisplay::Connect(std::string& why)
{
    const char* named = std::getenv("QELM_PREVIEW_CHANNEL");
    char* end = nullptr;
    // Cleared first because strtol sets errno on overflow but does not reset it on success. It
    // stops at the first character it cannot use, so "12x" leaves end at the x and is refused.
    errno = 0;
    const long number = named ? std::strtol(named, &end, 10) : -1;
    if (!named || end == named || *end != '\0' || errno != 0 || number < 0 || number > 65535) {
        why = std::string(PreviewChannelVariable) + " names no descriptor";
        return nullptr;
    }
    const int channel = static_cast<int>(number);
    // Ours from now on, and no child of ours inherits it.
    fcntl(channel, F_SETFD, FD_CLOEXEC);
    return Connect(channel, why);
}

std::unique_ptr<PreviewChannelDisplay> PreviewChannelDisplay::Connect(int channel, std::string& why)
{
    // A descriptor that fails this test is left open; past it, a failure closes the descriptor and
    // success hands it to the display.
    const std::string notOne = NotAChannel(channel);
    if (!notOne.empty()) {
        why = "descriptor " + std::to_string(channel) + " is no preview channel: " + notOne;
        return nullptr;
    }
    fcntl(channel, F_SETFL, fcntl(channel, F_GETFL) | O_NONBLOCK);
    // One deadline covers the whole wait, so messages of other kinds, which are dropped, cannot
    // prolong it.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(SizeWaitMilliseconds);
    Message message;
    while (std::chrono::steady_clock::now() < deadline) {
        const Received received = ReceiveBefore(channel, message, deadline);
        if (received == Received::closed)
            break;
        if (received == Received::message && message.kind == Kind::Size)
            return std::unique_ptr<PreviewChannelDisplay>(
                new PreviewChannelDisplay(channel, message.size, message.screen));
    }
    close(channel);
    why = "the preview's setup program told no frame size";
    return nullptr;
}

// The monitor is at least as large as the frame in each direction: a frame of 400 by 300 with a
// screen of 0 by 0 gives a monitor of 400 by 300.
PreviewChannelDisplay::PreviewChannelDisplay(int channel, QSize size, QSize screen)
    : channel_(channel), size_(size), screen_(screen.expandedTo(size)), readable_(channel, QSocketNotifier::Read)
{
    connect(&readable_, &QSocketNotifier::activated, this, &PreviewChannelDisplay::ReadWaiting);
}

PreviewChannelDisplay::~PreviewChannelDisplay()
{
    // Disabled before the close, so that the notifier does not watch a number the system may give
    // to another file.
    readable_.setEnabled(false);
    close(channel_);
}

std::vector<DisplayMonitor> PreviewChannelDisplay::Monitors() const
{
    return {{TRect(0, 0, screen_.width(), screen_.height()), true}};
}

bool PreviewChannelDisplay::PointerPosition(TPoint& point) const
{
    // The same point each time, reported as a success, so a caller that compares positions sees no
    // movement.
    point = TPoint{0, 0};
    return true;
}

std::unique_ptr<Presenter> PreviewChannelDisplay::ChoosePresenter(QWidget&, QSize)
{
    return std::make_unique<ChannelPresenter>(*this);
}

std::unique_ptr<LockServer> PreviewChannelDisplay::MakeLockServer() { return std::make_unique<NoLockServer>(); }

bool PreviewChannelDisplay::HostExists(unsigned long host) const
{
    // Once the channel has closed, HostRect, ShowHost and EmbedInHost fail too, as they all ask
    // here.
    return !gone_ && host == static_cast<unsigned long>(channel_);
}

bool PreviewChannelDisplay::HostRect(unsigned long host, TRect& rect) const
{
    if (!HostExists(host))
        return false;
    rect = TRect(0, 0, size_.width(), size_.height());
    return true;
}

bool PreviewChannelDisplay::EmbedInHost(QWidget&, unsigned long host, std::function<void()> gone)
{
    if (!HostExists(host))
        return false;
    onGone_ = std::move(gone);
    return true;
}

bool PreviewChannelDisplay::SendBuffer(int memory, QSize size, int bytesPerLine)
{
    // An answer still due was for the old memory, so the first frame in the new one does not wait
    // for it.
    frameUnread_ = false;
    Message message;
    message.kind = Kind::Buffer;
    message.size = size;
    message.bytesPerLine = bytesPerLine;
    message.memory = memory;
    return Send(channel_, message);
}

bool PreviewChannelDisplay::SendFrame(const std::vector<TRect>& areas)
{
    Message message;
    message.kind = Kind::Frame;
    message.areas = areas;
    // Set only when the frame went out: after a failed send no answer will come, and the next
    // Present must not wait for one.
    frameUnread_ = Send(channel_, message);
    return frameUnread_;
}

// Runs inside Present, so the onGone_ callback can run there too; it must leave the display and
// the presenter alive, since Present goes on using both.
void PreviewChannelDisplay::AwaitRead()
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ReadWaitMilliseconds);
    while (frameUnread_ && !gone_ && std::chrono::steady_clock::now() < deadline) {
        Message message;
        const Received received = ReceiveBefore(channel_, message, deadline);
        if (received == Received::closed)
            HostGone();
        else if (received == Received::message && message.kind == Kind::Read)
            frameUnread_ = false;
    }
    // After a timeout the frame counts as read, so a busy setup program delays each frame by a
    // bounded time and never stops the show.
    frameUnread_ = false;
}

void PreviewChannelDisplay::ReadWaiting()
{
    for (;;) {
        Message message;
        const Received received = Receive(channel_, message, 0);
        if (received == Received::closed) {
            HostGone();
            return;
        }
        if (received == Received::nothing)
            return;
        if (message.kind == Kind::Read)
            frameUnread_ = false;
    }
}

// Said once, by the form that lived in the frame, as for an X host window destroyed.
void PreviewChannelDisplay::HostGone()
{
    if (gone_)
        return;
    // Set before the callback, so that HostExists already answers false within it and a second
    // call returns early. A closed socket stays readable, so the notifier would otherwise keep
    // firing.
    gone_ = true;
    readable_.setEnabled(false);
    if (onGone_)
        onGone_();
    else
        LogLine("the preview's setup program is gone; ending");
    emit Gone();
}
