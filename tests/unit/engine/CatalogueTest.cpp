// The settings the engine starts with and the catalogue of pictures it builds.
#include <algorithm>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <functional>
#include <set>
#include <unistd.h>

#include "EngineFixture.h"

namespace {

// A set makes the comparison independent of the order in which the folder is listed, but it also
// folds equal paths into one, so a picture listed twice would go unnoticed here.
std::set<std::string> Catalogue(const TPanelEngine& engine)
{
    return std::set<std::string>(engine.FileNames, engine.FileNames + engine.FileCount);
}

// Changes the working directory for one scope and restores it on the way out, even when a failed
// assertion leaves the test early. The old path is taken in the initialiser, before the
// constructor's body moves away from it.
struct CurrentDirectory {
    explicit CurrentDirectory(const std::string& path) : old(std::filesystem::current_path())
    {
        std::filesystem::current_path(path);
    }
    ~CurrentDirectory() { std::filesystem::current_path(old); }
    std::filesystem::path old;
};

}  // namespace

TEST_F(EngineTest, ReadsDefaultsWithoutSettingsFile)
{
    // The engine is built directly here instead of through the fixture's StartEngine, which would
    // bring settings with it.
    Engine = new TPanelEngine(ViewForm, PrimaryScreen);
    Engine->StartEngine();
    EXPECT_STREQ(Engine->BitmapDir, ".");
    EXPECT_EQ(Engine->PanelDiv, 30);
    EXPECT_EQ(Engine->Speed, 4);
    EXPECT_EQ(Engine->ImageSize, 320);
    EXPECT_EQ(Engine->Resize, 0);
    EXPECT_EQ(Engine->State, esPrepare);
    // The grid is PanelDiv by PanelDiv before a picture is laid out: 30 * 30 = 900.
    EXPECT_EQ(Engine->TileCount, 900);
    EXPECT_FALSE(FileExists(temp.ConfigDir() + "/Qelm.ini"));
}

TEST_F(EngineTest, TakesValuesAsRead)
{
    // The key is matched whatever its case ("speed"), 0x0A is read as hexadecimal 10, and "10px"
    // is no number, so ImageSize falls back to 320. PanelDiv 500 is kept as given.
    StartEngine({{"BitmapDir", temp.Path()}, {"PanelDiv", "500"}, {"speed", "0x0A"}, {"ImageSize", "10px"},
                 {"Resize", "2"}});
    EXPECT_EQ(Engine->PanelDiv, 500);
    EXPECT_EQ(Engine->Speed, 10);
    EXPECT_EQ(Engine->ImageSize, 320);
    EXPECT_EQ(Engine->Resize, 2);
}

TEST_F(EngineTest, CataloguesPictureNamesAsListed)
{
    std::string dir = temp.File("pictures");
    // The extension counts in capitals and anywhere in the name, so "a.bmp.old" and "b.jpgx" are
    // taken. "bmp" lacks the dot, and .png and .jpe are not among the extensions looked for.
    for (const char* name : {"PHOTO.JPG", "x.jpeg", "a.bmp.old", "b.jpgx", "c.png", "d.jpe", "bmp", "notes.txt"})
        WriteFile(dir + "/" + name, "x");
    // Entries are judged by name alone: a folder called album.jpg is listed like a picture, while
    // the picture inside "sub" is not, as subfolders are not entered.
    std::filesystem::create_directories(dir + "/album.jpg");
    WriteFile(dir + "/sub/inner.jpg", "x");

    StartEngine({{"BitmapDir", dir}});

    std::set<std::string> expected;
    for (const char* name : {"PHOTO.JPG", "x.jpeg", "a.bmp.old", "b.jpgx", "album.jpg"})
        expected.insert(dir + "/" + name);
    EXPECT_EQ(Catalogue(*Engine), expected);
    EXPECT_TRUE(IdleHandlerInstalled());
}

// Names up to the file system's limit of 255 bytes are tested whole: the extension at
// the very end of the longest name still counts.
TEST_F(EngineTest, CataloguesNamesOfTheLongestLength)
{
    std::string dir = temp.File("pictures");
    // The parts add up to 255 in each name: 251 + 4, 250 + 5 for ".JPEG", and 4 + 251 with the
    // extension in front.
    const std::string longJpeg = std::string(251, 'n') + ".jpg";
    const std::string longCapitals = std::string(250, 'N') + ".JPEG";
    const std::string longBmpInside = ".bmp" + std::string(251, 'b');
    const std::string longOther = std::string(251, 'n') + ".png";
    for (const std::string& name : {longJpeg, longCapitals, longBmpInside, longOther}) {
        ASSERT_EQ(name.size(), 255u);
        WriteFile(dir + "/" + name, "x");
    }

    StartEngine({{"BitmapDir", dir}});

    EXPECT_EQ(Catalogue(*Engine),
              (std::set<std::string>{dir + "/" + longJpeg, dir + "/" + longCapitals, dir + "/" + longBmpInside}));
}

TEST_F(EngineTest, FolderSettingForms)
{
    std::string dir = temp.File("pictures");
    WriteFile(dir + "/one.bmp", "x");
    // The settings "." and "" are relative, so the test has to stand in the folder itself. This
    // object goes at the end of the test body, before the fixture is taken down.
    CurrentDirectory inside(dir);

    struct Case {
        std::string setting;
        std::string expectedPath;
    } cases[] = {
        {".", "./one.bmp"},
        {"", "one.bmp"},  // the current folder, named by the bare entry
        {dir + "/", dir + "//one.bmp"},
        {dir, dir + "/one.bmp"},
    };
    // Paths are the setting, a slash and the name, with nothing tidied up, hence the double slash
    // after a setting that already ends in one. The empty setting adds no slash, since "/one.bmp"
    // would point at the root.
    for (const Case& c : cases) {
        SCOPED_TRACE("BitmapDir=" + c.setting);
        delete Engine;
        // The handler installed for the previous case's engine must not outlive that engine.
        Application->OnIdle = nullptr;
        StartEngine({{"BitmapDir", c.setting}});
        EXPECT_EQ(Catalogue(*Engine), std::set<std::string>{c.expectedPath});
    }
}

TEST_F(EngineTest, NoPictureNoIdleHandler)
{
    WriteFile(temp.File("empty/readme.txt"), "x");
    // This one exists and has a picture's name, but is used below as the folder, which cannot be
    // listed. It has to end like an empty or a missing folder.
    WriteFile(temp.File("file.jpg"), "x");
    for (std::string dir : {temp.File("empty"), temp.File("missing"), temp.File("file.jpg")}) {
        SCOPED_TRACE(dir);
        delete Engine;
        StartEngine({{"BitmapDir", dir}});
        EXPECT_EQ(Engine->FileCount, 0);
        EXPECT_FALSE(IdleHandlerInstalled());
    }
}

// A path of exactly the given length, made of folders within the file system's name limit.
static std::string LongFolder(std::string path, std::size_t length)
{
    // Each round adds a slash and at most 200 letters. From 50 characters to 300 it adds 201,
    // giving 251, then a slash and 48 letters. The starting path must be shorter than the wanted
    // length, or it comes back as it is.
    while (path.size() < length)
        path += "/" + std::string(std::min<std::size_t>(200, length - path.size() - 1), 'd');
    std::filesystem::create_directories(path);
    return path;
}

TEST_F(EngineTest, RefusesFolderSettingLongerThanItsBuffer)
{
    // 519 characters fit; 520 would be cut, so the folder is not listed at all.
    std::string longDir = LongFolder(temp.Path(), 519);
    WriteFile(longDir + "/d.jpg", "x");

    StartEngine({{"BitmapDir", longDir}});
    EXPECT_EQ(Engine->FileCount, 0);  // its one entry's path is longer than 519
    delete Engine;
    Application->OnIdle = nullptr;

    // The added slash still names the same folder but brings the setting to 520 characters.
    StartEngine({{"BitmapDir", longDir + "/"}});
    // An empty BitmapDir normally stands for the current folder, so the count of 0 below matters
    // too: a refused setting must not end in listing whatever folder the program was started in.
    EXPECT_STREQ(Engine->BitmapDir, "");
    EXPECT_EQ(Engine->FileCount, 0);
    EXPECT_FALSE(IdleHandlerInstalled());
}

TEST_F(EngineTest, SkipsPathsLongerThanTheBuffer)
{
    // A name within the file system's limit that makes a path of exactly 520 characters,
    // one more than the buffer holds.
    std::string dir = LongFolder(temp.Path(), 300);
    // For a folder of 300 characters this gives 215 letters, so the name has 219 bytes, well
    // within 255, and only the whole path is too long.
    std::string longName = std::string(520 - dir.size() - 1 - 4, 'n') + ".jpg";
    ASSERT_EQ(dir.size() + 1 + longName.size(), 520u);
    WriteFile(dir + "/" + longName, "x");
    WriteFile(dir + "/short.jpg", "x");

    StartEngine({{"BitmapDir", dir}});
    // The long path is passed over without ending the listing or being stored cut short.
    EXPECT_EQ(Catalogue(*Engine), std::set<std::string>{dir + "/short.jpg"});
}

// The folder changes between the count and the fill.
class CatalogueProbe : public TPanelEngine {
public:
    // No form and an empty rectangle are enough, as the probe is never started; the tests call
    // just the two passes over the folder, opened up by the using lines.
    CatalogueProbe() : TPanelEngine(nullptr, TRect(0, 0, 0, 0)) {}
    using TPanelEngine::CountPictures;
    using TPanelEngine::FillCatalogue;
};

// Counts the folder, lets `change` alter it, then fills the catalogue.
static void CountChangeFill(CatalogueProbe& probe, const std::string& dir, const std::function<void()>& change,
                            int& counted)
{
    std::strcpy(probe.BitmapDir, dir.c_str());
    DIR* listing = opendir(dir.c_str());
    counted = probe.CountPictures(listing);
    change();
    // Starts the same listing over, so that the second pass sees the folder as it is after the
    // change. Without it the fill would go on from the end, where the count stopped.
    rewinddir(listing);
    // There are exactly as many slots as were counted, so the fill has to stop at that number
    // however many pictures it meets.
    probe.FileNames = new char*[counted];
    probe.FillCatalogue(listing, counted);
    closedir(listing);
}

TEST_F(EngineTest, FolderChangingBetweenPassesNeverOverfillsSlots)
{
    std::string dir = temp.File("changing");
    WriteFile(dir + "/a.jpg", "x");
    WriteFile(dir + "/b.jpg", "x");

    CatalogueProbe grown;
    int counted = 0;
    // Two pictures are counted and five are there at the fill. Which two are kept depends on the
    // listing order, so only the number is checked.
    CountChangeFill(grown, dir, [&] {
        for (const char* name : {"c.jpg", "d.jpg", "e.jpg"})
            WriteFile(dir + "/" + name, "x");
    }, counted);
    EXPECT_EQ(counted, 2);
    EXPECT_EQ(grown.FileCount, 2);

    CatalogueProbe shrunk;
    // The folder still holds all five files from the first half; four go after the count, leaving
    // e.jpg for five slots. FileCount must then tell the slots filled, not the slots allotted.
    CountChangeFill(shrunk, dir, [&] {
        for (const char* name : {"a.jpg", "b.jpg", "c.jpg", "d.jpg"})
            std::filesystem::remove(dir + "/" + name);
    }, counted);
    EXPECT_EQ(counted, 5);
    // Stops the test here if nothing was stored, since the next line reads the first slot.
    ASSERT_EQ(shrunk.FileCount, 1);
    EXPECT_EQ(std::string(shrunk.FileNames[0]), dir + "/e.jpg");
}

TEST_F(EngineTest, GridGuards)
{
    WritePicture(temp.File("p/pic.bmp"), 40, 30);
    struct Case {
        // Zero and negative values are kept but give no tiles. Values beyond MaxPanelDiv are cut
        // to it, and the 40x30 picture then yields one tile per pixel, 1200, rather than the
        // square of the setting.
        const char* panelDiv;
        int expectedPanelDiv;
        int expectedTiles;  // after the first picture is laid out
    } cases[] = {
        {"-3", -3, 0},
        {"0", 0, 0},
        {"100000", TPanelEngine::MaxPanelDiv, 40 * 30},
        {"2147483647", TPanelEngine::MaxPanelDiv, 40 * 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.panelDiv);
        delete Engine;
        Application->OnIdle = nullptr;
        StartEngine({{"BitmapDir", temp.File("p")}, {"PanelDiv", c.panelDiv}});
        EXPECT_EQ(Engine->PanelDiv, c.expectedPanelDiv);
        // Called directly, because the number of tiles follows the picture's size only once a
        // picture has been laid out.
        Engine->PreparePicture();
        EXPECT_EQ(Engine->TileCount, c.expectedTiles);
    }
}
