// A child of ours runs from an argument list with the environment it was given, and once
// stopped it is gone for good: ended even when it ignores SIGTERM, and reaped (a zombie would
// still answer kill(pid, 0)). Its private folder is 0700 and goes with everything in it.
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
extern "C" {  // glibc 2.36 declares these without C linkage for C++
#include <sys/pidfd.h>
}
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "TemporaryFolder.h"
#include "TestFiles.h"

namespace {

bool Gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

// Polls (at most ten seconds) until the condition holds.
bool Eventually(const std::function<bool()>& condition)
{
    for (int i = 0; i < 1000; ++i) {
        if (condition())
            return true;
        usleep(10000);
    }
    return condition();
}

// The line the child writes to the file, once it is there whole.
std::string LineWrittenTo(const std::string& path)
{
    std::string content;
    Eventually([&] {
        content = FileExists(path) ? ReadFile(path) : std::string();
        return content.ends_with('\n');
    });
    return content;
}

// Every child a test starts is ended with SIGKILL when the test is over, whatever became of
// it: a child that ignores SIGTERM must not outlive a failing test. A pidfd names the very
// process, never another that got its number since.
class ChildProcessTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        for (const int pidfd : started_) {
            pidfd_send_signal(pidfd, SIGKILL, nullptr, 0);
            siginfo_t info{};
            waitid(P_PIDFD, pidfd, &info, WEXITED);  // ECHILD at once when it was reaped already
            close(pidfd);
        }
    }

    // The child's id, watched from now on.
    pid_t Watch(const ChildProcess& child)
    {
        const pid_t pid = child.Pid();
        if (pid > 0)
            if (const int pidfd = pidfd_open(pid, 0); pidfd >= 0)
                started_.push_back(pidfd);
        return pid;
    }

private:
    std::vector<int> started_;
};

TEST_F(ChildProcessTest, RunsTheArgumentsAsGivenWithTheAddedEnvironmentAndStopReapsIt)
{
    TempDir temp;
    ChildProcess child;
    const std::string out = temp.File("out");
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "echo \"$1|$QELM_TEST_VALUE|$HOME\" >\"$2\"; exec sleep 60", "sh",
                             "two words; $(no shell)", out},
                            {{"QELM_TEST_VALUE", "set here"}, {"HOME", "/elsewhere"}}));
    const pid_t pid = Watch(child);
    ASSERT_GT(pid, 0);
    EXPECT_EQ(LineWrittenTo(out), "two words; $(no shell)|set here|/elsewhere\n");
    child.Stop();
    EXPECT_EQ(child.Pid(), 0);
    EXPECT_TRUE(Gone(pid));
}

TEST_F(ChildProcessTest, AChildThatIgnoresSigtermIsKilledAndOneStartEndsTheLast)
{
    TempDir temp;
    ChildProcess child;
    const std::string ready = temp.File("ready");
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "trap '' TERM; : >\"$1\"; while :; do sleep 1; done", "sh", ready}));
    const pid_t stubborn = Watch(child);
    ASSERT_TRUE(Eventually([&] { return FileExists(ready); })) << "the child did not start";
    ASSERT_TRUE(child.Start({"/bin/sleep", "60"}));
    EXPECT_TRUE(Gone(stubborn));
    const pid_t second = Watch(child);
    EXPECT_NE(second, stubborn);
    std::optional<ChildProcess> owner;
    owner.emplace();
    ASSERT_TRUE(owner->Start({"/bin/sleep", "60"}));
    const pid_t owned = Watch(*owner);
    child.Stop();
    EXPECT_TRUE(Gone(second));
    EXPECT_FALSE(Gone(owned));
    owner.reset();  // its child goes with it
    EXPECT_TRUE(Gone(owned));
}

// Asked between other work (a dialog's timer), so that a child that ended stays no zombie.
TEST_F(ChildProcessTest, AChildThatEndedByItselfIsReapedWhenAsked)
{
    ChildProcess child;
    ASSERT_TRUE(child.Start({"/bin/sh", "-c", "exit 3"}));
    const pid_t pid = Watch(child);
    EXPECT_TRUE(Eventually([&] { return child.Ended(); }));
    EXPECT_EQ(child.Pid(), 0);
    EXPECT_TRUE(Gone(pid));
    EXPECT_FALSE(child.Ended());

    ASSERT_TRUE(child.Start({"/bin/sleep", "60"}));
    const pid_t running = Watch(child);
    EXPECT_FALSE(child.Ended());
    EXPECT_EQ(child.Pid(), running);
}

TEST_F(ChildProcessTest, AProgramThatCannotRunIsAnErrorAndLeavesNoChild)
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

TEST_F(ChildProcessTest, ProgramFileIsThisTestProgram)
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

// A setup program killed with SIGKILL leaves its folder behind; the next one removes it, and
// only folders that are surely ours and whose maker has ended.
TEST(TemporaryFolderTest, FoldersLeftBehindByEndedMakersAreRemovedAndNoOthers)
{
    TempDir temp;
    const std::string base = temp.File("tmp");
    std::filesystem::create_directory(base);
    const char* oldTmpdir = std::getenv("TMPDIR");
    const std::optional<std::string> savedTmpdir = oldTmpdir ? std::optional<std::string>(oldTmpdir) : std::nullopt;
    setenv("TMPDIR", base.c_str(), 1);

    const TemporaryFolder mine("qelm-test");
    ASSERT_FALSE(mine.Path().empty());
    const std::string mineName = std::filesystem::path(mine.Path()).filename();
    const std::string myMaker = mineName.substr(10, mineName.size() - 10 - 7);  // "qelm-test-" … "-XXXXXX"
    ASSERT_EQ(myMaker.rfind(std::to_string(getpid()) + ".", 0), 0u) << mineName;
    const pid_t ended = fork();
    if (ended == 0)
        _exit(0);
    ASSERT_GT(ended, 0);
    waitpid(ended, nullptr, 0);
    const std::string endedMaker = std::to_string(ended) + "." + myMaker.substr(myMaker.find('.') + 1);

    struct Case {
        std::string name;
        enum { Folder, LinkToFolder, File } kind;
        bool removed;
    } cases[] = {
        {"qelm-test-" + endedMaker + "-a1B2c3", Case::Folder, true},
        {"qelm-test-" + std::to_string(getpid()) + ".1-d4E5f6", Case::Folder, true},  // our number, given again
        {"qelm-test-" + myMaker + "-g7H8i9", Case::Folder, false},                    // its maker runs
        {"qelm-test-Xy12Zw", Case::Folder, false},                                    // no maker named
        {"qelm-test-" + std::to_string(ended) + ".-j1K2l3", Case::Folder, false},
        {"qelm-other-" + endedMaker + "-m4N5o6", Case::Folder, false},
        {"qelm-test-" + endedMaker + "-p7Q8r9", Case::LinkToFolder, false},
        {"qelm-test-" + endedMaker + "-s1T2u3", Case::File, false},
    };
    const std::string target = temp.File("linked");
    std::filesystem::create_directory(target);
    WriteFile(target + "/kept", "x");
    for (const Case& c : cases) {
        const std::string path = base + "/" + c.name;
        if (c.kind == Case::Folder)
            WriteFile(path + "/Qelm.ini", "[Qelm]\n");
        else if (c.kind == Case::LinkToFolder)
            std::filesystem::create_directory_symlink(target, path);
        else
            WriteFile(path, "x");
    }

    TemporaryFolder::RemoveLeftBehind("qelm-test");
    for (const Case& c : cases)
        EXPECT_EQ(std::filesystem::exists(std::filesystem::symlink_status(base + "/" + c.name)), !c.removed) << c.name;
    EXPECT_TRUE(std::filesystem::exists(mine.Path()));
    EXPECT_TRUE(FileExists(target + "/kept"));

    if (savedTmpdir)
        setenv("TMPDIR", savedTmpdir->c_str(), 1);
    else
        unsetenv("TMPDIR");
}

}  // namespace
