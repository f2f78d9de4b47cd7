// The prompt of the close query: one password field above the saver window. OK with the
// right password accepts, a wrong one rejects and counts towards the retry delay; while
// the delay runs, OK stays disabled and a countdown shows, but typing goes on.
#pragma once

#include <QDialog>
#include <QTimer>
#include <string>

class QLabel;
class QLineEdit;
class QPushButton;

class PasswordPrompt : public QDialog {
public:
    PasswordPrompt(std::string hash, QWidget* saverWindow);

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OkClicked();
    void CheckTypedPassword();
    void RefuseAfter(const std::string& error);
    void ShowRetryState();

    std::string hash_;
    QLineEdit* password_ = nullptr;
    QLabel* message_ = nullptr;
    QPushButton* ok_ = nullptr;
    QTimer countdown_;
};
