// Shared by the password component tests: the real components loaded as the program loads
// them, and a driver that plays steps on the modal dialogs they open.
#pragma once

#include <QDialog>
#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>
#include <deque>
#include <functional>
#include <gtest/gtest.h>
#include <string>

#include "TestFiles.h"
#include "Windows.h"

class QLineEdit;
class QPushButton;

// Loads the component from the system directory, calls its entry and releases it again.
DWORD CallPwdChangePasswordA(const char* passwordKind, HWND parent = 0);
BOOL CallVerifyScreenSavePwd(HWND saverWindow = 0);

// Each poll of the event loop that finds a modal dialog runs the next step on it. A dialog
// that opens when no step is left is rejected and counted as unexpected, and so is one that
// a step left open (a password being checked) when it has not closed within half a minute;
// the destructor fails the test when steps are left or unexpected dialogs came.
class DialogDriver {
public:
    using Step = std::function<void(QDialog&)>;

    DialogDriver();
    ~DialogDriver();
    DialogDriver& Then(Step step);

private:
    void Poll();

    QTimer poll_;
    std::deque<Step> steps_;
    QPointer<QDialog> stepped_;  // the dialog of the last step
    QElapsedTimer sinceStep_;
    int unexpected_ = 0;
    bool busy_ = false;
};

QLineEdit* Field(QDialog& dialog, const char* name);
QPushButton* Button(QDialog& dialog, const char* name);
QString Message(QDialog& dialog);
void Type(QDialog& dialog, const char* field, const QString& text);
void Press(QDialog& dialog, const char* button);
// Runs the event loop until the condition holds or the time is up.
bool WaitUntil(const std::function<bool()>& condition, int milliseconds);

// A fresh Windows directory, the build's components, and no wrong tries remembered.
class PasswordTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Stores the password as the provider would, without its dialog.
    void StorePassword(const char* password);
    // The registry flag, or -1 when it is absent.
    int UsePasswordFlag() const;
    std::string HashFile() const;

    TempDir temp;
};
