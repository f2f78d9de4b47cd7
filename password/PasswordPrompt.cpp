#include "PasswordPrompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <exception>

#include "DialogStyle.h"
#include "Log.h"
#include "PasswordStore.h"
#include "RetryDelay.h"
#include "SecretText.h"
#include "Translation.h"

namespace {

constexpr int CountdownTickMs = 100;

QString RetryMessage(const RetryState& state, std::chrono::milliseconds wait)
{
    if (state.failures == 0)
        return {};
    if (wait.count() <= 0)
        return QString::fromStdString(Tr("PasswordPrompt", "パスワードが違います。"));
    const auto seconds = std::chrono::ceil<std::chrono::seconds>(wait).count();
    return QString::fromStdString(Tr("PasswordPrompt", "パスワードが違います。あと %1 秒お待ちください。"))
        .arg(seconds);
}

}  // namespace

PasswordPrompt::PasswordPrompt(std::string hash, QWidget* saverWindow)
    : QDialog(saverWindow), hash_(std::move(hash))
{
    ApplyDialogStyle(*this);
    setWindowFlag(Qt::WindowStaysOnTopHint);

    password_ = MakePasswordField(*this, "password");
    auto* caption = new QLabel(QString::fromStdString(Tr("PasswordPrompt", "パスワード:")), this);
    caption->setBuddy(password_);
    message_ = new QLabel(this);
    message_->setObjectName(QStringLiteral("message"));

    auto* grid = new QGridLayout;
    const QString intro =
        QString::fromStdString(Tr("PasswordPrompt", "スクリーン セーバーのパスワードを入力してください。"));
    grid->addWidget(new QLabel(intro, this), 0, 0, 1, 2);
    grid->addWidget(caption, 1, 0);
    grid->addWidget(password_, 1, 1);
    grid->addWidget(message_, 2, 0, 1, 2);

    ok_ = ArrangeWithButtons(*this, grid);
    connect(ok_, &QPushButton::clicked, this, [this] { OkClicked(); });

    countdown_.setInterval(CountdownTickMs);
    connect(&countdown_, &QTimer::timeout, this, [this] { ShowRetryState(); });
    ShowRetryState();
    password_->setFocus();
}

// Centred once its size is final, which is only at the first show.
void PasswordPrompt::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(*this, parentWidget() ? parentWidget()->screen() : nullptr);
    activateWindow();
}

void PasswordPrompt::ShowRetryState()
{
    const RetryState state = LoadRetryState();
    const std::chrono::milliseconds wait = RemainingWait(state, RetryClock::now());
    message_->setText(RetryMessage(state, wait));
    ok_->setEnabled(wait.count() == 0);
    if (wait.count() > 0)
        countdown_.start();
    else
        countdown_.stop();
}

// An exception must not cross Qt's event loop: it is said on standard error, and the lock
// stays shut.
void PasswordPrompt::OkClicked()
{
    try {
        CheckTypedPassword();
    } catch (const std::exception& error) {
        RefuseAfter(error.what());
    } catch (...) {
        RefuseAfter("an unknown error");
    }
}

// The typed password is never part of what is said.
void PasswordPrompt::RefuseAfter(const std::string& error)
{
    LogLine("the password could not be checked (" + error + "); the lock stays shut");
    reject();
}

// The delay is checked again here, not only through the button: a click that slipped
// past the button's state must not try a password early.
void PasswordPrompt::CheckTypedPassword()
{
    RetryState state = LoadRetryState();
    if (RemainingWait(state, RetryClock::now()).count() > 0)
        return ShowRetryState();
    const SecretText typed = SecretText::TakeFrom(*password_);
    if (PasswordMatches(hash_, typed)) {
        SaveRetryState({});
        accept();
        return;
    }
    state.failures += 1;
    state.lastFailure = RetryClock::now();
    SaveRetryState(state);
    reject();
}

void PasswordPrompt::done(int result)
{
    SecretText::TakeFrom(*password_);
    countdown_.stop();
    QDialog::done(result);
}
