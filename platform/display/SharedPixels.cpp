#include "SharedPixels.h"

#include <algorithm>
#include <cstdlib>
#include <sys/ipc.h>
#include <sys/shm.h>

#include "X11Connection.h"
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

// A connection of its own: waiting for the server reads this connection, which would
// otherwise take events that others wait for on the shared one (a preview's host going).
struct SharedPixels::Server {
    Display* display;
    Visual* visual = nullptr;
    int depth = 0;
    GC gc = nullptr;
    int completionEvent = 0;

    explicit Server(Display* opened) : display(opened) {}
    ~Server()
    {
        if (gc)
            XFreeGC(display, gc);
        XCloseDisplay(display);
    }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
};

struct SharedPixels::Segment {
    Display* display;
    XImage* image;
    XShmSegmentInfo info;

    // The server lets go of the memory when it comes to the detach; what it was still to
    // read has been waited for by then. A segment never attached (a server that cannot reach
    // our memory: another user's, a remote one) has nothing to let go: its image is null.
    ~Segment()
    {
        if (!image)
            return;
        XShmDetach(display, &info);
        XFlush(display);
        XDestroyImage(image);  // the image record only: its pixels are the segment's
        shmdt(info.shmaddr);
    }
};

namespace {

constexpr int NativeByteOrder = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__ ? LSBFirst : MSBFirst;

// Format_RGB32 is 0xffRRGGBB in the machine's own order; depth 24 leaves the top byte unread.
bool TakesRgb32(const XWindowAttributes& window)
{
    const Visual* visual = window.visual;
    return window.depth == 24 && visual && visual->c_class == TrueColor && visual->red_mask == 0xFF0000 &&
           visual->green_mask == 0x00FF00 && visual->blue_mask == 0x0000FF;
}

}  // namespace

std::unique_ptr<SharedPixels> SharedPixels::Make(unsigned long window, int width, int height)
{
    // The shared connection first: it sets the handler that records X errors.
    if (std::getenv("QELM_NO_SHM") || !x11::Connection() || width <= 0 || height <= 0)
        return nullptr;
    Display* opened = XOpenDisplay(nullptr);
    if (!opened)
        return nullptr;
    auto server = std::make_unique<Server>(opened);
    Display* display = server->display;
    if (!XShmQueryExtension(display))
        return nullptr;
    XWindowAttributes attributes{};
    Status known = 0;
    if (!x11::Checked(display, [&] { known = XGetWindowAttributes(display, window, &attributes); }) || !known ||
        !TakesRgb32(attributes))
        return nullptr;
    XGCValues values{};
    values.graphics_exposures = False;
    server->visual = attributes.visual;
    server->depth = attributes.depth;
    server->gc = XCreateGC(display, window, GCGraphicsExposures, &values);
    server->completionEvent = XShmGetEventBase(display) + ShmCompletion;
    std::unique_ptr<Segment> segment = MakeSegment(*server, width, height);
    if (!segment)
        return nullptr;
    return std::unique_ptr<SharedPixels>(new SharedPixels(std::move(server), std::move(segment)));
}

// The segment goes away by itself once both sides have let go (removed at once after the
// attach), so that no segment outlives the process, however it ends.
std::unique_ptr<SharedPixels::Segment> SharedPixels::MakeSegment(const Server& server, int width, int height)
{
    Display* display = server.display;
    auto segment = std::unique_ptr<Segment>(new Segment{display, nullptr, {}});
    XShmSegmentInfo& info = segment->info;
    XImage* image = XShmCreateImage(display, server.visual, unsigned(server.depth), ZPixmap, nullptr, &info,
                                    unsigned(width), unsigned(height));
    if (!image)
        return nullptr;
    if (image->bits_per_pixel != 32 || image->byte_order != NativeByteOrder) {
        XDestroyImage(image);
        return nullptr;
    }
    info.shmid = shmget(IPC_PRIVATE, std::size_t(image->bytes_per_line) * height, IPC_CREAT | 0600);
    void* memory = info.shmid < 0 ? reinterpret_cast<void*>(-1) : shmat(info.shmid, nullptr, 0);
    if (memory == reinterpret_cast<void*>(-1)) {
        if (info.shmid >= 0)
            shmctl(info.shmid, IPC_RMID, nullptr);
        XDestroyImage(image);
        return nullptr;
    }
    info.shmaddr = image->data = static_cast<char*>(memory);
    info.readOnly = False;
    const bool attached = x11::Checked(display, [&] { XShmAttach(display, &info); });
    shmctl(info.shmid, IPC_RMID, nullptr);
    if (!attached) {
        XDestroyImage(image);
        shmdt(memory);
        return nullptr;
    }
    segment->image = image;
    return segment;
}

SharedPixels::SharedPixels(std::unique_ptr<Server> server, std::unique_ptr<Segment> segment)
    : server_(std::move(server)), segment_(std::move(segment))
{
}

SharedPixels::~SharedPixels()
{
    WaitUntilRead();
    segment_.reset();
}

unsigned char* SharedPixels::Bits() const { return reinterpret_cast<unsigned char*>(segment_->image->data); }
int SharedPixels::BytesPerLine() const { return segment_->image->bytes_per_line; }
int SharedPixels::Width() const { return segment_->image->width; }
int SharedPixels::Height() const { return segment_->image->height; }

bool SharedPixels::Resize(int width, int height)
{
    WaitUntilRead();
    segment_.reset();
    if (width > 0 && height > 0)
        segment_ = MakeSegment(*server_, width, height);
    return segment_ != nullptr;
}

void SharedPixels::Put(unsigned long window, const std::vector<TRect>& areas)
{
    if (!segment_)
        return;
    Display* display = server_->display;
    XImage* image = segment_->image;
    auto inside = [image](const TRect& area) {
        return TRect(std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, image->width),
                     std::min(area.Bottom, image->height));
    };
    auto empty = [](const TRect& r) { return r.Left >= r.Right || r.Top >= r.Bottom; };
    // Only the last put asks for a completion event: its arrival tells that all were read.
    std::size_t last = areas.size();
    while (last > 0 && empty(inside(areas[last - 1])))
        --last;
    for (std::size_t i = 0; i < last; ++i) {
        const TRect r = inside(areas[i]);
        if (empty(r))
            continue;
        const bool final = i + 1 == last;
        if (final)
            lastPut_ = NextRequest(display);
        XShmPutImage(display, window, server_->gc, image, r.Left, r.Top, r.Left, r.Top, unsigned(r.Width()),
                     unsigned(r.Height()), final);
    }
    XFlush(display);
}

// Requests are done in order, so the last put's completion (or any later answer) tells
// that the server has read every put before it. By the next frame the completion has
// mostly come: one read takes it, and a round trip is needed only when it has not.
void SharedPixels::WaitUntilRead()
{
    if (lastPut_ == 0)
        return;
    Display* display = server_->display;
    if (LastKnownRequestProcessed(display) < lastPut_)
        XEventsQueued(display, QueuedAfterReading);
    if (LastKnownRequestProcessed(display) < lastPut_)
        XSync(display, False);
    // Completions are all this connection gets; they are dropped without reading more.
    XEvent event;
    while (QLength(display) > 0)
        XNextEvent(display, &event);
    lastPut_ = 0;
}
