// The saver window's close query, with stand-in password components that grant or refuse.
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>

#include "Forms.h"
#include "Preview.h"
#include "StandInLock.h"
#include "TestFiles.h"
#include "View.h"

namespace {

// Runs the close query with a registry, a password component and a call record that all lie under
// the test's control. The temporary folder is a member, so the configuration directory already
// points into it when SetUp makes the application.
class CloseQueryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application_ = std::make_unique<TApplication>();
        ViewForm = new TViewForm(Application);
        ViewForm->OsPlatform = 1;
    }
    void TearDown() override
    {
        // The application goes first, while the variables it was run with are still set.
        application_.reset();
        PreviewMode = false;
        unsetenv("QELM_SYSTEM_DIR");
        unsetenv("QELM_RECORD_FILE");
    }

    void UseComponents(const std::string& kind)
    {
        // The kind picks the folder the password component is looked for in; the record file is
        // what CheckWasCalled looks for afterwards.
        setenv("QELM_SYSTEM_DIR", (std::string(QELM_TEST_COMPONENT_DIR) + "/" + kind).c_str(), 1);
        setenv("QELM_RECORD_FILE", temp.File("calls").c_str(), 1);
    }
    void WriteRegistry(const std::string& content) { WriteFile(temp.ConfigDir() + "/registry.ini", content); }
    bool CheckWasCalled() const { return FileExists(temp.File("calls")); }

    bool Query()
    {
        // Starts as false, so a granted close can only come from the handler.
        bool canClose = false;
        ViewForm->FormCloseQuery(ViewForm, canClose);
        return canClose;
    }

    TempDir temp;
    StandInLock lock;  // the saver holds the input, as on X11

private:
    std::unique_ptr<TApplication> application_;
};

const char* const PasswordOn = "[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n";

}  // namespace

// Rows that must grant without asking use the refusing component, so a check made by mistake shows
// in the answer as well as in the record. The rows that expect a call spell the registry section
// in both cases, so the lookup has to ignore case. The cursor comes back only where a password was
// due on platform 1 and the close is granted, even if the component or its entry is missing.
TEST_F(CloseQueryTest, Table)
{
    struct Case {
        const char* name;
        bool preview;
        int platform;
        const char* registry;  // nullptr: no registry file
        const char* components;
        bool expectGranted;
        bool expectCheckCalled;
        TCursor expectCursor;
    } cases[] = {
        {"preview grants", true, 0, PasswordOn, "refuse", true, false, crNone},
        {"NT family grants", false, 2, PasswordOn, "refuse", true, false, crNone},
        {"no registry file", false, 1, nullptr, "refuse", true, false, crNone},
        {"flag absent", false, 1, "[control panel\\desktop]\nOther=dword:00000001\n", "refuse", true, false, crNone},
        {"flag 0", false, 1, "[control panel\\desktop]\nScreenSaveUsePassword=dword:00000000\n", "refuse", true,
         false, crNone},
        {"check refuses", false, 1, PasswordOn, "refuse", false, true, crNone},
        {"check grants", false, 1, PasswordOn, "grant", true, true, crDefault},
        {"a string flag still asks", false, 1, "[control panel\\desktop]\nScreenSaveUsePassword=yes\n", "refuse",
         false, true, crNone},
        {"component missing", false, 1, PasswordOn, "nowhere", true, false, crDefault},
        {"entry missing", false, 1, PasswordOn, "noentry", true, false, crDefault},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PreviewMode = c.preview;
        ViewForm->OsPlatform = c.platform;
        // One form serves all rows, so the hidden cursor is set anew; crDefault afterwards is then
        // the query's doing.
        ViewForm->SetCursor(crNone);
        // The record and the registry of the row before would otherwise count for this one.
        std::remove(temp.File("calls").c_str());
        std::remove((temp.ConfigDir() + "/registry.ini").c_str());
        if (c.registry)
            WriteRegistry(c.registry);
        UseComponents(c.components);

        EXPECT_EQ(Query(), c.expectGranted);
        EXPECT_EQ(CheckWasCalled(), c.expectCheckCalled);
        EXPECT_EQ(ViewForm->Cursor(), c.expectCursor);
    }
}

TEST_F(CloseQueryTest, RefusedCloseKeepsTheWindowAndAsksAgain)
{
    WriteRegistry(PasswordOn);
    UseComponents("refuse");
    // This puts a new form into ViewForm in place of the one from SetUp, so the platform has to be
    // set again.
    Application->CreateForm(ViewForm);  // the main form; starts the engine on an empty folder
    ViewForm->OsPlatform = 1;
    ViewForm->Close();
    EXPECT_FALSE(Application->Terminated());
    // Without the old record, the next check proves that the second close asked again instead of
    // reusing the first refusal.
    std::remove(temp.File("calls").c_str());
    ViewForm->Close();
    EXPECT_TRUE(CheckWasCalled());

    // Only the component changes, so the same window must now close and end the application.
    UseComponents("grant");
    ViewForm->Close();
    EXPECT_TRUE(Application->Terminated());
}

TEST_F(CloseQueryTest, SwallowsOnlyTheScreenSaverCommand)
{
    EXPECT_EQ(ViewForm->Perform(WM_SYSCOMMAND, SC_SCREENSAVE, 0), 1);
    // One above the command must pass through, so a match that ignored the low bits would fail
    // here.
    EXPECT_EQ(ViewForm->Perform(WM_SYSCOMMAND, SC_SCREENSAVE + 1, 0), 0);
    EXPECT_EQ(ViewForm->Perform(WM_SYSCOMMAND, 0xF020, 0), 0);
}
