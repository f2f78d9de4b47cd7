#include "View.h"

#include <cstdlib>
#include <memory>

#include "PasswordComponents.h"
#include "Preview.h"
#include "Registry.h"

TViewForm* ViewForm = nullptr;
TPanelEngine* Engine = nullptr;

namespace {
constexpr const char* DesktopKey = "control panel\\desktop";
constexpr const char* UsePasswordValue = "ScreenSaveUsePassword";
constexpr int PlatformNT = 2;
}  // namespace

TViewForm::TViewForm(TComponent* owner) : TForm(owner)
{
    setWindowTitle("ScreenSaver");
    SetBorderStyle(bsNone);
    SetFormStyle(fsStayOnTop);
    SetColor(clBlack);
    SetBounds(201, 143, 862, 613);

    OnCreate = [this](TObject* sender) { FormCreate(sender); };
    OnShow = [this](TObject* sender) { FormShow(sender); };
    OnKeyDown = [this](TObject* sender, unsigned short& key, TShiftState shift) { FormKeyDown(sender, key, shift); };
    OnMouseDown = [this](TObject* sender, TMouseButton button, TShiftState shift, int x, int y) {
        FormMouseDown(sender, button, shift, x, y);
    };
    OnMouseMove = [this](TObject* sender, TShiftState shift, int x, int y) { FormMouseMove(sender, shift, x, y); };
    OnClose = [this](TObject* sender, TCloseAction& action) { FormClose(sender, action); };
    OnCloseQuery = [this](TObject* sender, bool& canClose) { FormCloseQuery(sender, canClose); };
}

// The engine goes first, so that its idle handler never runs on a dead window.
TViewForm::~TViewForm()
{
    if (Engine) {
        delete Engine;
        Engine = nullptr;
    }
    if (ViewForm == this)
        ViewForm = nullptr;
}

void TViewForm::FormCreate(TObject*)
{
    if (!PreviewMode)
        SetBounds(0, 0, Screen->Width(), Screen->Height());
    else
        SetBounds(0, 0, PreviewRect.Right - PreviewRect.Left, PreviewRect.Bottom - PreviewRect.Top);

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

    Engine = new TPanelEngine;
    Engine->StartEngine();

    // Like every X11 screen locker, no other client gets input while the saver runs. A lock
    // that cannot hold the input does not pretend to: it does not show.
    if (!PreviewMode && !HoldInput(GrabRetryMilliseconds) && PasswordRequired())
        Application->Terminate();
}

void TViewForm::FormShow(TObject*)
{
    ShowWindow(Application->Handle(), SW_HIDE);
    GetCursorPos(&StartCursor);
    if (!PreviewMode)
        HoldInput(0);  // now on the window itself, so that keys reach it wherever the focus was
}

void TViewForm::FormKeyDown(TObject*, unsigned short&, TShiftState)
{
    if (!PreviewMode)
        Close();
}

void TViewForm::FormMouseDown(TObject*, TMouseButton, TShiftState, int, int)
{
    if (!PreviewMode)
        Close();
}

void TViewForm::FormMouseMove(TObject*, TShiftState, int x, int y)
{
    if (PreviewMode)
        return;
    if (std::abs(x - StartCursor.x) > MoveThreshold || std::abs(y - StartCursor.y) > MoveThreshold)
        Close();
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
    std::string path = SystemComponentPath(PasswordCheckFile);
    HMODULE component = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (!component)
        return true;
    bool granted = true;
    if (auto verify = reinterpret_cast<VerifyScreenSavePwdProc>(GetProcAddress(component, PasswordCheckEntry)))
        granted = verify(Handle()) != 0;
    FreeLibrary(component);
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
