// The Win32 calls the program makes, mapped onto X11 and POSIX.
#pragma once

#include <cstdint>

#include "Types.h"

using BOOL = int;
using DWORD = std::uint32_t;
using HWND = std::uint32_t;  // an X11 window id
using HMODULE = void*;
using FARPROC = void*;

constexpr int SW_HIDE = 0;
constexpr int SW_SHOW = 5;

constexpr unsigned WM_CLOSE = 0x0010;
constexpr unsigned WM_SYSCOMMAND = 0x0112;
constexpr unsigned SC_SCREENSAVE = 0xF140;

constexpr std::uint32_t WS_POPUP = 0x80000000u;
constexpr std::uint32_t WS_CHILD = 0x40000000u;

constexpr unsigned MAX_PATH = 260;

// A top-level client window (directly under the root or inside a window manager's frame)
// whose WM_CLASS class is className; else WaylandSaverWindow while a full-screen saver runs
// natively in this Wayland session; 0 when there is neither.
HWND FindWindowA(const char* className, const char* windowName);
// No X11 id (those stay below 2^29): the Wayland saver, which has no X11 window.
constexpr HWND WaylandSaverWindow = 0xFFFFFFFFu;
// SW_SHOW maps a window; SW_HIDE on the application's handle removes it from the taskbar.
BOOL ShowWindow(HWND window, int command);
// The window's outer rectangle in root coordinates. Fails cleanly for an id that names no window.
BOOL GetWindowRect(HWND window, TRect* rect);
// True when the id names a window of the X display.
BOOL IsWindow(HWND window);

// A display counter as on Windows: the cursor is hidden over our windows while it is below 0.
int ShowCursor(BOOL show);
BOOL GetCursorPos(TPoint* point);

struct OSVERSIONINFOA {
    DWORD dwOSVersionInfoSize;
    DWORD dwMajorVersion;
    DWORD dwMinorVersion;
    DWORD dwBuildNumber;
    DWORD dwPlatformId;
    char szCSDVersion[128];
};
static_assert(sizeof(OSVERSIONINFOA) == 148);

// Reports platform id 1: no system service checks a screen-saver password for us, so the
// saver's own close query applies. Fails unless dwOSVersionInfoSize is 148.
BOOL GetVersionExA(OSVERSIONINFOA* info);

// Where the password components live: $QELM_SYSTEM_DIR, else lib/qelm beside the program's
// bin folder. Returns the length written, or the size needed when the buffer is too small.
unsigned GetSystemDirectoryA(char* buffer, unsigned size);

// Absolute paths only: a relative name is never searched for. Null on failure.
HMODULE LoadLibraryA(const char* path);
FARPROC GetProcAddress(HMODULE module, const char* name);
BOOL FreeLibrary(HMODULE module);

void Sleep(DWORD milliseconds);
