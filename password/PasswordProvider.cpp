// MPR.DLL: the password provider of the password mode.
#include <QApplication>
#include <QWindow>
#include <cstring>
#include <memory>
#include <sodium.h>
#include <type_traits>

#include "ChangePasswordDialog.h"
#include "ComponentEntry.h"
#include "PasswordComponents.h"
#include "PasswordStore.h"
#include "X11Support.h"

namespace {

enum ChangeResult : DWORD { Changed = 0, Cancelled = 1, OtherPasswordKind = 2, CannotStart = 3 };

// The parent belongs to another program: the dialog can only be made transient for it.
std::unique_ptr<QWindow> ForeignParent(HWND parent)
{
    if (!x11::WindowExists(parent))
        return nullptr;
    return std::unique_ptr<QWindow>(QWindow::fromWinId(parent));
}

DWORD ChangeScreenSaverPassword(HWND parent)
{
    if (sodium_init() < 0 || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return CannotStart;
    const std::unique_ptr<QWindow> owner = ForeignParent(parent);
    ChangePasswordDialog dialog(ReadStoredPassword());
    if (owner) {
        dialog.winId();
        dialog.windowHandle()->setTransientParent(owner.get());
    }
    return dialog.exec() == QDialog::Accepted ? Changed : Cancelled;
}

}  // namespace

QELM_COMPONENT_ENTRY DWORD PwdChangePasswordA(const char* passwordKind, HWND parent, DWORD, DWORD)
{
    if (!passwordKind || std::strcmp(passwordKind, "SCRSAVE") != 0)
        return OtherPasswordKind;
    try {
        return ChangeScreenSaverPassword(parent);
    } catch (...) {  // nothing may cross into a caller that knows no C++
        return CannotStart;
    }
}

static_assert(std::is_same_v<decltype(&PwdChangePasswordA), PwdChangePasswordAProc>);
