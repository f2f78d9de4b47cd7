// Start-up: reads the mode from the command line and runs the one window it needs.
#include "Qelm.h"

#include "Forms.h"
#include "Log.h"
#include "PasswordComponents.h"
#include "Preview.h"
#include "Qelm2.h"
#include "SysUtils.h"
#include "View.h"

namespace {

AnsiString ModeLetter()
{
    AnsiString first = ParamStr(1);
    if (first.size() < 2)
        return {};
    char letter = first[1];
    if (letter >= 'A' && letter <= 'Z')
        letter = static_cast<char>(letter - 'A' + 'a');
    return AnsiString(1, letter);
}

bool OpensSetUp(const AnsiString& mode) { return mode == "c" || ParamCount() == 0; }

void StartPreview()
{
    PreviewParent = static_cast<HWND>(StrToInt(ParamStr(2)));
    ShowWindow(PreviewParent, SW_SHOW);
    if (!GetWindowRect(PreviewParent, &PreviewRect))
        throw Exception("プレビューの親ウィンドウがありません: " + ParamStr(2));
    PreviewMode = true;
    Application->CreateForm(ViewForm);
}

void ChangePassword()
{
    ShowWindow(Application->Handle(), SW_HIDE);
    HWND parent = 0;
    try {
        parent = static_cast<HWND>(StrToInt(ParamStr(2)));
    } catch (const Exception&) {
        parent = 0;
    }
    std::string path = SystemComponentPath(PasswordProviderFile);
    HMODULE provider = path.empty() ? nullptr : LoadLibraryA(path.c_str());
    if (!provider) {
        LogLine("no password component " + path + "; the password stays as it is");
        return;
    }
    if (auto change = reinterpret_cast<PwdChangePasswordAProc>(GetProcAddress(provider, PasswordProviderEntry)))
        change("SCRSAVE", parent, 0, 0);
    else
        LogLine("the password component " + path + " has no " + PasswordProviderEntry +
                "; the password stays as it is");
    FreeLibrary(provider);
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

        // "s" is named for the reader, although any other letter shows the saver too.
        if (mode == "s")
            Application->CreateForm(ViewForm);  // NOLINT(bugprone-branch-clone)
        else if (OpensSetUp(mode))
            Application->CreateForm(FormSetUp);
        else if (mode == "p")
            StartPreview();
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
    return mode == "s" || !(OpensSetUp(mode) || mode == "a");
}
