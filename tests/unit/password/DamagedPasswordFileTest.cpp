// The password file as an unlucky or hostile user leaves it: edited on another system, cut
// short, replaced by a folder, a FIFO or a link to some other file.
#include <QLineEdit>
#include <filesystem>
#include <gmock/gmock.h>
#include <sys/stat.h>

#include "PasswordHarness.h"
#include "PasswordStore.h"
#include "SecretText.h"
#include "SpecialFiles.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const char* const Password = "秘密-Word9";

class DamagedPasswordFileTest : public PasswordTest {
protected:
    // The hash of Password, as the provider stores it, without its line end.
    std::string Hash()
    {
        StorePassword(Password);
        std::string hash = ReadFile(HashFile());
        hash.pop_back();
        return hash;
    }
};

DialogDriver::Step SetNewPassword(const char* password)
{
    return [=](QDialog& dialog) {
        Type(dialog, "newPassword", QString::fromUtf8(password));
        Type(dialog, "confirmPassword", QString::fromUtf8(password));
        Press(dialog, "ok");
    };
}

TEST_F(DamagedPasswordFileTest, WhiteSpaceAroundTheHashDoesNotMatter)
{
    const std::string hash = Hash();
    for (const std::string& content : {hash + "\r\n", "  " + hash + " \t\n", hash, hash + "\n\n\n"}) {
        SCOPED_TRACE(content);
        WriteFile(HashFile(), content);
        EXPECT_EQ(StoredPasswordHash(), hash);
    }

    // So the saver asks, rather than closing as if no password were set.
    WriteFile(HashFile(), hash + "\r\n");
    DialogDriver driver;
    driver.Then([](QDialog& prompt) {
        Type(prompt, "password", "wrong");
        Press(prompt, "ok");
    });
    EXPECT_EQ(CallVerifyScreenSavePwd(), 0);
}

// The saver cannot ask for a password it cannot check; locking the user out of the session
// would be worse. It closes as without a password and says why on stderr.
TEST_F(DamagedPasswordFileTest, AnUnusableFileCountsAsNoPasswordAndTheSaverSaysWhy)
{
    const std::string hash = Hash();
    // What the provider stores, with its costs raised: a damaged digit or a planted file.
    const auto withCosts = [&](const std::string& costs) {
        std::string raised = hash;
        raised.replace(raised.find("m=65536,t=2,"), 12, costs);
        return [=](const std::string& p) { WriteFile(p, raised + "\n"); };
    };
    const char* const tooCostly = "ハッシュの確認に時間かメモリがかかりすぎます (上限は t=4、m=131072)";
    struct Case {
        const char* name;
        std::function<void(const std::string&)> make;
        const char* reason;
    } cases[] = {
        {"empty", [](const std::string& p) { WriteFile(p, ""); }, "空です"},
        {"white space only", [](const std::string& p) { WriteFile(p, " \r\n"); }, "空です"},
        {"cut short", [&](const std::string& p) { WriteFile(p, hash.substr(0, 40) + "\n"); },
         "パスワードのハッシュではありません"},
        {"no hash", [](const std::string& p) { WriteFile(p, "secret\n"); }, "パスワードのハッシュではありません"},
        {"too large", [&](const std::string& p) { WriteFile(p, std::string(10000, ' ') + hash); },
         "パスワードのハッシュにしては大きすぎます"},
        {"a folder", [](const std::string& p) { fs::create_directories(p); }, "Is a directory"},
        {"a FIFO", MakeFifo, "通常のファイルではありません"},
        {"a link to a hash", [&](const std::string& p) {
             WriteFile(p + ".real", hash + "\n");
             fs::create_symlink(p + ".real", p);
         },
         "シンボリック リンクはたどりません"},
        {"a pass more than the bound", withCosts("m=65536,t=5,"), tooCostly},
        {"two thousand passes", withCosts("m=65536,t=2000,"), tooCostly},
        {"a KiB more than the bound", withCosts("m=131073,t=2,"), tooCostly},
        {"4 GiB and every pass there is", withCosts("m=4194304,t=4294967295,"), tooCostly},
        {"more passes than any count", withCosts("m=65536,t=99999999999999999999,"),
         "パスワードのハッシュではありません"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir fresh;
        fs::create_directories(fresh.ConfigDir());
        c.make(HashFile());
        FifoRescue rescue(HashFile());
        DialogDriver noDialog;
        ::testing::internal::CaptureStderr();

        EXPECT_NE(CallVerifyScreenSavePwd(), 0);

        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "qelm.scr: パスワードファイルを使えません: " + HashFile() + " (" + c.reason +
                      ")。パスワードは設定されていないものとして閉じます\n");
        EXPECT_FALSE(rescue.Rescued()) << "the check blocked";
    }
}

TEST_F(DamagedPasswordFileTest, TheChangeDialogSaysWhyAndANewPasswordReplacesTheFile)
{
    WriteFile(HashFile(), "");
    DialogDriver driver;
    driver.Then([&](QDialog& dialog) {
        EXPECT_EQ(Message(dialog).toStdString(), "パスワードファイルを使えません: " + HashFile() +
                                                     " (空です)。新しいパスワードを設定すると、置き換えます。");
        EXPECT_EQ(Field(dialog, "oldPassword"), nullptr) << "there is no old password to ask for";
        SetNewPassword(Password)(dialog);
    });

    EXPECT_EQ(CallPwdChangePasswordA("SCRSAVE"), 0u);
    const std::optional<std::string> stored = StoredPasswordHash();
    ASSERT_TRUE(stored);
    EXPECT_TRUE(PasswordMatches(*stored, SecretText::FromUtf8(Password)));
}

// Run as root, a write through the link would overwrite any file on the system.
TEST_F(DamagedPasswordFileTest, APlantedLinkIsNeverWrittenThrough)
{
    const std::string victim = temp.File("victim");
    WriteFile(victim, "precious\n");
    fs::permissions(victim, fs::perms(0644));
    fs::create_directories(temp.ConfigDir());
    fs::create_symlink(victim, HashFile());

    DialogDriver driver;
    driver.Then([&](QDialog& dialog) {
        EXPECT_THAT(Message(dialog).toStdString(), HasSubstr("シンボリック リンクはたどりません"));
        SetNewPassword(Password)(dialog);
    });
    driver.Then([&](QDialog& dialog) {
        EXPECT_EQ(Message(dialog).toStdString(), "パスワードファイルがシンボリック リンクなので、書き込みません: " +
                                                     HashFile() + " (リンクを消してから、もう一度設定してください)");
        Press(dialog, "cancel");
    });

    EXPECT_EQ(CallPwdChangePasswordA("SCRSAVE"), 1u);
    EXPECT_EQ(ReadFile(victim), "precious\n");
    EXPECT_EQ(fs::status(victim).permissions(), fs::perms(0644));
    EXPECT_TRUE(fs::is_symlink(HashFile()));
    EXPECT_EQ(UsePasswordFlag(), -1) << "no flag for a password that was not stored";
}

}  // namespace
