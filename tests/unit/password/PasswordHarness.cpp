/*
 * Calls the password components through their exported entries, as a loading program would, while
 * a timer plays the user in the dialogs they open. A test queues steps on a DialogDriver and then
 * makes the call, which blocks in the dialog's own event loop; the timer fires inside that loop
 * and hands the active dialog to the next step. Steps act through simulated keys and clicks on
 * widgets found by object name. The fixture points the loader at the built components and clears
 * the retry state around each test.
 */
#include "PasswordHarness.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <cstdlib>

#include "PasswordComponents.h"
#include "PasswordStore.h"
#include "Registry.h"
#include "RetryDelay.h"
#include "SecretText.h"

namespace {

// Holds a component loaded for the length of one call. A missing file or entry leaves proc() null,
// which callers must check.
template <class Proc>
class LoadedEntry {
public:
    LoadedEntry(const char* file, const char* entry)
    {
        module_ = LoadLibraryA(SystemComponentPath(file).c_str());
        if (module_)
            proc_ = reinterpret_cast<Proc>(GetProcAddress(module_, entry));
    }
    ~LoadedEntry()
    {
        if (module_)
            FreeLibrary(module_);
    }
    // A copy would free the same module twice.
    LoadedEntry(const LoadedEntry&) = delete;
    LoadedEntry& operator=(const LoadedEntry&) = delete;

    Proc proc() const { return proc_; }

private:
    HMODULE module_ = nullptr;
    Proc proc_ = nullptr;
};

}  // namespace

DWORD CallPwdChangePasswordA(const char* passwordKind, HWND parent)
{
    LoadedEntry<PwdChangePasswordAProc> entry(PasswordProviderFile, PasswordProviderEntry);
    if (!entry.proc()) {
        ADD_FAILURE() << "no " << PasswordProviderEntry << " in " << SystemComponentPath(PasswordProviderFile);
        // Any nonzero value would do: a test expecting 0 fails on it, and one expecting a refusal
        // has already failed through ADD_FAILURE.
        return 0xDEAD;
    }
    return entry.proc()(passwordKind, parent, 0, 0);
}

BOOL CallVerifyScreenSavePwd(HWND saverWindow)
{
    LoadedEntry<VerifyScreenSavePwdProc> entry(PasswordCheckFile, PasswordCheckEntry);
    if (!entry.proc()) {
        ADD_FAILURE() << "no " << PasswordCheckEntry << " in " << SystemComponentPath(PasswordCheckFile);
        return -1;
    }
    // The result is computed before entry is destroyed, so the module is unloaded only after the
    // call has returned.
    return entry.proc()(saverWindow);
}

DialogDriver::DialogDriver()
{
    QObject::connect(&poll_, &QTimer::timeout, [this] { Poll(); });
    poll_.start(10);
}

DialogDriver::~DialogDriver()
{
    // Destroying the driver is what checks the script, so it should go out of scope while its test
    // is still running.
    poll_.stop();
    EXPECT_TRUE(steps_.empty()) << steps_.size() << " dialog steps never ran";
    EXPECT_EQ(unexpected_, 0) << "dialogs opened that the test did not expect";
}

DialogDriver& DialogDriver::Then(Step step)
{
    steps_.push_back(std::move(step));
    return *this;
}

// busy_: a step may run the event loop itself (WaitUntil) and must not be re-entered.
void DialogDriver::Poll()
{
    // Null when no modal widget is active or when it is not a QDialog; the step then waits for a
    // later tick.
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog || busy_)
        return;
    busy_ = true;
    if (!steps_.empty()) {
        // Taken off the queue before it runs, so a step runs only once even if it closes the
        // dialog.
        Step step = std::move(steps_.front());
        steps_.pop_front();
        stepped_ = dialog;
        sinceStep_.start();
        step(*dialog);
    } else if (dialog != stepped_ || sinceStep_.hasExpired(30000)) {
        // With no steps left, the last dialog served gets 30 seconds to close, and a different one
        // gets none. Rejecting it lets the blocked call return, so the test fails instead of
        // hanging.
        ++unexpected_;
        dialog->reject();
    }
    busy_ = false;
}

QLineEdit* Field(QDialog& dialog, const char* name) { return dialog.findChild<QLineEdit*>(name); }

QPushButton* Button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

QString Message(QDialog& dialog)
{
    auto* label = dialog.findChild<QLabel*>("message");
    return label ? label->text() : QString();
}

void Type(QDialog& dialog, const char* field, const QString& text)
{
    QLineEdit* edit = Field(dialog, field);
    // ASSERT leaves only this function; the step that called it goes on with its next line.
    ASSERT_NE(edit, nullptr) << field;
    // keyClicks knows ASCII only; other characters arrive as key events with their text.
    for (QChar character : text) {
        if (character.unicode() < 0x80)
            QTest::keyClick(edit, character.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, edit, Qt::Key_unknown, QString(character), Qt::NoModifier);
    }
}

void Press(QDialog& dialog, const char* button)
{
    QPushButton* target = Button(dialog, button);
    ASSERT_NE(target, nullptr) << button;
    QTest::mouseClick(target, Qt::LeftButton);
}

bool WaitUntil(const std::function<bool()>& condition, int milliseconds)
{
    QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // limit of 0. Processing events in between keeps dialogs and timers alive.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(5);
    }
    return true;
}

void PasswordTest::SetUp()
{
    setenv("QELM_SYSTEM_DIR", QELM_BUILD_SYSTEM_DIR, 1);
    // Wrong passwords entered by one test must not affect the next, so the retry state is cleared
    // here and again in TearDown.
    SaveRetryState({});
}

void PasswordTest::TearDown()
{
    unsetenv("QELM_SYSTEM_DIR");
    SaveRetryState({});
}

// Sets the password directly, without a dialog, so no driver is needed.
void PasswordTest::StorePassword(const char* password) { SetPassword(SecretText::FromUtf8(password)); }

int PasswordTest::UsePasswordFlag() const
{
    TRegistry registry;
    // -1 stands for a missing key or value, which tests tell apart from a stored 0.
    if (!registry.OpenKey("control panel\\desktop", false) || !registry.ValueExists("ScreenSaveUsePassword"))
        return -1;
    return registry.ReadInteger("ScreenSaveUsePassword");
}

std::string PasswordTest::HashFile() const { return PasswordFilePath(); }
