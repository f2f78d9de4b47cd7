/*
 * Window and pointer questions go to the current display, apart from the lookup by class and the
 * application's own handle, which are settled here. Loading a password component runs as one
 * chain: CallPasswordComponent builds the path from the system directory, opens it with dlopen,
 * looks up the entry, calls it and closes the library. Failures come back as zero, null or an
 * empty string, and only CallPasswordComponent logs them. The cursor counter is the one piece of
 * state kept between calls.
 */
#include "Windows.h"

#include <QGuiApplication>
#include <QString>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "DisplaySystem.h"
#include "Forms.h"
#include "Log.h"
#include "PasswordComponents.h"
#include "Translation.h"
#include "WaylandDisplay.h"
#include "X11Support.h"

namespace {
int cursorCount = 0;

std::string SystemDirectory()
{
    // A variable that is set but empty counts as unset.
    if (const char* dir = std::getenv("QELM_SYSTEM_DIR"); dir && *dir)
        return dir;
    std::error_code error;
    auto program = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error)
        return {};
    // Two steps up from the executable: /opt/x/bin/prog gives /opt/x, to which the directory name
    // is added.
    return (program.parent_path().parent_path() / QELM_SYSTEM_DIR_NAME).lexically_normal().string();
}
}  // namespace

// The full-screen saver is the one thing that runs natively on Wayland: it counts as a
// window of every class.
HWND FindWindowA(const char* className, const char*)
{
    if (HWND window = static_cast<HWND>(x11::FindClientByClass(className)))
        return window;
    return WaylandSaverRunning() ? WaylandSaverWindow : 0;
}

BOOL ShowWindow(HWND window, int command)
{
    if (Application && window == Application->Handle()) {
        Application->SetShowMainFormOnTaskBar(command != SW_HIDE);
        return true;
    }
    if (command == SW_SHOW)
        return CurrentDisplay().ShowHost(window);
    // Hiding any window but the application's does nothing and reports failure.
    return false;
}

BOOL GetWindowRect(HWND window, TRect* rect) { return CurrentDisplay().HostRect(window, *rect); }

BOOL IsWindow(HWND window) { return CurrentDisplay().HostExists(window); }

int ShowCursor(BOOL show)
{
    bool wasHidden = cursorCount < 0;
    cursorCount += show ? 1 : -1;
    bool hidden = cursorCount < 0;
    // Qt stacks override cursors, so only crossing between 0 and -1 touches the stack. Hiding
    // twice from 0 pushes once at -1; showing twice pops once, on the return to 0.
    if (hidden && !wasHidden)
        QGuiApplication::setOverrideCursor(Qt::BlankCursor);
    else if (!hidden && wasHidden)
        QGuiApplication::restoreOverrideCursor();
    return cursorCount;
}

BOOL GetCursorPos(TPoint* point) { return CurrentDisplay().PointerPosition(*point); }

BOOL GetVersionExA(OSVERSIONINFOA* info)
{
    if (!info || info->dwOSVersionInfoSize != sizeof(OSVERSIONINFOA))
        return false;
    // The size field stays as the caller set it; the 144 bytes after it are cleared, so the fields
    // not set below read as 0.
    std::memset(reinterpret_cast<char*>(info) + sizeof info->dwOSVersionInfoSize, 0,
                sizeof *info - sizeof info->dwOSVersionInfoSize);
    info->dwMajorVersion = 4;
    info->dwPlatformId = 1;
    return true;
}

unsigned GetSystemDirectoryA(char* buffer, unsigned size)
{
    std::string dir = SystemDirectory();
    // The size returned here counts the terminating null, the one returned on success does not; a
    // result of at least size therefore means that nothing was written.
    if (dir.size() + 1 > size)
        return static_cast<unsigned>(dir.size() + 1);
    std::memcpy(buffer, dir.c_str(), dir.size() + 1);
    return static_cast<unsigned>(dir.size());
}

HMODULE LoadLibraryA(const char* path)
{
    // dlopen would look for a name without a slash in the library search path.
    if (!path || path[0] != '/')
        return nullptr;
    return dlopen(path, RTLD_NOW | RTLD_LOCAL);
}

FARPROC GetProcAddress(HMODULE module, const char* name) { return module ? dlsym(module, name) : nullptr; }

BOOL FreeLibrary(HMODULE module) { return module && dlclose(module) == 0; }

void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

std::string SystemComponentPath(const char* fileName)
{
    char directory[MAX_PATH];
    unsigned length = GetSystemDirectoryA(directory, MAX_PATH);
    if (length == 0 || length >= MAX_PATH)
        return {};
    std::string path = std::string(directory) + "/" + fileName;
    // With a directory of 250 characters, MPR.DLL gives 258 and fits; PASSWORD.CPL gives 263 and
    // yields the empty string.
    return path.size() < MAX_PATH ? path : std::string();
}

void CallPasswordComponent(const char* fileName, const char* entry, const TComponentFaultWords& words,
                           const std::function<void(FARPROC)>& call)
{
    const std::string path = SystemComponentPath(fileName);
    // Frees the library on every way out, also when call throws; the entry's address is valid only
    // during call.
    const std::unique_ptr<void, BOOL (*)(HMODULE)> component(path.empty() ? nullptr : LoadLibraryA(path.c_str()),
                                                             FreeLibrary);
    if (!component) {
        LogLine(FillIn(words.noComponent, {path}));
        return;
    }
    if (FARPROC address = GetProcAddress(component.get(), entry))
        call(address);
    else
        LogLine(FillIn(words.noEntry, {path, entry}));
}
