// Settings and registry files as an unlucky or hostile user leaves them: saved with a
// byte-order mark, replaced by a FIFO or a socket, grown far beyond any settings file,
// littered with temporary files of saves that were killed half way.
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include "IniFiles.h"
#include "Profile.h"
#include "Registry.h"
#include "RegularFile.h"
#include "SpecialFiles.h"
#include "TestFiles.h"

namespace fs = std::filesystem;
using ::testing::HasSubstr;

namespace {

const std::string Bom = "\xEF\xBB\xBF";

TEST(ByteOrderMark, ReadsAsNothingAndStaysWhenTheFileIsRewritten)
{
    struct Case {
        const char* name;
        std::string before;
        const char* key;
        std::string after;
    } cases[] = {
        {"value replaced", Bom + "[Qelm]\nSpeed=5\n", "Speed", Bom + "[Qelm]\nSpeed=7\n"},
        {"key added to the section", Bom + "[Qelm]\r\nSpeed=5\r\n", "PanelDiv",
         Bom + "[Qelm]\r\nSpeed=5\r\nPanelDiv=7\r\n"},
        {"nothing but the mark", Bom, "Speed", Bom + "[Qelm]\nSpeed=7\n"},
        {"the section not first", Bom + "; mine\n[Qelm]\nSpeed=5\n", "Speed", Bom + "; mine\n[Qelm]\nSpeed=7\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        const std::string path = temp.File("Qelm.ini");
        WriteFile(path, c.before);
        if (c.before.find("Speed=5") != std::string::npos) {
            EXPECT_EQ(GetPrivateProfileString("Qelm", "Speed", path), "5");
        }
        EXPECT_TRUE(ProfileSectionExists("qelm", path) || c.before == Bom);

        ASSERT_TRUE(WritePrivateProfileString("Qelm", c.key, "7", path));
        EXPECT_EQ(ReadFile(path), c.after);
        EXPECT_EQ(GetPrivateProfileString("Qelm", c.key, path), "7");
    }
}

// Nothing there but a FIFO, a socket or a folder: reading never blocks and finds no settings,
// and a write fails naming the file, leaving the thing in place.
TEST(SpecialFiles, ReadAsMissingAndAreNeverWrittenOver)
{
    struct Case {
        const char* name;
        void (*make)(const std::string&);
        const char* reason;
    } cases[] = {
        {"FIFO", MakeFifo, "通常のファイルではありません"},
        {"socket", MakeSocket, "通常のファイルではありません"},
        {"folder", [](const std::string& p) { fs::create_directories(p); }, "Is a directory"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir temp;
        fs::create_directories(temp.ConfigDir());
        for (const char* name : {"Qelm.ini", "registry.ini"})
            c.make(temp.ConfigDir() + "/" + name);
        const std::string ini = temp.ConfigDir() + "/Qelm.ini";
        const auto kind = fs::symlink_status(ini).type();

        {
            FifoRescue rescue(ini);
            FifoRescue registryRescue(TRegistry::FileName());
            EXPECT_EQ(TIniFile("Qelm.ini").ReadInteger("Qelm", "Speed", 4), 4);
            EXPECT_FALSE(TRegistry().OpenKey("control panel\\desktop", false));
            EXPECT_FALSE(rescue.Rescued() || registryRescue.Rescued()) << "a read blocked";
        }
        try {
            TIniFile("Qelm.ini").WriteString("Qelm", "Speed", "5");
            ADD_FAILURE() << "written";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Qelm.ini への書き込みに失敗しました: " + ini + " (" + c.reason + ")");
        }
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("control panel\\desktop", true));
        try {
            registry.WriteInteger("ScreenSaveUsePassword", 1);
            ADD_FAILURE() << "written";
        } catch (const ERegistryException& e) {
            EXPECT_THAT(e.Message(), HasSubstr(TRegistry::FileName()));
            EXPECT_THAT(e.Message(), HasSubstr(c.reason));
        }
        EXPECT_EQ(fs::symlink_status(ini).type(), kind);
    }
}

const char* const Settings = "[Qelm]\nSpeed=7\n[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000001\n";

// Real settings at the top, then zeros up to `size` bytes (a sparse file: no disk is used).
void WriteLargeFile(const std::string& path, std::size_t size)
{
    WriteFile(path, Settings);
    fs::resize_file(path, size);
}

// Larger than any settings file (damaged, or not one at all): reads as missing, said once on
// stderr however often it is read, and a write is refused rather than shrinking it to settings.
TEST(TooLargeFiles, ReadAsMissingSaidOnceAndAreNeverWrittenOver)
{
    for (const std::size_t size : {MaxProfileFileSize + 1, std::size_t(1) << 30}) {
        SCOPED_TRACE(size);
        TempDir temp;
        fs::create_directories(temp.ConfigDir());
        const std::string ini = temp.ConfigDir() + "/Qelm.ini";
        WriteLargeFile(ini, size);
        WriteLargeFile(TRegistry::FileName(), size);

        testing::internal::CaptureStderr();
        for (int open = 0; open < 2; ++open) {
            EXPECT_EQ(TIniFile("Qelm.ini").ReadInteger("Qelm", "Speed", 4), 4);
            EXPECT_FALSE(TRegistry().OpenKey("control panel\\desktop", false));
        }
        const std::string tooLarge = " は設定ファイルにしては大きすぎるので、ないものとして読みます (" +
            std::to_string(MaxProfileFileSize) + " バイトまで)\n";
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "qelm.scr: " + ini + tooLarge + "qelm.scr: " + TRegistry::FileName() + tooLarge);

        try {
            TIniFile("Qelm.ini").WriteString("Qelm", "Speed", "5");
            ADD_FAILURE() << "written";
        } catch (const EIniFileException& e) {
            EXPECT_EQ(e.Message(), "Qelm.ini への書き込みに失敗しました: " + ini + " (" + FileErrorText(EFBIG) + ")");
        }
        TRegistry registry;
        ASSERT_TRUE(registry.OpenKey("control panel\\desktop", true));
        EXPECT_THROW(registry.WriteInteger("ScreenSaveUsePassword", 0), ERegistryException);
        EXPECT_EQ(fs::file_size(ini), size);
        EXPECT_EQ(fs::file_size(TRegistry::FileName()), size);
    }
}

// Up to the bound a file reads and takes writes; a write that would carry it past the bound
// is refused, and the file stays as it was.
TEST(TooLargeFiles, TheBoundHoldsForReadsAndWrites)
{
    TempDir temp;
    fs::create_directories(temp.ConfigDir());
    const std::string ini = temp.ConfigDir() + "/Qelm.ini";
    const std::string comment = "; " + std::string(MaxProfileFileSize - 18, 'x') + "\n";
    const std::string atTheBound = "[Qelm]\nSpeed=7\n" + comment;
    ASSERT_EQ(atTheBound.size(), MaxProfileFileSize);
    WriteFile(ini, atTheBound);

    TIniFile settings("Qelm.ini");
    EXPECT_EQ(settings.ReadInteger("Qelm", "Speed", 4), 7);
    settings.WriteInteger("Qelm", "Speed", 8);  // the same size
    EXPECT_THROW(settings.WriteInteger("Qelm", "PanelDiv", 30), EIniFileException);
    EXPECT_EQ(ReadFile(ini), "[Qelm]\nSpeed=8\n" + comment);
    EXPECT_EQ(settings.ReadInteger("Qelm", "PanelDiv", 30), 30);
}

void SetModificationTime(const std::string& path, std::time_t secondsAgo)
{
    const timeval then{std::time(nullptr) - secondsAgo, 0};
    const timeval times[2] = {then, then};
    ASSERT_EQ(lutimes(path.c_str(), times), 0) << path;
}

// A save killed between its temporary file and the rename leaves ".Qelm.ini.XXXXXX" behind.
// The next save removes such files of the same file when they are regular files of ours that
// nobody has written for ten minutes, and nothing else.
TEST(StaleTemporaryFiles, TheNextSaveRemovesOnlyOurOwnOldOnes)
{
    enum Kind { File, Link, Folder };
    struct Entry {
        const char* name;
        Kind kind;
        std::time_t age;
        bool removed;
    } entries[] = {
        {".Qelm.ini.Ab12Cd", File, 3600, true},
        {".Qelm.ini.x9Y8z7", File, 660, true},
        {".Qelm.ini.Fresh1", File, 60, false},        // a save that may be running now
        {".Qelm.ini.Link12", Link, 3600, false},      // never a link, nor what it points at
        {".Qelm.ini.Dir123", Folder, 3600, false},
        {".Qelm.ini.Ab12C", File, 3600, false},       // not mkstemp's six characters
        {".Qelm.ini.Ab12Cd7", File, 3600, false},
        {".Qelm.ini.Ab-2Cd", File, 3600, false},
        {"Qelm.ini.Ab12Cd", File, 3600, false},
        {".registry.ini.Ab12Cd", File, 3600, false},  // another file's, for its own next save
    };
    TempDir temp;
    const std::string folder = temp.ConfigDir();
    WriteFile(folder + "/Qelm.ini", "[Qelm]\nSpeed=4\n");
    WriteFile(temp.File("target"), "not ours to remove");
    for (const Entry& e : entries) {
        const std::string path = folder + "/" + e.name;
        if (e.kind == File)
            WriteFile(path, "left over");
        else if (e.kind == Folder)
            fs::create_directory(path);
        else
            fs::create_symlink(temp.File("target"), path);
        SetModificationTime(path, e.age);
    }
    SetModificationTime(temp.File("target"), 3600);

    ASSERT_TRUE(WritePrivateProfileString("Qelm", "Speed", "5", "Qelm.ini"));

    for (const Entry& e : entries)
        EXPECT_EQ(fs::exists(fs::symlink_status(folder + "/" + e.name)), !e.removed) << e.name;
    EXPECT_EQ(ReadFile(temp.File("target")), "not ours to remove");
    EXPECT_EQ(ReadFile(folder + "/Qelm.ini"), "[Qelm]\nSpeed=5\n");
}

}  // namespace
