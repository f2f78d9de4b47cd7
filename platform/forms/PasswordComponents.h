// The two password components that the program loads from the system directory, the
// password provider (password mode) and the password check (close query): their entries and
// the one way both are loaded and called.
#pragma once

#include <functional>
#include <string>

#include "Windows.h"

inline constexpr const char* PasswordProviderFile = "MPR.DLL";
inline constexpr const char* PasswordProviderEntry = "PwdChangePasswordA";
inline constexpr const char* PasswordCheckFile = "PASSWORD.CPL";
inline constexpr const char* PasswordCheckEntry = "VerifyScreenSavePwd";

// ("SCRSAVE", parent window, 0, 0); the program ignores the result.
using PwdChangePasswordAProc = DWORD (*)(const char* passwordKind, HWND parent, DWORD reserved1, DWORD reserved2);
// Non-zero when the user proved to know the password.
using VerifyScreenSavePwdProc = BOOL (*)(HWND saverWindow);

// The component's full path in the system directory, or "" when it would not fit MAX_PATH.
std::string SystemComponentPath(const char* fileName);

// What a caller says on standard error when a component cannot serve it, each ending in what
// follows for the caller: "%1" is the component's path, "%2" the entry it lacks.
struct TComponentFaultWords {
    const char* noComponent;
    const char* noEntry;
};

// Loads the component fileName from the system directory, hands its entry to call, and frees
// the component again. When the component or the entry is missing, that is said in the
// caller's words and call is not made.
void CallPasswordComponent(const char* fileName, const char* entry, const TComponentFaultWords& words,
                           const std::function<void(FARPROC)>& call);
