// The prompt of the close query: one password field above the saver window. OK with the
// right password accepts, a wrong one rejects and counts towards the retry delay; while
// the delay runs, OK stays disabled and a countdown shows, but typing goes on.
// The typed password is checked on a thread of its own while the prompt's event loop runs
// on, so that the signals that end the program are acted on meanwhile; the prompt says it is
// checking and takes no other try until the answer is in.
#pragma once

#include <QDialog>
#include <QTimer>
#include <atomic>
#include <functional>
#include <memory>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;
class QThread;

class PasswordPrompt : public QDialog {
public:
    PasswordPrompt(std::string hash, QWidget* saverWindow);
    // Waits for a check that is still running: the stored hash bounds how long it takes.
    ~PasswordPrompt() override;
    PasswordPrompt(const PasswordPrompt&) = delete;
    PasswordPrompt& operator=(const PasswordPrompt&) = delete;

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OkClicked();
    void CheckTypedPassword();
    void RefusingOnError(const std::function<void()>& step);
    void TypedPasswordChecked();
    void ShowRetryState();
    bool Checking() const { return check_ != nullptr; }

    std::string hash_;
    QLineEdit* password_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer countdown_;
    std::unique_ptr<QThread> check_;
    std::atomic<bool> matched_{false};
};
