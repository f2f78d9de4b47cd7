// The full-screen saver and its lock: it does not show locked without holding the input,
// a close query that fails keeps it, and a password it cannot check is said on stderr.
#include <QMessageBox>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

#include "Forms.h"
#include "Preview.h"
#include "StandInLock.h"
#include "TestFiles.h"
#include "View.h"

namespace {

const char* const PasswordOn = "[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n";

class SaverLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application_ = std::make_unique<TApplication>();
        MessageBoxHook = [this](QMessageBox& box) { boxes.push_back(box.text().toStdString()); };
    }
    void TearDown() override
    {
        // The application ends while the hook and the variables are still in place, so nothing it
        // does on the way out meets the real ones.
        application_.reset();
        MessageBoxHook = nullptr;
        unsetenv("QELM_SYSTEM_DIR");
        unsetenv("QELM_RECORD_FILE");
    }

    void PasswordWithComponents(const std::string& kind)
    {
        // Has to run before StartSaver where the password is to count at start-up, since the saver
        // decides there whether it may show.
        WriteFile(temp.ConfigDir() + "/registry.ini", PasswordOn);
        setenv("QELM_SYSTEM_DIR", (std::string(QELM_TEST_COMPONENT_DIR) + "/" + kind).c_str(), 1);
        setenv("QELM_RECORD_FILE", temp.File("calls").c_str(), 1);
    }

    // Makes the saver as start-up does; what it said on standard error meanwhile in `said`.
    void StartSaver(std::string& said)
    {
        testing::internal::CaptureStderr();
        Application->CreateForm(ViewForm);
        said = testing::internal::GetCapturedStderr();
    }

    TempDir temp;
    StandInLock lock;
    std::vector<std::string> boxes;

private:
    std::unique_ptr<TApplication> application_;
};

bool Says(const std::string& said, const std::string& what) { return said.find(what) != std::string::npos; }

}  // namespace

// Without a password the saver shows whatever the grab gives; with one it shows only when the
// input is held. The refusing component plays no part, as no row closes the window.
TEST_F(SaverLockTest, LockedSaverShowsOnlyWhenItHoldsTheInput)
{
    struct Case {
        const char* name;
        bool password;
        LockServer::Grab grab;
        bool expectShows;
        const char* expectSaid;
    } cases[] = {
        {"held, with a password", true, LockServer::Grab::Held, true, ""},
        {"not held, no password: shows, and says so", false, LockServer::Grab::NoX11, true,
         "cannot hold the keyboard and the pointer"},
        {"not held, with a password: does not show", true, LockServer::Grab::NoX11, false,
         "a password is set, but the keyboard and the pointer cannot be held: the saver does not show"},
        // No lock can hold here (X11 under XWayland, a compositor without a lock protocol).
        {"no lock can hold, no password: shows, says nothing", false, LockServer::Grab::Unavailable, true, ""},
        {"no lock can hold, with a password: does not show, and says why in one line", true,
         LockServer::Grab::Unavailable, false,
         "a password is set, but the compositor offers no lock: the saver does not show\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // gtest has already called SetUp for the first row, so each row ends the application
        // before it and makes its own.
        TearDown();
        SetUp();
        // TearDown leaves the folder alone, so a password from the row before would still be set.
        std::remove((temp.ConfigDir() + "/registry.ini").c_str());
        if (c.password)
            PasswordWithComponents("refuse");
        lock.state().grab = c.grab;
        // The reason stays in the shared state for later rows; only the last two rows use it.
        if (c.grab == LockServer::Grab::Unavailable)
            lock.state().why = "the compositor offers no lock";

        std::string said;
        StartSaver(said);
        // A saver that may not show ends the application during start-up, so Terminated tells the
        // two apart.
        EXPECT_EQ(!Application->Terminated(), c.expectShows);
        // An empty expectation means that nothing at all may be said; any other needs only to be
        // contained.
        if (*c.expectSaid)
            EXPECT_TRUE(Says(said, c.expectSaid)) << said;
        else
            EXPECT_EQ(said, "");
        if (c.grab == LockServer::Grab::Unavailable && *c.expectSaid) {
            // If the first line break is also the last character, the output is exactly one line.
            EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than the one line: " << said;
        }
    }
}

// The component grants, so only the exception can hold the window open at the first close.
TEST_F(SaverLockTest, CloseQueryThatFailsKeepsTheLockedSaver)
{
    PasswordWithComponents("grant");
    std::string said;
    StartSaver(said);
    ASSERT_FALSE(Application->Terminated());

    // Kept so that the second close goes through the saver's own query again.
    auto query = ViewForm->OnCloseQuery;
    ViewForm->OnCloseQuery = [](TObject*, bool& canClose) {
        // Set before the throw, so a caller that used the answer in spite of the exception would
        // close the window and fail the test.
        canClose = true;
        throw Exception("レジストリを読めません");
    };
    ViewForm->Close();
    EXPECT_FALSE(Application->Terminated()) << "a failed close query opened the lock";
    // The error must reach the user once, as a box with the exception's own text.
    EXPECT_EQ(boxes, std::vector<std::string>{"レジストリを読めません"});

    ViewForm->OnCloseQuery = query;
    ViewForm->Close();
    EXPECT_TRUE(Application->Terminated()) << "the next close did not ask again";
}

// Both rows have a password but no usable check, one for want of the component and one for want of
// its entry. The saver closes all the same, and has to say why on standard error.
TEST_F(SaverLockTest, PasswordThatCannotBeCheckedIsSaidOnClose)
{
    struct Case {
        const char* components;
        const char* expectSaid;
    } cases[] = {
        {"nowhere", "a password is set, but there is no password component"},
        {"noentry", "has no VerifyScreenSavePwd: closing without it"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.components);
        TearDown();
        SetUp();
        PasswordWithComponents(c.components);
        std::string said;
        StartSaver(said);
        // Only possible now, as StartSaver makes the form. On platform 1 a close asks for the
        // password, while CloseQueryTest's table has platform 2 granting without it.
        ViewForm->OsPlatform = 1;
        // A second capture, so that words from start-up cannot pass for those of the close.
        testing::internal::CaptureStderr();
        ViewForm->Close();
        said = testing::internal::GetCapturedStderr();
        EXPECT_TRUE(Application->Terminated());
        EXPECT_TRUE(Says(said, c.expectSaid)) << said;
    }
}
