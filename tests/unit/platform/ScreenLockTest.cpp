// The saver's screen lock against a stand-in display server: the grabs, staying on top and
// the X server's screen saver settings.
#include <QDialog>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <csignal>
#include <cstring>
#include <gtest/gtest.h>
#include <memory>

#include "EndSignals.h"
#include "Forms.h"
#include "ScreenLock.h"
#include "StandInLock.h"
#include "TestFiles.h"
#include "View.h"

namespace {

using Grab = LockServer::Grab;

// As the saver window makes its lock: the form's message map tells whether it refuses screen savers.
std::function<bool()> RefusalOf(TForm& form)
{
    return [&form] { return form.RefusesScreenSavers(); };
}

class ScreenLockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        application_ = std::make_unique<TApplication>();
        saver_ = new TViewForm(Application);  // its message map refuses the system's screen saver
        saver_->SetBounds(0, 0, 320, 240);
    }
    void TearDown() override { application_.reset(); }

    // Runs the event loop until the lock has tried to grab once more.
    void NextCheck()
    {
        int tries = stand_in.state().grabTries;
        QElapsedTimer waited;
        waited.start();
        while (stand_in.state().grabTries == tries && waited.elapsed() < 10LL * ScreenLock::CheckMilliseconds)
            QTest::qWait(10);
        ASSERT_GT(stand_in.state().grabTries, tries) << "the lock stopped checking its grab";
    }

    StandInLock stand_in;
    TViewForm* saver_ = nullptr;

private:
    std::unique_ptr<TApplication> application_;
};

}  // namespace

TEST_F(ScreenLockTest, HoldsInputOnlyWhenTheServerGrantsIt)
{
    struct Case {
        const char* name;
        Grab grab;
        int retryMilliseconds;
        bool expectHeld;
        bool expectRetries;
        const char* expectSaid;  // on standard error; "" for nothing
    } cases[] = {
        {"granted", Grab::Held, 1000, true, false, ""},
        {"another client holds it", Grab::Busy, 300, false, true,
         "cannot hold the keyboard and the pointer (keyboard: another client holds it)"},
        {"not on X11: nothing to wait for", Grab::NoX11, 1000, false, false,
         "cannot hold the keyboard and the pointer (Qt does not run on X11)"},
        // The caller says why (NoLock) when it matters.
        {"no lock can hold: nothing waited for, nothing said", Grab::Unavailable, 1000, false, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in.state() = StandInServerState{};
        stand_in.state().grab = c.grab;
        if (c.grab == Grab::NoX11)
            stand_in.state().why = "Qt does not run on X11";
        ScreenLock lock(*saver_, RefusalOf(*saver_));
        testing::internal::CaptureStderr();
        EXPECT_EQ(lock.HoldInput(c.retryMilliseconds, true), c.expectHeld);
        std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(lock.InputHeld(), c.expectHeld);
        EXPECT_EQ(lock.NoLock(), c.grab == Grab::Unavailable ? stand_in.state().why : "");
        EXPECT_EQ(stand_in.state().grabTries > 1, c.expectRetries);
        EXPECT_EQ(stand_in.state().grabWindows.front(), 0u) << "before the window is shown the root takes the grab";
        if (*c.expectSaid)
            EXPECT_NE(said.find(c.expectSaid), std::string::npos) << said;
        else
            EXPECT_EQ(said, "");
    }
}

// An input inhibitor is only a lock, and one at a time: without a password it is left to
// the session's own locker. A grab that is more (X11: the keys reach the show) is taken always.
TEST_F(ScreenLockTest, InputHeldOnlyToLockIsTakenOnlyWithAPassword)
{
    struct Case {
        const char* name;
        bool heldOnlyToLock;
        bool passwordGuards;
        bool expectAsked;
    } cases[] = {
        {"only to lock, no password: not asked", true, false, false},
        {"only to lock, with a password: held", true, true, true},
        {"a grab, no password: held all the same", false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        stand_in.state() = StandInServerState{};
        stand_in.state().heldOnlyToLock = c.heldOnlyToLock;
        ScreenLock lock(*saver_, RefusalOf(*saver_));
        testing::internal::CaptureStderr();
        EXPECT_EQ(lock.HoldInput(1000, c.passwordGuards), c.expectAsked);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(stand_in.state().grabTries > 0, c.expectAsked);
        EXPECT_EQ(lock.NoLock(), "");
    }
}

// Off X11 (here: Qt's offscreen platform) the real server holds nothing and says so.
TEST_F(ScreenLockTest, OffX11NothingIsHeld)
{
    LockServerHook = nullptr;
    ScreenLock lock(*saver_, RefusalOf(*saver_));
    testing::internal::CaptureStderr();
    EXPECT_FALSE(lock.HoldInput(5000, true));
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Qt does not run on X11"), std::string::npos);
    EXPECT_FALSE(lock.InputHeld());
}

TEST_F(ScreenLockTest, ServerBlankingIsOffWhileTheLockLivesAndComesBack)
{
    const LockServer::SaverSettings user{600, 30, 1, 1};
    {
        ScreenLock lock(*saver_, RefusalOf(*saver_));
        saver_->Show();
        lock.Engage();
        EXPECT_EQ(stand_in.state().saver.timeout, 0);
        EXPECT_EQ(stand_in.state().saver.interval, user.interval);
        EXPECT_EQ(stand_in.state().saver.preferBlanking, user.preferBlanking);
        EXPECT_EQ(stand_in.state().saver.allowExposures, user.allowExposures);
        lock.Engage();  // shown again: the user's settings stay the ones to put back
    }
    EXPECT_EQ(stand_in.state().saver.timeout, user.timeout);
    EXPECT_EQ(stand_in.state().saver.interval, user.interval);
}

TEST_F(ScreenLockTest, LeavesServerSettingsAloneUnlessTheFormRefusesScreenSavers)
{
    TForm plain(nullptr);  // the general form lets screen savers start
    {
        ScreenLock lock(plain, RefusalOf(plain));
        plain.Show();
        lock.Engage();
    }
    EXPECT_EQ(stand_in.state().saverWrites, 0);

    // Settings someone changed while the saver ran are theirs: the lock does not undo them.
    {
        ScreenLock lock(*saver_, RefusalOf(*saver_));
        saver_->Show();
        lock.Engage();
        stand_in.state().saver.timeout = 300;
    }
    EXPECT_EQ(stand_in.state().saver.timeout, 300);
}

TEST_F(ScreenLockTest, TakesTheInputBackAndSaysWhenItIsLostOrRegained)
{
    ScreenLock lock(*saver_, RefusalOf(*saver_));
    ASSERT_TRUE(lock.HoldInput(0, true));
    saver_->Show();
    lock.Engage();
    EXPECT_EQ(stand_in.state().grabWindows.back(), saver_->Handle()) << "once shown the window takes the grab";

    testing::internal::CaptureStderr();
    stand_in.state().grab = Grab::Busy;
    NextCheck();
    EXPECT_FALSE(lock.InputHeld());
    stand_in.state().grab = Grab::Held;
    NextCheck();
    EXPECT_TRUE(lock.InputHeld());
    std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find("lost the keyboard and the pointer (keyboard: another client holds it)"), std::string::npos)
        << said;
    EXPECT_NE(said.find("holds the keyboard and the pointer now"), std::string::npos) << said;
}

TEST_F(ScreenLockTest, KeepsTheSaverAboveAndOurBoxAboveTheSaver)
{
    ScreenLock lock(*saver_, RefusalOf(*saver_));
    lock.HoldInput(0, true);
    saver_->Show();
    lock.Engage();
    QDialog box;
    box.setModal(true);
    box.show();
    stand_in.state().raised.clear();
    NextCheck();
    auto& raised = stand_in.state().raised;
    ASSERT_GE(raised.size(), 2u);
    EXPECT_NE(std::find(raised.begin(), raised.end(), saver_->Handle()), raised.end());
    EXPECT_EQ(raised.back(), box.winId());
}

// A signal whose default action would end the program, raised while the saver runs with the
// X server's blanking off, ends the run the normal way: the loop ends, the forms go, and the
// lock puts the server's settings back. (The signals of a fault keep their default action.)
TEST_F(ScreenLockTest, AnEndingSignalEndsTheRunAndTheServerGetsItsSettingsBack)
{
    TempDir temp;
    WriteFile(temp.ConfigDir() + "/Qelm.ini", "[Qelm]\nBitmapDir=" + temp.Path() + "\n");
    const int endingSignals[] = {SIGTERM,   SIGINT,  SIGHUP,  SIGQUIT, SIGUSR1, SIGUSR2, SIGPIPE,  SIGALRM,
                                 SIGVTALRM, SIGPROF, SIGXCPU, SIGXFSZ, SIGIO,   SIGPWR,  SIGRTMIN, SIGRTMAX};
    for (const int number : endingSignals) {
        SCOPED_TRACE(strsignal(number));
        TearDown();
        SetUp();
        stand_in.state() = StandInServerState{};
        std::signal(number, SIG_DFL);
        Application->CreateForm(ViewForm);

        bool raised = false;
        QTimer raiser;
        QObject::connect(&raiser, &QTimer::timeout, [&] {
            if (!raised && stand_in.state().saver.timeout == 0) {
                raised = true;
                std::raise(number);
            }
        });
        raiser.start(10);
        bool stalled = false;
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            stalled = true;
            Application->Terminate();
        });
        watchdog.start(20000);
        Application->Run();

        EXPECT_TRUE(raised) << "the lock never turned the server's blanking off";
        EXPECT_FALSE(stalled) << "the signal did not end the run";
        TearDown();  // the program's end: its forms, and with them the lock, go
        EndOnSignals(nullptr);
        EXPECT_EQ(stand_in.state().saver.timeout, 600);
    }
}
