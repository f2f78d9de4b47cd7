// The password dialogs, as the components show them, in the user's language.
#include <QLabel>
#include <QPushButton>

#include "Locale.h"
#include "PasswordHarness.h"

namespace {

// Opens the change dialog and the prompt once per locale and compares what they show with a table
// of expected texts. Labels gathers the non-empty label texts in the order findChildren returns
// them, so a row of the table must list them in that order too. A failed comparison names the
// locale of its row.
QStringList Labels(QDialog& dialog)
{
    QStringList texts;
    for (QLabel* label : dialog.findChildren<QLabel*>())
        if (!label->text().isEmpty())
            texts << label->text();
    return texts;
}

struct Language {
    const char* lang;
    QStringList changeLabels;
    QString oldPasswordWrong;
    QStringList promptLabels;
    QString cancel;
};

// The C locale expects the same texts as ja_JP.UTF-8: with no language chosen, the dialogs speak
// Japanese.
const Language Languages[] = {
    {"C",
     {"スクリーン セーバーのパスワードを変更します。",
      "古いパスワード:", "新しいパスワード:", "新しいパスワードの確認:"},
     "古いパスワードが違います。",
     {"パスワード:", "スクリーン セーバーのパスワードを入力してください。"},
     "キャンセル"},
    {"ja_JP.UTF-8",
     {"スクリーン セーバーのパスワードを変更します。",
      "古いパスワード:", "新しいパスワード:", "新しいパスワードの確認:"},
     "古いパスワードが違います。",
     {"パスワード:", "スクリーン セーバーのパスワードを入力してください。"},
     "キャンセル"},
    {"en_US.UTF-8",
     {"Change the screen saver password.", "Old password:", "New password:", "Confirm new password:"},
     "The old password is wrong.",
     {"Password:", "Enter the screen saver password."},
     "Cancel"},
};

using PasswordLanguageTest = PasswordTest;

TEST_F(PasswordLanguageTest, BothDialogsSpeakTheLocalesLanguage)
{
    StorePassword("apple");
    for (const Language& language : Languages) {
        SCOPED_TRACE(language.lang);
        ScopedLocale locale(language.lang);
        {
            // The inner block ends this driver before the next one is made: its destructor checks
            // that both steps ran, and two live drivers would poll for the same dialogs.
            DialogDriver driver;
            driver
                .Then([&](QDialog& dialog) {
                    EXPECT_EQ(Labels(dialog), language.changeLabels);
                    EXPECT_EQ(Button(dialog, "cancel")->text(), language.cancel);
                    Type(dialog, "oldPassword", "pear");
                    Type(dialog, "newPassword", "banana");
                    Type(dialog, "confirmPassword", "banana");
                    Press(dialog, "ok");
                })
                .Then([&](QDialog& dialog) {
                    EXPECT_EQ(Message(dialog), language.oldPasswordWrong);
                    Press(dialog, "cancel");
                });
            // The wrong old password and the cancel leave "apple" stored, so the prompt below
            // still has a password to ask for.
            EXPECT_NE(CallPwdChangePasswordA("SCRSAVE"), 0u);
        }

        DialogDriver driver;
        driver.Then([&](QDialog& dialog) {
            EXPECT_EQ(Labels(dialog), language.promptLabels);
            EXPECT_EQ(Button(dialog, "cancel")->text(), language.cancel);
            Press(dialog, "cancel");
        });
        EXPECT_FALSE(CallVerifyScreenSavePwd());
    }
}

}  // namespace
