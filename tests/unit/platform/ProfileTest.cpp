/*
 * Exercises the profile functions from choosing a path to replacing the file on disk.
 * WindowsDirectory and ResolveProfilePath settle where a name points, GetPrivateProfileString and
 * WritePrivateProfileString read and change one key, and ReplaceFileAtomically is tested directly
 * with targets and limits that make it fail. Reading and writing rules sit in tables of cases, and
 * writes are compared as whole files so that a stray change to another line shows. Failure tests
 * check the old content, and mostly errno and the folder's entries too, to prove that nothing was
 * altered or left over.
 */
#include <cerrno>
#include <filesystem>
#include <gtest/gtest.h>
#include <optional>
#include <ostream>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "AtomicFile.h"
#include "Profile.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

// Sets or unsets one environment variable for the life of the object.
class ScopedEnv {
public:
    // A null value unsets the variable. The old text is copied before the change, because setenv
    // and unsetenv may invalidate the pointer that getenv returned.
    ScopedEnv(const char* name, const char* value) : name_(name)
    {
        if (const char* old = std::getenv(name))
            old_ = old;
        if (value)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    // A variable that did not exist before is removed again, not left behind as an empty string.
    ~ScopedEnv()
    {
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }

private:
    // Only the pointer is kept, so the name must outlive the object; the callers here pass
    // literals.
    const char* name_;
    // No value means the variable was unset, which is a different state from being set to "".
    std::optional<std::string> old_;
};

// Gives the bare names in whatever order the system lists them. The tests compare with a single
// entry, so order does not matter; an expectation of several names would need sorting first.
std::vector<std::string> FolderEntries(const std::string& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

// The mask keeps the permission bits together with setuid, setgid and sticky, and drops the file
// type. If stat fails, the zeroed struct gives mode 0, which matches none of the expected modes.
unsigned ModeOf(const std::string& path)
{
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_mode & 07777;
}

TEST(WindowsDirectory, FirstNonEmptyPlaceWins)
{
    struct Case {
        const char* configDir;
        const char* xdgConfigHome;
        const char* expected;
    };
    // QELM_CONFIG_DIR is used as it stands, XDG_CONFIG_HOME gets "/qelm" appended, and HOME comes
    // last with "/.config/qelm". An empty variable counts as unset, and a relative XDG_CONFIG_HOME
    // is passed over.
    const Case cases[] = {
        {"/q", "/x", "/q"},
        {"", "/x", "/x/qelm"},
        {nullptr, "/x", "/x/qelm"},
        {nullptr, "", "/h/.config/qelm"},
        {nullptr, nullptr, "/h/.config/qelm"},
        {nullptr, "relative/path", "/h/.config/qelm"},
    };
    const ScopedEnv home("HOME", "/h");
    for (const Case& c : cases) {
        // Both objects are made inside the loop, so each row's settings are undone before the next
        // row starts.
        const ScopedEnv configDir("QELM_CONFIG_DIR", c.configDir);
        const ScopedEnv xdg("XDG_CONFIG_HOME", c.xdgConfigHome);
        EXPECT_EQ(WindowsDirectory(), c.expected) << (c.configDir ? c.configDir : "(unset)") << " / "
                                                  << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)");
    }
}

TEST(ResolveProfilePath, OnlyBareNamesGoToTheWindowsDirectory)
{
    const ScopedEnv configDir("QELM_CONFIG_DIR", "/cfg");
    EXPECT_EQ(ResolveProfilePath("Qelm.ini"), "/cfg/Qelm.ini");
    EXPECT_EQ(ResolveProfilePath("/etc/other.ini"), "/etc/other.ini");
    // One slash is enough to make a name a path of its own: this one stays relative and does not
    // become "/cfg/sub/other.ini".
    EXPECT_EQ(ResolveProfilePath("sub/other.ini"), "sub/other.ini");
}

// The same file read with any line ending gives the same values: a lone CR (classic Mac
// editors) ends a line as LF and CRLF do.
class ProfileReadingCases : public ::testing::TestWithParam<std::string> {};

TEST_P(ProfileReadingCases, FindsTheFirstKeyOfTheFirstSection)
{
    const std::string newline = GetParam();
    // Most lines are traps for the parser: a key before any section, commented-out keys, a
    // repeated key, a line without '=', blanks inside the brackets and a second section of the
    // same name.
    const std::vector<std::string> lines = {
        "; comment before any section",
        "Speed=1",
        "[Qelm]",
        "BitmapDir =  /pics/a b  ",
        "Empty=",
        "\tpanelDIV\t=\t500\t",
        "# Speed=9",
        "; Speed=8",
        "Speed=4",
        "speed=5",
        "not a key line",
        "  [ Other ]  ",
        "Speed=7",
        "[qelm]",
        "ImageSize=99",
    };
    TempDir dir;
    std::string content;
    for (const auto& line : lines)
        content += line + newline;
    WriteFile(dir.File("t.ini"), content);

    struct Case {
        const char* section;
        const char* key;
        std::optional<std::string> expected;
    };
    // Speed in [Qelm] is 4: the 1 stands before any section, 9 and 8 are in comments, and 5 is a
    // later duplicate. "Empty" gives "" where an absent key gives nullopt. An empty section name
    // does not reach the keys above the first section either.
    const Case cases[] = {
        {"Qelm", "BitmapDir", "/pics/a b"},
        {"Qelm", "Empty", ""},
        {"QELM", "PanelDiv", "500"},
        {"Qelm", "Speed", "4"},
        {"other", "SPEED", "7"},
        {"Qelm", "ImageSize", std::nullopt},  // only in the second "qelm" section
        {"Qelm", "Missing", std::nullopt},
        {"Missing", "Speed", std::nullopt},
        {"", "Speed", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(GetPrivateProfileString(c.section, c.key, dir.File("t.ini")), c.expected)
            << c.section << "/" << c.key;
}

INSTANTIATE_TEST_SUITE_P(LineEndings, ProfileReadingCases, ::testing::Values("\n", "\r\n", "\r"));

// However the file's last line ends, its value reads without the line ending: a lone CR
// (a CRLF file cut after its CR) is no part of the value.
TEST(ProfileReading, LastLineEndsInAnyWay)
{
    TempDir dir;
    // Four endings times three line separators make twelve files, among them an LF file whose last
    // line ends in a lone CR.
    for (const char* ending : {"", "\n", "\r\n", "\r"}) {
        // PrintToString escapes the control characters, so a failure message shows which ending
        // was in use.
        SCOPED_TRACE(::testing::PrintToString(std::string(ending)));
        for (const char* newline : {"\n", "\r\n", "\r"}) {
            WriteFile(dir.File("t.ini"), std::string("[Qelm]") + newline + "Speed=4" + newline + "BitmapDir=x" + ending);
            EXPECT_EQ(GetPrivateProfileString("Qelm", "BitmapDir", dir.File("t.ini")), "x");
            EXPECT_EQ(GetPrivateProfileString("Qelm", "Speed", dir.File("t.ini")), "4");
        }
    }
}

TEST(ProfileReading, MissingFileReadsAsNothingAndCreatesNothing)
{
    TempDir dir;
    // The bare name resolves into ConfigDir(), which does not exist at this point.
    EXPECT_EQ(GetPrivateProfileString("Qelm", "Speed", "Qelm.ini"), std::nullopt);
    EXPECT_FALSE(ProfileSectionExists("Qelm", "Qelm.ini"));
    EXPECT_FALSE(FileExists(dir.ConfigDir()));
}

struct WriteCase {
    const char* what;
    // Empty means that no file is written beforehand, so the write has to create it.
    std::string before;
    const char* section;
    const char* key;
    // May carry blanks around it; both the file and the read-back are expected without them.
    const char* value;
    std::string after;
};

// A changed value keeps what stands left of it and loses trailing blanks: "  sPEED = 4  " becomes
// "  sPEED = 10". A missing key goes after the section's last line that is neither blank nor
// comment, so B=2 lands between "A=1" and "# tail"; a missing section goes to the end of the file.
// New lines copy the endings in use. A final lone CR is completed to CRLF in an LF file, but is a
// whole ending in a file of lone CRs.
const WriteCase kWriteCases[] = {
    {"new file", "", "Qelm", "Speed", "4", "[Qelm]\nSpeed=4\n"},
    {"value replaced in place, spelling and blanks around '=' kept",
     "; top\n[A]\nSpeed=1\n[QELM]\n  sPEED = 4  \nPanelDiv=30\n\n[B]\ny=2\n", "Qelm", "Speed", "10",
     "; top\n[A]\nSpeed=1\n[QELM]\n  sPEED = 10\nPanelDiv=30\n\n[B]\ny=2\n"},
    {"blanks around a new value left out", "[Qelm]\nSpeed = 4\n", "Qelm", "Speed", " 5\t", "[Qelm]\nSpeed = 5\n"},
    {"empty value filled", "[Qelm]\nBitmapDir=\n", "Qelm", "BitmapDir", "/p", "[Qelm]\nBitmapDir=/p\n"},
    {"value emptied", "[Qelm]\nBitmapDir = /p \n", "Qelm", "BitmapDir", "", "[Qelm]\nBitmapDir =\n"},
    {"only the first duplicate changes", "[Qelm]\nSpeed=1\nspeed=2\n[qelm]\nSpeed=3\n", "Qelm", "Speed", "9",
     "[Qelm]\nSpeed=9\nspeed=2\n[qelm]\nSpeed=3\n"},
    {"missing key before the next section's blank line and comment",
     "[Qelm]\nSpeed=4\n\n; about B\n[B]\ny=2\n", "Qelm", "PanelDiv", "30",
     "[Qelm]\nSpeed=4\nPanelDiv=30\n\n; about B\n[B]\ny=2\n"},
    {"missing key after a comment inside the section", "[Qelm]\n; note\nA=1\n# tail\n", "Qelm", "B", "2",
     "[Qelm]\n; note\nA=1\nB=2\n# tail\n"},
    {"missing key after an unknown line", "[Qelm]\ngarbage\n\n", "Qelm", "Speed", "4",
     "[Qelm]\ngarbage\nSpeed=4\n\n"},
    {"missing key in an empty last section without newline", "[Qelm]", "Qelm", "Speed", "4",
     "[Qelm]\nSpeed=4\n"},
    {"missing key after a last line without newline", "[Qelm]\nSpeed=4", "Qelm", "PanelDiv", "30",
     "[Qelm]\nSpeed=4\nPanelDiv=30\n"},
    {"a last line ending in a lone CR gets its LF", "[Qelm]\nBitmapDir=x\r", "Qelm", "Speed", "4",
     "[Qelm]\nBitmapDir=x\r\nSpeed=4\n"},
    {"keys before any section do not count", "Speed=1\n[Qelm]\n", "Qelm", "Speed", "4",
     "Speed=1\n[Qelm]\nSpeed=4\n"},
    {"missing section after a trailing comment", "[A]\nx=1\n; end\n", "Qelm", "Speed", "4",
     "[A]\nx=1\n; end\n[Qelm]\nSpeed=4\n"},
    {"missing section after a last line without newline", "[A]\nx=1", "Qelm", "Speed", "4",
     "[A]\nx=1\n[Qelm]\nSpeed=4\n"},
    {"CRLF kept when a value changes", "[A]\r\nx=1\r\n[Qelm]\r\nSpeed=4\r\n", "Qelm", "Speed", "5",
     "[A]\r\nx=1\r\n[Qelm]\r\nSpeed=5\r\n"},
    {"CRLF for a new key", "[Qelm]\r\nSpeed=4\r\n\r\n[B]\r\n", "Qelm", "PanelDiv", "30",
     "[Qelm]\r\nSpeed=4\r\nPanelDiv=30\r\n\r\n[B]\r\n"},
    {"CRLF for a new section", "[A]\r\nx=1", "Qelm", "Speed", "4", "[A]\r\nx=1\r\n[Qelm]\r\nSpeed=4\r\n"},
    {"lone CRs kept when a value changes", "[Qelm]\rSpeed=4\rPanelDiv=30\r", "Qelm", "Speed", "5",
     "[Qelm]\rSpeed=5\rPanelDiv=30\r"},
    {"lone CR for a new key", "[Qelm]\rSpeed=4\r\r[B]\r", "Qelm", "PanelDiv", "30",
     "[Qelm]\rSpeed=4\rPanelDiv=30\r\r[B]\r"},
    {"lone CR for a new section", "[A]\rx=1", "Qelm", "Speed", "4", "[A]\rx=1\r[Qelm]\rSpeed=4\r"},
    {"a last line's lone CR is whole in a file of lone CRs", "[A]\rx=1\r", "Qelm", "Speed", "4",
     "[A]\rx=1\r[Qelm]\rSpeed=4\r"},
    {"a new key ends as the line before it, so a blank LF line after it stays", "[Qelm]\rA=1\n\n; b\r", "Qelm", "B",
     "2", "[Qelm]\rA=1\nB=2\n\n; b\r"},
    {"other bytes untouched", "[日本]\nキー=値\xff\n\t \n", "Qelm", "Speed", "4",
     "[日本]\nキー=値\xff\n\t \n[Qelm]\nSpeed=4\n"},
};

// Strips spaces and tabs from both ends: for " 5\t" the first and last kept positions are both 1,
// so the length is 1-1+1 = 1 and "5" remains. Text of blanks alone returns early as "", since
// there is no first position to count from.
std::string WithoutBlanksAround(const std::string& text)
{
    const auto first = text.find_first_not_of(" \t");
    return first == std::string::npos ? "" : text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in WriteCase's
// namespace. Failures then show the case's description.
void PrintTo(const WriteCase& c, std::ostream* out) { *out << c.what; }

class ProfileWritingCases : public ::testing::TestWithParam<WriteCase> {};

TEST_P(ProfileWritingCases, ChangesOnlyTheKeysLine)
{
    const WriteCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.File("t.ini");
    if (!c.before.empty())
        WriteFile(path, c.before);
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.what;
    EXPECT_EQ(ReadFile(path), c.after) << c.what;
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, path), WithoutBlanksAround(c.value)) << c.what;
    // The second write must find the line the first one made. Appending a duplicate or shifting
    // the blanks around '=' would change the file here.
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.what;
    EXPECT_EQ(ReadFile(path), c.after) << c.what << ": the same write again changed the file";
}

INSTANTIATE_TEST_SUITE_P(Cases, ProfileWritingCases, ::testing::ValuesIn(kWriteCases));

TEST(ProfileWriting, RefusesWhatWouldNotReadBack)
{
    struct Case {
        const char* section;
        const char* key;
        const char* value;
    };
    // Each row would come back as something else: a line break splits the line, outer blanks are
    // trimmed on reading, "a=b" would split at its first '=', and a leading ';' or '[' looks like
    // a comment or a section header.
    const Case cases[] = {
        {"Qelm", "Speed", "4\n[Evil]"}, {"Qelm", "Speed", "4\r"},  {"Qe\nlm", "Speed", "4"},
        {" Qelm", "Speed", "4"},        {"Qelm", "", "4"},         {"Qelm", "a=b", "4"},
        {"Qelm", " Speed", "4"},        {"Qelm", ";Speed", "4"},   {"Qelm", "[Speed]", "4"},
    };
    TempDir dir;
    const std::string path = dir.File("t.ini");
    const std::string before = "[Qelm]\nSpeed=1\n";
    WriteFile(path, before);
    for (const Case& c : cases) {
        // Cleared for each row so that EINVAL left by the row before cannot pass for this one's.
        errno = 0;
        EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.key << "=" << c.value;
        EXPECT_EQ(errno, EINVAL);
    }
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"t.ini"});
}

TEST(ProfileWriting, NewFileAndFolderGetPrivateFolderAndReadableFile)
{
    TempDir dir;
    ASSERT_TRUE(WritePrivateProfileString("Qelm", "Speed", "4", "Qelm.ini"));
    EXPECT_EQ(ReadFile(dir.ConfigDir() + "/Qelm.ini"), "[Qelm]\nSpeed=4\n");
    // The new folder admits only its owner, although the file's own mode would let others read it.
    EXPECT_EQ(ModeOf(dir.ConfigDir()), 0700u);
    EXPECT_EQ(ModeOf(dir.ConfigDir() + "/Qelm.ini"), 0644u);
}

TEST(ProfileWriting, ExistingFileKeepsItsMode)
{
    TempDir dir;
    const std::string path = dir.File("t.ini");
    WriteFile(path, "[Qelm]\n");
    // Differs from the 0644 of a newly created file, so a replacement that did not carry the old
    // mode over would be noticed.
    chmod(path.c_str(), 0600);
    ASSERT_TRUE(WritePrivateProfileString("Qelm", "Speed", "4", path));
    EXPECT_EQ(ModeOf(path), 0600u);
}

TEST(ProfileWriting, SymbolicLinkStaysALink)
{
    TempDir dir;
    WriteFile(dir.File("real.ini"), "[Qelm]\n");
    fs::create_symlink(dir.File("real.ini"), dir.File("link.ini"));
    ASSERT_TRUE(WritePrivateProfileString("Qelm", "Speed", "4", dir.File("link.ini")));
    // A rename onto the link's own path would put a regular file in its place, so the replacement
    // has to happen at the target.
    EXPECT_TRUE(fs::is_symlink(dir.File("link.ini")));
    EXPECT_EQ(ReadFile(dir.File("real.ini")), "[Qelm]\nSpeed=4\n");
}

TEST(ProfileWriting, UnreadableTargetIsNotReplaced)
{
    TempDir dir;
    // A directory takes the file's place. It cannot be read as a file, and the write must stop
    // there instead of treating it as missing or empty.
    fs::create_directories(dir.File("t.ini/inside"));
    EXPECT_FALSE(WritePrivateProfileString("Qelm", "Speed", "4", dir.File("t.ini")));
    EXPECT_EQ(errno, EISDIR);
    EXPECT_TRUE(fs::is_directory(dir.File("t.ini/inside")));
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"t.ini"});
}

TEST(ReplaceFileAtomically, FolderBlockedByAFileFailsCleanly)
{
    TempDir dir;
    WriteFile(dir.File("plain"), "x");
    errno = 0;
    EXPECT_FALSE(ReplaceFileAtomically(dir.File("plain/sub/t.ini"), "content"));
    // A component in the middle of the path is a regular file, hence ENOTDIR and not ENOENT.
    EXPECT_EQ(errno, ENOTDIR);
    EXPECT_EQ(ReadFile(dir.File("plain")), "x");
}

TEST(ReplaceFileAtomically, FailedRenameRemovesTheTemporary)
{
    TempDir dir;
    // The target is a directory with something in it, which a file cannot be renamed over. The
    // failure thus comes at the last step, when the temporary already exists and has to be
    // removed.
    fs::create_directories(dir.File("t.ini/inside"));
    EXPECT_FALSE(ReplaceFileAtomically(dir.File("t.ini"), "content"));
    EXPECT_TRUE(errno == EISDIR || errno == ENOTEMPTY) << errno;
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"t.ini"});
}

// A file-size limit cuts the write short half way, as a full disk would; root is bound by it too.
TEST(ReplaceFileAtomically, WriteCutShortKeepsTheOldFileAndLeavesNoTemporary)
{
    TempDir dir;
    const std::string path = dir.File("t.ini");
    const std::string old = "[Qelm]\nSpeed=4\n";
    WriteFile(path, old);

    // Starts as true so that the check below can pass only if the call really returned false.
    bool written = true;
    int error = 0;
    {
        // The limit lives only in this block, so the checks after it run without it. The content
        // is 5000 bytes, five times what the limit allows.
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active());
        written = ReplaceFileAtomically(path, std::string(5000, 'x'));
        // Copied before the block ends, because leaving it runs the limit's destructor, whose
        // calls could overwrite errno.
        error = errno;
    }

    EXPECT_FALSE(written);
    EXPECT_EQ(error, EFBIG);
    EXPECT_EQ(ReadFile(path), old);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"t.ini"});
}

}  // namespace
