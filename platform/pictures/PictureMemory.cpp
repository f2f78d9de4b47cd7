#include "PictureMemory.h"

#include <QGuiApplication>
#include <QScreen>
#include <QThread>
#include <atomic>
#include <malloc.h>
#include <mutex>
#include <sys/mman.h>

namespace {

// Where a buffer's size is kept, ahead of its pixels (64 bytes keep the pixels aligned).
constexpr std::size_t HeaderSize = 64;
constexpr std::size_t HugePageSize = std::size_t{2} * 1024 * 1024;
constexpr std::size_t ScreensKept = 4;
constexpr std::size_t FallbackScreenPixels = std::size_t{1920} * 1080;

struct Reserve {
    std::mutex lock;
    void* buffer = nullptr;  // what it holds at exit is left to the system
};

Reserve& TheReserve()
{
    static Reserve reserve;
    return reserve;
}

std::size_t& SizeOf(void* buffer) { return *static_cast<std::size_t*>(buffer); }

// Pictures too large for the reserve come in fresh memory each time. Mapped in huge pages,
// that costs a few page faults instead of one per 4 KiB (measured: 15 ms instead of 600 ms
// for 96 MB on a virtual machine whose page faults are slow).
void* MapBuffer(std::size_t pixelBytes)
{
    const std::size_t bytes = HeaderSize + pixelBytes;
    void* buffer = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (buffer == MAP_FAILED)
        return nullptr;
    if (bytes >= HugePageSize)
        madvise(buffer, bytes, MADV_HUGEPAGE);  // a hint: without huge pages it works as well
    SizeOf(buffer) = pixelBytes;
    return buffer;
}

void UnmapBuffer(void* buffer)
{
    if (buffer)
        munmap(buffer, HeaderSize + SizeOf(buffer));
}

// The primary screen's pixels, as last seen on the GUI thread: buffers are also let go on the
// thread that decodes, which must not ask Qt about screens.
std::size_t ScreenPixels()
{
    static std::atomic<std::size_t> lastSeen{0};
    QCoreApplication* application = QCoreApplication::instance();
    if (application && QThread::currentThread() == application->thread())
        if (QScreen* screen = QGuiApplication::primaryScreen())
            lastSeen = std::size_t(screen->size().width()) * std::size_t(screen->size().height());
    const std::size_t pixels = lastSeen;
    return pixels ? pixels : FallbackScreenPixels;
}

// The last user of a picture's pixels let go: keep the buffer for the next picture, replacing
// whatever the reserve held, unless it is too large to keep.
void Recycle(void* buffer)
{
    if (SizeOf(buffer) > SpareBufferLimit()) {
        UnmapBuffer(buffer);
        return;
    }
    Reserve& reserve = TheReserve();
    std::lock_guard<std::mutex> guard(reserve.lock);
    UnmapBuffer(reserve.buffer);
    reserve.buffer = buffer;
}

void* TakeOrAllocate(std::size_t pixelBytes)
{
    Reserve& reserve = TheReserve();
    {
        std::lock_guard<std::mutex> guard(reserve.lock);
        void* kept = reserve.buffer;
        reserve.buffer = nullptr;
        if (kept && SizeOf(kept) >= pixelBytes && SizeOf(kept) / 2 <= pixelBytes)
            return kept;
        UnmapBuffer(kept);  // a misfit would only add to the peak
    }
    return MapBuffer(pixelBytes);
}

}  // namespace

QImage NewPictureImage(int width, int height)
{
    if (width <= 0 || height <= 0)
        return QImage();
    const qsizetype bytesPerLine = qsizetype(width) * 4;
    void* buffer = TakeOrAllocate(std::size_t(bytesPerLine) * std::size_t(height));
    if (!buffer)
        return QImage();
    QImage image(static_cast<uchar*>(buffer) + HeaderSize, width, height, bytesPerLine, QImage::Format_RGB32,
                 Recycle, buffer);
    if (image.isNull())
        Recycle(buffer);
    return image;
}

std::size_t SpareBufferLimit() { return ScreensKept * ScreenPixels() * sizeof(QRgb); }

std::size_t SpareBufferBytes()
{
    Reserve& reserve = TheReserve();
    std::lock_guard<std::mutex> guard(reserve.lock);
    return reserve.buffer ? SizeOf(reserve.buffer) : 0;
}

void KeepLargeBuffersApart() { mallopt(M_MMAP_THRESHOLD, 128 * 1024); }
