// The dialog of the password mode: the old password when one is set, then the new one
// twice. An empty new password removes the password. OK applies the change and closes;
// a refusal says why in the dialog, empties the fields and leaves it open.
#pragma once

#include <QDialog>
#include <optional>
#include <string>

#include "PasswordStore.h"

class QGridLayout;
class QLabel;
class QLineEdit;

class ChangePasswordDialog : public QDialog {
public:
    // currentHash: the stored hash, or nothing when no password is set.
    explicit ChangePasswordDialog(std::optional<std::string> currentHash, QWidget* parent = nullptr);
    // Also says why a password file that is there cannot be used.
    explicit ChangePasswordDialog(const StoredPassword& stored, QWidget* parent = nullptr);

protected:
    // Closing by any way wipes what was typed.
    void done(int result) override;

private:
    void OkClicked();
    void Apply();
    void Refuse(const QString& message);
    void WipeFields();
    QLineEdit* AddField(QGridLayout& grid, const QString& label, const char* objectName);

    std::optional<std::string> currentHash_;
    QLineEdit* oldPassword_ = nullptr;
    QLineEdit* newPassword_ = nullptr;
    QLineEdit* confirmPassword_ = nullptr;
    QLabel* message_ = nullptr;
};
