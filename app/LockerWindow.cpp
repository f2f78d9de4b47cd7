#include "LockerWindow.h"

#include <cstdlib>

#include "Forms.h"
#include "Log.h"

namespace {

// "-root" is how hacks are told to draw on the given window. Without arguments a user opens
// the settings; only a locker's saver runs with the variable set.
bool LockersCommandLine(int paramCount, const AnsiString& first)
{
    return paramCount == 0 || first == "-root";
}

}  // namespace

LockerRequest ReadLockerRequest(int paramCount, const AnsiString& first, const char* variable,
                                const std::function<bool(HWND)>& isWindow)
{
    LockerRequest request;
    if (!variable || !*variable || !LockersCommandLine(paramCount, first))
        return request;
    const AnsiString text = variable;
    const AnsiString meaning = paramCount == 0 ? "the settings open" : "the saver runs full screen";
    int id = StrToIntDef(text, 0);
    if (id <= 0)
        request.complaint = "XSCREENSAVER_WINDOW '" + text + "' is not a window id; " + meaning;
    else if (!isWindow(static_cast<HWND>(id)))
        request.complaint = "XSCREENSAVER_WINDOW " + text + " names no window; " + meaning;
    else
        request.window = static_cast<HWND>(id);
    return request;
}

HWND LockerWindow()
{
    static const LockerRequest request = [] {
        LockerRequest read = ReadLockerRequest(ParamCount(), ParamStr(1), std::getenv("XSCREENSAVER_WINDOW"),
                                               [](HWND window) { return IsWindow(window) != 0; });
        if (!read.complaint.empty())
            LogLine(read.complaint);
        return read;
    }();
    return request.window;
}
