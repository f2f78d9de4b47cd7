#include "View.h"

#include <cstdlib>
#include <memory>

#include "Log.h"
#include "MonitorShows.h"
#include "PasswordComponents.h"
#include "Preview.h"
#include "Registry.h"
#include "ScreenLock.h"

TViewForm* ViewForm = nullptr;
TPanelEngine* Engine = nullptr;

namespace {
constexpr const char* DesktopKey = "control panel\\desktop";
constexpr const char* UsePasswordValue = "ScreenSaveUsePassword";
constexpr int PlatformNT = 2;

constexpr TComponentFaultWords ClosingWithoutWords{
    "a password is set, but there is no password component %1: closing without it",
    "a password is set, but the password component %1 has no %2: closing without it",
};
}  // namespace

TViewForm::TViewForm(TComponent* owner) : TForm(owner)
{
    ApplyFormResource();
    SetBounds(201, 143, 862, 613);
    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

TViewForm::TViewForm(TComponent* owner, TViewForm* mainView, const TRect& monitor, int showNumber)
    : TForm(owner), mainView_(mainView), monitor_(monitor), showNumber_(showNumber)
{
    ApplyFormResource();
    PlaceOnMonitor();
    SetImeMode(Handle(), imDisable);
}

// The properties of the form's resource, and the input handlers every saver window has.
void TViewForm::ApplyFormResource()
{
    setWindowTitle("ScreenSaver");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetColor(clBlack);
    OnKeyDown = [this](TObject* sender, unsigned short& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        FormMouseDown(sender, button, shift, x, y);
    };
    OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) { FormMouseMove(sender, shift, x, y); };
}

// The other monitors' windows and the engine go first, so that no idle call runs on a dead
// window.
TViewForm::~TViewForm()
{
    otherMonitors_.reset();
    if (Engine == engine_)
        Engine = nullptr;
    delete engine_;
    if (ViewForm == this)
        ViewForm = nullptr;
}

// Full screen, the main window covers the primary monitor and each other monitor gets a
// window of its own when this one is shown. The windows are up, black, before any folder is
// read: a locker or an idle daemon that started the saver shows no desktop meanwhile, and a
// key pressed at once reaches the saver.
void TViewForm::FormCreate(TObject*)
{
    monitor_ = Screen->PrimaryMonitor().BoundsRect;
    if (!PreviewMode)
        PlaceOnMonitor();
    else
        ShowInPreviewHost();

    if (!PreviewMode) {
        ShowCursor(false);
        OSVERSIONINFOA version{};
        version.dwOSVersionInfoSize = sizeof version;
        if (!GetVersionExA(&version)) {
            Close();
            return;
        }
        OsPlatform = static_cast<int>(version.dwPlatformId);
    }
    GetCursorPos(&StartCursor);
    SetImeMode(Handle(), imDisable);

    if (!PreviewMode) {
        HoldInput();
        if (Application->Terminated())
            return;
    }
    ShowAtOnce();
    StartShow();
    if (otherMonitors_)
        otherMonitors_->StartShows();
}

// Like every X11 screen locker, no other client gets input while the saver runs. A lock
// that cannot hold the input does not pretend to: with a password it does not show.
void TViewForm::HoldInput()
{
    lock_ = std::make_unique<ScreenLock>(*this, [this] { return RefusesScreenSavers(); });
    const bool password = PasswordRequired();
    if (lock_->HoldInput(GrabRetryMilliseconds, password) || !password)
        return;
    if (!lock_->NoLock().empty())
        LogLine("a password is set, but " + lock_->NoLock() + ": the saver does not show");
    else
        LogLine("a password is set, but the keyboard and the pointer cannot be held: the saver does not show");
    Application->Terminate();
}

void TViewForm::FormShow(TObject*)
{
    ShowWindow(Application->Handle(), SW_HIDE);
    GetCursorPos(&StartCursor);
    if (lock_) {
        lock_->Engage();
        otherMonitors_ = std::make_unique<TMonitorShows>(*this);
    }
}

void TViewForm::MoveToMonitor(const TRect& monitor)
{
    monitor_ = monitor;
    PlaceOnMonitor();
    StartShow();
}

void TViewForm::PlaceOnMonitor()
{
    SetBounds(monitor_.Left, monitor_.Top, monitor_.Width(), monitor_.Height());
    Canvas()->Brush.Color = clBlack;
    Canvas()->FillRect(TRect(0, 0, Width(), Height()));
}

// Over the part of the host that can be seen: a host larger than the screen would cost memory
// for every pixel of it.
void TViewForm::ShowInPreviewHost()
{
    const TRect bounds = PreviewViewBounds(PreviewRect, Screen->DesktopRect());
    SetBounds(bounds.Left, bounds.Top, bounds.Width(), bounds.Height());
}

// A show of its own, measured against this window's monitor; made anew when the window moves.
void TViewForm::StartShow()
{
    if (Engine == engine_)
        Engine = nullptr;
    delete engine_;
    engine_ = new TPanelEngine(this, monitor_, showNumber_);
    if (!mainView_)
        Engine = engine_;
    engine_->StartEngine();
}

void TViewForm::FormKeyDown(TObject*, unsigned short&, TShiftState)
{
    if (!PreviewMode)
        MainView().Close();
}

void TViewForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    if (!PreviewMode)
        MainView().Close();
}

// Measured on the screen, from wherever the pointer was when the main window was shown:
// each window sits at its monitor's corner.
void TViewForm::FormMouseMove(TObject*, TShiftState, int x, int y)
{
    if (PreviewMode)
        return;
    TViewForm& main = MainView();
    if (std::abs(Left() + x - main.StartCursor.x) > MoveThreshold ||
        std::abs(Top() + y - main.StartCursor.y) > MoveThreshold)
        main.Close();
}

void TViewForm::FormClose(TObject*, TCloseAction&) {}

void TViewForm::FormCloseQuery(TObject*, bool& canClose)
{
    if (PreviewMode || OsPlatform == PlatformNT || !PasswordRequired()) {
        canClose = true;
        return;
    }
    SetCursor(crDefault);
    canClose = VerifyPassword();
    if (!canClose)
        SetCursor(crNone);
}

// A value of another type than an integer still asks for the password: a lock should
// not open because its flag was written oddly.
bool TViewForm::PasswordRequired() const
{
    TRegistry registry;
    if (!registry.OpenKey(DesktopKey, false))
        return false;
    if (!registry.ValueExists(UsePasswordValue))
        return false;
    if (registry.GetDataType(UsePasswordValue) != TRegDataType::rdInteger)
        return true;
    return registry.ReadInteger(UsePasswordValue) != 0;
}

// A missing component, or one without the entry, grants the close.
bool TViewForm::VerifyPassword()
{
    bool granted = true;
    CallPasswordComponent(PasswordCheckFile, PasswordCheckEntry, ClosingWithoutWords, [&](FARPROC entry) {
        granted = reinterpret_cast<VerifyScreenSavePwdProc>(entry)(Handle()) != 0;
    });
    return granted;
}

void TViewForm::Dispatch(TMessage& message)
{
    if (message.Msg == WM_SYSCOMMAND)
        WMSysCommand(message);
    else
        TForm::Dispatch(message);
}

// Swallows the request to start a screen saver, so none starts over this one.
void TViewForm::WMSysCommand(TMessage& message)
{
    if (message.WParam == SC_SCREENSAVE)
        message.Result = 1;
    else
        TForm::Dispatch(message);
}

void TViewForm::CreateParams(TCreateParams& params)
{
    TForm::CreateParams(params);
    if (PreviewMode) {
        params.WndParent = PreviewParent;
        params.Style = (params.Style & ~WS_POPUP) | WS_CHILD;
    }
}
