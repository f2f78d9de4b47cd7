// The entries of the two password components that the program loads from the system
// directory: the password provider (password mode) and the password check (close query).
#pragma once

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
