// The folder walk passes over the kernel's own file systems: a picture folder with a link to
// /proc or /sys (or BitmapDir=/proc) would otherwise have it list every process and device,
// with links from there back into the whole tree.
#include <filesystem>
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <sys/vfs.h>

#include "FolderTree.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Every folder the walk listed something of.
std::set<std::string> FoldersListed(const std::string& root)
{
    std::set<std::string> folders;
    EXPECT_TRUE(WalkFolderTree(root, [&](const std::string& folder, const char*) { folders.insert(folder); }));
    return folders;
}

constexpr long ProcType = 0x9fa0;
constexpr long SysfsType = 0x62656572;

bool Mounted(const char* path, long type)
{
    struct statfs info {};
    return statfs(path, &info) == 0 && info.f_type == type;
}

TEST(FolderTree, PassesOverTheKernelsOwnFileSystems)
{
    if (!Mounted("/proc", ProcType) || !Mounted("/sys", SysfsType))
        GTEST_SKIP() << "needs proc on /proc and sysfs on /sys";
    TempDir temp;
    const std::string root = temp.File("pictures");
    fs::create_directories(root + "/2024");
    WriteFile(root + "/a.jpg", "");
    WriteFile(root + "/2024/b.jpg", "");
    fs::create_directory_symlink("/proc", root + "/proc");
    fs::create_directory_symlink("/sys", root + "/sys");
    fs::create_directory_symlink("/proc/self", root + "/me");
    fs::create_directory_symlink("/sys/kernel", root + "/kernel");

    EXPECT_EQ(FoldersListed(root), (std::set<std::string>{root, root + "/2024"}));
}

TEST(FolderTree, ARootOnOneListsNothing)
{
    const struct {
        const char* root;
        long type;
    } cases[] = {{"/proc", ProcType}, {"/proc/self", ProcType}, {"/sys", SysfsType}, {"/sys/kernel", SysfsType}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.root);
        if (Mounted(c.root, c.type)) {
            EXPECT_EQ(FoldersListed(c.root), std::set<std::string>{});
        }
    }
}

}  // namespace
