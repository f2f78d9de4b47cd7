/*
 * Connects to the Wayland compositor, binds the globals it offers and lays its outputs out as one
 * desktop in device pixels. Open drives the setup: the constructor attaches the registry listener,
 * and the roundtrips run it, which fills the global pointers and adds outputs. Listeners write
 * properties into a WaylandOutput, and a done event leads through OutputDone to PlaceOutputs,
 * which works out the bounds anew. With a Qt application, a socket notifier and a hook before Qt
 * blocks then keep events and requests moving. Socket errors end in Fail, whose failed_ flag stops
 * later Roundtrip, Read and Flush calls.
 */
#include "WaylandConnection.h"

#include <QAbstractEventDispatcher>
#include <QCoreApplication>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <wayland-client.h>

#include "viewporter-client-protocol.h"
#include "wlr-input-inhibitor-unstable-v1-client-protocol.h"
#include "wlr-layer-shell-unstable-v1-client-protocol.h"
#include "xdg-output-unstable-v1-client-protocol.h"
#include "xdg-shell-client-protocol.h"

namespace {

// The oldest wl_compositor with damage in buffer pixels.
constexpr std::uint32_t CompositorVersion = 4;

template <class T>
T* Bind(wl_registry* registry, std::uint32_t name, const wl_interface* interface, std::uint32_t offered,
        std::uint32_t wanted)
{
    // Asking for more than the compositor offers is a protocol error, which ends the connection. A
    // seat offered at 8 and wanted at 5 is bound at 5; one offered at 3 is bound at 3.
    return static_cast<T*>(wl_registry_bind(registry, name, interface, std::min(offered, wanted)));
}

// A compositor may take a client that leaves pings unanswered for hung.
void Ping(void*, xdg_wm_base* base, std::uint32_t serial) { xdg_wm_base_pong(base, serial); }
const xdg_wm_base_listener wmBaseListener{Ping};

void ReleaseOutput(WaylandOutput& output)
{
    // The xdg-output was made from the wl_output, so it goes first.
    if (output.xdgOutput)
        zxdg_output_v1_destroy(output.xdgOutput);
    // Only from this version is there a request that tells the compositor; below it just our proxy
    // is freed.
    if (wl_output_get_version(output.output) >= WL_OUTPUT_RELEASE_SINCE_VERSION)
        wl_output_release(output.output);
    else
        wl_output_destroy(output.output);
}

// The data is the WaylandOutput handed to the listeners in AddOutput and WatchOutput, so it must
// keep its address while they live.
WaylandOutput& OutputOf(void* data) { return *static_cast<WaylandOutput*>(data); }

void OutputGeometry(void* data, wl_output*, std::int32_t x, std::int32_t y, std::int32_t, std::int32_t, std::int32_t,
                    const char*, const char*, std::int32_t transform)
{
    WaylandOutput& output = OutputOf(data);
    // Once an xdg-output is watched, its position counts and this one is ignored.
    if (!output.xdgOutput)
        output.logicalPosition = TPoint{x, y};
    // Odd values are quarter turns: with transform 1, a mode of 1920x1080 gives a DeviceSize of
    // 1080x1920.
    output.transform = transform;
}

void OutputMode(void* data, wl_output*, std::uint32_t flags, std::int32_t width, std::int32_t height,
                std::int32_t refresh)
{
    // A compositor may also list modes that are not in use.
    if (!(flags & WL_OUTPUT_MODE_CURRENT))
        return;
    OutputOf(data).mode = TSize{width, height};
    OutputOf(data).refreshMilliHertz = refresh;
}

// PlaceOutputs divides by the scale, so it never goes below 1.
void OutputScale(void* data, wl_output*, std::int32_t factor) { OutputOf(data).scale = std::max(factor, 1); }

void XdgPosition(void* data, zxdg_output_v1*, std::int32_t x, std::int32_t y)
{
    OutputOf(data).logicalPosition = TPoint{x, y};
}

void XdgSize(void* data, zxdg_output_v1*, std::int32_t width, std::int32_t height)
{
    OutputOf(data).logicalSize = TSize{width, height};
}

// The text lasts only as long as the event; the assignment copies it.
void XdgName(void* data, zxdg_output_v1*, const char* name) { OutputOf(data).name = name; }
void XdgDescription(void*, zxdg_output_v1*, const char*) {}

}  // namespace

namespace {

wl_display* ConnectDisplay(std::string& why)
{
    const char* name = std::getenv("WAYLAND_DISPLAY");
    // Null lets libwayland read WAYLAND_DISPLAY itself, falling back to wayland-0; the name
    // fetched above serves the message only.
    wl_display* display = wl_display_connect(nullptr);
    if (!display)
        why = std::string("cannot connect to the Wayland compositor ") + (name ? name : "wayland-0") + " (" +
            std::strerror(errno) + ")";
    return display;
}

}  // namespace

bool WaylandConnection::Reachable(std::string& why)
{
    wl_display* display = ConnectDisplay(why);
    if (display)
        wl_display_disconnect(display);
    return display != nullptr;
}

std::unique_ptr<WaylandConnection> WaylandConnection::Open(std::string& why)
{
    wl_display* display = ConnectDisplay(why);
    if (!display)
        return nullptr;
    std::unique_ptr<WaylandConnection> connection(new WaylandConnection(display));
    // The globals, then what the outputs tell of themselves.
    if (!connection->Roundtrip() || !connection->Roundtrip() || !connection->Roundtrip()) {
        // Nobody can be connected to Gone yet, so the caller learns of the failure through this
        // text alone.
        why = "the Wayland compositor ended the connection while it was being set up";
        return nullptr;
    }
    // The other globals are optional: their accessors return null where the compositor lacks them,
    // and so may LayerShell or WmBase, as one of the two is enough.
    if (!connection->compositor_ || !connection->shm_ || !(connection->layerShell_ || connection->wmBase_)) {
        why = "the Wayland compositor offers no shared-memory surfaces that can cover an output";
        return nullptr;
    }
    // Counts ready outputs only, so one that has told no current mode is as good as absent.
    if (connection->Outputs().empty()) {
        why = "the Wayland compositor has no output";
        return nullptr;
    }
    return connection;
}

WaylandConnection::WaylandConnection(wl_display* display) : display_(display)
{
    // Static because libwayland keeps the pointer to a listener, not a copy. No global is reported
    // until the first roundtrip.
    static const wl_registry_listener listener{Global, GlobalRemove};
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &listener, this);
    // Without an application object there is no event loop to watch the socket; events are then
    // handled only in roundtrips.
    if (QCoreApplication::instance()) {
        notifier_ = new QSocketNotifier(wl_display_get_fd(display_), QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &WaylandConnection::Read);
        // Events read meanwhile (by a roundtrip) are handled, and requests sent, before Qt waits.
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, [this] {
            // Events already taken off the socket no longer make it readable, so the notifier
            // would not fire for them.
            if (!failed_ && wl_display_dispatch_pending(display_) < 0)
                Fail();
            Flush();
        });
    }
}

// The globals go before the connection; what the compositor still holds goes with it.
WaylandConnection::~WaylandConnection()
{
    for (auto& output : outputs_)
        ReleaseOutput(*output);
    if (inputInhibitManager_)
        zwlr_input_inhibit_manager_v1_destroy(inputInhibitManager_);
    if (viewporter_)
        wp_viewporter_destroy(viewporter_);
    if (wmBase_)
        xdg_wm_base_destroy(wmBase_);
    if (layerShell_)
        zwlr_layer_shell_v1_destroy(layerShell_);
    if (outputManager_)
        zxdg_output_manager_v1_destroy(outputManager_);
    if (seat_)
        wl_seat_destroy(seat_);
    if (shm_)
        wl_shm_destroy(shm_);
    if (compositor_)
        wl_compositor_destroy(compositor_);
    wl_registry_destroy(registry_);
    // The requests made above are only queued so far, and disconnecting does not send them.
    wl_display_flush(display_);
    wl_display_disconnect(display_);
}

bool WaylandConnection::Roundtrip()
{
    if (failed_ || wl_display_roundtrip(display_) < 0) {
        Fail();
        return false;
    }
    return true;
}

void WaylandConnection::Read()
{
    if (failed_)
        return;
    // Waits if there is nothing to read, which is why it is called from the notifier.
    if (wl_display_dispatch(display_) < 0)
        Fail();
}

void WaylandConnection::Flush()
{
    if (failed_)
        return;
    // A full socket (EAGAIN) keeps the rest for the next flush.
    if (wl_display_flush(display_) < 0 && errno != EAGAIN)
        Fail();
}

void WaylandConnection::Fail()
{
    if (failed_)
        return;
    // Set before Gone is emitted, so a handler that calls Flush returns at once and Gone is not
    // sent twice.
    failed_ = true;
    // A closed socket stays readable and would wake the event loop over and over.
    if (notifier_)
        notifier_->setEnabled(false);
    const int error = wl_display_get_error(display_);
    QString why;
    // EPROTO means the compositor rejected a request: the code has a meaning only together with
    // its interface, which may be null. Other values are plain errno codes.
    if (error == EPROTO) {
        const wl_interface* interface = nullptr;
        const std::uint32_t code = wl_display_get_protocol_error(display_, &interface, nullptr);
        why = QStringLiteral("the Wayland compositor ended the connection (error %1 of %2)")
                  .arg(code)
                  .arg(QString::fromLatin1(interface ? interface->name : "the display"));
    } else {
        why = QStringLiteral("the Wayland compositor is gone (%1)").arg(QString::fromLocal8Bit(std::strerror(error)));
    }
    // Handlers run directly, inside whichever call met the error, Flush included.
    emit Gone(why);
}

void WaylandConnection::Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                               std::uint32_t version)
{
    auto* self = static_cast<WaylandConnection*>(data);
    const std::string_view is(interface);
    // An older compositor global is passed over; compositor_ stays null and Open refuses the
    // connection.
    if (is == wl_compositor_interface.name && version >= CompositorVersion)
        self->compositor_ = Bind<wl_compositor>(registry, name, &wl_compositor_interface, version, CompositorVersion);
    else if (is == wl_shm_interface.name)
        self->shm_ = Bind<wl_shm>(registry, name, &wl_shm_interface, version, 1);
    else if (is == wl_seat_interface.name && !self->seat_)
        self->seat_ = Bind<wl_seat>(registry, name, &wl_seat_interface, version, 5);
    else if (is == wl_output_interface.name)
        self->AddOutput(name, version);
    else if (is == zxdg_output_manager_v1_interface.name) {
        self->outputManager_ =
            Bind<zxdg_output_manager_v1>(registry, name, &zxdg_output_manager_v1_interface, version, 3);
        // Globals come in any order: outputs announced before the manager are caught up here,
        // later ones are watched by AddOutput.
        for (auto& output : self->outputs_)
            self->WatchOutput(*output);
    } else if (is == zwlr_layer_shell_v1_interface.name)
        self->layerShell_ = Bind<zwlr_layer_shell_v1>(registry, name, &zwlr_layer_shell_v1_interface, version, 4);
    else if (is == xdg_wm_base_interface.name) {
        self->wmBase_ = Bind<xdg_wm_base>(registry, name, &xdg_wm_base_interface, version, 2);
        xdg_wm_base_add_listener(self->wmBase_, &wmBaseListener, nullptr);
    } else if (is == wp_viewporter_interface.name)
        self->viewporter_ = Bind<wp_viewporter>(registry, name, &wp_viewporter_interface, version, 1);
    else if (is == zwlr_input_inhibit_manager_v1_interface.name)
        self->inputInhibitManager_ =
            Bind<zwlr_input_inhibit_manager_v1>(registry, name, &zwlr_input_inhibit_manager_v1_interface, version, 1);
}

void WaylandConnection::GlobalRemove(void* data, wl_registry*, std::uint32_t name)
{
    auto* self = static_cast<WaylandConnection*>(data);
    // Only outputs are looked up; the removal of another global changes nothing here.
    auto gone = std::find_if(self->outputs_.begin(), self->outputs_.end(),
                             [name](const auto& output) { return output->globalName == name; });
    if (gone == self->outputs_.end())
        return;
    ReleaseOutput(**gone);
    // Frees the WaylandOutput, so pointers got earlier from Outputs, OutputAt or OutputNamed must
    // not be kept across event handling.
    self->outputs_.erase(gone);
    // The largest scale may have left with this output, which moves the others.
    self->PlaceOutputs();
    QMetaObject::invokeMethod(self, &WaylandConnection::OutputsChanged, Qt::QueuedConnection);
}

void WaylandConnection::AddOutput(std::uint32_t name, std::uint32_t version)
{
    // Held by pointer so that its address, which the listeners keep, stays the same when outputs_
    // grows.
    auto output = std::make_unique<WaylandOutput>();
    output->globalName = name;
    output->connection = this;
    output->output = Bind<wl_output>(registry_, name, &wl_output_interface, version, 3);
    static const wl_output_listener listener{
        OutputGeometry,
        OutputMode,
        [](void* data, wl_output*) { OutputOf(data).connection->OutputDone(OutputOf(data)); },
        OutputScale,
        [](void*, wl_output*, const char*) {},
        [](void*, wl_output*, const char*) {}};
    wl_output_add_listener(output->output, &listener, output.get());
    outputs_.push_back(std::move(output));
    WatchOutput(*outputs_.back());
}

// Names and logical places come from xdg-output, where the compositor has it.
void WaylandConnection::WatchOutput(WaylandOutput& output)
{
    // Called from both AddOutput and Global; the second condition keeps an output from being
    // watched twice.
    if (!outputManager_ || output.xdgOutput)
        return;
    static const zxdg_output_v1_listener listener{
        XdgPosition, XdgSize,
        [](void* data, zxdg_output_v1*) { OutputOf(data).connection->OutputDone(OutputOf(data)); }, XdgName,
        XdgDescription};
    output.xdgOutput = zxdg_output_manager_v1_get_xdg_output(outputManager_, output.output);
    zxdg_output_v1_add_listener(output.xdgOutput, &listener, &output);
}

void WaylandConnection::OutputDone(WaylandOutput& output)
{
    // Both wl_output and xdg-output can lead here, possibly before a current mode is known; until
    // then Outputs leaves this one out.
    output.ready = output.mode.cx > 0 && output.mode.cy > 0;
    PlaceOutputs();
    QMetaObject::invokeMethod(this, &WaylandConnection::OutputsChanged, Qt::QueuedConnection);
}

// The desktop in device pixels: each output keeps its own device size, placed at its logical
// place times the largest scale, so that outputs of different scales never overlap.
void WaylandConnection::PlaceOutputs()
{
    int scale = 1;
    for (auto& output : outputs_) {
        // Without a size from xdg-output it is derived: 3840x2160 at scale 2 gives 1920x1080.
        if (output->logicalSize.cx <= 0 || output->logicalSize.cy <= 0) {
            const TSize device = output->DeviceSize();
            output->logicalSize = TSize{device.cx / output->scale, device.cy / output->scale};
        }
        // The ratio is rounded up: 2560 device pixels over 2048 logical ones are 1.25 and count as
        // 2. The width check avoids dividing by zero.
        if (output->ready && output->logicalSize.cx > 0)
            scale =
                std::max(scale, static_cast<int>(std::ceil(double(output->DeviceSize().cx) / output->logicalSize.cx)));
    }
    for (auto& output : outputs_) {
        const TSize device = output->DeviceSize();
        // With a largest scale of 2, an output 3840 pixels wide at logical x 1920 spans 3840 to
        // 7680. A 1920 wide neighbour at 0 ends at 1920, so gaps can remain between outputs.
        const int left = output->logicalPosition.x * scale, top = output->logicalPosition.y * scale;
        output->bounds = TRect(left, top, left + device.cx, top + device.cy);
    }
}

std::vector<const WaylandOutput*> WaylandConnection::Outputs() const
{
    std::vector<const WaylandOutput*> ready;
    for (const auto& output : outputs_)
        if (output->ready)
            ready.push_back(output.get());
    return ready;
}

const WaylandOutput* WaylandConnection::OutputAt(const TRect& bounds) const
{
    // The match is exact, so bounds saved before a change of layout may find nothing.
    for (const WaylandOutput* output : Outputs())
        if (output->bounds == bounds)
            return output;
    return nullptr;
}

// Looks up the registry's number for the output, not its text name; an output that is not ready is
// not found.
const WaylandOutput* WaylandConnection::OutputNamed(std::uint32_t globalName) const
{
    for (const WaylandOutput* output : Outputs())
        if (output->globalName == globalName)
            return output;
    return nullptr;
}
