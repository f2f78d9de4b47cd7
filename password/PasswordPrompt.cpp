#include "PasswordPrompt.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QThread>
#include <QVBoxLayout>
#include <exception>
#include <functional>
#include <optional>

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

PasswordPrompt::~PasswordPrompt()
{
    if (check_)
        check_->wait();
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
    if (Checking())
        return;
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
    RefusingOnError([this] { CheckTypedPassword(); });
}

// Nothing may cross Qt's event loop, and the lock stays shut. The typed password is never
// part of what is said.
void PasswordPrompt::RefusingOnError(const std::function<void()>& step)
{
    std::string error;
    try {
        step();
        return;
    } catch (const std::exception& caught) {
        error = caught.what();
    } catch (...) {
        error = "an unknown error";
    }
    LogLine("the password could not be checked (" + error + "); the lock stays shut");
    reject();
}

// The delay is checked again here, not only through the button: a click that slipped
// past the button's state must not try a password early. The typed text goes to the check's
// thread, which wipes it as soon as the hash has been compared.
void PasswordPrompt::CheckTypedPassword()
{
    if (Checking())
        return;
    const RetryState state = LoadRetryState();
    if (RemainingWait(state, RetryClock::now()).count() > 0)
        return ShowRetryState();
    std::optional<SecretText> typed = SecretText::TakeFrom(*password_);
    check_.reset(QThread::create([this, hash = hash_, typed = std::move(typed)]() mutable {
        matched_ = PasswordMatches(hash, *typed);
        typed.reset();
    }));
    connect(check_.get(), &QThread::finished, this, [this] { RefusingOnError([this] { TypedPasswordChecked(); }); });
    message_->setText(QString::fromStdString(Tr("PasswordPrompt", "パスワードを確かめています…")));
    ok_->setEnabled(false);
    password_->setReadOnly(true);
    check_->start();
}

void PasswordPrompt::TypedPasswordChecked()
{
    check_->wait();  // finished comes from the thread just before it ends
    check_.reset();
    password_->setReadOnly(false);
    if (matched_) {
        SaveRetryState({});
        accept();
        return;
    }
    RetryState state = LoadRetryState();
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
