// The full-screen saver on two monitors, the primary one not at the desktop's origin: a
// window and a show for each, input on any of them, and monitors that come and go.
// (screens.json beside this file; Qt's offscreen platform lists its screens by name, and
// the first, "A-Primary", is the primary one.)
#include <QImage>
#include <filesystem>
#include <gtest/gtest.h>
#include <memory>

#include "Forms.h"
#include "MonitorShows.h"
#include "StandInLock.h"
#include "TestFiles.h"
#include "View.h"

namespace {

const TRect PrimaryMonitor(640, 0, 1664, 768);
const TRect LeftMonitor(0, 100, 640, 580);

bool Same(const TRect& a, const TRect& b)
{
    return a.Left == b.Left && a.Top == b.Top && a.Right == b.Right && a.Bottom == b.Bottom;
}

TRect Placed(TViewForm* view) { return TRect(view->Left(), view->Top(), view->Left() + view->Width(), view->Top() + view->Height()); }

class MonitorShowsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        QImage picture(64, 48, QImage::Format_RGB32);
        picture.fill(Qt::red);
        std::filesystem::create_directories(temp.File("pictures"));
        ASSERT_TRUE(picture.save(QString::fromStdString(temp.File("pictures/red.bmp")), "BMP"));
        WriteFile(temp.ConfigDir() + "/Qelm.ini", "[Qelm]\nBitmapDir=" + temp.File("pictures") + "\n");
        application_ = std::make_unique<TApplication>();
        Application->CreateForm(ViewForm);
        ViewForm->Show();
        ViewForm->OnCloseQuery = [this](TObject*, bool& canClose) {
            ++closeQueries;
            canClose = false;
        };
    }
    void TearDown() override { application_.reset(); }

    TMonitorShows& Others() { return *ViewForm->OtherMonitors(); }

    TempDir temp;  // made before it is written to, in SetUp
    StandInLock lock;
    int closeQueries = 0;

private:
    std::unique_ptr<TApplication> application_;
};

}  // namespace

TEST_F(MonitorShowsTest, EveryMonitorGetsAWindowAndAShowOfItsOwn)
{
    ASSERT_EQ(Screen->MonitorCount(), 2) << "the test's screen layout was not used";
    EXPECT_TRUE(Same(Screen->PrimaryMonitor().BoundsRect, PrimaryMonitor));

    EXPECT_TRUE(Same(Placed(ViewForm), PrimaryMonitor));
    ASSERT_EQ(Others().Windows().size(), 1u);
    TViewForm* left = Others().Windows()[0];
    EXPECT_TRUE(Same(Placed(left), LeftMonitor));
    EXPECT_TRUE(left->isVisible());

    EXPECT_EQ(Engine, ViewForm->ShowEngine());
    for (TViewForm* view : {ViewForm, left}) {
        TPanelEngine* engine = view->ShowEngine();
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->View, view);
        EXPECT_TRUE(Same(engine->ScreenRect, view->Monitor()));
    }
    // Seeded apart: the monitors do not show the same sequence.
    CrtRandom main = ViewForm->ShowEngine()->Random;
    CrtRandom other = left->ShowEngine()->Random;
    EXPECT_NE(std::vector<int>({main.Next(), main.Next(), main.Next()}),
              std::vector<int>({other.Next(), other.Next(), other.Next()}));
}

TEST_F(MonitorShowsTest, OneIdleCallStepsEveryShow)
{
    TViewForm* left = Others().Windows()[0];
    Application->DoIdle();
    EXPECT_EQ(ViewForm->ShowEngine()->State, esAssemble);
    EXPECT_EQ(left->ShowEngine()->State, esAssemble);
    EXPECT_EQ(left->ShowEngine()->Tick, 1);
}

TEST_F(MonitorShowsTest, InputOnAnyWindowAsksTheMainWindowOnce)
{
    TViewForm* left = Others().Windows()[0];
    // On the left monitor near its right edge; client and screen positions differ on both windows.
    ViewForm->StartCursor = TPoint{630, 350};
    struct Case {
        const char* name;
        TViewForm* view;
        int x, y;  // a movement to this client position; -1: a key press, -2: a click
        int expectQueries;
    } cases[] = {
        {"key on the other monitor", left, -1, 0, 1},
        {"click on the other monitor", left, -2, 0, 1},
        {"key on the main monitor", ViewForm, -1, 0, 1},
        {"20 screen pixels on the other monitor", left, 610, 250, 0},
        {"31 screen pixels on the other monitor", left, 599, 250, 1},
        {"15 screen pixels on the main monitor", ViewForm, 5, 350, 0},
        {"31 screen pixels down on the main monitor", ViewForm, 5, 381, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        closeQueries = 0;
        unsigned short key = 'A';
        if (c.x == -1)
            c.view->FormKeyDown(c.view, key, 0);
        else if (c.x == -2)
            c.view->FormMouseDown(c.view, mbLeft, 0, 10, 10);
        else
            c.view->FormMouseMove(c.view, 0, c.x, c.y);
        EXPECT_EQ(closeQueries, c.expectQueries);
        EXPECT_FALSE(Application->Terminated());
    }
}

TEST_F(MonitorShowsTest, WindowsFollowMonitorsThatComeAndGo)
{
    const TRect right(1664, 0, 2464, 600);
    auto windowsAt = [this] {
        std::vector<TRect> placed;
        for (TViewForm* view : Others().Windows())
            placed.push_back(Placed(view));
        return placed;
    };

    Others().Arrange({{PrimaryMonitor, true}});
    EXPECT_TRUE(windowsAt().empty()) << "the window of a monitor that went stayed";

    Others().Arrange({{PrimaryMonitor, true}, {right, false}, {right, false}});
    ASSERT_EQ(windowsAt().size(), 1u) << "monitors showing the same part of the desktop share a window";
    EXPECT_TRUE(Same(windowsAt()[0], right));
    EXPECT_TRUE(Same(Others().Windows()[0]->ShowEngine()->ScreenRect, right));

    Others().Arrange({});
    EXPECT_EQ(windowsAt().size(), 1u) << "no monitor at all changes nothing";

    // The primary monitor goes: the main window, which holds the lock, moves to the new
    // primary one with a new show, and the show goes on.
    Others().Arrange({{LeftMonitor, false}, {right, true}});
    EXPECT_TRUE(Same(Placed(ViewForm), right));
    EXPECT_TRUE(Same(ViewForm->ShowEngine()->ScreenRect, right));
    EXPECT_EQ(Engine, ViewForm->ShowEngine());
    ASSERT_EQ(windowsAt().size(), 1u);
    EXPECT_TRUE(Same(windowsAt()[0], LeftMonitor));
    EXPECT_FALSE(Application->Terminated());
    Application->DoIdle();
    EXPECT_EQ(ViewForm->ShowEngine()->State, esAssemble);
}
