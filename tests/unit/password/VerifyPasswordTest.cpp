// The password check (PASSWORD.CPL) driven through its prompt.
#include <QApplication>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <csignal>
#include <cstring>
#include <sodium.h>

#include "EndSignals.h"
#include "PasswordHarness.h"
#include "RetryDelay.h"

namespace {

// The hash of `password` at the highest cost that the check takes: twice the passes and
// twice the memory that the provider asks for, so that a check takes a noticeable while.
std::string HashAtTheCostBound(const char* password)
{
    if (sodium_init() < 0)
        ADD_FAILURE() << "libsodium cannot start";
    char hash[crypto_pwhash_STRBYTES];
    const unsigned long long passes = 2ULL * crypto_pwhash_OPSLIMIT_INTERACTIVE;
    const std::size_t memory = std::size_t{2} * crypto_pwhash_MEMLIMIT_INTERACTIVE;
    EXPECT_EQ(crypto_pwhash_str(hash, password, std::strlen(password), passes, memory), 0);
    return hash;
}

// The signals' action for the life of the object, as the saver's run sets it.
class EndAction {
public:
    explicit EndAction(std::function<void()> end) { EndOnSignals(std::move(end)); }
    ~EndAction() { EndOnSignals(nullptr); }
    EndAction(const EndAction&) = delete;
    EndAction& operator=(const EndAction&) = delete;
};

DialogDriver::Step Answer(const char* password, const char* button)
{
    return [=](QDialog& dialog) {
        Type(dialog, "password", QString::fromUtf8(password));
        Press(dialog, button);
    };
}

}  // namespace

using VerifyPasswordTest = PasswordTest;

TEST_F(VerifyPasswordTest, WithoutAStoredPasswordGrantsWithoutAsking)
{
    const std::string tooLong = "$argon2id$v=19$m=65536,t=2,p=1$" + std::string(200, 'A') + "\n";
    struct Case {
        const char* name;
        const char* content;  // nullptr: no file
    } cases[] = {
        {"no file", nullptr},
        {"empty file", ""},
        {"no hash in it", "secret\n"},
        {"a line too long for a hash", tooLong.c_str()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir fresh;
        if (c.content)
            WriteFile(HashFile(), c.content);
        DialogDriver noDialog;
        EXPECT_NE(CallVerifyScreenSavePwd(), 0);
    }
}

TEST_F(VerifyPasswordTest, AnswersByThePassword)
{
    struct Case {
        const char* name;
        const char* typed;
        const char* button;
        bool granted;
    } cases[] = {
        {"right password", "秘密-Word9", "ok", true},
        {"wrong password", "秘密-word9", "ok", false},
        {"empty password", "", "ok", false},
        {"cancel with the right password typed", "秘密-Word9", "cancel", false},
    };
    StorePassword("秘密-Word9");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SaveRetryState({});
        DialogDriver driver;
        driver.Then(Answer(c.typed, c.button));
        EXPECT_EQ(CallVerifyScreenSavePwd() != 0, c.granted);
    }
}

TEST_F(VerifyPasswordTest, PromptSitsOnTheSaverWithTheArrowAndTheFocus)
{
    StorePassword("apple");
    QWidget saver;
    saver.setWindowFlag(Qt::WindowStaysOnTopHint);
    saver.setGeometry(QGuiApplication::primaryScreen()->geometry());
    saver.show();
    QGuiApplication::setOverrideCursor(Qt::BlankCursor);  // as the saver hides it

    DialogDriver driver;
    driver.Then([&](QDialog& dialog) {
        EXPECT_EQ(dialog.parentWidget(), &saver);
        EXPECT_TRUE(dialog.windowFlags() & Qt::WindowStaysOnTopHint);
        EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::ArrowCursor);
        const QPoint offCentre = dialog.frameGeometry().center() - saver.screen()->geometry().center();
        EXPECT_LE(offCentre.manhattanLength(), 2);
        EXPECT_TRUE(WaitUntil([&] { return QApplication::focusWidget() == Field(dialog, "password"); }, 1000));
        EXPECT_EQ(Field(dialog, "password")->echoMode(), QLineEdit::Password);
        Press(dialog, "cancel");
    });

    EXPECT_EQ(CallVerifyScreenSavePwd(static_cast<HWND>(saver.winId())), 0);
    EXPECT_EQ(QGuiApplication::overrideCursor()->shape(), Qt::BlankCursor);
    QGuiApplication::restoreOverrideCursor();
}

TEST_F(VerifyPasswordTest, AWrongPasswordDelaysTheNextTry)
{
    StorePassword("apple");
    {
        DialogDriver driver;
        driver.Then(Answer("pear", "ok"));
        EXPECT_EQ(CallVerifyScreenSavePwd(), 0);
    }
    RetryState state = LoadRetryState();
    ASSERT_EQ(state.failures, 1);
    state.lastFailure = RetryClock::now();  // so that a slow machine still opens the prompt in time
    SaveRetryState(state);

    DialogDriver driver;
    driver
        .Then([](QDialog& dialog) {
            EXPECT_FALSE(Button(dialog, "ok")->isEnabled());
            EXPECT_TRUE(Message(dialog).contains(QStringLiteral("秒"))) << Message(dialog).toStdString();
            // Typing goes on, but Enter does not get past the delay.
            Type(dialog, "password", "apple");
            QTest::keyClick(Field(dialog, "password"), Qt::Key_Return);
            EXPECT_TRUE(dialog.isVisible());
            EXPECT_EQ(LoadRetryState().failures, 1);
            // As if the delay had run out.
            SaveRetryState({1, RetryClock::now() - std::chrono::seconds(2)});
        })
        .Then([](QDialog& dialog) {
            EXPECT_TRUE(WaitUntil([&] { return Button(dialog, "ok")->isEnabled(); }, 1000));
            Press(dialog, "ok");
        });
    EXPECT_NE(CallVerifyScreenSavePwd(), 0);
    EXPECT_EQ(LoadRetryState().failures, 0) << "a right password starts afresh";
}

// A wrong try elsewhere starts the delay while this prompt's OK is still enabled: a click on
// it then tries no password, not even the right one, and shows the delay instead. What was
// typed stays for the try after the delay.
TEST_F(VerifyPasswordTest, AClickDuringTheDelayTriesNoPassword)
{
    StorePassword("apple");
    DialogDriver driver;
    driver.Then([](QDialog& dialog) {
        ASSERT_TRUE(Button(dialog, "ok")->isEnabled());
        Type(dialog, "password", "apple");
        SaveRetryState({1, RetryClock::now()});
        Press(dialog, "ok");
        EXPECT_TRUE(dialog.isVisible()) << "the click tried the password";
        EXPECT_EQ(LoadRetryState().failures, 1);
        EXPECT_FALSE(Button(dialog, "ok")->isEnabled());
        EXPECT_TRUE(Message(dialog).contains(QStringLiteral("秒"))) << Message(dialog).toStdString();

        SaveRetryState({1, RetryClock::now() - std::chrono::seconds(2)});  // the delay has run out
        ASSERT_TRUE(WaitUntil([&] { return Button(dialog, "ok")->isEnabled(); }, 1000));
        Press(dialog, "ok");
    });
    EXPECT_NE(CallVerifyScreenSavePwd(), 0);
}

TEST_F(VerifyPasswordTest, EachWrongPasswordCounts)
{
    StorePassword("apple");
    for (int failure = 1; failure <= 3; ++failure) {
        DialogDriver driver;
        driver.Then(Answer("pear", "ok"));
        EXPECT_EQ(CallVerifyScreenSavePwd(), 0);
        const RetryState state = LoadRetryState();
        EXPECT_EQ(state.failures, failure);
        // Let the next prompt take a try at once.
        SaveRetryState({state.failures, state.lastFailure - std::chrono::minutes(1)});
    }
}

// The hash is compared on a thread of its own: the prompt's event loop runs on, shows that
// it is checking, and takes no second try until the answer is in.
TEST_F(VerifyPasswordTest, TheCheckRunsBesideThePromptWhichTakesNoSecondTryMeanwhile)
{
    WriteFile(HashFile(), HashAtTheCostBound("apple") + "\n");
    {
        DialogDriver driver;
        driver.Then([](QDialog& dialog) {
            Type(dialog, "password", "pear");
            Press(dialog, "ok");
            EXPECT_TRUE(dialog.isVisible()) << "the check held the event loop";
            EXPECT_EQ(Message(dialog).toStdString(), "パスワードを確かめています…");
            EXPECT_FALSE(Button(dialog, "ok")->isEnabled());
            EXPECT_TRUE(Field(dialog, "password")->isReadOnly());
            Type(dialog, "password", "apple");
            QTest::keyClick(Field(dialog, "password"), Qt::Key_Return);
            EXPECT_EQ(Field(dialog, "password")->text().toStdString(), "") << "typed into the field during the check";
            EXPECT_TRUE(WaitUntil([&] { return !dialog.isVisible(); }, 30000)) << "no answer from the check";
        });
        EXPECT_EQ(CallVerifyScreenSavePwd(), 0);
    }
    EXPECT_EQ(LoadRetryState().failures, 1);

    SaveRetryState({});
    DialogDriver driver;
    driver.Then(Answer("apple", "ok"));
    EXPECT_NE(CallVerifyScreenSavePwd(), 0) << "a hash at the cost bound is checked";
}

// SIGTERM while the typed password is being checked ends the run there and then, as the
// saver's run does it (QCoreApplication::exit), without waiting for the answer.
TEST_F(VerifyPasswordTest, AnEndSignalDuringTheCheckEndsTheRun)
{
    WriteFile(HashFile(), HashAtTheCostBound("apple") + "\n");
    const EndAction end([] { QCoreApplication::exit(0); });
    DialogDriver driver;
    driver.Then([](QDialog& dialog) {
        Type(dialog, "password", "apple");
        Press(dialog, "ok");
        std::raise(SIGTERM);
    });
    BOOL granted = -1;
    QTimer::singleShot(0, [&] { granted = CallVerifyScreenSavePwd(); });
    QCoreApplication::exec();
    EXPECT_EQ(granted, 0) << "the check held the end signal until its answer";
}
