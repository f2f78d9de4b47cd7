// The display system of a Wayland session, for the full-screen saver: Qt runs offscreen and
// the forms' pixels reach the compositor through surfaces of our own (WaylandPresenter), one
// per output; the seat's input comes to the forms as Qt's events would; Qt's modal boxes are
// drawn above the show on the main output's surface and get the keys. The lock is the
// compositor's input inhibitor (zwlr_input_inhibit_manager_v1) where it has one.
#pragma once

#include <QImage>
#include <QPointF>
#include <QTimer>
#include <memory>
#include <optional>
#include <string>

#include "DisplaySystem.h"
#include "WaylandInput.h"

class QWidget;
class WaylandConnection;
class WaylandPresenter;

// The Wayland saver has no X11 window for a second start to find: while it runs it holds a
// lock on a file of its compositor's in XDG_RUNTIME_DIR, which this looks for. False for
// the saver that holds it, and without a Wayland session.
bool WaylandSaverRunning();

class WaylandDisplay : public DisplaySystem, private WaylandInputSink {
public:
    // Connects to the compositor (after Qt's application object is made); null with why
    // when it cannot, or when the compositor has no output.
    static std::unique_ptr<WaylandDisplay> Connect(std::string& why);
    ~WaylandDisplay() override;

    // The outputs, each at its logical place times the largest scale, in device pixels. The
    // primary one is the output at the desktop's origin, else the first.
    std::vector<DisplayMonitor> Monitors() const override;
    double RefreshRate() const override;
    // Wayland tells a client where the pointer is only once it is over one of its surfaces:
    // until then this answers the primary output's centre, and every position after is
    // shifted by where the pointer first came in, so that only a movement counts.
    bool PointerPosition(TPoint& point) const override;
    std::unique_ptr<Presenter> ChoosePresenter(QWidget& window, QSize size) override;
    std::unique_ptr<LockServer> MakeLockServer() override;

private:
    explicit WaylandDisplay(std::unique_ptr<WaylandConnection> connection);
    void PointerAt(wl_surface* surface, double x, double y, bool entered) override;
    void PointerButton(Qt::MouseButton button, bool pressed) override;
    void Key(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool pressed) override;
    WaylandPresenter* PresenterOf(wl_surface* surface) const;
    WaylandPresenter* OverlayPresenter() const;
    void ShowModalBox();
    bool ClickModalBox(Qt::MouseButton button, bool pressed);

    std::unique_ptr<WaylandConnection> connection_;
    std::unique_ptr<WaylandInput> input_;
    int runningMark_ = -1;  // the locked file of WaylandSaverRunning
    QTimer modalWatch_;
    WaylandPresenter* overlayShownOn_ = nullptr;
    QImage overlayShown_;
    // The pointer: the surface it is over, where on it in device pixels, and the shift of
    // every position (see PointerPosition).
    wl_surface* pointerSurface_ = nullptr;
    QPointF pointerLocal_;
    TPoint pointer_{0, 0};
    bool pointerKnown_ = false;
    mutable std::optional<TPoint> promised_;
    TPoint shift_{0, 0};
    Qt::MouseButtons buttons_;
};
