/*
 * Builds the form for changing the password and applies what was typed into it. A click on OK runs
 * OkClicked, which calls Apply; that checks the fields, then stores or removes the password and
 * closes the dialog. A failed check or a caught exception ends in Refuse, and the dialog stays
 * open for another try. oldPassword_ is null when no hash was given, so code that touches it tests
 * it first.
 */
#include "ChangePasswordDialog.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "DialogStyle.h"
#include "PasswordStore.h"
#include "SecretText.h"
#include "Translation.h"

ChangePasswordDialog::ChangePasswordDialog(std::optional<std::string> currentHash, QWidget* parent)
    : QDialog(parent), currentHash_(std::move(currentHash))
{
    ApplyDialogStyle(*this);

    auto* grid = new QGridLayout;
    const QString intro =
        QString::fromStdString(Tr("ChangePasswordDialog", "スクリーン セーバーのパスワードを変更します。"));
    grid->addWidget(new QLabel(intro, this), 0, 0, 1, 2);
    // The old-password field exists exactly when currentHash_ has a value; Apply relies on this
    // when it dereferences the hash.
    if (currentHash_)
        oldPassword_ =
            AddField(*grid, QString::fromStdString(Tr("ChangePasswordDialog", "古いパスワード:")), "oldPassword");
    newPassword_ =
        AddField(*grid, QString::fromStdString(Tr("ChangePasswordDialog", "新しいパスワード:")), "newPassword");
    confirmPassword_ = AddField(*grid, QString::fromStdString(Tr("ChangePasswordDialog", "新しいパスワードの確認:")),
                                "confirmPassword");
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));
    grid->addWidget(message_, grid->rowCount(), 0, 1, 2);

    QPushButton* ok = ArrangeWithButtons(*this, grid);
    connect(ok, &QPushButton::clicked, this, [this] { OkClicked(); });

    (oldPassword_ ? oldPassword_ : newPassword_)->setFocus();
}

ChangePasswordDialog::ChangePasswordDialog(const StoredPassword& stored, QWidget* parent)
    : ChangePasswordDialog(stored.hash, parent)
{
    // The delegated constructor has already created message_. A stored problem comes without a
    // hash, so no old password is asked for here.
    if (!stored.problem.empty())
        message_->setText(QString::fromStdString(
            FillIn(Tr("ChangePasswordDialog", "%1。新しいパスワードを設定すると、置き換えます。"), {stored.problem})));
}

QLineEdit* ChangePasswordDialog::AddField(QGridLayout& grid, const QString& label, const char* objectName)
{
    QLineEdit* field = MakePasswordField(*this, objectName);
    auto* caption = new QLabel(label, this);
    caption->setBuddy(field);
    // rowCount is one past the last used row. With the introduction in row 0, the fields land in
    // rows 1 to 3, or 1 and 2 without an old password.
    const int row = grid.rowCount();
    grid.addWidget(caption, row, 0);
    grid.addWidget(field, row, 1);
    return field;
}

// An exception must not cross Qt's event loop: whatever goes wrong is shown in the dialog.
void ChangePasswordDialog::OkClicked()
{
    try {
        Apply();
    } catch (const std::exception& error) {
        Refuse(QString::fromUtf8(error.what()));
    }
}

// Every field is taken (and so emptied) first, whatever the outcome.
void ChangePasswordDialog::Apply()
{
    std::optional<SecretText> old;
    if (oldPassword_)
        old.emplace(SecretText::TakeFrom(*oldPassword_));
    const SecretText wanted = SecretText::TakeFrom(*newPassword_);
    const SecretText again = SecretText::TakeFrom(*confirmPassword_);

    if (old && !PasswordMatches(*currentHash_, *old))
        return Refuse(QString::fromStdString(Tr("ChangePasswordDialog", "古いパスワードが違います。")));
    if (!wanted.SameAs(again))
        return Refuse(QString::fromStdString(Tr("ChangePasswordDialog", "新しいパスワードが一致しません。")));
    // Two empty fields match each other, so this is reached with an empty password only when both
    // were left blank.
    if (wanted.IsEmpty())
        RemovePassword();
    else
        SetPassword(wanted);
    accept();
}

void ChangePasswordDialog::Refuse(const QString& message)
{
    // Needed when an exception stopped Apply before it had taken every field.
    WipeFields();
    message_->setText(message);
    (oldPassword_ ? oldPassword_ : newPassword_)->setFocus();
}

void ChangePasswordDialog::WipeFields()
{
    for (QLineEdit* field : {oldPassword_, newPassword_, confirmPassword_})
        if (field)
            SecretText::TakeFrom(*field);
}

// accept and reject both end here, so the fields are emptied before the dialog hides.
void ChangePasswordDialog::done(int result)
{
    WipeFields();
    QDialog::done(result);
}
