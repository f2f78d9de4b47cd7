// Folders and settings that fight back: pictures that fail are reported once, tried again
// later and left out after their last try; every file of a large catalogue can be picked; a
// settings file saved with a byte-order mark.
#include <QMessageBox>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <gmock/gmock.h>
#include <set>
#include <vector>

#include "EngineFixture.h"

using ::testing::HasSubstr;

namespace {

// Drives the engine through idle calls over files it cannot read, while the test decides how time
// passes. A test first writes its files and starts the engine, then puts the fixture's now in
// place of the engine's clock and gathers message texts in boxes, so that retries and reports can
// be counted without real waiting. Two tests need neither: one replays the random draws behind the
// catalogue index with a second generator of the same seed, the other reads settings written byte
// by byte.
class HostileFilesTest : public EngineTest {
protected:
    // The hook is global and its lambda holds this fixture, so it is cleared before the fixture
    // goes. GoogleTest runs TearDown first, so the hook still stands while the engine is deleted.
    ~HostileFilesTest() override { MessageBoxHook = nullptr; }

    // Broken entries that pass the name test: a damaged file, a text file, a folder.
    std::vector<std::string> WriteBrokenEntries(const std::string& dir)
    {
        WriteFile(dir + "/damaged.jpg", "not a picture");
        WriteFile(dir + "/notes.jpg.txt", "a note");
        std::filesystem::create_directories(dir + "/x.jpg");
        return {dir + "/damaged.jpg", dir + "/notes.jpg.txt", dir + "/x.jpg"};
    }

    // Copies the names into strings, so a list taken earlier can still be compared after the
    // engine has dropped entries.
    std::vector<std::string> Catalogue() const { return {Engine->FileNames, Engine->FileNames + Engine->FileCount}; }

    // The layer's idle calls, as the running program makes them, until the handler stops
    // asking or the limit is reached; what they report goes into boxes.
    int IdleCallsUntilDone(int limit)
    {
        // The result is the number of the call that stopped asking, so 1 means the very first; -1
        // means the handler still wanted more after limit calls.
        for (int calls = 1; calls <= limit; ++calls)
            if (!Application->DoIdle())
                return calls;
        return -1;
    }

    // The engine's clock stands still until the test moves it.
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // Needs an engine already started, since the clock is a member of that engine. The lambda
    // reads now at each call, so adding to now moves the engine's time at once.
    void StopTheClock()
    {
        Engine->Now = [this] { return now; };
    }

    std::vector<std::string> boxes;
    void RecordBoxes()
    {
        MessageBoxHook = [this](QMessageBox& box) { boxes.push_back(box.text().toStdString()); };
    }
};

TEST_F(HostileFilesTest, AFailingFileIsReportedOnceTriedAgainLaterAndLeftOutAfterItsLastTry)
{
    const std::string dir = temp.File("pictures");
    WriteBrokenEntries(dir);
    WritePicture(dir + "/good1.bmp", 8, 6);
    WritePicture(dir + "/good2.bmp", 6, 8);
    StartEngine({{"BitmapDir", dir}, {"PanelDiv", "1"}, {"Speed", "20"}});
    ASSERT_EQ(Engine->FileCount, 5);
    std::vector<std::string> goods;
    for (const std::string& path : Catalogue())
        if (path.find("/good") != std::string::npos)
            goods.push_back(path);
    StopTheClock();
    Engine->HoldSteps = 1;
    RecordBoxes();

    // While the clock stands no failed file becomes due again, so three boxes have to come from
    // three different entries. The call limit turns a missing box into a failed assertion instead
    // of an endless loop.
    for (int call = 0; call < 20000 && boxes.size() < 3; ++call)
        Application->DoIdle();
    ASSERT_EQ(boxes.size(), 3u);
    std::set<std::string> named;
    // Traces each text back to its entry; named is a set, so three boxes about one file would
    // count as 1, not 3.
    for (const std::string& text : boxes)
        for (const char* name : {"damaged.jpg", "notes.jpg.txt", "x.jpg ("})
            if (text.find(name) != std::string::npos)
                named.insert(name);
    EXPECT_EQ(named.size(), 3u) << "each broken entry reported once";
    EXPECT_EQ(Engine->FileCount, 5) << "set aside to be tried again, not dropped";

    // The clock jumps 61 minutes at calls 99, 199 and so on, so entries set aside come due again
    // and again until they have used up their tries; 200000 calls leave room for 2000 jumps.
    for (int call = 0; call < 200000 && Engine->FileCount > 2; ++call) {
        if (call % 100 == 99)
            now += std::chrono::minutes(61);
        Application->DoIdle();
    }
    EXPECT_EQ(Catalogue(), goods) << "after its last try each broken entry left; the good pictures stay, in their order";
    EXPECT_EQ(boxes.size(), 3u) << "a file tried again fails without a box";
    EXPECT_EQ(IdleCallsUntilDone(2000), -1) << "the show goes on";
}

TEST_F(HostileFilesTest, APictureThatFailedIsShownOnceItCanBeReadAgain)
{
    const std::string dir = temp.File("pictures");
    std::filesystem::create_directories(dir);
    WriteFile(dir + "/photo.bmp", "half written");
    StartEngine({{"BitmapDir", dir}, {"PanelDiv", "1"}});
    StopTheClock();
    RecordBoxes();

    EXPECT_EQ(IdleCallsUntilDone(50), -1) << "the show waits for its one picture";
    EXPECT_EQ(boxes.size(), 1u);
    WritePicture(dir + "/photo.bmp", 8, 6);  // the copy finished
    Application->DoIdle();
    EXPECT_EQ(Engine->State, esPrepare) << "tried again only after a while";

    now += std::chrono::seconds(61);
    Application->DoIdle();
    EXPECT_NE(Engine->State, esPrepare);
    EXPECT_EQ(Engine->SourceImage->Width(), 8);
    EXPECT_EQ(boxes.size(), 1u);
}

TEST_F(HostileFilesTest, WhenNoPictureIsLeftTheViewStaysBlackAndNoStepIsAskedFor)
{
    const std::string dir = temp.File("pictures");
    WriteBrokenEntries(dir);
    StartEngine({{"BitmapDir", dir}});
    ASSERT_EQ(Engine->FileCount, 3);
    StopTheClock();
    RecordBoxes();

    EXPECT_EQ(IdleCallsUntilDone(100), -1) << "the broken files wait to be tried again";
    EXPECT_EQ(boxes.size(), 3u);
    // Jumps come at calls 9, 19, 29 and so on, at most 100 of them, which has to be enough for
    // three entries to run out of tries.
    for (int call = 0; call < 1000 && Engine->FileCount > 0; ++call) {
        if (call % 10 == 9)
            now += std::chrono::minutes(61);
        Application->DoIdle();
    }
    EXPECT_EQ(Engine->FileCount, 0);
    EXPECT_EQ(IdleCallsUntilDone(100), 1) << "with no picture left no step is asked for";
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(ViewForm->Canvas()->Target()->pixel(ScreenWidth / 2, ScreenHeight / 2), qRgb(0, 0, 0));

    // Deleted here so that the idle handler can be looked at afterwards; the null pointer keeps
    // TearDown from deleting the engine a second time.
    delete Engine;
    Engine = nullptr;
    EXPECT_FALSE(IdleHandlerInstalled()) << "the engine took its handler with it";
}

// The draw for the catalogue index, open to the test.
class IndexDraw : public TPanelEngine {
public:
    using TPanelEngine::RandomFileIndex;
    IndexDraw() : TPanelEngine(nullptr, TRect(0, 0, 0, 0)) {}
    // Runs before the base destructor, which then finds a count of zero and not the count the test
    // made up.
    ~IndexDraw() { FileCount = 0; }  // no names were catalogued
};

TEST(RandomFileIndex, OneDrawUpTo32768FilesAndTwoAboveSoThatEveryFileCanBePicked)
{
    struct Case {
        int count;
        bool twoDraws;
    } cases[] = {{1, false}, {7, false}, {32768, false}, {32769, true}, {100'000, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.count);
        IndexDraw engine;
        engine.FileCount = c.count;
        engine.Random.Seed(99);
        CrtRandom replay;
        replay.Seed(99);
        int beyondOneDraw = 0;
        int highest = 0;
        for (int pick = 0; pick < 1000; ++pick) {
            // Drawn in a statement of its own because the operands of | have no fixed order of
            // evaluation, and the first draw must be the high part. With 100000 files, draws of 4
            // and 5 give 4 * 32768 + 5 = 131077, and the remainder 31077 is the index.
            const int high = replay.Next();
            const int expected = c.twoDraws ? (high << 15 | replay.Next()) % c.count : high % c.count;
            const int index = engine.RandomFileIndex();
            // Stops at the first mismatch: one draw too many or too few puts the two generators
            // out of step for the picks that follow.
            ASSERT_EQ(index, expected) << "pick " << pick;
            beyondOneDraw += index >= 32768;
            highest = std::max(highest, index);
        }
        // Of 100000 indexes 67232 lie at 32768 or above, so about 672 of 1000 picks are expected
        // there and 600 leaves room for chance.
        if (c.count == 100'000) {
            EXPECT_GT(beyondOneDraw, 600) << "two thirds of the files lie beyond 32768";
            EXPECT_GT(highest, 99'000);
        }
    }
}

TEST_F(HostileFilesTest, SettingsSavedWithAByteOrderMarkAreRead)
{
    // Written directly because StartEngine would first write the settings anew, without the mark.
    WriteFile(temp.ConfigDir() + "/Qelm.ini", "\xEF\xBB\xBF[Qelm]\r\nPanelDiv=7\r\nSpeed=9\r\n");
    Engine = new TPanelEngine(ViewForm, PrimaryScreen);
    Engine->StartEngine();
    EXPECT_EQ(Engine->PanelDiv, 7);
    EXPECT_EQ(Engine->Speed, 9);
}

}  // namespace
