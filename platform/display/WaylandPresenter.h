// Presenting on a Wayland surface of the window's output, in shared memory (memfd, wl_shm):
// a zwlr_layer_shell_v1 overlay over the whole output where the compositor has layer-shell,
// else an xdg_toplevel full screen on it. The form keeps drawing into its own pixels; each
// present copies the changed areas into a buffer the compositor is not reading (two take
// turns), damages them, and commits once the compositor has asked for the next frame (its
// frame callback), gathering the changes meanwhile. A buffer of the output's device pixels,
// shown at the output's size (viewporter, else buffer_scale), so that a picture covers its
// own number of device pixels at any scale.
#pragma once

#include <QObject>
#include <QSize>
#include <array>
#include <cstdint>
#include <vector>

#include "Presenter.h"

class WaylandConnection;
struct WaylandOutput;
struct wl_buffer;
struct wl_callback;
struct wl_surface;
struct wp_viewport;
struct xdg_surface;
struct xdg_toplevel;
struct zwlr_layer_surface_v1;

class WaylandPresenter : public QObject, public Presenter {
public:
    WaylandPresenter(WaylandConnection& connection, QWidget& window);
    ~WaylandPresenter() override;

    // Keeps a view of the form's pixels, which stay where they are; buffers of their size.
    bool SharePixels(QImage& pixels) override;
    // The pixels are copied when they are committed: nothing to wait for.
    void WaitUntilRead() override {}
    void Present(const std::vector<TRect>& areas) override;
    // The compositor keeps what was committed: Qt's offscreen paint events need nothing.
    void Expose(const QImage&, const QRegion&) override {}

    // Drawn centred above the pixels (a modal box of ours); a null image takes it away.
    void SetOverlay(const QImage& image);
    const QRect& OverlayRect() const { return overlayRect_; }

    QWidget& Window() const { return window_; }
    wl_surface* Surface() const { return surface_; }
    // Device pixels per unit of the surface.
    double Scale() const;

    // Every presenter in being, for the input that comes to their surfaces.
    static const std::vector<WaylandPresenter*>& Live();

    // The listeners of the surface's role, its buffers and its frames.
    void Configured(std::uint32_t serial, QSize size);
    void ToplevelSize(QSize size) { proposedSize_ = size; }
    void Closed() { closed_ = true; }
    void FrameDone();
    void BufferReleased(wl_buffer* released);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct ShmBuffer {
        wl_buffer* buffer = nullptr;
        unsigned char* bits = nullptr;
        bool busy = false;
        std::vector<TRect> stale;  // areas that changed since this buffer last took them
    };

    const WaylandOutput* TargetOutput() const;
    bool FollowWindow();
    void Map(const WaylandOutput& output);
    void Unmap();
    void MakeBuffers(QSize size);
    void DropBuffers();
    void Damage(const TRect& area);
    void Commit();
    void Fill(ShmBuffer& buffer);

    WaylandConnection& connection_;
    QWidget& window_;
    QImage source_;  // a view of the form's pixels
    std::array<ShmBuffer, 2> buffers_;
    void* mapping_ = nullptr;
    std::size_t mappingBytes_ = 0;
    QSize bufferSize_;
    std::vector<TRect> pending_;  // damage not yet committed

    std::uint32_t outputName_ = 0;
    wl_surface* surface_ = nullptr;
    wp_viewport* viewport_ = nullptr;
    zwlr_layer_surface_v1* layer_ = nullptr;
    xdg_surface* xdgSurface_ = nullptr;
    xdg_toplevel* toplevel_ = nullptr;
    wl_callback* frame_ = nullptr;
    QSize surfaceSize_;
    QSize proposedSize_;
    bool configured_ = false;
    bool closed_ = false;

    QImage overlay_;
    QRect overlayRect_;
};
