// Folders and settings that fight back: pictures that fail are reported once and left out,
// every file of a large catalogue can be picked, a settings file saved with a byte-order mark.
#include <QMessageBox>
#include <algorithm>
#include <filesystem>
#include <gmock/gmock.h>
#include <set>
#include <vector>

#include "EngineFixture.h"

using ::testing::HasSubstr;

namespace {

class HostileFilesTest : public EngineTest {
protected:
    ~HostileFilesTest() override { MessageBoxHook = nullptr; }

    // Broken entries that pass the name test: a damaged file, a text file, a folder.
    std::vector<std::string> WriteBrokenEntries(const std::string& dir)
    {
        WriteFile(dir + "/damaged.jpg", "not a picture");
        WriteFile(dir + "/notes.jpg.txt", "a note");
        std::filesystem::create_directories(dir + "/x.jpg");
        return {dir + "/damaged.jpg", dir + "/notes.jpg.txt", dir + "/x.jpg"};
    }

    std::vector<std::string> Catalogue() const { return {Engine->FileNames, Engine->FileNames + Engine->FileCount}; }

    // The layer's idle calls, as the running program makes them, until the handler stops
    // asking or the limit is reached; what they report goes into boxes.
    int IdleCallsUntilDone(int limit)
    {
        for (int calls = 1; calls <= limit; ++calls)
            if (!Application->DoIdle())
                return calls;
        return -1;
    }

    std::vector<std::string> boxes;
    void RecordBoxes()
    {
        MessageBoxHook = [this](QMessageBox& box) { boxes.push_back(box.text().toStdString()); };
    }
};

TEST_F(HostileFilesTest, AFailingFileIsReportedOnceAndLeavesTheCatalogueKeepingTheOrder)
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
    RecordBoxes();

    for (int call = 0; call < 20000 && Engine->FileCount > 2; ++call)
        Application->DoIdle();

    EXPECT_EQ(Catalogue(), goods) << "the good pictures stay, in their order";
    ASSERT_EQ(boxes.size(), 3u);
    std::set<std::string> named;
    for (const std::string& text : boxes)
        for (const char* name : {"damaged.jpg", "notes.jpg.txt", "x.jpg ("})
            if (text.find(name) != std::string::npos)
                named.insert(name);
    EXPECT_EQ(named.size(), 3u) << "each broken entry reported once";

    EXPECT_EQ(IdleCallsUntilDone(2000), -1) << "the show goes on";
    EXPECT_EQ(boxes.size(), 3u);
}

TEST_F(HostileFilesTest, WhenNoPictureIsLeftTheViewStaysBlackAndNoStepIsAskedFor)
{
    const std::string dir = temp.File("pictures");
    WriteBrokenEntries(dir);
    StartEngine({{"BitmapDir", dir}});
    ASSERT_EQ(Engine->FileCount, 3);
    RecordBoxes();

    EXPECT_EQ(IdleCallsUntilDone(100), 4) << "three calls report a file each, the fourth asks for nothing more";
    EXPECT_EQ(boxes.size(), 3u);
    EXPECT_EQ(Engine->FileCount, 0);
    EXPECT_EQ(ViewForm->Canvas()->Target()->pixel(ScreenWidth / 2, ScreenHeight / 2), qRgb(0, 0, 0));

    delete Engine;
    Engine = nullptr;
    EXPECT_FALSE(IdleHandlerInstalled()) << "the engine took its handler with it";
}

// The draw for the catalogue index, open to the test.
class IndexDraw : public TPanelEngine {
public:
    using TPanelEngine::RandomFileIndex;
    IndexDraw() : TPanelEngine(nullptr, TRect(0, 0, 0, 0)) {}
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
            const int high = replay.Next();
            const int expected = c.twoDraws ? (high << 15 | replay.Next()) % c.count : high % c.count;
            const int index = engine.RandomFileIndex();
            ASSERT_EQ(index, expected) << "pick " << pick;
            beyondOneDraw += index >= 32768;
            highest = std::max(highest, index);
        }
        if (c.count == 100'000) {
            EXPECT_GT(beyondOneDraw, 600) << "two thirds of the files lie beyond 32768";
            EXPECT_GT(highest, 99'000);
        }
    }
}

TEST_F(HostileFilesTest, SettingsSavedWithAByteOrderMarkAreRead)
{
    WriteFile(temp.ConfigDir() + "/Qelm.ini", "\xEF\xBB\xBF[Qelm]\r\nPanelDiv=7\r\nSpeed=9\r\n");
    Engine = new TPanelEngine(ViewForm, PrimaryScreen);
    Engine->StartEngine();
    EXPECT_EQ(Engine->PanelDiv, 7);
    EXPECT_EQ(Engine->Speed, 9);
}

}  // namespace
