// A connection of our own to the Wayland compositor (Qt itself runs offscreen then): the
// globals the show needs, the outputs with their names and places (xdg-output), and the
// seat. Its events are read on the GUI thread whenever its socket has data.
#pragma once

#include <QObject>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Types.h"

struct wl_compositor;
struct wl_display;
struct wl_output;
struct wl_registry;
struct wl_seat;
struct wl_shm;
struct wp_viewporter;
struct xdg_wm_base;
struct zwlr_input_inhibit_manager_v1;
struct zwlr_layer_shell_v1;
struct zxdg_output_manager_v1;
struct zxdg_output_v1;
class QSocketNotifier;

class WaylandConnection;

struct WaylandOutput {
    WaylandConnection* connection = nullptr;
    std::uint32_t globalName = 0;
    wl_output* output = nullptr;
    zxdg_output_v1* xdgOutput = nullptr;
    std::string name;
    TPoint logicalPosition{0, 0};
    TSize logicalSize{0, 0};
    TSize mode{0, 0};  // device pixels as the output scans them, before its transform
    int transform = 0;
    int scale = 1;
    int refreshMilliHertz = 0;
    bool ready = false;        // every property told at least once
    TRect bounds{0, 0, 0, 0};  // device pixels on the desktop, set by the connection

    // Device pixels as the picture stands on the output.
    TSize DeviceSize() const { return transform % 2 ? TSize{mode.cy, mode.cx} : mode; }
};

class WaylandConnection : public QObject {
    Q_OBJECT

public:
    // Connects to the compositor that WAYLAND_DISPLAY names and learns its globals and
    // outputs; null when it cannot, with why saying so.
    static std::unique_ptr<WaylandConnection> Open(std::string& why);
    // Whether a compositor answers at WAYLAND_DISPLAY; why when none does.
    static bool Reachable(std::string& why);
    ~WaylandConnection() override;
    WaylandConnection(const WaylandConnection&) = delete;
    WaylandConnection& operator=(const WaylandConnection&) = delete;

    wl_display* Display() const { return display_; }
    wl_compositor* Compositor() const { return compositor_; }
    wl_shm* Shm() const { return shm_; }
    wl_seat* Seat() const { return seat_; }
    zwlr_layer_shell_v1* LayerShell() const { return layerShell_; }
    xdg_wm_base* WmBase() const { return wmBase_; }
    wp_viewporter* Viewporter() const { return viewporter_; }
    zwlr_input_inhibit_manager_v1* InputInhibitManager() const { return inputInhibitManager_; }

    // The outputs that have told all their properties, in the order the compositor gave them.
    std::vector<const WaylandOutput*> Outputs() const;
    // Called by an output's listeners once it has told a change whole.
    void OutputDone(WaylandOutput& output);
    // The output that covers exactly these device pixels of the desktop; null when none does.
    const WaylandOutput* OutputAt(const TRect& bounds) const;
    const WaylandOutput* OutputNamed(std::uint32_t globalName) const;

    // Sends what was asked so far; a compositor that is gone ends the connection (Gone).
    void Flush();

signals:
    // Outputs came, went or changed; sent from the event loop, never inside a Wayland event.
    void OutputsChanged();
    // The compositor went away or ended the connection; why says which. Sent once.
    void Gone(const QString& why);

private:
    explicit WaylandConnection(wl_display* display);
    bool Roundtrip();
    void Read();
    void Fail();
    void PlaceOutputs();

    // The listeners of the registry and of the outputs.
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version);
    static void GlobalRemove(void* data, wl_registry* registry, std::uint32_t name);
    void AddOutput(std::uint32_t name, std::uint32_t version);
    void WatchOutput(WaylandOutput& output);

    wl_display* display_;
    wl_registry* registry_ = nullptr;
    wl_compositor* compositor_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_layer_shell_v1* layerShell_ = nullptr;
    xdg_wm_base* wmBase_ = nullptr;
    wp_viewporter* viewporter_ = nullptr;
    zwlr_input_inhibit_manager_v1* inputInhibitManager_ = nullptr;
    zxdg_output_manager_v1* outputManager_ = nullptr;
    std::vector<std::unique_ptr<WaylandOutput>> outputs_;
    QSocketNotifier* notifier_ = nullptr;
    bool failed_ = false;
};
