// The listing of a folder tree that is remembered between runs: what it keeps, which folders a
// second walk reads again, and what it refuses to read back.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/stat.h>

#include "TestFiles.h"
#include "TreeListing.h"

namespace fs = std::filesystem;

namespace {

bool IsJpeg(const char* name) { return std::string_view(name).ends_with(".jpg"); }

std::set<std::string> Paths(const TreeListing& listing)
{
    std::set<std::string> paths;
    for (std::size_t i = 0; i < listing.FileCount(); ++i)
        paths.insert(listing.FilePath(i));
    return paths;
}

// A folder's time set well before now, so that a second walk can trust it.
void Age(const std::string& folder)
{
    const auto past = fs::file_time_type::clock::now() - std::chrono::hours(1);
    fs::last_write_time(folder, past);
}

struct Walked {
    std::optional<TreeListing> listing;
    std::set<std::string> read;  // the files of the folders read, as the walk found them
};

Walked Walk(const std::string& root, const TreeListing* previous = nullptr, bool withTimes = false)
{
    Walked walked;
    TreeListing::Options options;
    options.keep = IsJpeg;
    options.withTimes = withTimes;
    options.found = [&walked](const std::string& path, std::int64_t) { walked.read.insert(path); };
    walked.listing = TreeListing::Walk(root, options, previous);
    return walked;
}

class TreeListingTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        root = temp.File("photos");
        for (const char* file : {"a.jpg", "notes.txt", "2024/b.jpg", "2024/05/c.jpg", "2025/d.jpg", ".hidden/e.jpg"})
            WriteFile(root + "/" + file, "x");
        for (const char* folder : {"", "/2024", "/2024/05", "/2025", "/.hidden"})
            Age(root + folder);
    }

    TempDir temp;
    std::string root;
};

}  // namespace

TEST_F(TreeListingTest, KeepsThePicturesOfEveryFolderAndReadsBackWhatItWrote)
{
    const Walked first = Walk(root, nullptr, true);
    ASSERT_TRUE(first.listing);
    const std::set<std::string> expected{root + "/a.jpg", root + "/2024/b.jpg", root + "/2024/05/c.jpg",
                                         root + "/2025/d.jpg"};
    EXPECT_EQ(Paths(*first.listing), expected);
    EXPECT_EQ(first.read, expected);

    const std::string bytes = first.listing->Serialise();
    const std::span<const unsigned char> span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
    const std::optional<TreeListing> again = TreeListing::Parse(span, root, true);
    ASSERT_TRUE(again);
    EXPECT_EQ(Paths(*again), expected);
    for (std::size_t i = 0; i < again->FileCount(); ++i) {
        EXPECT_EQ(again->FileModified(i), first.listing->FileModified(i));
        EXPECT_NE(again->FileModified(i), 0);
    }
    EXPECT_EQ(again->Serialise(), bytes);
}

TEST_F(TreeListingTest, ASecondWalkReadsOnlyTheFoldersThatChanged)
{
    const Walked first = Walk(root);
    ASSERT_TRUE(first.listing);

    WriteFile(root + "/2024/05/new.jpg", "x");  // changes 2024/05 only
    fs::remove(root + "/2025/d.jpg");           // changes 2025 only
    const Walked second = Walk(root, &*first.listing);
    ASSERT_TRUE(second.listing);
    EXPECT_EQ(Paths(*second.listing), (std::set<std::string>{root + "/a.jpg", root + "/2024/b.jpg",
                                                             root + "/2024/05/c.jpg", root + "/2024/05/new.jpg"}));
    EXPECT_EQ(second.read, (std::set<std::string>{root + "/2024/05/c.jpg", root + "/2024/05/new.jpg"}))
        << "an unchanged folder was read again, or a changed one was not";

    // A folder changed within a tick of the clock of the walk before is read again, since a
    // change could hide in that tick.
    const Walked third = Walk(root, &*second.listing);
    ASSERT_TRUE(third.listing);
    EXPECT_EQ(third.read.count(root + "/2024/05/new.jpg"), 1u);
    EXPECT_EQ(third.read.count(root + "/a.jpg"), 0u);
}

TEST_F(TreeListingTest, WhatIsNotAListingOfThatRootReadsAsNothing)
{
    const std::string bytes = Walk(root).listing->Serialise();
    auto parse = [this](std::string damaged, const std::string& asRoot, bool withTimes) {
        const std::span<const unsigned char> span(reinterpret_cast<const unsigned char*>(damaged.data()),
                                                  damaged.size());
        return TreeListing::Parse(span, asRoot, withTimes).has_value();
    };
    EXPECT_TRUE(parse(bytes, root, false));
    EXPECT_FALSE(parse(bytes, root + "/2024", false)) << "another root";
    EXPECT_FALSE(parse(bytes, root, true)) << "listed without times";
    EXPECT_FALSE(parse("", root, false));
    EXPECT_FALSE(parse("garbage, not a listing at all", root, false));
    // Every byte changed in turn, and every length cut short: never read, never a crash.
    for (std::size_t at = 0; at < bytes.size(); ++at) {
        std::string damaged = bytes;
        damaged[at] = char(damaged[at] ^ 0x5A);
        EXPECT_FALSE(parse(damaged, root, false)) << "byte " << at;
        EXPECT_FALSE(parse(bytes.substr(0, at), root, false)) << "cut at " << at;
    }
}

TEST_F(TreeListingTest, ARootThatCannotBeListedGivesNothing)
{
    EXPECT_FALSE(Walk(root + "/missing").listing);
    TreeListing::Options stopped;
    stopped.stopped = [] { return true; };
    EXPECT_FALSE(TreeListing::Walk(root, stopped)) << "a stopped walk found something";
}
