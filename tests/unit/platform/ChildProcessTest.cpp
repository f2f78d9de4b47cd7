// A child of ours runs from an argument list with the environment it was given, and once
// stopped it is gone for good: ended even when it ignores SIGTERM, and reaped (a zombie would
// still answer kill(pid, 0)). Its private folder is 0700 and goes with everything in it.
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <unistd.h>
#include <sys/stat.h>

#include "ChildProcess.h"
#include "TemporaryFolder.h"
#include "TestFiles.h"

namespace {

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Waits (at most ten seconds) for the child to have written its file.
std::string WrittenBy(const std::string& path)
{
    for (int i = 0; i < 1000 && !FileExists(path); ++i)
        usleep(10000);
    usleep(50000);
    return FileExists(path) ? ReadFile(path) : std::string();
}

TEST(ChildProcessTest, RunsTheArgumentsAsGivenWithTheAddedEnvironmentAndStopReapsIt)
{
    TempDir temp;
    ChildProcess child;
    const std::string out = temp.File("out");
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "echo \"$1|$QELM_TEST_VALUE|$HOME\" >\"$2\"; exec sleep 60", "sh",
                             "two words; $(no shell)", out},
                            {{"QELM_TEST_VALUE", "set here"}, {"HOME", "/elsewhere"}}));
    const pid_t pid = child.Pid();
    ASSERT_GT(pid, 0);
    EXPECT_EQ(WrittenBy(out), "two words; $(no shell)|set here|/elsewhere\n");
    child.Stop();
    EXPECT_EQ(child.Pid(), 0);
    EXPECT_TRUE(Gone(pid));
}

TEST(ChildProcessTest, AChildThatIgnoresSigtermIsKilledAndOneStartEndsTheLast)
{
    TempDir temp;
    ChildProcess child;
    const std::string ready = temp.File("ready");
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "trap '' TERM; : >\"$1\"; while :; do sleep 1; done", "sh", ready}));
    const pid_t stubborn = child.Pid();
    WrittenBy(ready);
    ASSERT_TRUE(child.Start({"/bin/sleep", "60"}));
    EXPECT_TRUE(Gone(stubborn));
    const pid_t second = child.Pid();
    EXPECT_NE(second, stubborn);
    std::optional<ChildProcess> owner;
    owner.emplace();
    ASSERT_TRUE(owner->Start({"/bin/sleep", "60"}));
    const pid_t owned = owner->Pid();
    child.Stop();
    EXPECT_TRUE(Gone(second));
    EXPECT_FALSE(Gone(owned));
    owner.reset();  // its child goes with it
    EXPECT_TRUE(Gone(owned));
}

TEST(ChildProcessTest, AProgramThatCannotRunIsAnErrorAndLeavesNoChild)
{
    struct Case {
        std::vector<std::string> argv;
        int error;
    } cases[] = {
        {{"/nonexistent/qelm.scr", "/p", "1"}, ENOENT},
        {{"/"}, EACCES},
        {{}, EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.argv.empty() ? "no arguments" : c.argv[0]);
        ChildProcess child;
        errno = 0;
        EXPECT_FALSE(child.Start(c.argv));
        EXPECT_EQ(errno, c.error);
        EXPECT_EQ(child.Pid(), 0);
    }
}

TEST(ChildProcessTest, ProgramFileIsThisTestProgram)
{
    EXPECT_EQ(std::filesystem::path(ProgramFile()).filename(), "qelm_platform_tests");
}

TEST(TemporaryFolderTest, IsPrivateAndGoesWithItsContents)
{
    std::string path;
    {
        TemporaryFolder folder("qelm-test");
        path = folder.Path();
        ASSERT_FALSE(path.empty());
        EXPECT_EQ(std::filesystem::path(path).filename().string().rfind("qelm-test-", 0), 0u);
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0700u);
        std::filesystem::create_directories(path + "/sub");
        WriteFile(path + "/sub/Qelm.ini", "[Qelm]\n");
    }
    EXPECT_FALSE(std::filesystem::exists(path));
}

}  // namespace
