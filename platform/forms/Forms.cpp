#include "Forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QScreen>
#include <QTimer>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "DisplaySystem.h"
#include "EndSignals.h"
#include "FrameRecorder.h"
#include "Log.h"
#include "PictureMemory.h"
#include "Presenter.h"
#include "Translation.h"
#include "X11Support.h"

TApplication* Application = nullptr;
std::function<void(QMessageBox& box)> MessageBoxHook;
static TScreen screenObject;
TScreen* Screen = &screenObject;

namespace {

// An id that no X11 window can have (X ids leave the top three bits clear).
constexpr HWND ApplicationWindowHandle = 0xFFFFFFF0u;

std::vector<std::string> commandLine;

QColor ToQColor(TColor color) { return QColor(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

// Takes the keyboard focus once shown: without a window manager nobody else gives it, and
// over the saver the keys would otherwise go to the blocked saver window.
void RunMessageBox(QMessageBox& box)
{
    if (MessageBoxHook) {
        MessageBoxHook(box);
        return;
    }
    QTimer::singleShot(0, &box, [&box] {
        box.raise();
        box.activateWindow();
    });
    box.exec();
}

TShiftState ShiftOf(Qt::KeyboardModifiers modifiers)
{
    return static_cast<TShiftState>(modifiers.toInt());
}

TMouseButton ButtonOf(Qt::MouseButton button)
{
    switch (button) {
    case Qt::RightButton:
        return mbRight;
    case Qt::MiddleButton:
        return mbMiddle;
    default:
        return mbLeft;
    }
}

// For the measuring scripts: the idle calls per second of the run, when asked for.
void ReportIdleRate(long long calls, double seconds)
{
    if (std::getenv("QELM_REPORT_IDLE_RATE") && seconds > 0)
        std::fprintf(stderr, "qelm.scr: %lld idle calls in %.2f s: %.2f per second\n", calls, seconds,
                     double(calls) / seconds);
}

// Every form in being, for presenting their changes after each idle call without asking Qt
// for its windows sixty times a second.
std::vector<TForm*>& LiveForms()
{
    static std::vector<TForm*> forms;
    return forms;
}

constexpr qint64 MaxFramesMadeUp = 15;  // a quarter of a second at 60 Hz

// The idle call waits for the next display frame: the show's speed is steps per frame.
int FramePeriodMicroseconds() { return static_cast<int>(1e6 / Screen->FrameRate()); }

}  // namespace

// ---- TForm ----------------------------------------------------------------------------

TForm::TForm(TComponent* owner)
    : QWidget(nullptr),
      TComponent(owner),
      canvas_(&pixels_, TCanvas::ownerNotifies),
      presenter_(MakeBackingStorePresenter(*this))
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    canvas_.SetTrackChanges(true);
    canvas_.SetNoteBlack(false);  // the show copies onto its view, never from it
    recorder_ = FrameRecorder::FromEnvironment();
    if (recorder_)
        canvas_.SetDrawLog(recorder_->Log());
    LiveForms().push_back(this);
}

TForm::~TForm()
{
    std::vector<TForm*>& forms = LiveForms();
    forms.erase(std::remove(forms.begin(), forms.end(), this), forms.end());
    // Owned components may draw on this form: they go while it is still whole.
    DestroyComponents();
}

void TForm::SetBounds(int left, int top, int width, int height)
{
    setGeometry(left, top, std::max(width, 0), std::max(height, 0));
    if (pixels_.size() != size()) {
        QImage grown(size(), QImage::Format_RGB32);
        grown.fill(ToQColor(color_));
        if (!pixels_.isNull()) {
            QPainter painter(&grown);
            painter.drawImage(0, 0, pixels_);
        }
        SetPixels(std::move(grown));
    }
}

// The form's pixels become the image's, in the memory the presenter shows them from; Qt's
// backing store takes over where that memory cannot be had.
void TForm::SetPixels(QImage image)
{
    if (!presenter_->SharePixels(image))
        presenter_ = MakeBackingStorePresenter(*this);
    pixels_ = std::move(image);
    sharedBits_ = pixels_.constBits();
    canvas_.ImageReplaced();
}

TCanvas* TForm::Canvas()
{
    // Drawing waits until what was presented has been read, so that every presented frame
    // reaches the screen as it was.
    presenter_->WaitUntilRead();
    return &canvas_;
}

void TForm::SetBorderStyle(TBorderStyle style)
{
    setWindowFlag(Qt::FramelessWindowHint, style == bsNone);
    if (style == bsDialog)
        setWindowFlags((windowFlags() & ~Qt::WindowMinMaxButtonsHint) | Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint);
}

void TForm::SetFormStyle(TFormStyle style) { setWindowFlag(Qt::WindowStaysOnTopHint, style == fsStayOnTop); }

void TForm::SetColor(TColor color)
{
    color_ = color;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, ToQColor(color));
    setPalette(palette);
    Canvas();
    pixels_.fill(ToQColor(color));
    canvas_.ImageReplaced();
}

void TForm::SetCursor(TCursor cursor)
{
    cursor_ = cursor;
    ApplyCursor();
}

void TForm::ApplyCursor()
{
    if (cursor_ == crNone)
        setCursor(Qt::BlankCursor);
    else
        unsetCursor();
}

HWND TForm::Handle()
{
    if (!handleMade_) {
        handleMade_ = true;
        TCreateParams params{WS_POPUP, 0};
        CreateParams(params);
        if ((params.Style & WS_CHILD) && params.WndParent)
            parentWindow_ = params.WndParent;
        winId();
        if (parentWindow_)
            EmbedInParentWindow();
        else
            x11::SetClassHint(winId(), "qelm.scr", metaObject()->className());
    }
    return static_cast<HWND>(winId());
}

void TForm::SetParentWindow(HWND parent)
{
    parentWindow_ = parent;
    if (handleMade_ && parent)
        EmbedInParentWindow();
}

// Lives inside the host; ends the program when the host goes away.
void TForm::EmbedInParentWindow()
{
    if (!CurrentDisplay().EmbedInHost(*this, parentWindow_, [this] { ParentWindowGone(); }))
        throw Exception(FillIn(Tr("Forms", "親ウィンドウが見つかりません: %1"), {std::to_string(parentWindow_)}));
}

void TForm::ParentWindowGone()
{
    LogLine("the preview window is gone; ending");
    if (Application)
        Application->Terminate();
}

void TForm::Show()
{
    Handle();
    show();
}

void TForm::ShowAtOnce()
{
    Show();
    x11::SyncQtConnection();
    if (Application)
        Application->ProcessMessages();
}

void TForm::Close()
{
    if (Application && Application->InStep()) {
        if (!closeWaits_) {
            closeWaits_ = true;
            Application->AfterStep([form = QPointer<TForm>(this)] {
                if (!form)
                    return;
                form->closeWaits_ = false;
                form->Close();
            });
        }
        return;
    }
    if (closing_)
        return;
    closing_ = true;
    bool canClose = true;
    if (OnCloseQuery) {
        bool answered = false;
        Application->Guard([&] {
            OnCloseQuery(this, canClose);
            answered = true;
        });
        canClose = canClose && answered;
    }
    closing_ = false;
    if (!canClose)
        return;
    TCloseAction action = caHide;
    if (OnClose)
        Application->Guard([&] { OnClose(this, action); });
    if (action == caNone)
        return;
    if (Application && Application->MainForm() == this)
        Application->Terminate();
    else
        hide();
}

void TForm::DoCreate()
{
    if (OnCreate)
        Application->Guard([&] { OnCreate(this); });
}

std::intptr_t TForm::Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam)
{
    TMessage message{msg, wParam, lParam, 0};
    Dispatch(message);
    return message.Result;
}

void TForm::Dispatch(TMessage& message) { DefaultHandler(message); }

void TForm::DefaultHandler(TMessage& message)
{
    if (message.Msg == WM_CLOSE)
        Close();
}

void TForm::CreateParams(TCreateParams&) {}

// A few dozen rectangles rather than the bounding one: while a picture gathers or breaks
// up, most of the screen stays as it was.
void TForm::PresentChanges()
{
    if (recorder_)
        recorder_->EndFrame();
    if (!canvas_.TakeChangedAreas(changedAreas_))
        return;
    // The presenter is chosen once the form first draws on its canvas: the display system's
    // shared memory where it can be had, which answers the exposures too. Forms with controls
    // never draw on their canvas, so Qt paints them as ever.
    if (!presenterChosen_) {
        presenterChosen_ = true;
        presenter_ = ChoosePresenter(*this, pixels_.size());
        SetPixels(pixels_);
    } else if (pixels_.constBits() != sharedBits_) {
        SetPixels(pixels_);  // a copy of the image was drawn on, which moved its pixels
    }
    presenter_->Present(changedAreas_);
}

// Null while a presenter puts the pixels on the window itself, past Qt.
QPaintEngine* TForm::paintEngine() const
{
    return testAttribute(Qt::WA_PaintOnScreen) ? nullptr : QWidget::paintEngine();
}

void TForm::paintEvent(QPaintEvent* event) { presenter_->Expose(pixels_, event->region()); }

void TForm::resizeEvent(QResizeEvent*)
{
    if (pixels_.size() != size())
        SetBounds(x(), y(), width(), height());
}

void TForm::showEvent(QShowEvent*)
{
    if (position_ == poDesktopCenter)
        CenterOnDesktop();
    if (!Application->ShowMainFormOnTaskBar())
        x11::SetSkipTaskbar(winId());
    if (OnShow)
        Application->Guard([&] { OnShow(this); });
}

void TForm::CenterOnDesktop()
{
    // The frame once the window system has told its size; until then the client area.
    QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = frameGeometry();
    frame.moveCenter(screen->geometry().center());
    move(frame.topLeft());
}

void TForm::keyPressEvent(QKeyEvent* event)
{
    unsigned short key = static_cast<unsigned short>(event->key());
    if (OnKeyDown)
        Application->Guard([&] { OnKeyDown(this, key, ShiftOf(event->modifiers())); });
}

void TForm::mousePressEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    if (OnMouseDown)
        Application->Guard(
            [&] { OnMouseDown(this, ButtonOf(event->button()), ShiftOf(event->modifiers()), at.x(), at.y()); });
}

void TForm::mouseMoveEvent(QMouseEvent* event)
{
    QPoint at = event->position().toPoint();
    if (OnMouseMove)
        Application->Guard([&] { OnMouseMove(this, ShiftOf(event->modifiers()), at.x(), at.y()); });
}

// A close from outside (the window manager, the host) goes through the close query too.
void TForm::closeEvent(QCloseEvent* event)
{
    event->ignore();
    Close();
}

// ---- TApplication -----------------------------------------------------------------------

TApplication::TApplication() : TComponent(nullptr)
{
    Application = this;
    InstallTranslation();
}

TApplication::~TApplication()
{
    OnIdle = nullptr;
    DestroyComponents();
    if (Application == this)
        Application = nullptr;
}

void TApplication::Initialize() { KeepLargeBuffersApart(); }

HWND TApplication::Handle() const { return ApplicationWindowHandle; }

void TApplication::SetShowMainFormOnTaskBar(bool show)
{
    showOnTaskBar_ = show;
    if (!show && mainForm_ && mainForm_->isVisible())
        x11::SetSkipTaskbar(mainForm_->winId());
}

void TApplication::Run()
{
    if (!mainForm_ || terminated_)
        return;
    mainForm_->Handle();
    mainForm_->show();
    if (terminated_)
        return;
    EndOnSignals([this] { Terminate(); });
    const QMetaObject::Connection gone =
        QObject::connect(&CurrentDisplay(), &DisplaySystem::Gone, [this] { Terminate(); });
    RunIdleLoop();
    QObject::disconnect(gone);
}

void TApplication::Terminate()
{
    terminated_ = true;
    QCoreApplication::exit(0);
}

// The event loop, with one idle call per display frame while the handler wants more.
// Inside a modal box's own loop the show stands still.
void TApplication::RunIdleLoop()
{
    const qint64 period = FramePeriodMicroseconds();
    QElapsedTimer clock;
    clock.start();
    qint64 nextFrame = 0;

    QTimer frame;
    frame.setTimerType(Qt::PreciseTimer);
    frame.setSingleShot(true);
    // Calls aim at k × period. One that comes late (a busy machine, a picture being read)
    // is made up for by the next ones coming sooner, so the show keeps its pace; after a
    // longer stall the count starts afresh rather than racing.
    auto scheduleNext = [&] {
        qint64 now = clock.nsecsElapsed() / 1000;
        nextFrame += period;
        if (now - nextFrame > MaxFramesMadeUp * period)
            nextFrame = now;
        frame.start(static_cast<int>(std::max<qint64>(nextFrame - now + 999, 0) / 1000));
    };
    QObject::connect(&frame, &QTimer::timeout, [&] {
        if (terminated_)
            return;
        if (!QApplication::activeModalWidget() && !DoIdle())
            return;
        scheduleNext();
    });
    frame.start(0);
    if (!terminated_)
        QCoreApplication::exec();
    ReportIdleRate(idleCalls_, double(clock.nsecsElapsed()) / 1e9);
}

// What waited for the step runs before anything is presented. Should it have rebuilt the
// shows, the new ones get their first step in the next call whatever the old ones said.
bool TApplication::DoIdle()
{
    if (!OnIdle)
        return false;
    ++idleCalls_;
    bool done = true;
    ++stepDepth_;
    Guard([&] { OnIdle(this, done); });
    --stepDepth_;
    const bool ranWaiting = RunAfterStep();
    for (TForm* form : LiveForms())
        form->PresentChanges();
    return !done || (ranWaiting && OnIdle);
}

void TApplication::AfterStep(std::function<void()> action)
{
    if (InStep())
        afterStep_.push_back(std::move(action));
    else
        Guard(action);
}

// In the order given; what these actions give in turn runs too.
bool TApplication::RunAfterStep()
{
    bool ran = false;
    while (!afterStep_.empty()) {
        std::vector<std::function<void()>> waiting;
        waiting.swap(afterStep_);
        for (const std::function<void()>& action : waiting)
            Guard(action);
        ran = true;
    }
    return ran;
}

void TApplication::ShowException(const Exception& error)
{
    if (dynamic_cast<const EAbort*>(&error))
        return;
    if (mainForm_ && mainForm_->ParentWindow()) {
        LogLine(error.Message());
        return;
    }
    QMessageBox box(QMessageBox::Critical, QString::fromStdString(title_), QString::fromStdString(error.Message()),
                    QMessageBox::Ok);
    box.setWindowFlag(Qt::WindowStaysOnTopHint);
    RunMessageBox(box);
}

void TApplication::Guard(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EAbort&) {
    } catch (const Exception& error) {
        ShowException(error);
    } catch (const std::bad_alloc&) {
        ShowException(Exception(Tr("Forms", "メモリが足りません")));
    } catch (const std::exception& error) {
        ShowException(Exception(error.what()));
    }
}

void TApplication::ProcessMessages()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents(QEventLoop::AllEvents);
}

bool TApplication::ProcessMessagesWhileWaiting()
{
    ProcessMessages();
    return terminated_ || !afterStep_.empty();
}

// ---- the rest ----------------------------------------------------------------------------

int TScreen::Width() const { return PrimaryMonitor().BoundsRect.Width(); }

int TScreen::Height() const { return PrimaryMonitor().BoundsRect.Height(); }

std::function<double()> RefreshRateHook;

double TScreen::FrameRate() const
{
    double rate = RefreshRateHook ? RefreshRateHook() : CurrentDisplay().RefreshRate();
    if (rate < 20 || rate > 500)
        rate = 60;
    return rate;
}

std::vector<TMonitor> TScreen::AllMonitors() const
{
    if (source_)
        return source_();
    std::vector<TMonitor> monitors;
    for (const DisplayMonitor& monitor : CurrentDisplay().Monitors())
        monitors.push_back(TMonitor{monitor.bounds, monitor.primary});
    return monitors;
}

int TScreen::MonitorCount() const { return static_cast<int>(AllMonitors().size()); }

TMonitor TScreen::Monitors(int index) const
{
    const std::vector<TMonitor> monitors = AllMonitors();
    if (index < 0 || index >= static_cast<int>(monitors.size()))
        return TMonitor{TRect(0, 0, 0, 0), false};
    return monitors[std::size_t(index)];
}

TRect TScreen::DesktopRect() const
{
    TRect desktop(0, 0, 0, 0);
    const std::vector<TMonitor> monitors = AllMonitors();
    for (std::size_t i = 0; i < monitors.size(); ++i) {
        const TRect bounds = monitors[i].BoundsRect;
        desktop = i == 0 ? bounds
                         : TRect(std::min(desktop.Left, bounds.Left), std::min(desktop.Top, bounds.Top),
                                 std::max(desktop.Right, bounds.Right), std::max(desktop.Bottom, bounds.Bottom));
    }
    return desktop;
}

TMonitor TScreen::PrimaryMonitor() const
{
    for (const TMonitor& monitor : AllMonitors())
        if (monitor.Primary)
            return monitor;
    return TMonitor{TRect(0, 0, 0, 0), false};
}

namespace {

// The display system tells of each monitor on its own, and a change often comes as several
// signals: they are gathered into one call, made once no modal box is open and no step runs.
class MonitorWatch : public QObject {
public:
    explicit MonitorWatch(std::function<void()> changed) : changed_(std::move(changed))
    {
        settle_.setSingleShot(true);
        connect(&settle_, &QTimer::timeout, this, &MonitorWatch::Deliver);
        connect(&CurrentDisplay(), &DisplaySystem::MonitorsChanged, this, &MonitorWatch::Changed);
    }

    void Changed() { settle_.start(SettleMilliseconds); }

private:
    // The handler rebuilds shows: a step that is working on one is let finish first. The
    // watch may be gone by then, with the shows that set it.
    void Deliver()
    {
        if (QApplication::activeModalWidget()) {
            settle_.start(SettleMilliseconds);
            return;
        }
        Application->AfterStep([watch = QPointer<MonitorWatch>(this)] {
            if (watch)
                watch->changed_();
        });
    }

    static constexpr int SettleMilliseconds = 100;
    std::function<void()> changed_;
    QTimer settle_;
};

std::unique_ptr<MonitorWatch> monitorWatch;

}  // namespace

void TScreen::SetOnMonitorsChanged(std::function<void()> handler)
{
    monitorWatch.reset();
    if (handler && qGuiApp)
        monitorWatch = std::make_unique<MonitorWatch>(std::move(handler));
}

void TScreen::MonitorsChanged()
{
    if (monitorWatch)
        monitorWatch->Changed();
}

void ShowMessage(const AnsiString& text)
{
    QString caption = QString::fromStdString(Application ? Application->Title() : AnsiString());
    QMessageBox box(QMessageBox::NoIcon, caption, QString::fromStdString(text), QMessageBox::Ok);
    RunMessageBox(box);
}

QFont FormFont(const AnsiString& faceName, int height)
{
    // Qt takes the first family that is installed; fontconfig itself knows no Windows names.
    static const QStringList japaneseSans{"IPAPGothic", "IPAGothic", "Noto Sans CJK JP", "VL PGothic",
                                          "TakaoPGothic", "Droid Sans Japanese", "sans-serif"};
    QFont font;
    font.setFamilies(QStringList{QString::fromStdString(faceName)} + japaneseSans);
    font.setPixelSize(height);
    return font;
}

void SetCommandLine(int argc, char** argv) { commandLine.assign(argv, argv + argc); }

AnsiString ParamStr(int index)
{
    return index >= 0 && index < static_cast<int>(commandLine.size()) ? commandLine[index] : AnsiString();
}

int ParamCount() { return commandLine.empty() ? 0 : static_cast<int>(commandLine.size()) - 1; }

void SetImeMode(HWND window, TImeMode mode)
{
    if (QWidget* widget = QWidget::find(window))
        widget->setAttribute(Qt::WA_InputMethodEnabled, mode != imDisable);
}
