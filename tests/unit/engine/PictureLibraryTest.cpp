// The library of a folder tree (Recursive=1), listed beside the show and remembered between
// runs; and the show that starts from it.
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "EngineFixture.h"
#include "PictureLibrary.h"

namespace fs = std::filesystem;

namespace {

// Reads a folder tree's library to the end of its listing and compares the catalogue it hands
// over, both on a first listing and when a remembered one exists. TakeAll gathers the news into a
// Handed; the tests compare its paths as a set where the order is open, and as a list where the
// order is the point. Asking for the same key again plays the next run, with the cache file of the
// run before in place. The last test leaves TakeAll aside and lets the engine's own idle calls
// bring the pictures in.
struct Handed {
    std::vector<std::string> paths;  // the catalogue as the library has handed it over
    int replacements = 0;
};

// Takes the library's news until it is done listing.
Handed TakeAll(TPictureLibrary& library)
{
    Handed handed;
    TPictureLibrary::Reader reader;
    // Holds the storage behind each batch of news until the function returns; the paths handed
    // back are copies and do not depend on it.
    std::vector<std::shared_ptr<const void>> kept;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (bool last = false; !last;) {
        // Asked before Take, not after: news that arrives between a Take and the end of the
        // listing would otherwise be lost. Once the listing is seen to be over, one more Take
        // collects what is left.
        last = !library.Listing();
        TPictureLibrary::News news = library.Take(reader);
        // Such news starts the catalogue afresh, so the paths gathered so far are dropped before
        // its own are added.
        if (news.replaces) {
            handed.paths.clear();
            ++handed.replacements;
        }
        handed.paths.insert(handed.paths.end(), news.paths.begin(), news.paths.end());
        kept.push_back(news.storage);
        // After 30 seconds the loop gives up, and the check below reports a library that is still
        // listing instead of letting the test hang.
        if (std::chrono::steady_clock::now() > until)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(library.Listing()) << "the library did not finish";
    return handed;
}

// For keys with soRandom, where the tests expect no particular order.
std::set<std::string> AsSet(const std::vector<std::string>& paths) { return {paths.begin(), paths.end()}; }

class PictureLibraryTest : public EngineTest {
protected:
    void SetUp() override
    {
        EngineTest::SetUp();
        root = temp.File("library");
        // One letter of content is enough, since these tests only list the files and do not show
        // them; notes.txt is there to be left out.
        for (const char* file : {"top.jpg", "2024/a.bmp", "2024/05/b.JPG", "2025/c.jpeg", "2025/notes.txt"})
            WriteFile(root + "/" + file, "x");
    }

    std::set<std::string> Expected(std::initializer_list<const char*> files) const
    {
        std::set<std::string> paths;
        for (const char* file : files)
            paths.insert(root + "/" + file);
        return paths;
    }

    std::string root;
};

}  // namespace

TEST_F(PictureLibraryTest, ListsTheTreeRemembersItAndFollowsItsChanges)
{
    const TPictureLibrary::Key key{root, {}, soRandom};
    EXPECT_EQ(AsSet(TakeAll(*TPictureLibrary::For(key)).paths),
              Expected({"top.jpg", "2024/a.bmp", "2024/05/b.JPG", "2025/c.jpeg"}));
    // The cache file has to be there as soon as the statement above is over, because the second
    // half of the test builds on it.
    ASSERT_TRUE(FileExists(TPictureLibrary::CacheFile(key))) << "the listing was not remembered";

    // The next run: files gone leave, new ones join.
    fs::remove(root + "/2024/a.bmp");
    // One file joins a folder already listed, the next one a folder that is new itself.
    WriteFile(root + "/2025/d.jpg", "x");
    WriteFile(root + "/new/e.bmp", "x");
    EXPECT_EQ(AsSet(TakeAll(*TPictureLibrary::For(key)).paths),
              Expected({"top.jpg", "2024/05/b.JPG", "2025/c.jpeg", "2025/d.jpg", "new/e.bmp"}));
}

TEST_F(PictureLibraryTest, ADamagedOrForeignRememberedListingIsSaidOnceAndListedAgain)
{
    const TPictureLibrary::Key key{root, {}, soRandom};
    const std::set<std::string> all = Expected({"top.jpg", "2024/a.bmp", "2024/05/b.JPG", "2025/c.jpeg"});
    struct Case {
        const char* name;
        std::string content;
    } cases[] = {
        {"damaged", "QELMTREE and then nothing that reads"},
        {"empty", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = TPictureLibrary::CacheFile(key);
        // Written before the library is asked for, and over whatever the case before left there,
        // so each case meets its own content.
        WriteFile(file, c.content);
        testing::internal::CaptureStderr();
        const Handed handed = TakeAll(*TPictureLibrary::For(key));
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_EQ(AsSet(handed.paths), all);
        EXPECT_NE(said.find("the folders are listed again"), std::string::npos) << said;
        // The first line break must be the last character, which allows exactly one line.
        EXPECT_EQ(said.find('\n'), said.size() - 1) << "more than one line: " << said;
    }
    // A listing of another folder, under this folder's name: not taken.
    const TPictureLibrary::Key other{root + "/2025", {}, soRandom};
    TakeAll(*TPictureLibrary::For(other));
    // copy_file throws when its target exists, so this folder's own listing goes first. The other
    // folder's listing was made just above, so there is a file to copy.
    fs::remove_all(TPictureLibrary::CacheFile(key));
    fs::copy_file(TPictureLibrary::CacheFile(other), TPictureLibrary::CacheFile(key));
    testing::internal::CaptureStderr();
    EXPECT_EQ(AsSet(TakeAll(*TPictureLibrary::For(key)).paths), all);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("not of these settings"), std::string::npos);
}

TEST_F(PictureLibraryTest, ByNameAndNewestFirstComeArrangedFromTheRememberedListingToo)
{
    // The times are set by hand because files written in one go may share a time. They give an
    // order unlike that of the names: top.jpg is last by name but second newest.
    const auto now = fs::file_time_type::clock::now();
    fs::last_write_time(root + "/2025/c.jpeg", now - std::chrono::hours(1));
    fs::last_write_time(root + "/top.jpg", now - std::chrono::hours(2));
    fs::last_write_time(root + "/2024/05/b.JPG", now - std::chrono::hours(3));
    fs::last_write_time(root + "/2024/a.bmp", now - std::chrono::hours(4));
    // Paths are compared as a whole, and digits sort before letters: 2024/05/b.JPG comes before
    // 2024/a.bmp.
    const std::vector<std::string> byName{root + "/2024/05/b.JPG", root + "/2024/a.bmp", root + "/2025/c.jpeg",
                                          root + "/top.jpg"};
    const std::vector<std::string> newest{root + "/2025/c.jpeg", root + "/top.jpg", root + "/2024/05/b.JPG",
                                          root + "/2024/a.bmp"};
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run == 0 ? "walked" : "remembered");
        EXPECT_EQ(TakeAll(*TPictureLibrary::For({root, {}, soByName})).paths, byName);
        EXPECT_EQ(TakeAll(*TPictureLibrary::For({root, {}, soNewestFirst})).paths, newest);
    }
}

TEST_F(PictureLibraryTest, TheShowWaitsForItsFirstPictureAndShowsTheWholeTree)
{
    // The files from SetUp are no real pictures and could not be shown, so the tree is built anew.
    fs::remove_all(root);
    for (const char* file : {"x/a.bmp", "y/b.bmp", "y/z/c.bmp"})
        WritePicture(root + "/" + file, 12, 4);
    StartEngine({{"BitmapDir", root}, {"Recursive", "1"}, {"Order", "2"}});
    EXPECT_TRUE(IdleHandlerInstalled()) << "a show waiting for its library has no steps";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    // WaitForLibrary is not used here: the idle calls alone must bring the pictures into the
    // engine.
    while ((Engine->LibraryListing() || Engine->FileCount < 3) && std::chrono::steady_clock::now() < until)
        Application->DoIdle();
    // The listing may end just after the last idle call took its news; one more call picks up the
    // rest.
    Application->DoIdle();
    EXPECT_EQ(std::string(Engine->FileNames[0]), root + "/x/a.bmp");
    EXPECT_EQ(Engine->FileCount, 3);

    // A picture gone since the listing is passed over without a word.
    fs::remove(root + "/y/b.bmp");
    testing::internal::CaptureStderr();
    // Three calls go round all three entries wherever the show stands, so the turn of b.bmp comes.
    // If it is next, the calls show c, a and c.
    for (int i = 0; i < 3; ++i)
        Engine->PreparePicture();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(Engine->FileCount, 2);
}
