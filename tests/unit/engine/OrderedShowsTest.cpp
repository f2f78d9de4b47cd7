// The shuffle's saved place when a picture fails or goes during a run, and ordered shows on two
// monitors: each starts on a picture of its own, and only the first keeps the shuffle's place.
#include <filesystem>
#include <set>
#include <vector>

#include "EngineFixture.h"

namespace fs = std::filesystem;

class OrderedShowsTest : public EngineTest {
protected:
    void TearDown() override
    {
        delete second_;
        second_ = nullptr;
        Screen->SetMonitorSource(nullptr);
        EngineTest::TearDown();
    }

    // Six pictures told apart by their widths, 11 to 16.
    std::string WritePictures()
    {
        const std::string dir = temp.File("pictures");
        for (int width = 11; width <= 16; ++width)
            WritePicture(PathOf(dir, width), width, 4);
        return dir;
    }
    static std::string PathOf(const std::string& dir, int width) { return dir + "/p" + std::to_string(width) + ".bmp"; }

    void Restart(const std::map<std::string, std::string>& settings)
    {
        delete Engine;
        Engine = nullptr;
        Application->OnIdle = nullptr;
        StartEngine(settings);
        if (settings.count("Recursive"))
            WaitForLibrary();
    }

    // The width of the next picture shown; 0 when it failed.
    static int Next(TPanelEngine& engine)
    {
        try {
            engine.PreparePicture();
        } catch (const Exception&) {
            return 0;
        }
        return engine.SourceImage->Width();
    }

    std::string StateFile() const { return temp.ConfigDir() + "/shuffle.state"; }

    // A second show on the left of the first, as MonitorShows makes it.
    TPanelEngine& StartSecondShow()
    {
        delete second_;
        second_ = new TPanelEngine(ViewForm, TRect(-800, 0, 0, 600), 1);
        second_->StartEngine();
        return *second_;
    }
    void UseTwoMonitors()
    {
        Screen->SetMonitorSource([] {
            return std::vector<TMonitor>{{PrimaryScreen, true}, {TRect(-800, 0, 0, 600), false}};
        });
    }

private:
    TPanelEngine* second_ = nullptr;
};

TEST_F(OrderedShowsTest, APictureThatFailsOrGoesDuringARunLeavesTheShufflesPlaceRight)
{
    struct Case {
        const char* name;
        bool recursive;  // the library passes over a picture gone; a flat show sets a damaged one aside
    } cases[] = {{"damaged in a flat folder", false}, {"gone from a library", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(temp.File("pictures"));
        fs::remove(StateFile());
        const std::string dir = WritePictures();
        std::map<std::string, std::string> settings{{"BitmapDir", dir}, {"Order", "1"}};
        if (c.recursive)
            settings["Recursive"] = "1";

        // The round's order, seen once and then replayed from the same saved place.
        Restart(settings);
        Next(*Engine);
        const std::string place = ReadFile(StateFile());
        std::vector<int> order;
        for (int i = 0; i < 5; ++i)
            order.push_back(Next(*Engine));
        WriteFile(StateFile(), place);
        Restart(settings);
        ASSERT_EQ(Next(*Engine), order[0]);

        // The next picture fails (or is gone) when its turn comes; the show goes on after it.
        if (c.recursive)
            fs::remove(PathOf(dir, order[1]));
        else
            WriteFile(PathOf(dir, order[1]), "damaged");
        const int failed = Next(*Engine);
        if (!c.recursive) {
            EXPECT_EQ(failed, 0);
            EXPECT_EQ(Next(*Engine), order[2]);
        } else {
            EXPECT_EQ(failed, order[2]);
        }

        // The next run goes on after the last picture shown: no repeat.
        Restart(settings);
        EXPECT_EQ(Next(*Engine), order[3]);
    }
}

TEST_F(OrderedShowsTest, OnTwoMonitorsEachOrderedShowStartsApartAndOnlyTheFirstKeepsThePlace)
{
    UseTwoMonitors();
    const std::string dir = WritePictures();
    for (const char* order : {"1", "2", "3"}) {
        SCOPED_TRACE(order);
        fs::remove(StateFile());
        Restart({{"BitmapDir", dir}, {"Order", order}});
        TPanelEngine& second = StartSecondShow();
        EXPECT_NE(Next(second), Next(*Engine)) << "both shows began on the same picture";

        const std::string place = fs::exists(StateFile()) ? ReadFile(StateFile()) : std::string();
        std::set<int> shown;
        for (int i = 0; i < 6; ++i)
            shown.insert(Next(second));
        EXPECT_EQ(shown.size(), 6u) << "the second show goes round every picture";
        EXPECT_EQ(fs::exists(StateFile()) ? ReadFile(StateFile()) : std::string(), place)
            << "the second show moved the saved place";
    }
}
