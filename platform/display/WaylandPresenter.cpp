/*
 * Keeps a surface on the window's output filled from an image that the caller owns, sending what
 * changed. Each changed area goes on a list per buffer, of what that buffer still lacks, and on a
 * pending list, of what the compositor must be told. Commit brings a free buffer up to date from
 * its own list and attaches it with the pending areas as damage. It has to wait for a configure,
 * for the end of the frame before and for a released buffer, and the callback of each tries again.
 * SharePixels must come before a Present can show anything, since sizes and clipping come from the
 * shared image.
 */
#include "WaylandPresenter.h"

#include <QEvent>
#include <QWidget>
#include <algorithm>
#include <cstring>
#include <string>
#include <sys/mman.h>
#include <unistd.h>
#include <wayland-client.h>

#include "Log.h"
#include "WaylandConnection.h"
#include "viewporter-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// Beyond so many separate areas a list takes their bounding rectangle, so that a compositor
// that asks for no frames (an output switched off) cannot make it grow without end. A buffer
// is brought up to date area by area: it takes the changes of two frames or more (the
// compositor holds the one it shows until the next commit), a few hundred areas at
// 3840 x 2160, and their bounding rectangle would copy most of the output in every frame.
// The damage stays a few rectangles: a compositor that draws in software (sway with pixman)
// spent more on a few hundred exact ones in each frame than on their bounds.
constexpr std::size_t MaxStaleAreas = 4096;
constexpr std::size_t MaxDamagedAreas = 64;

// Presenters enter themselves when made and leave when destroyed, so a pointer from this list is
// good only as long as its presenter lives.
std::vector<WaylandPresenter*>& Presenters()
{
    static std::vector<WaylandPresenter*> presenters;
    return presenters;
}

WaylandPresenter& PresenterOf(void* data) { return *static_cast<WaylandPresenter*>(data); }

// At the limit the list collapses to one rectangle and grows again from there. With a limit of 2
// and (0, 0, 10, 10) and (20, 0, 30, 10) held, adding (0, 20, 10, 30) leaves just (0, 0, 30, 30).
void AddArea(std::vector<TRect>& areas, const TRect& area, std::size_t maxAreas)
{
    if (areas.size() < maxAreas) {
        areas.push_back(area);
        return;
    }
    TRect bounds = area;
    for (const TRect& other : areas)
        bounds = TRect(std::min(bounds.Left, other.Left), std::min(bounds.Top, other.Top),
                       std::max(bounds.Right, other.Right), std::max(bounds.Bottom, other.Bottom));
    areas.assign(1, bounds);
}

QRect ToQRect(const TRect& rect) { return QRect(rect.Left, rect.Top, rect.Width(), rect.Height()); }

// The part of area that image covers when its corner lies at origin, copied row by row.
void CopyRows(unsigned char* bits, int stride, const QImage& image, QPoint origin, const QRect& area)
{
    // area and origin are in the buffer's pixels. For an image at (100, 50) and an area from (120,
    // 60), copying starts at pixel 20 of the image's row 10 and goes to byte 480 of the buffer's
    // row 60.
    const QRect part = area.intersected(QRect(origin, image.size()));
    if (part.isEmpty())
        return;
    // Four bytes a pixel on both sides: the overlay is converted to such a format, and the shared
    // image must come in one.
    const std::size_t rowBytes = std::size_t(part.width()) * 4;
    for (int y = part.top(); y <= part.bottom(); ++y)
        std::memcpy(bits + std::size_t(y) * stride + std::size_t(part.left()) * 4,
                    image.constScanLine(y - origin.y()) + std::size_t(part.left() - origin.x()) * 4, rowBytes);
}

void LayerConfigure(void* data, zwlr_layer_surface_v1* layer, std::uint32_t serial, std::uint32_t width,
                    std::uint32_t height)
{
    // Acknowledged before Configured, which may commit a buffer: the protocol wants the
    // acknowledgement ahead of the commit that answers it.
    zwlr_layer_surface_v1_ack_configure(layer, serial);
    PresenterOf(data).Configured(serial, QSize(int(width), int(height)));
}

void LayerClosed(void* data, zwlr_layer_surface_v1*) { PresenterOf(data).Closed(); }

void XdgConfigure(void* data, xdg_surface* surface, std::uint32_t serial)
{
    xdg_surface_ack_configure(surface, serial);
    // This event carries no size, and the invalid one makes Configured fall back on proposedSize_.
    PresenterOf(data).Configured(serial, QSize());
}

void ToplevelConfigure(void* data, xdg_toplevel*, std::int32_t width, std::int32_t height, wl_array*)
{
    // Nothing is acknowledged here: the xdg_surface configure that closes the sequence carries the
    // serial.
    PresenterOf(data).ToplevelSize(QSize(width, height));
}

// The compositor asks the window to close: as a window manager's close on X11, through the
// close query, which runs from the event loop and never inside a Wayland event.
void ToplevelClose(void* data, xdg_toplevel*)
{
    QMetaObject::invokeMethod(&PresenterOf(data).Window(), &QWidget::close, Qt::QueuedConnection);
}

}  // namespace

// No surface is made yet: the first Present with the window visible does that. The connection must
// outlive the presenter, whose destructor still uses it.
WaylandPresenter::WaylandPresenter(WaylandConnection& connection, QWidget& window)
    : connection_(connection), window_(window)
{
    Presenters().push_back(this);
    window_.installEventFilter(this);
}

WaylandPresenter::~WaylandPresenter()
{
    std::erase(Presenters(), this);
    // The surface goes before the buffers it may be showing.
    Unmap();
    DropBuffers();
    connection_.Flush();
}

const std::vector<WaylandPresenter*>& WaylandPresenter::Live() { return Presenters(); }

bool WaylandPresenter::SharePixels(QImage& pixels)
{
    // A view of the caller's memory and not a copy: the pixels must stay in place until the next
    // SharePixels, and drawing into them needs only a Present with the areas. constBits does not
    // detach the image, as bits could.
    source_ = QImage(pixels.constBits(), pixels.width(), pixels.height(), pixels.bytesPerLine(), pixels.format());
    if (bufferSize_ != source_.size())
        MakeBuffers(source_.size());
    // After MakeBuffers, whose new buffers hold nothing of the image and have empty stale lists.
    Damage(TRect(0, 0, source_.width(), source_.height()));
    if (bufferSize_ != source_.size() && !source_.isNull())
        LogLine("cannot have shared memory for the pixels of a surface of " + std::to_string(source_.width()) + " x " +
                std::to_string(source_.height()) + "; the output stays as it was");
    return true;
}

void WaylandPresenter::Present(const std::vector<TRect>& areas)
{
    // Areas given while there is no surface can be dropped, because the first configure of a later
    // one marks the whole image.
    if (!FollowWindow())
        return;
    for (const TRect& area : areas)
        Damage(area);
    // While a frame is outstanding the areas gather in pending_, and FrameDone commits them
    // together, so several presents within one frame cost one commit.
    if (configured_ && !frame_ && !pending_.empty())
        Commit();
}

void WaylandPresenter::SetOverlay(const QImage& image)
{
    const QRect old = overlayRect_;
    overlay_ = image.convertToFormat(QImage::Format_RGB32);
    overlayRect_ = image.isNull() ? QRect() : QRect(QPoint(), image.size());
    overlayRect_.moveCenter(source_.rect().center());
    // The old place is marked so that the show returns where the box was, the new one so that the
    // box is drawn; a null image thus removes it. QRect's right() is the last pixel: a box 200
    // wide at 100 has 299, and TRect needs 300.
    for (const QRect& changed : {old, overlayRect_})
        if (!changed.isEmpty())
            Damage(TRect(changed.left(), changed.top(), changed.right() + 1, changed.bottom() + 1));
    if (configured_ && !frame_ && !pending_.empty())
        Commit();
}

double WaylandPresenter::Scale() const
{
    // A source 3840 wide on a surface 1920 wide gives 2.0. Between Map and the first configure the
    // size is invalid, and the answer is 1.0.
    return surfaceSize_.width() > 0 ? double(source_.width()) / surfaceSize_.width() : 1.0;
}

// The output that covers the window, or the one its corner lies on.
const WaylandOutput* WaylandPresenter::TargetOutput() const
{
    const QRect bounds = window_.geometry();
    const TRect wanted(bounds.left(), bounds.top(), bounds.left() + bounds.width(), bounds.top() + bounds.height());
    if (const WaylandOutput* exact = connection_.OutputAt(wanted))
        return exact;
    for (const WaylandOutput* output : connection_.Outputs())
        if (ToQRect(output->bounds).contains(bounds.topLeft()))
            return output;
    return nullptr;
}

// A surface on the output the window covers while it is shown: made anew when the window
// moved to another output or the compositor closed it (its output went).
bool WaylandPresenter::FollowWindow()
{
    // A hidden window counts as one without an output, so the same test takes its surface away.
    // The output is remembered by its global's name, so no pointer is kept to one that has gone.
    const WaylandOutput* output = window_.isVisible() ? TargetOutput() : nullptr;
    if (surface_ && (closed_ || !output || output->globalName != outputName_))
        Unmap();
    if (!surface_ && output)
        Map(*output);
    return surface_ != nullptr;
}

void WaylandPresenter::Map(const WaylandOutput& output)
{
    outputName_ = output.globalName;
    closed_ = configured_ = false;
    surfaceSize_ = proposedSize_ = QSize();
    surface_ = wl_compositor_create_surface(connection_.Compositor());
    // With a viewport, Configured sets the surface's size apart from the buffer's, which allows
    // fractional scales. Without one the compositor divides the buffer by a whole scale: 3840
    // pixels at 2 make 1920 units.
    if (connection_.Viewporter())
        viewport_ = wp_viewporter_get_viewport(connection_.Viewporter(), surface_);
    else
        wl_surface_set_buffer_scale(surface_, output.scale);
    if (zwlr_layer_shell_v1* shell = connection_.LayerShell()) {
        static const zwlr_layer_surface_v1_listener listener{LayerConfigure, LayerClosed};
        layer_ = zwlr_layer_shell_v1_get_layer_surface(shell, surface_, output.output,
                                                       ZWLR_LAYER_SHELL_V1_LAYER_OVERLAY, "qelm");
        zwlr_layer_surface_v1_add_listener(layer_, &listener, this);
        // Anchored to all four edges with no size requested, the surface gets both dimensions from
        // the compositor. The zone of -1 below extends it under panels that have reserved space.
        zwlr_layer_surface_v1_set_anchor(layer_,
                                         ZWLR_LAYER_SURFACE_V1_ANCHOR_TOP | ZWLR_LAYER_SURFACE_V1_ANCHOR_BOTTOM |
                                             ZWLR_LAYER_SURFACE_V1_ANCHOR_LEFT | ZWLR_LAYER_SURFACE_V1_ANCHOR_RIGHT);
        zwlr_layer_surface_v1_set_exclusive_zone(layer_, -1);
        zwlr_layer_surface_v1_set_keyboard_interactivity(layer_,
                                                         ZWLR_LAYER_SURFACE_V1_KEYBOARD_INTERACTIVITY_EXCLUSIVE);
    } else {
        static const xdg_surface_listener surfaceListener{XdgConfigure};
        static const xdg_toplevel_listener toplevelListener{ToplevelConfigure, ToplevelClose,
                                                            [](void*, xdg_toplevel*, std::int32_t, std::int32_t) {},
                                                            [](void*, xdg_toplevel*, wl_array*) {}};
        // Without the layer shell the surface is an ordinary window, made fullscreen on the same
        // output.
        xdgSurface_ = xdg_wm_base_get_xdg_surface(connection_.WmBase(), surface_);
        xdg_surface_add_listener(xdgSurface_, &surfaceListener, this);
        toplevel_ = xdg_surface_get_toplevel(xdgSurface_);
        xdg_toplevel_add_listener(toplevel_, &toplevelListener, this);
        xdg_toplevel_set_title(toplevel_, window_.windowTitle().toUtf8().constData());
        xdg_toplevel_set_app_id(toplevel_, "qelm.scr");
        xdg_toplevel_set_fullscreen(toplevel_, output.output);
    }
    // Committed without a buffer on purpose: both shells answer this with the first configure, and
    // a buffer attached before that is a protocol error.
    wl_surface_commit(surface_);
    connection_.Flush();
}

// The buffers stay, whole stale: a surface made anew shows everything again.
void WaylandPresenter::Unmap()
{
    // The order counts: the callback first, then the toplevel before its xdg_surface, and the role
    // objects before the wl_surface, as the protocols demand.
    if (frame_)
        wl_callback_destroy(frame_);
    if (layer_)
        zwlr_layer_surface_v1_destroy(layer_);
    if (toplevel_)
        xdg_toplevel_destroy(toplevel_);
    if (xdgSurface_)
        xdg_surface_destroy(xdgSurface_);
    if (viewport_)
        wp_viewport_destroy(viewport_);
    if (surface_)
        wl_surface_destroy(surface_);
    frame_ = nullptr;
    layer_ = nullptr;
    toplevel_ = nullptr;
    xdgSurface_ = nullptr;
    viewport_ = nullptr;
    surface_ = nullptr;
    configured_ = false;
    pending_.clear();
    // Counted as free without waiting for release events, so that the next surface can start with
    // any of them.
    for (ShmBuffer& buffer : buffers_)
        buffer.busy = false;
    if (!source_.isNull())
        Damage(TRect(0, 0, source_.width(), source_.height()));
}

void WaylandPresenter::Configured(std::uint32_t, QSize size)
{
    // The size is the configure's own, else the proposed one, else the output's logical size. A
    // configure of 0 x 0 leaves the choice to the client, and so ends at one of the latter two.
    if (!size.isValid() || size.isEmpty())
        size = proposedSize_;
    if (const WaylandOutput* output = connection_.OutputNamed(outputName_);
        output && (!size.isValid() || size.isEmpty()))
        size = QSize(output->logicalSize.cx, output->logicalSize.cy);
    surfaceSize_ = size;
    if (viewport_ && !size.isEmpty())
        wp_viewport_set_destination(viewport_, size.width(), size.height());
    configured_ = true;
    // A new surface needs the full picture, and a changed viewport needs a commit to take effect.
    // Marking everything also makes sure that FrameDone commits when a frame is still outstanding.
    Damage(TRect(0, 0, source_.width(), source_.height()));
    if (!frame_)
        Commit();
}

void WaylandPresenter::MakeBuffers(QSize size)
{
    // This leaves bufferSize_ invalid and no wl_buffer, so after an early return below SharePixels
    // sees the failure and Commit finds nothing to send.
    DropBuffers();
    if (size.isEmpty())
        return;
    // The buffers lie one after another in a single pool. At 3840 x 2160 the stride is 15360 and
    // each takes 33177600 bytes, so the second starts at that offset.
    const int stride = size.width() * 4;
    const std::size_t bufferBytes = std::size_t(stride) * size.height();
    const std::size_t bytes = bufferBytes * buffers_.size();
    const int fd = memfd_create("qelm-pixels", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes)) != 0) {
        if (fd >= 0)
            close(fd);
        return;
    }
    void* mapping = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (mapping == MAP_FAILED) {
        close(fd);
        return;
    }
    mapping_ = mapping;
    mappingBytes_ = bytes;
    bufferSize_ = size;
    wl_shm_pool* pool = wl_shm_create_pool(connection_.Shm(), fd, int(bytes));
    static const wl_buffer_listener listener{
        [](void* data, wl_buffer* buffer) { PresenterOf(data).BufferReleased(buffer); }};
    for (std::size_t i = 0; i < buffers_.size(); ++i) {
        ShmBuffer& buffer = buffers_[i];
        buffer.bits = static_cast<unsigned char*>(mapping) + i * bufferBytes;
        // On a little-endian machine this is the layout of QImage::Format_RGB32; the fourth byte
        // is ignored, so it cannot make the surface see-through.
        buffer.buffer = wl_shm_pool_create_buffer(pool, int(i * bufferBytes), size.width(), size.height(), stride,
                                                  WL_SHM_FORMAT_XRGB8888);
        wl_buffer_add_listener(buffer.buffer, &listener, this);
        buffer.busy = false;
        buffer.stale.clear();
    }
    // The pool and the descriptor can go at once: the wl_buffers keep the memory alive for the
    // compositor, and the mapping keeps it for us.
    wl_shm_pool_destroy(pool);
    close(fd);
}

void WaylandPresenter::DropBuffers()
{
    for (ShmBuffer& buffer : buffers_) {
        if (buffer.buffer)
            wl_buffer_destroy(buffer.buffer);
        // Clears the bits pointer too, which would otherwise point into the mapping removed below.
        buffer = ShmBuffer{};
    }
    if (mapping_)
        munmap(mapping_, mappingBytes_);
    mapping_ = nullptr;
    mappingBytes_ = 0;
    bufferSize_ = QSize();
}

void WaylandPresenter::Damage(const TRect& area)
{
    // An area of (-10, 0, 50, 20) becomes (0, 0, 50, 20). One wholly outside the image comes out
    // empty and is dropped, as is any area while there is no image.
    const TRect clipped(std::max(area.Left, 0), std::max(area.Top, 0), std::min(area.Right, source_.width()),
                        std::min(area.Bottom, source_.height()));
    if (clipped.Left >= clipped.Right || clipped.Top >= clipped.Bottom)
        return;
    // Busy buffers get the area as well: a change written to one buffer stays on the lists of the
    // others until their own turn comes.
    for (ShmBuffer& buffer : buffers_)
        AddArea(buffer.stale, clipped, MaxStaleAreas);
    AddArea(pending_, clipped, MaxDamagedAreas);
}

// Waits, with the changes gathered, for a buffer the compositor has let go of.
void WaylandPresenter::Commit()
{
    // Returning without a free buffer loses nothing, since both kinds of list are kept for the
    // next try.
    auto free = std::find_if(buffers_.begin(), buffers_.end(),
                             [](const ShmBuffer& buffer) { return buffer.buffer && !buffer.busy; });
    if (!surface_ || !configured_ || free == buffers_.end())
        return;
    Fill(*free);
    wl_surface_attach(surface_, free->buffer, 0, 0);
    // The damage is what changed since the last commit, which can be less than Fill copied to
    // bring an older buffer up to date. It is given in buffer pixels, so no scale applies.
    for (const TRect& area : pending_)
        wl_surface_damage_buffer(surface_, area.Left, area.Top, area.Width(), area.Height());
    pending_.clear();
    static const wl_callback_listener listener{
        [](void* data, wl_callback*, std::uint32_t) { PresenterOf(data).FrameDone(); }};
    // Asked for before the commit, because the callback belongs to the commit that follows it.
    // While frame_ is set, the callers hold back further commits.
    frame_ = wl_surface_frame(surface_);
    wl_callback_add_listener(frame_, &listener, this);
    wl_surface_commit(surface_);
    // From here until the release event the compositor may read this memory, so Fill must not
    // write to it.
    free->busy = true;
    connection_.Flush();
}

void WaylandPresenter::Fill(ShmBuffer& buffer)
{
    const int stride = source_.width() * 4;
    // The image goes first and the overlay over it, without blending; CopyRows cuts each area to
    // the box, so one that misses it copies nothing more.
    for (const TRect& area : buffer.stale) {
        const QRect rect = ToQRect(area);
        CopyRows(buffer.bits, stride, source_, QPoint(0, 0), rect);
        if (!overlay_.isNull())
            CopyRows(buffer.bits, stride, overlay_, overlayRect_.topLeft(), rect);
    }
    buffer.stale.clear();
}

void WaylandPresenter::FrameDone()
{
    wl_callback_destroy(frame_);
    frame_ = nullptr;
    // With nothing pending there is no commit and so no further callback: an unchanging picture
    // costs nothing until the next Present.
    if (!pending_.empty())
        Commit();
}

void WaylandPresenter::BufferReleased(wl_buffer* released)
{
    for (ShmBuffer& buffer : buffers_)
        if (buffer.buffer == released)
            buffer.busy = false;
    // For the case where FrameDone found every buffer busy: the areas would otherwise wait for the
    // next change.
    if (!frame_ && !pending_.empty())
        Commit();
}

// A hidden window's surface goes; it comes back with the next present once shown again.
bool WaylandPresenter::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == &window_ && event->type() == QEvent::Hide && surface_) {
        Unmap();
        connection_.Flush();
    }
    // False lets the window handle the event as usual.
    return false;
}
