// The settings for photo collections: fitting to the monitor, subfolders, other formats,
// the order of the show and the hold time.
#include <QBuffer>
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>
#include <vector>

#include "EngineFixture.h"

namespace fs = std::filesystem;

namespace {

std::set<std::string> Catalogue(const TPanelEngine& engine)
{
    return std::set<std::string>(engine.FileNames, engine.FileNames + engine.FileCount);
}

}  // namespace

class PhotoSettingsTest : public EngineTest {
protected:
    // One picture in a folder of its own, prepared once with the settings.
    TPanelEngine* Prepare(const QImage& picture, const char* format, std::map<std::string, std::string> settings)
    {
        std::string dir = temp.File("pictures-" + std::to_string(++folders_));
        fs::create_directories(dir);
        const std::string name = dir + "/picture." + (std::string(format) == "JPG" ? "jpg" : "bmp");
        EXPECT_TRUE(picture.save(QString::fromStdString(name), format));
        settings["BitmapDir"] = dir;
        Restart(settings);
        Engine->PreparePicture();
        return Engine;
    }

    void Restart(const std::map<std::string, std::string>& settings)
    {
        delete Engine;
        Engine = nullptr;
        Application->OnIdle = nullptr;
        StartEngine(settings);
    }

    // The width of the next picture shown: the pictures of the order tests differ by width.
    int NextWidth()
    {
        Engine->PreparePicture();
        return Engine->SourceImage->Width();
    }

private:
    int folders_ = 0;
};

TEST_F(PhotoSettingsTest, ValuesOutsideTheirRangeReadAsOffAndTheHoldIsBounded)
{
    struct Case {
        const char* fit;
        const char* recursive;
        const char* order;
        const char* hold;
        int expectedFit, expectedRecursive, expectedOrder, expectedHold, expectedHoldSteps;
    } cases[] = {
        {nullptr, nullptr, nullptr, nullptr, 0, 0, 0, 0, 200},  // missing: the show as it always was
        {"1", "1", "1", "5", 1, 1, 1, 5, 300},
        {"2", "7", "3", "1", 2, 1, 3, 1, 60},
        {"3", "0", "4", "-2", 0, 0, 0, 0, 200},
        {"-1", "x", "-1", "999999", 0, 0, 0, 3600, 216000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string("Fit ") + (c.fit ? c.fit : "missing") + ", HoldSeconds " +
                     (c.hold ? c.hold : "missing"));
        std::map<std::string, std::string> settings{{"BitmapDir", temp.Path()}};
        if (c.fit) {
            settings["Fit"] = c.fit;
            settings["Recursive"] = c.recursive;
            settings["Order"] = c.order;
            settings["HoldSeconds"] = c.hold;
        }
        Restart(settings);
        EXPECT_EQ(Engine->Fit, c.expectedFit);
        EXPECT_EQ(Engine->Recursive, c.expectedRecursive);
        EXPECT_EQ(Engine->Order, c.expectedOrder);
        EXPECT_EQ(Engine->HoldSeconds, c.expectedHold);
        EXPECT_EQ(Engine->HoldSteps, c.expectedHoldSteps);
    }
}

// The hold is counted in display frames: its seconds times the monitor's refresh rate, 60 Hz
// where the rate reported is implausible.
TEST_F(PhotoSettingsTest, TheHoldIsCountedInFramesOfTheMonitorsRefreshRate)
{
    struct Case {
        double rate;
        int expectedHoldSteps;
    } cases[] = {{144, 720}, {50, 250}, {59.94, 300}, {0, 300}, {1000, 300}};
    struct HookReset {
        ~HookReset() { RefreshRateHook = nullptr; }
    } reset;
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " Hz");
        RefreshRateHook = [rate = c.rate] { return rate; };
        Restart({{"BitmapDir", temp.Path()}, {"HoldSeconds", "5"}});
        EXPECT_EQ(Engine->HoldSteps, c.expectedHoldSteps);
    }
}

TEST_F(PhotoSettingsTest, FitTable)
{
    struct Case {
        int width, height;
        const char* fit;
        HWND preview;
        int viewWidth, viewHeight;
        int expectedWidth, expectedHeight;
    } cases[] = {
        {2048, 1024, "1", 0, 1024, 768, 1024, 512},     // wide: the width meets the monitor
        {600, 2400, "1", 0, 1024, 768, 192, 768},       // tall: the height does
        {800, 600, "1", 0, 1024, 768, 800, 600},        // never enlarged
        {2048, 1536, "1", 0x1234, 152, 112, 152, 112},  // in preview, by the view's share
        {800, 600, "1", 0x1234, 152, 112, 118, 87},     // a small one keeps its share too
        {2048, 1024, "2", 0, 1024, 768, 1024, 768},     // cover: the overflow cut off
        {400, 600, "2", 0, 1024, 768, 1024, 768},       // cover enlarges
        {2048, 1024, "2", 0x1234, 152, 112, 152, 112},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height) + " Fit " + c.fit +
                     (c.preview ? " preview" : ""));
        PreviewParent = c.preview;
        ViewForm->SetBounds(0, 0, c.viewWidth, c.viewHeight);
        TPanelEngine* engine = Prepare(PatternPicture(c.width, c.height), "BMP", {{"Fit", c.fit}, {"Resize", "1"}});
        EXPECT_EQ(engine->SourceImage->Width(), c.expectedWidth);
        EXPECT_EQ(engine->SourceImage->Height(), c.expectedHeight);
        // The grid is cut from the fitted picture.
        ASSERT_GT(engine->TileCount, 0);
        const TPanelTile& last = engine->Tiles[engine->TileCount - 1];
        EXPECT_EQ(last.Source.Right, c.expectedWidth);
        EXPECT_EQ(last.Source.Bottom, c.expectedHeight);
    }
}

TEST_F(PhotoSettingsTest, CoverShowsTheCentreAndContainShowsTheWholePicture)
{
    // Left third red, middle green, right third blue.
    QImage picture(3000, 1000, QImage::Format_RGB32);
    for (int x = 0; x < picture.width(); ++x)
        for (int y = 0; y < picture.height(); ++y)
            picture.setPixel(x, y, x < 1000 ? qRgb(255, 0, 0) : x < 2000 ? qRgb(0, 255, 0) : qRgb(0, 0, 255));

    TPanelEngine* engine = Prepare(picture, "BMP", {{"Fit", "2"}});
    const QImage covered = engine->SourceImage->Picture()->Bitmap()->Image();
    ASSERT_EQ(covered.size(), QSize(1024, 768));
    // Scaled to 2304 x 768, the middle 1024 columns are 640..1663: green from 128 to 895.
    EXPECT_EQ(QColor(covered.pixel(0, 384)).red(), 255);
    EXPECT_EQ(QColor(covered.pixel(512, 384)).green(), 255);
    EXPECT_EQ(QColor(covered.pixel(1023, 384)).blue(), 255);

    engine = Prepare(picture, "JPG", {{"Fit", "1"}});
    const QImage contained = engine->SourceImage->Picture()->Bitmap()->Image();
    ASSERT_EQ(contained.size(), QSize(1024, 341));
    EXPECT_GT(QColor(contained.pixel(5, 170)).red(), 200);
    EXPECT_GT(QColor(contained.pixel(512, 170)).green(), 200);
    EXPECT_GT(QColor(contained.pixel(1018, 170)).blue(), 200);
}

TEST_F(PhotoSettingsTest, AJpegTurnedByItsOrientationIsFittedUpright)
{
    // Stored 1600 wide and 1200 high, shown turned: 1200 wide, 1600 high.
    std::string dir = temp.File("turned");
    QImage stored = PatternPicture(1600, 1200);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(stored.save(&buffer, "JPG"));
    }
    WriteFile(dir + "/photo.jpg", WithApp1(bytes.toStdString(), ExifBlock(6)));
    Restart({{"BitmapDir", dir}, {"Fit", "1"}});
    Engine->PreparePicture();
    EXPECT_EQ(Engine->SourceImage->Width(), 576);
    EXPECT_EQ(Engine->SourceImage->Height(), 768);
}

TEST_F(PhotoSettingsTest, RecursiveCataloguesSubfoldersButNotHiddenOnesLoopsOrTheTooDeep)
{
    const std::string dir = temp.File("photos");
    WriteFile(dir + "/top.jpg", "x");
    WriteFile(dir + "/2024/05/may.JPG", "x");
    WriteFile(dir + "/2024/june.jpeg", "x");
    WriteFile(dir + "/2024/notes.txt", "x");
    WriteFile(dir + "/.thumbnails/small.jpg", "x");
    WriteFile(dir + "/other.png", "x");
    fs::create_directory_symlink(dir, dir + "/2024/back-up");      // a loop
    fs::create_directory_symlink(dir + "/2024/05", dir + "/may");  // a second way to one folder
    std::string deep = dir;
    for (int level = 1; level <= 34; ++level) {
        deep += "/d";
        WriteFile(deep + "/level" + std::to_string(level) + ".bmp", "x");
    }

    std::set<std::string> expected{dir + "/top.jpg", dir + "/2024/05/may.JPG", dir + "/2024/june.jpeg"};
    std::string path = dir;
    for (int level = 1; level <= 32; ++level) {
        path += "/d";
        expected.insert(path + "/level" + std::to_string(level) + ".bmp");
    }
    Restart({{"BitmapDir", dir}, {"Recursive", "1"}});
    WaitForLibrary();
    std::set<std::string> listed = Catalogue(*Engine);
    // The folder linked twice is listed once, by whichever way came first.
    const bool viaLink = listed.erase(dir + "/may/may.JPG") == 1;
    if (viaLink)
        listed.insert(dir + "/2024/05/may.JPG");
    EXPECT_EQ(listed, expected);
    EXPECT_EQ(Engine->FileCount, int(expected.size()));

    Restart({{"BitmapDir", dir}, {"Recursive", "1"}, {"AllFormats", "1"}});
    WaitForLibrary();
    EXPECT_EQ(Catalogue(*Engine).count(dir + "/other.png"), 1u);

    Restart({{"BitmapDir", dir}});
    EXPECT_EQ(Catalogue(*Engine), std::set<std::string>{dir + "/top.jpg"});
}

TEST_F(PhotoSettingsTest, ByNameAndNewestFirst)
{
    const std::string dir = temp.File("ordered");
    const auto now = fs::file_time_type::clock::now();
    // Widths tell the pictures apart; c is the newest, a the oldest.
    const std::vector<std::pair<const char*, int>> pictures{{"b.bmp", 12}, {"c.bmp", 13}, {"a.bmp", 11}};
    for (const auto& [name, width] : pictures)
        WritePicture(dir + "/" + name, width, 4);
    fs::last_write_time(dir + "/a.bmp", now - std::chrono::hours(3));
    fs::last_write_time(dir + "/b.bmp", now - std::chrono::hours(2));
    fs::last_write_time(dir + "/c.bmp", now - std::chrono::hours(1));

    Restart({{"BitmapDir", dir}, {"Order", "2"}});
    EXPECT_EQ((std::vector<int>{NextWidth(), NextWidth(), NextWidth(), NextWidth()}),
              (std::vector<int>{11, 12, 13, 11}));
    Restart({{"BitmapDir", dir}, {"Order", "3"}});
    EXPECT_EQ((std::vector<int>{NextWidth(), NextWidth(), NextWidth(), NextWidth()}),
              (std::vector<int>{13, 12, 11, 13}));
}

TEST_F(PhotoSettingsTest, ShuffleShowsEveryPictureOnceARoundAcrossRunsAndFilesThatComeAndGo)
{
    const std::string dir = temp.File("shuffled");
    for (int width = 11; width <= 16; ++width)
        WritePicture(dir + "/p" + std::to_string(width) + ".bmp", width, 4);
    const std::map<std::string, std::string> settings{{"BitmapDir", dir}, {"Order", "1"}};

    // Two pictures in one run, the rest in the next: no repeat within the round.
    std::set<int> round;
    Restart(settings);
    round.insert(NextWidth());
    round.insert(NextWidth());
    ASSERT_TRUE(FileExists(temp.ConfigDir() + "/shuffle.state"));
    Restart(settings);
    for (int i = 0; i < 4; ++i)
        EXPECT_TRUE(round.insert(NextWidth()).second) << "repeated within the round";
    EXPECT_EQ(round.size(), 6u);

    // The next round again shows each once; a file removed before its turn is not missed,
    // one added is shown at most once in the round.
    round.clear();
    round.insert(NextWidth());
    round.insert(NextWidth());
    int removed = 0;
    for (int width = 11; width <= 16 && removed == 0; ++width)
        if (!round.count(width))
            removed = width;
    fs::remove(dir + "/p" + std::to_string(removed) + ".bmp");
    WritePicture(dir + "/p17.bmp", 17, 4);
    Restart(settings);
    // Three old pictures are left; the new one is among them when its key lies ahead.
    std::vector<int> rest{NextWidth(), NextWidth(), NextWidth()};
    if (std::count(rest.begin(), rest.end(), 17) == 1)
        rest.push_back(NextWidth());
    for (int width : rest) {
        EXPECT_NE(width, removed);
        EXPECT_TRUE(round.insert(width).second) << width << " repeated within the round";
    }
    for (int width = 11; width <= 16; ++width) {
        if (width != removed) {
            EXPECT_EQ(round.count(width), 1u) << width << " missed";
        }
    }
}

TEST_F(PhotoSettingsTest, AnUnwritableShuffleStateCostsOnlyThePlace)
{
    const std::string dir = temp.File("shuffled");
    for (int width = 11; width <= 13; ++width)
        WritePicture(dir + "/p" + std::to_string(width) + ".bmp", width, 4);
    fs::create_directories(temp.ConfigDir() + "/shuffle.state");  // a folder in its place
    WriteFile(temp.ConfigDir() + "/shuffle.state/keep", "x");
    Restart({{"BitmapDir", dir}, {"Order", "1"}});
    std::set<int> round{NextWidth(), NextWidth(), NextWidth()};
    EXPECT_EQ(round, (std::set<int>{11, 12, 13}));
    EXPECT_TRUE(FileExists(temp.ConfigDir() + "/shuffle.state/keep"));
}
