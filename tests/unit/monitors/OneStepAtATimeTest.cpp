// What rebuilds or ends the shows while a step of the show waits for a slow picture: a monitor
// change, a monitor removed, the preview's host gone, an end signal, a key. The step is never
// left working on a show that went (the sanitizer build would catch that), and the run goes on
// or ends at once.
#include <QElapsedTimer>
#include <QTimer>
#include <csignal>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

#include "Forms.h"
#include "HostileJpeg.h"
#include "MonitorShows.h"
#include "StandInLock.h"
#include "TestFiles.h"
#include "View.h"

namespace {

const TRect PrimaryMonitor(640, 0, 1664, 768);
const TRect LeftMonitor(0, 100, 640, 580);
const TRect MovedPrimary(640, 0, 1440, 600);

class OneStepAtATimeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Seconds of decoding for a few hundred bytes: every show's first step waits on it.
        std::filesystem::create_directories(temp.File("pictures"));
        WriteFile(temp.File("pictures/slow.jpg"), HostileProgressiveJpeg(4000, 4000, 499));
        WriteFile(temp.ConfigDir() + "/Qelm.ini", "[Qelm]\nBitmapDir=" + temp.File("pictures") + "\n");
        application_ = std::make_unique<TApplication>();
        monitors = {{PrimaryMonitor, true}, {LeftMonitor, false}};
        Screen->SetMonitorSource([this] { return monitors; });
        Application->CreateForm(ViewForm);
    }
    void TearDown() override
    {
        application_.reset();
        Screen->SetMonitorSource(nullptr);
    }

    // Runs the saver until it ends or the time is up; `during` runs once, the first time the
    // loop finds a step waiting for a picture and `when` holds.
    bool RunWith(const std::function<bool()>& when, const std::function<void()>& during, int seconds = 60)
    {
        bool done = false;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (!done && Application->InStep() && when()) {
                done = true;
                during();
            }
        });
        poll.start(5);
        QTimer::singleShot(seconds * 1000, [] { Application->Terminate(); });
        QElapsedTimer ran;
        ran.start();
        Application->Run();
        EXPECT_TRUE(done) << "no step was seen waiting for its picture";
        return ran.elapsed() < seconds * 1000LL;
    }

    // Ends the run once `reached` holds and the step that was working when it came has
    // returned: a step left working on a show that went would write to freed memory then.
    void EndWhen(std::function<bool()> reached)
    {
        auto* check = new QTimer(Application->MainForm());
        QObject::connect(check, &QTimer::timeout, [reached = std::move(reached)] {
            if (!Application->InStep() && reached())
                Application->Terminate();
        });
        check->start(5);
    }

    TempDir temp;
    StandInLock lock;
    std::vector<TMonitor> monitors;

private:
    std::unique_ptr<TApplication> application_;
};

}  // namespace

TEST_F(OneStepAtATimeTest, AMonitorChangeWaitsForTheStepAndTheShowStartsAgain)
{
    TPanelEngine* first = nullptr;
    EXPECT_TRUE(RunWith([] { return true; },
                        [&] {
                            first = ViewForm->ShowEngine();
                            monitors[0].BoundsRect = MovedPrimary;
                            Screen->MonitorsChanged();
                            EndWhen([] { return ViewForm->Monitor() == MovedPrimary; });
                        }));
    EXPECT_EQ(ViewForm->Monitor(), MovedPrimary);
    EXPECT_EQ(ViewForm->ShowEngine()->ScreenRect, MovedPrimary);
    EXPECT_NE(first, nullptr);
}

TEST_F(OneStepAtATimeTest, AMonitorRemovedWhileItsShowDecodesGoesOnceTheStepReturns)
{
    // The main show has its picture: the left monitor's show is the one decoding.
    auto leftDecodes = [] {
        const std::vector<TViewForm*>& others = ViewForm->OtherMonitors()->Windows();
        return ViewForm->ShowEngine()->State != esPrepare && others.size() == 1 &&
               others[0]->ShowEngine()->State == esPrepare;
    };
    EXPECT_TRUE(RunWith(leftDecodes, [&] {
        monitors.pop_back();
        Screen->MonitorsChanged();
        EndWhen([] { return ViewForm->OtherMonitors()->Windows().empty(); });
    }));
    EXPECT_TRUE(ViewForm->OtherMonitors()->Windows().empty());
}

TEST_F(OneStepAtATimeTest, WhatEndsTheRunDuringADecodeEndsItAtOnce)
{
    struct Case {
        const char* name;
        std::function<void()> end;
    } cases[] = {
        {"the preview's host gone", [] { ViewForm->ParentWindowGone(); }},
        {"SIGTERM", [] { std::raise(SIGTERM); }},
        {"a key", [] {
             unsigned short key = 'A';
             ViewForm->FormKeyDown(ViewForm, key, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (&c != &cases[0]) {
            TearDown();
            SetUp();
        }
        bool queriedInStep = false;
        ViewForm->OnCloseQuery = [&](TObject*, bool& canClose) {
            queriedInStep = Application->InStep();
            canClose = true;
        };
        QElapsedTimer sinceEnd;
        EXPECT_TRUE(RunWith([] { return true; }, [&] {
            sinceEnd.start();
            c.end();
        }));
        EXPECT_LT(sinceEnd.elapsed(), 1000) << "the decode was not stopped";
        EXPECT_FALSE(queriedInStep) << "the close query ran inside a step";
    }
}
