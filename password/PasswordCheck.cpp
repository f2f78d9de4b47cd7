// PASSWORD.CPL: the password check of the saver's close query.
#include <QApplication>
#include <QGuiApplication>
#include <sodium.h>
#include <type_traits>

#include "ComponentEntry.h"
#include "Log.h"
#include "PasswordComponents.h"
#include "PasswordPrompt.h"
#include "PasswordStore.h"
#include "Translation.h"

namespace {

// The saver hides the cursor with an override of its own; the prompt needs the arrow.
class ArrowCursorWhileOpen {
public:
    ArrowCursorWhileOpen() { QGuiApplication::setOverrideCursor(Qt::ArrowCursor); }
    ~ArrowCursorWhileOpen() { QGuiApplication::restoreOverrideCursor(); }
    ArrowCursorWhileOpen(const ArrowCursorWhileOpen&) = delete;
    ArrowCursorWhileOpen& operator=(const ArrowCursorWhileOpen&) = delete;
};

// Without libsodium or a widget application there is no way to ask: the lock stays shut.
bool UserKnowsPassword(HWND saverWindow)
{
    if (sodium_init() < 0)
        return false;
    const StoredPassword stored = ReadStoredPassword();
    if (!stored.problem.empty())
        LogLine(FillIn(Tr("PasswordCheck", "%1。パスワードは設定されていないものとして閉じます"), {stored.problem}));
    if (!stored.hash)
        return true;
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return false;
    ArrowCursorWhileOpen cursor;
    PasswordPrompt prompt(*stored.hash, QWidget::find(saverWindow));
    return prompt.exec() == QDialog::Accepted;
}

}  // namespace

QELM_COMPONENT_ENTRY BOOL VerifyScreenSavePwd(HWND saverWindow)
{
    try {
        return UserKnowsPassword(saverWindow);
    } catch (...) {  // nothing may cross into a caller that knows no C++
        return false;
    }
}

static_assert(std::is_same_v<decltype(&VerifyScreenSavePwd), VerifyScreenSavePwdProc>);
