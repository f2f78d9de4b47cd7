/*
 * Gives a dialog's frame the picture that a show draws in another process. Open makes the channel
 * and queues the frame's size, and the caller passes ShowEnd to the show and then calls
 * ShowStarted. From there the socket notifier drives ReadWaiting, which maps each announced buffer
 * and copies each frame's areas into pixels_. Painting uses pixels_ alone, through an event filter
 * on the frame, which must outlive this object.
 */
#include "PreviewChannelHost.h"

#include <QEvent>
#include <QPainter>
#include <QScreen>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

using namespace preview_channel;

namespace {

QSize DevicePixels(QSize size, qreal ratio)
{
    // Rounded to the nearest pixel and kept from 1 to MaxSide: 101 at a ratio of 1.25 is 126.25
    // and gives 126, while an empty frame gives 1 by 1.
    return QSize(std::clamp(int(std::lround(size.width() * ratio)), 1, MaxSide),
                 std::clamp(int(std::lround(size.height() * ratio)), 1, MaxSide));
}

QSize DevicePixels(const QWidget& frame) { return DevicePixels(frame.size(), frame.devicePixelRatioF()); }

// The monitor the frame is on: the show shrinks its pictures by the frame's share of it.
QSize ScreenPixels(const QWidget& frame)
{
    const QScreen* screen = frame.screen();
    return screen ? DevicePixels(screen->size(), screen->devicePixelRatio()) : DevicePixels(frame);
}

}  // namespace

std::unique_ptr<PreviewChannelHost> PreviewChannelHost::Open(QWidget& frame)
{
    int ends[2];
    if (!MakePair(ends))
        return nullptr;
    fcntl(ends[0], F_SETFL, fcntl(ends[0], F_GETFL) | O_NONBLOCK);
    Message size;
    size.kind = Kind::Size;
    size.size = DevicePixels(frame);
    size.screen = ScreenPixels(frame);
    // The message waits in the channel until the show reads it, so it can be sent before the show
    // runs.
    if (!Send(ends[0], size)) {
        // Kept aside because close may change errno, which the caller reads.
        const int error = errno;
        close(ends[0]);
        close(ends[1]);
        errno = error;
        return nullptr;
    }
    return std::unique_ptr<PreviewChannelHost>(new PreviewChannelHost(frame, ends[0], ends[1]));
}

PreviewChannelHost::PreviewChannelHost(QWidget& frame, int ownEnd, int showEnd)
    : frame_(frame), ownEnd_(ownEnd), showEnd_(showEnd), readable_(ownEnd, QSocketNotifier::Read)
{
    pixels_ = QImage(DevicePixels(frame), QImage::Format_RGB32);
    pixels_.fill(Qt::black);
    pixels_.setDevicePixelRatio(frame.devicePixelRatioF());
    connect(&readable_, &QSocketNotifier::activated, this, &PreviewChannelHost::ReadWaiting);
    frame_.installEventFilter(this);
    frame_.update();
}

PreviewChannelHost::~PreviewChannelHost()
{
    frame_.removeEventFilter(this);
    frame_.update();
    readable_.setEnabled(false);
    close(ownEnd_);
    if (showEnd_ >= 0)
        close(showEnd_);
}

void PreviewChannelHost::ShowStarted()
{
    if (showEnd_ >= 0)
        close(showEnd_);
    // While this process holds the show's end open, the show's exit does not close the channel and
    // goes unnoticed. The -1 keeps the destructor from closing the number again.
    showEnd_ = -1;
}

bool PreviewChannelHost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != &frame_ || event->type() != QEvent::Paint)
        return false;
    QPainter painter(&frame_);
    painter.fillRect(frame_.rect(), Qt::black);
    painter.drawImage(QPointF(0, 0), pixels_);
    // True keeps the event from the frame, whose own painting would cover the picture.
    return true;
}

void PreviewChannelHost::ReadWaiting()
{
    for (;;) {
        Message message;
        const Received received = Receive(ownEnd_, message, 0);
        if (received == Received::closed) {
            showGone_ = true;
            readable_.setEnabled(false);
            return;
        }
        if (received == Received::nothing)
            return;
        if (message.kind == Kind::Buffer)
            TakeBuffer(message);
        else if (message.kind == Kind::Frame)
            CopyFrame(message.areas);
    }
}

void PreviewChannelHost::TakeBuffer(Message& message)
{
    const std::size_t bytes = std::size_t(message.bytesPerLine) * std::size_t(message.size.height());
    memory_ = SharedMemory::Take(message.memory, bytes);
    message.memory = -1;
    // When the memory cannot be mapped the size is emptied, and CopyFrame copies nothing until
    // another buffer comes.
    shared_ = memory_ ? message.size : QSize();
    bytesPerLine_ = message.bytesPerLine;
}

// Copied out at once and answered, so that the show draws on while the frame paints.
void PreviewChannelHost::CopyFrame(const std::vector<TRect>& areas)
{
    Message read;
    read.kind = Kind::Read;
    if (memory_) {
        // pixels_ keeps the size the frame had at Open, so only the part that both pictures have
        // is copied.
        const QSize both = shared_.boundedTo(pixels_.size());
        const qreal ratio = pixels_.devicePixelRatio();
        // Areas are in device pixels but update takes logical ones, rounded outwards: at a ratio
        // of 2, left 5 and width 4 become 2.5 to 4.5, so 2 to 5 is repainted.
        for (const TRect& area : areas)
            if (std::optional<TRect> inside = CopyArea(area, both, memory_->Bits(), std::size_t(bytesPerLine_),
                                                       pixels_.bits(), std::size_t(pixels_.bytesPerLine())))
                frame_.update(QRectF(inside->Left / ratio, inside->Top / ratio, inside->Width() / ratio,
                                     inside->Height() / ratio)
                                  .toAlignedRect());
    }
    // Sent even when nothing was copied, or the show would wait out its time limit.
    Send(ownEnd_, read);
}
