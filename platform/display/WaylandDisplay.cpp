#include "WaylandDisplay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

#include "Log.h"
#include "ScreenLock.h"
#include "WaylandConnection.h"
#include "WaylandPresenter.h"
#include "wlr-input-inhibitor-unstable-v1-client-protocol.h"

namespace {

constexpr int ModalWatchMilliseconds = 50;

// The lock of a Wayland session: only the compositor can keep the input from other programs.
// Where it has layer-shell and the input inhibitor (sway up to 1.7 and others of wlroots),
// every key and click comes to us alone while the inhibitor lives, and our overlay surfaces
// take the keyboard. ext-session-lock-v1, the lock protocol of newer compositors, would be
// taken here first; no compositor that Debian 12 packages offers it, so it is not built yet.
// Elsewhere nothing holds, and the saver says so.
class WaylandLockServer : public LockServer {
public:
    explicit WaylandLockServer(WaylandConnection& connection) : connection_(connection) {}
    ~WaylandLockServer() override
    {
        if (inhibitor_)
            zwlr_input_inhibitor_v1_destroy(inhibitor_);
        connection_.Flush();
    }
    WaylandLockServer(const WaylandLockServer&) = delete;
    WaylandLockServer& operator=(const WaylandLockServer&) = delete;

    Grab GrabInput(x11::WindowId, std::string& why) override
    {
        if (inhibitor_)
            return Grab::Held;
        if (!connection_.LayerShell() || !connection_.InputInhibitManager()) {
            why = "the Wayland compositor offers no lock (neither zwlr_input_inhibit_manager_v1 with "
                  "zwlr_layer_shell_v1 nor ext-session-lock-v1)";
            return Grab::Unavailable;
        }
        inhibitor_ = zwlr_input_inhibit_manager_v1_get_inhibitor(connection_.InputInhibitManager());
        connection_.Flush();
        return Grab::Held;
    }
    // The overlay layer stands above every window.
    void Raise(x11::WindowId) override {}
    // The overlay has the keyboard anyway; the inhibitor is one at a time (swaylock takes it too).
    bool HeldOnlyToLock() const override { return true; }
    // The session's idle timer belongs to the compositor and its idle daemon, which started
    // the saver: nothing of it is switched off.
    bool GetScreenSaver(SaverSettings& settings) override
    {
        settings = SaverSettings{};
        return true;
    }
    bool SetScreenSaver(const SaverSettings&) override { return true; }

private:
    WaylandConnection& connection_;
    zwlr_input_inhibitor_v1* inhibitor_ = nullptr;
};

int& HeldMark()
{
    static int held = -1;
    return held;
}

// One file per compositor: WAYLAND_DISPLAY may be a name in XDG_RUNTIME_DIR or a full path.
std::string RunningMarkPath()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    const char* display = std::getenv("WAYLAND_DISPLAY");
    if (!runtime || !*runtime || !display || !*display)
        return {};
    std::string name(display);
    for (char& c : name)
        if (c == '/')
            c = '_';
    return std::string(runtime) + "/qelm-saver-" + name + ".lock";
}

int OpenRunningMark()
{
    const std::string path = RunningMarkPath();
    return path.empty() ? -1 : open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
}

bool IsLive(const WaylandPresenter* presenter)
{
    const auto& live = WaylandPresenter::Live();
    return std::find(live.begin(), live.end(), presenter) != live.end();
}

// A box drawn above the show has no window frame: a line around it marks its edge.
QImage FramedImage(QWidget& box)
{
    QImage image = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    QPainter painter(&image);
    painter.setPen(box.palette().color(QPalette::Dark));
    painter.drawRect(image.rect().adjusted(0, 0, -1, -1));
    return image;
}

}  // namespace

bool WaylandSaverRunning()
{
    if (HeldMark() >= 0)
        return false;
    const int mark = OpenRunningMark();
    if (mark < 0)
        return false;
    const bool running = flock(mark, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    close(mark);
    return running;
}

std::unique_ptr<WaylandDisplay> WaylandDisplay::Connect(std::string& why)
{
    std::unique_ptr<WaylandConnection> connection = WaylandConnection::Open(why);
    if (!connection)
        return nullptr;
    return std::unique_ptr<WaylandDisplay>(new WaylandDisplay(std::move(connection)));
}

WaylandDisplay::WaylandDisplay(std::unique_ptr<WaylandConnection> connection) : connection_(std::move(connection))
{
    input_ = std::make_unique<WaylandInput>(connection_->Seat(), static_cast<WaylandInputSink&>(*this));
    connect(connection_.get(), &WaylandConnection::OutputsChanged, this, &DisplaySystem::MonitorsChanged);
    connect(connection_.get(), &WaylandConnection::Gone, this, [this](const QString& why) {
        LogLine(why.toStdString() + "; ending");
        emit Gone();
    });
    connect(&modalWatch_, &QTimer::timeout, this, &WaylandDisplay::ShowModalBox);
    modalWatch_.start(ModalWatchMilliseconds);
    connection_->Flush();
    // Taken whether or not another saver holds it: that one is found first, and this one ends.
    runningMark_ = OpenRunningMark();
    if (runningMark_ >= 0 && flock(runningMark_, LOCK_EX | LOCK_NB) == 0)
        HeldMark() = runningMark_;
}

WaylandDisplay::~WaylandDisplay()
{
    input_.reset();
    if (HeldMark() == runningMark_)
        HeldMark() = -1;
    if (runningMark_ >= 0)
        close(runningMark_);
}

std::vector<DisplayMonitor> WaylandDisplay::Monitors() const
{
    std::vector<DisplayMonitor> monitors;
    const std::vector<const WaylandOutput*> outputs = connection_->Outputs();
    auto origin = std::find_if(outputs.begin(), outputs.end(), [](const WaylandOutput* output) {
        return output->bounds.Left == 0 && output->bounds.Top == 0;
    });
    for (const WaylandOutput* output : outputs)
        monitors.push_back({output->bounds, origin != outputs.end() ? output == *origin : output == outputs.front()});
    return monitors;
}

double WaylandDisplay::RefreshRate() const
{
    for (const DisplayMonitor& monitor : Monitors())
        if (monitor.primary)
            if (const WaylandOutput* output = connection_->OutputAt(monitor.bounds))
                return output->refreshMilliHertz / 1000.0;
    return 0;
}

bool WaylandDisplay::PointerPosition(TPoint& point) const
{
    if (pointerKnown_) {
        point = TPoint{pointer_.x + shift_.x, pointer_.y + shift_.y};
        return true;
    }
    if (!promised_) {
        TRect primary(0, 0, 0, 0);
        for (const DisplayMonitor& monitor : Monitors())
            if (monitor.primary)
                primary = monitor.bounds;
        promised_ = TPoint{(primary.Left + primary.Right) / 2, (primary.Top + primary.Bottom) / 2};
    }
    point = *promised_;
    return true;
}

std::unique_ptr<Presenter> WaylandDisplay::ChoosePresenter(QWidget& window, QSize)
{
    return std::make_unique<WaylandPresenter>(*connection_, window);
}

std::unique_ptr<LockServer> WaylandDisplay::MakeLockServer()
{
    return std::make_unique<WaylandLockServer>(*connection_);
}

WaylandPresenter* WaylandDisplay::PresenterOf(wl_surface* surface) const
{
    for (WaylandPresenter* presenter : WaylandPresenter::Live())
        if (surface && presenter->Surface() == surface)
            return presenter;
    return nullptr;
}

// Events go to the windows through Qt's queue: a handler may open a modal box, whose loop
// must never run inside a Wayland event. While a box of ours is open, only it gets input,
// as Qt gives it on X11.
void WaylandDisplay::PointerAt(wl_surface* surface, double x, double y, bool entered)
{
    WaylandPresenter* presenter = PresenterOf(surface);
    if (!presenter)
        return;
    const double scale = presenter->Scale();
    pointerSurface_ = surface;
    pointerLocal_ = QPointF(x * scale, y * scale);
    const QPoint corner = presenter->Window().geometry().topLeft();
    pointer_ = TPoint{corner.x() + int(pointerLocal_.x()), corner.y() + int(pointerLocal_.y())};
    if (!pointerKnown_ && promised_)
        shift_ = TPoint{promised_->x - pointer_.x, promised_->y - pointer_.y};
    // Coming in the first time tells where the pointer is; coming back may have moved it.
    const bool first = !pointerKnown_;
    pointerKnown_ = true;
    if ((entered && first) || QApplication::activeModalWidget())
        return;
    const QPointF local = pointerLocal_ + QPointF(shift_.x, shift_.y);
    const QPointF global(pointer_.x + shift_.x, pointer_.y + shift_.y);
    QCoreApplication::postEvent(
        &presenter->Window(),
        new QMouseEvent(QEvent::MouseMove, local, global, Qt::NoButton, buttons_, Qt::NoModifier));
}

void WaylandDisplay::PointerButton(Qt::MouseButton button, bool pressed)
{
    buttons_.setFlag(button, pressed);
    if (ClickModalBox(button, pressed))
        return;
    WaylandPresenter* presenter = PresenterOf(pointerSurface_);
    if (!presenter || QApplication::activeModalWidget())
        return;
    const QPointF local = pointerLocal_ + QPointF(shift_.x, shift_.y);
    const QPointF global(pointer_.x + shift_.x, pointer_.y + shift_.y);
    QCoreApplication::postEvent(&presenter->Window(),
                                new QMouseEvent(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                                                global, button, buttons_, Qt::NoModifier));
}

void WaylandDisplay::Key(int key, Qt::KeyboardModifiers modifiers, const QString& text, bool pressed)
{
    QWidget* target = nullptr;
    if (QWidget* box = QApplication::activeModalWidget()) {
        QWidget* focus = QApplication::focusWidget();
        target = focus && (focus == box || box->isAncestorOf(focus)) ? focus : box;
    } else if (WaylandPresenter* presenter = OverlayPresenter()) {
        target = &presenter->Window();
    }
    if (target)
        QCoreApplication::postEvent(
            target, new QKeyEvent(pressed ? QEvent::KeyPress : QEvent::KeyRelease, key, modifiers, text));
}

// The surface of the primary output, which the main window of the show covers.
WaylandPresenter* WaylandDisplay::OverlayPresenter() const
{
    const auto& live = WaylandPresenter::Live();
    for (const DisplayMonitor& monitor : Monitors()) {
        if (!monitor.primary)
            continue;
        const QRect bounds(monitor.bounds.Left, monitor.bounds.Top, monitor.bounds.Width(), monitor.bounds.Height());
        for (WaylandPresenter* presenter : live)
            if (presenter->Window().geometry() == bounds)
                return presenter;
    }
    return live.empty() ? nullptr : live.front();
}

// Qt's modal boxes (the password prompt, an error) are offscreen widgets here: drawn above
// the show on the main output, again whenever they change.
void WaylandDisplay::ShowModalBox()
{
    QWidget* box = QApplication::activeModalWidget();
    WaylandPresenter* target = box ? OverlayPresenter() : nullptr;
    if (overlayShownOn_ && (!IsLive(overlayShownOn_) || overlayShownOn_ != target)) {
        if (IsLive(overlayShownOn_))
            overlayShownOn_->SetOverlay(QImage());
        overlayShownOn_ = nullptr;
        overlayShown_ = QImage();
    }
    if (!target)
        return;
    QImage image = FramedImage(*box);
    if (overlayShownOn_ == target && image == overlayShown_)
        return;
    target->SetOverlay(image);
    overlayShownOn_ = target;
    overlayShown_ = std::move(image);
}

// A click on the box goes to the control under it.
bool WaylandDisplay::ClickModalBox(Qt::MouseButton button, bool pressed)
{
    QWidget* box = QApplication::activeModalWidget();
    if (!box)
        return false;
    WaylandPresenter* presenter = PresenterOf(pointerSurface_);
    if (!presenter || presenter != overlayShownOn_)
        return true;
    const QPoint inBox = pointerLocal_.toPoint() - presenter->OverlayRect().topLeft();
    if (!box->rect().contains(inBox))
        return true;
    QWidget* child = box->childAt(inBox);
    QWidget* target = child ? child : box;
    const QPointF local = target->mapFrom(box, QPointF(inBox));
    QCoreApplication::postEvent(target,
                                new QMouseEvent(pressed ? QEvent::MouseButtonPress : QEvent::MouseButtonRelease, local,
                                                QPointF(pointer_.x, pointer_.y), button, buttons_, Qt::NoModifier));
    return true;
}
