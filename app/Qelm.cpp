// Start-up: reads the mode from the command line and runs the one window it needs.
#include "Qelm.h"

#include "AsciiText.h"
#include "Forms.h"
#include "LockerWindow.h"
#include "Log.h"
#include "PasswordComponents.h"
#include "Preview.h"
#include "Qelm2.h"
#include "SysUtils.h"
#include "Translation.h"
#include "View.h"

namespace {

AnsiString ModeLetter()
{
    AnsiString first = ParamStr(1);
    if (first.size() < 2)
        return {};
    return AnsiString(1, AsciiLower(first[1]));
}

bool OpensSetUp(const AnsiString& mode) { return mode == "c" || ParamCount() == 0; }

void StartPreview(HWND host, const AnsiString& hostText)
{
    PreviewParent = host;
    ShowWindow(PreviewParent, SW_SHOW);
    if (!GetWindowRect(PreviewParent, &PreviewRect))
        throw Exception(FillIn(Tr("Qelm", "プレビューの親ウィンドウがありません: %1"), {hostText}));
    PreviewMode = true;
    Application->CreateForm(ViewForm);
}

// Under a locker a box would stand above the locked screen where nobody could close it,
// so a window that went before the show began is one line on standard error.
void DrawForLocker(HWND window)
{
    try {
        StartPreview(window, IntToStr(static_cast<int>(window)));
    } catch (const Exception& error) {
        LogLine(error.Message());
    }
}

constexpr TComponentFaultWords PasswordStaysWords{
    "no password component %1; the password stays as it is",
    "the password component %1 has no %2; the password stays as it is",
};

// A second argument that is no number gives the dialog no parent window.
void ChangePassword()
{
    ShowWindow(Application->Handle(), SW_HIDE);
    int parentNumber = 0;
    TryStrToInt(ParamStr(2), parentNumber);
    const auto parent = static_cast<HWND>(parentNumber);
    CallPasswordComponent(PasswordProviderFile, PasswordProviderEntry, PasswordStaysWords, [parent](FARPROC entry) {
        reinterpret_cast<PwdChangePasswordAProc>(entry)("SCRSAVE", parent, 0, 0);
    });
}

}  // namespace

int WinMain()
{
    try {
        Application->Initialize();
        Application->SetTitle("Qelm");
        AnsiString mode = ModeLetter();
        if (FindWindowA("TViewForm", nullptr)) {
            LogLine("a saver is running already; this one ends");
            return 0;
        }

        if (HWND window = LockerWindow())
            DrawForLocker(window);
        // "s" is named for the reader, although any other letter shows the saver too.
        else if (mode == "s")
            Application->CreateForm(ViewForm);  // NOLINT(bugprone-branch-clone)
        else if (OpensSetUp(mode))
            Application->CreateForm(FormSetUp);
        else if (mode == "p")
            StartPreview(static_cast<HWND>(StrToInt(ParamStr(2))), ParamStr(2));
        else if (mode == "a")
            ChangePassword();
        else
            Application->CreateForm(ViewForm);
        Application->Run();
    } catch (const Exception& error) {
        Application->ShowException(error);
    }
    return 0;
}

bool ShowsPictures()
{
    AnsiString mode = ModeLetter();
    return LockerWindow() || mode == "s" || !(OpensSetUp(mode) || mode == "a");
}

bool ShowsFullScreen() { return ShowsPictures() && ModeLetter() != "p" && !LockerWindow(); }
