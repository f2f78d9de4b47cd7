// The password provider (MPR.DLL) driven through its dialog.
#include <QLineEdit>
#include <filesystem>
#include <sys/stat.h>

#include "PasswordHarness.h"
#include "PasswordStore.h"
#include "SecretText.h"

namespace fs = std::filesystem;

namespace {

// Whether any file under the folder holds the text, as UTF-8 or as UTF-16.
bool AnyFileHolds(const std::string& folder, const QString& text)
{
    // Both encodings are needed because a QString holds UTF-16 while files are mostly written as
    // UTF-8. For 秘密-Word9 the UTF-8 form is 3 + 3 + 6 = 12 bytes. The UTF-16 form is 8 units of
    // two bytes each, 16 in all, hence the size times two.
    const QByteArray utf8 = text.toUtf8();
    const QByteArray utf16(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
    // The iterator throws when the folder does not exist, so the caller must have stored something
    // there first.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file())
            continue;
        const QByteArray content = QByteArray::fromStdString(ReadFile(entry.path().string()));
        if (content.contains(utf8) || content.contains(utf16))
            return true;
    }
    return false;
}

// The mask drops the file type and keeps the permission bits together with setuid, setgid and
// sticky. A failed stat leaves the zeroed struct and gives 0, which fails a comparison with 0600.
unsigned ModeOf(const std::string& path)
{
    struct stat status {};
    stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

bool Matches(const std::string& hash, const char* password)
{
    return PasswordMatches(hash, SecretText::FromUtf8(password));
}

// A null oldPassword means the dialog is expected to have no such field, and typing into a missing
// field fails the test. The step copies the two QStrings but only the pointer of oldPassword, so
// that text must live until the step runs; string literals do.
DialogDriver::Step Fill(const char* oldPassword, const QString& newPassword, const QString& again)
{
    return [=](QDialog& dialog) {
        if (oldPassword)
            Type(dialog, "oldPassword", QString::fromUtf8(oldPassword));
        Type(dialog, "newPassword", newPassword);
        Type(dialog, "confirmPassword", again);
        Press(dialog, "ok");
    };
}

// The dialog stayed open with a reason and empty fields; then the user gives up.
void ExpectRefusedThenCancel(QDialog& dialog)
{
    // This runs as the step after a pressed ok, on the dialog that is still open. The final cancel
    // is needed so that the blocked password call returns.
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_FALSE(Message(dialog).isEmpty());
    for (QLineEdit* field : dialog.findChildren<QLineEdit*>())
        EXPECT_TRUE(field->text().isEmpty()) << field->objectName().toStdString();
    Press(dialog, "cancel");
}

}  // namespace

using ChangePasswordTest = PasswordTest;

TEST_F(ChangePasswordTest, SetsAPasswordAsAHashOnly)
{
    const QString password = QStringLiteral("秘密-Word9");
    DialogDriver driver;
    driver.Then([&](QDialog& dialog) {
        EXPECT_EQ(dialog.windowTitle(), "Qelm");
        EXPECT_EQ(Field(dialog, "oldPassword"), nullptr) << "no old password to ask for";
        EXPECT_EQ(Field(dialog, "newPassword")->echoMode(), QLineEdit::Password);
        Fill(nullptr, password, password)(dialog);
    });

    // The call returns only when the dialog closes, so every step has to be queued before it.
    EXPECT_EQ(CallPwdChangePasswordA("SCRSAVE"), 0u);

    const std::string content = ReadFile(HashFile());
    // rfind with position 0 can match only at the very start, which makes this a prefix test.
    EXPECT_EQ(content.rfind("$argon2id$", 0), 0u) << content;
    // The first line end is also the last character, so the file is exactly one line. An empty
    // file would pass here, since npos equals size() - 1 for size 0, but the prefix test above
    // rejects it.
    EXPECT_EQ(content.find('\n'), content.size() - 1);
    EXPECT_EQ(ModeOf(HashFile()), 0600u);
    EXPECT_EQ(UsePasswordFlag(), 1);
    EXPECT_TRUE(Matches(*StoredPasswordHash(), "秘密-Word9"));
    EXPECT_FALSE(AnyFileHolds(temp.ConfigDir(), password));
}

TEST_F(ChangePasswordTest, ChangesAPasswordAfterTheOldOneAndNarrowsTheFile)
{
    StorePassword("apple");
    // Widened on purpose: the 0600 expected below then shows that a change sets the mode again
    // instead of keeping the one it finds.
    chmod(HashFile().c_str(), 0644);
    DialogDriver driver;
    driver.Then(Fill("apple", "banana", "banana"));

    EXPECT_EQ(CallPwdChangePasswordA("SCRSAVE"), 0u);

    const std::string hash = *StoredPasswordHash();
    EXPECT_TRUE(Matches(hash, "banana"));
    EXPECT_FALSE(Matches(hash, "apple"));
    EXPECT_EQ(ModeOf(HashFile()), 0600u);
    EXPECT_EQ(UsePasswordFlag(), 1);
}

TEST_F(ChangePasswordTest, AnEmptyNewPasswordRemovesThePassword)
{
    StorePassword("apple");
    DialogDriver driver;
    driver.Then(Fill("apple", "", ""));

    EXPECT_EQ(CallPwdChangePasswordA("SCRSAVE"), 0u);

    EXPECT_FALSE(FileExists(HashFile()));
    // 0 rather than -1: the flag is still in the registry and switched off, not missing.
    EXPECT_EQ(UsePasswordFlag(), 0);
}

TEST_F(ChangePasswordTest, RefusalsChangeNothing)
{
    struct Case {
        const char* name;
        const char* stored;  // nullptr: no password set
        const char* oldPassword;
        const char* newPassword;
        const char* again;
    } cases[] = {
        {"wrong old password", "apple", "pear", "banana", "banana"},
        {"new passwords differ", "apple", "apple", "banana", "bananas"},
        {"new passwords differ, none set yet", nullptr, nullptr, "banana", "Banana"},
        {"removal with a wrong old password", "apple", "apples", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case, because the third one starts without a password although the two
        // before it stored one.
        TempDir fresh;
        if (c.stored)
            StorePassword(c.stored);
        const bool hadFile = FileExists(HashFile());
        const std::string before = hadFile ? ReadFile(HashFile()) : std::string();
        const int flagBefore = UsePasswordFlag();
        {
            // The inner scope destroys the driver before the state is compared, and its destructor
            // checks that both steps ran and no other dialog opened.
            DialogDriver driver;
            driver.Then(Fill(c.oldPassword, QString::fromUtf8(c.newPassword), QString::fromUtf8(c.again)))
                .Then(ExpectRefusedThenCancel);
            EXPECT_NE(CallPwdChangePasswordA("SCRSAVE"), 0u);
        }
        EXPECT_EQ(FileExists(HashFile()), hadFile);
        if (hadFile) {
            EXPECT_EQ(ReadFile(HashFile()), before);
        }
        // With no password set, the flag may be missing both times, and -1 then equals -1.
        EXPECT_EQ(UsePasswordFlag(), flagBefore);
    }
}

TEST_F(ChangePasswordTest, AFileThatCannotBeWrittenLeavesTheOldState)
{
    struct Case {
        const char* name;
        const char* folderInTheWay;
    } cases[] = {
        {"the hash file", "password.hash"},
        {"the registry file", "registry.ini"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir fresh;
        // A folder with the file's name blocks writing a regular file there even for root, whom
        // permission bits would not stop.
        fs::create_directories(fresh.ConfigDir() + "/" + c.folderInTheWay);
        {
            DialogDriver driver;
            driver.Then(Fill(nullptr, "banana", "banana")).Then(ExpectRefusedThenCancel);
            EXPECT_NE(CallPwdChangePasswordA("SCRSAVE"), 0u);
        }
        EXPECT_EQ(StoredPasswordHash(), std::nullopt);
        // Checks for a regular file, not mere existence, since the folder in the way stays. In the
        // registry case this also proves that no hash is left behind without its flag.
        EXPECT_FALSE(fs::is_regular_file(HashFile()));
        EXPECT_FALSE(fs::is_regular_file(fresh.ConfigDir() + "/registry.ini"));
    }
}

TEST_F(ChangePasswordTest, CancelChangesNothing)
{
    StorePassword("apple");
    const std::string before = ReadFile(HashFile());
    DialogDriver driver;
    // All three fields hold what ok would accept, so only the cancel button can be the reason that
    // nothing changes.
    driver.Then([](QDialog& dialog) {
        Type(dialog, "oldPassword", "apple");
        Type(dialog, "newPassword", "banana");
        Type(dialog, "confirmPassword", "banana");
        Press(dialog, "cancel");
    });

    EXPECT_NE(CallPwdChangePasswordA("SCRSAVE"), 0u);
    EXPECT_EQ(ReadFile(HashFile()), before);
}

TEST_F(ChangePasswordTest, OtherPasswordKindsChangeNothingAndShowNothing)
{
    // The kind must match exactly: lower case, a trailing space, an empty string and null are all
    // refused. The cast gives null the type of the other entries, without which the list's type
    // could not be deduced.
    for (const char* kind : {"PASSWORD", "scrsave", "SCRSAVE ", "", static_cast<const char*>(nullptr)}) {
        SCOPED_TRACE(kind ? kind : "(null)");
        // A driver without steps rejects any dialog that opens and fails the test when it is
        // destroyed.
        DialogDriver noDialog;
        EXPECT_NE(CallPwdChangePasswordA(kind), 0u);
        EXPECT_FALSE(fs::exists(temp.ConfigDir()));
    }
}
