// The application object, forms and the screen of the form library, on Qt widgets.
#pragma once

#include <QImage>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "Classes.h"
#include "Graphics.h"
#include "SysUtils.h"
#include "Windows.h"

class QMessageBox;
class FrameRecorder;
class Presenter;

using TShiftState = unsigned;
enum TMouseButton { mbLeft, mbRight, mbMiddle };
enum TCloseAction { caNone, caHide, caFree, caMinimize };
enum TCursor : int { crDefault = 0, crNone = -1 };
enum TBorderStyle { bsNone, bsSingle, bsSizeable, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poDesktopCenter };

using TNotifyEvent = std::function<void(TObject* sender)>;
using TIdleEvent = std::function<void(TObject* sender, bool& done)>;
using TKeyEvent = std::function<void(TObject* sender, unsigned short& key, TShiftState shift)>;
using TMouseEvent = std::function<void(TObject* sender, TMouseButton button, TShiftState shift, int x, int y)>;
using TMouseMoveEvent = std::function<void(TObject* sender, TShiftState shift, int x, int y)>;
using TCloseEvent = std::function<void(TObject* sender, TCloseAction& action)>;
using TCloseQueryEvent = std::function<void(TObject* sender, bool& canClose)>;

struct TMessage {
    unsigned Msg;
    std::uintptr_t WParam;
    std::intptr_t LParam;
    std::intptr_t Result;
};

struct TCreateParams {
    std::uint32_t Style;
    HWND WndParent;
};

class TForm : public QWidget, public TComponent {
    Q_OBJECT

public:
    explicit TForm(TComponent* owner);
    ~TForm() override;

    int Left() const { return x(); }
    int Top() const { return y(); }
    int Width() const { return width(); }
    int Height() const { return height(); }
    void SetBounds(int left, int top, int width, int height);

    // Frame and stacking; set before the window is first shown.
    void SetBorderStyle(TBorderStyle style);
    void SetFormStyle(TFormStyle style);
    // poDesktopCenter: centred on the primary screen whenever it is shown.
    void SetPosition(TPosition position) { position_ = position; }

    TColor Color() const { return color_; }
    void SetColor(TColor color);
    TCursor Cursor() const { return cursor_; }
    void SetCursor(TCursor cursor);

    // The window id; makes the native window, through CreateParams, when there is none.
    HWND Handle();
    // A foreign X11 window to live in; takes effect when the window is next made.
    HWND ParentWindow() const { return parentWindow_; }
    void SetParentWindow(HWND parent);
    // The window lived in is gone: the program ends.
    void ParentWindowGone();

    // The form's pixels: drawn here, presented on the screen after each idle call.
    TCanvas* Canvas();

    // Makes the native window, through CreateParams, and shows it.
    void Show();
    // Shows it and lets the window system put it up before going on, for a window that must
    // be seen before what comes next, which may take a while.
    void ShowAtOnce();
    // Asks the close query first; a query that fails with an exception refuses the close
    // (the error is shown), so that a failing password check never opens a lock. Asked for
    // during a step, it comes once the step has returned, once however often it was asked.
    void Close();
    // Runs the creation handler; the application does it once the form's global is set.
    void DoCreate();
    // Sends a message through the form's message map and returns its result.
    std::intptr_t Perform(unsigned msg, std::uintptr_t wParam, std::intptr_t lParam);
    // True when the message map swallows the system's request to start a screen saver.
    bool RefusesScreenSavers() { return Perform(WM_SYSCOMMAND, SC_SCREENSAVE, 0) != 0; }

    TNotifyEvent OnCreate;
    TNotifyEvent OnShow;
    TKeyEvent OnKeyDown;
    TMouseEvent OnMouseDown;
    TMouseMoveEvent OnMouseMove;
    TCloseEvent OnClose;
    TCloseQueryEvent OnCloseQuery;

    // Presents what the canvas changed since the last call.
    void PresentChanges();

protected:
    virtual void Dispatch(TMessage& message);
    void DefaultHandler(TMessage& message);
    virtual void CreateParams(TCreateParams& params);

    QPaintEngine* paintEngine() const override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void ApplyCursor();
    void EmbedInParentWindow();
    void CenterOnDesktop();
    void SetPixels(QImage image);

    TColor color_ = 0xC0C0C0;
    TPosition position_ = poDesigned;
    TCursor cursor_ = crDefault;
    HWND parentWindow_ = 0;
    bool handleMade_ = false;
    bool closing_ = false;
    bool closeWaits_ = false;  // asked for during a step, to come once it has returned
    QImage pixels_;
    TCanvas canvas_;
    std::vector<TRect> changedAreas_;
    std::unique_ptr<FrameRecorder> recorder_;
    std::unique_ptr<Presenter> presenter_;
    bool presenterChosen_ = false;
    const uchar* sharedBits_ = nullptr;  // where the pixels lay when the presenter was given them
    friend class TApplication;
};

class TApplication : public TComponent {
public:
    TApplication();
    ~TApplication() override;

    void Initialize();
    const AnsiString& Title() const { return title_; }
    void SetTitle(const AnsiString& title) { title_ = title; }

    // Makes the form, points reference at it, then runs its creation handler. The first
    // form made becomes the main form.
    template <class T>
    void CreateForm(T*& reference)
    {
        T* form = new T(this);
        reference = form;
        if (!mainForm_)
            mainForm_ = form;
        form->DoCreate();
    }

    // Shows the main form and runs the event loop until it closes; returns at once when
    // there is no main form.
    void Run();
    void Terminate();
    bool Terminated() const { return terminated_; }
    TForm* MainForm() const { return mainForm_; }

    // The application's own window, which carries its taskbar presence.
    HWND Handle() const;
    bool ShowMainFormOnTaskBar() const { return showOnTaskBar_; }
    void SetShowMainFormOnTaskBar(bool show);

    // A modal error box captioned with the title, showing the exception's text; EAbort shows
    // nothing. While the main form lives in another program's window (a preview, perhaps under
    // a screen locker), the text goes to stderr as one line instead: a box there would stand
    // above the locked screen, out of anybody's reach.
    void ShowException(const Exception& error);
    // Runs action; what it throws is shown by ShowException, and the caller goes on.
    void Guard(const std::function<void()>& action);
    // Handles the events that are waiting, input included, and returns.
    void ProcessMessages();
    // For the GUI thread while it waits on work that runs beside it (a picture decoding):
    // handles the events that are waiting and answers true once the application is
    // terminated or work waits for the step to end, so that the work can be stopped.
    bool ProcessMessagesWhileWaiting();

    // True while the idle handler runs: a step of the show, which may handle events while it
    // waits for a picture.
    bool InStep() const { return stepDepth_ > 0; }
    // What deletes or rebuilds forms and shows (the close, a monitor change) must not run under
    // a step that is still working on them: given during a step, the action waits until the
    // step has returned (which it is asked to do soon), then runs; at any other time it runs at
    // once. What it throws is shown as Guard shows it.
    void AfterStep(std::function<void()> action);

    TIdleEvent OnIdle;

    // One idle call now, as the loop makes it: the handler, then presenting every form's
    // changes. False when the handler asked to wait for the next event.
    bool DoIdle();

private:
    void RunIdleLoop();
    bool RunAfterStep();

    AnsiString title_;
    TForm* mainForm_ = nullptr;
    bool terminated_ = false;
    bool showOnTaskBar_ = true;
    long long idleCalls_ = 0;
    int stepDepth_ = 0;
    std::vector<std::function<void()>> afterStep_;
};

extern TApplication* Application;

// One monitor of the desktop, in device pixels on the whole desktop's coordinates.
struct TMonitor {
    TRect BoundsRect;
    bool Primary;
};

class TScreen {
public:
    // The primary monitor's size in pixels.
    int Width() const;
    int Height() const;

    // Idle calls per second: the primary monitor's refresh rate, 60 where it is unknown or
    // implausible. The application calls the idle handler at most this often.
    double FrameRate() const;

    int MonitorCount() const;
    TMonitor Monitors(int index) const;
    // The primary monitor; all zero without any.
    TMonitor PrimaryMonitor() const;
    // The smallest rectangle that holds every monitor; all zero without any.
    TRect DesktopRect() const;

    // Called soon after monitors come, go or change their place or size, never inside a
    // modal box (it waits for the box to close) nor inside a step (it waits for the step to
    // return). Null stops it.
    void SetOnMonitorsChanged(std::function<void()> handler);

    // Where the monitors come from: Qt's screens, unless a source of its own is set (a test's
    // monitors); null gives Qt's back. MonitorsChanged tells the handler above, as Qt's
    // signals do, that the source's answer changed.
    using MonitorSource = std::function<std::vector<TMonitor>()>;
    void SetMonitorSource(MonitorSource source) { source_ = std::move(source); }
    void MonitorsChanged();

private:
    std::vector<TMonitor> AllMonitors() const;

    MonitorSource source_;
};

extern TScreen* Screen;

// When set, the primary monitor's refresh rate in Hz in place of the one Qt reports, so that
// tests can try the rates that Qt's offscreen platform never reports (it always says 60).
extern std::function<double()> RefreshRateHook;

// A modal box captioned with the application's title: the text, no icon, one OK button.
void ShowMessage(const AnsiString& text);

// When set, receives the boxes of ShowMessage and ShowException in place of running them,
// so that tests can read them without a modal loop.
extern std::function<void(QMessageBox& box)> MessageBoxHook;

// A font of the form library (a Windows face name, a character height in pixels) on the
// faces installed here. Fontconfig knows no Windows names, so after the named face come the
// Japanese sans-serif faces (the set-up installs IPAPGothic), then any sans-serif face.
QFont FormFont(const AnsiString& faceName, int height);

// The process arguments as the shell split them, recorded before Qt sees them.
void SetCommandLine(int argc, char** argv);
AnsiString ParamStr(int index);
int ParamCount();

// On: the input method is off for this window (there is nothing else to choose on X11).
enum TImeMode { imDisable, imDontCare };
void SetImeMode(HWND window, TImeMode mode);
