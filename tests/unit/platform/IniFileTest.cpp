/*
 * Drives TIniFile from outside: a test puts text on disk or leaves the file out, reads or writes
 * through the object, then compares the values or the exact bytes left behind. The TempDir is made
 * first because a bare "Qelm.ini" is looked up in its ConfigDir(). Tests of failing writes go
 * through WriteErrorMessage, which turns the exception into text that can be searched for the
 * path. Object lifetime matters throughout, since one TIniFile goes on with the content of its
 * first read until it writes.
 */
#include <filesystem>
#include <gtest/gtest.h>
#include <string>

#include "IniFiles.h"
#include "TestFiles.h"

namespace fs = std::filesystem;

namespace {

TEST(TIniFile, BareNameLivesInTheWindowsDirectory)
{
    TempDir dir;
    EXPECT_EQ(TIniFile("Qelm.ini").FileName(), dir.ConfigDir() + "/Qelm.ini");
}

TEST(TIniFile, NoFileGivesTheDefaultsAndCreatesNothing)
{
    TempDir dir;
    const TIniFile ini("Qelm.ini");
    EXPECT_EQ(ini.ReadString("Qelm", "BitmapDir", "."), ".");
    EXPECT_EQ(ini.ReadInteger("Qelm", "PanelDiv", 30), 30);
    EXPECT_EQ(ini.ReadInteger("Qelm", "Speed", 4), 4);
    EXPECT_EQ(ini.ReadInteger("Qelm", "ImageSize", 320), 320);
    EXPECT_EQ(ini.ReadInteger("Qelm", "Resize", 0), 0);
    // Even the folder must be absent, so a read may make neither the file nor its parent.
    EXPECT_FALSE(FileExists(dir.ConfigDir()));
}

TEST(TIniFile, EmptyTextIsNotTheDefault)
{
    TempDir dir;
    WriteFile(dir.ConfigDir() + "/Qelm.ini", "[Qelm]\nBitmapDir=\n");
    const TIniFile ini("Qelm.ini");
    // A key with nothing after '=' is present and gives "". The default stands in only for a key
    // that is not there, as in the next check.
    EXPECT_EQ(ini.ReadString("Qelm", "BitmapDir", "."), "");
    EXPECT_EQ(ini.ReadString("Qelm", "Missing", "."), ".");
}

TEST(TIniFile, IntegerValues)
{
    struct Case {
        const char* stored;
        int expected;  // with the default 4
    };
    // Hex is accepted after 0x, $ or a bare x: "$1F" is 1*16+15 = 31. "0xFFFFFFFF" fills all 32
    // bits and comes out as -1, while decimal "2147483648", one above the largest int, falls back
    // to the default. So do trailing characters, a prefix without digits and a sign before hex.
    const Case cases[] = {
        {"12", 12},       {"-1", -1},       {"  12", 12},     {"0x0A", 10},  {"0X0a", 10},
        {"$1F", 31},      {"x10", 16},      {"65566", 65566}, {"500", 500},  {"0xFFFFFFFF", -1},
        {"10px", 4},      {"", 4},          {"0x", 4},        {"yes", 4},    {"0x0A px", 4},
        {"2147483648", 4}, {"-0x1", 4},
    };
    TempDir dir;
    for (const Case& c : cases) {
        // The stored names differ in case from the ones asked for, so each row also needs a match
        // that ignores case.
        WriteFile(dir.ConfigDir() + "/Qelm.ini", std::string("[qelm]\nsPEED=") + c.stored + "\n");
        // A fresh object per row is needed: a reused one would still answer from the row it read
        // first.
        EXPECT_EQ(TIniFile("Qelm.ini").ReadInteger("Qelm", "Speed", 4), c.expected) << "'" << c.stored << "'";
    }
}

TEST(TIniFile, NewFileListsTheKeysInWriteOrder)
{
    TempDir dir;
    TIniFile ini("Qelm.ini");
    ini.WriteString("Qelm", "BitmapDir", "/home/user/Pictures");
    ini.WriteInteger("Qelm", "PanelDiv", 30);
    ini.WriteInteger("Qelm", "Speed", 4);
    ini.WriteInteger("Qelm", "ImageSize", 320);
    ini.WriteInteger("Qelm", "Resize", 0);
    EXPECT_EQ(ReadFile(dir.ConfigDir() + "/Qelm.ini"),
              "[Qelm]\nBitmapDir=/home/user/Pictures\nPanelDiv=30\nSpeed=4\nImageSize=320\nResize=0\n");
}

TEST(TIniFile, RewriteKeepsTheRestOfTheFile)
{
    TempDir dir;
    const std::string path = dir.ConfigDir() + "/Qelm.ini";
    WriteFile(path, "; mine\r\n[Other]\r\nSpeed=1\r\n[QELM]\r\nspeed=4\r\n\r\n[Last]\r\nx=y");
    TIniFile ini("Qelm.ini");
    ini.WriteInteger("Qelm", "Speed", -20);
    // The new key goes after the section's last line and before the blank line that parts it from
    // [Last]. It ends in CRLF like its neighbours, and the unterminated "x=y" stays unterminated.
    ini.WriteInteger("Qelm", "Resize", 1);
    EXPECT_EQ(ReadFile(path), "; mine\r\n[Other]\r\nSpeed=1\r\n[QELM]\r\nspeed=-20\r\nResize=1\r\n\r\n[Last]\r\nx=y");
}

// Returns the text of the raised error. If the write succeeds, "(no error)" comes back, which
// holds no path, so the callers' searches fail.
std::string WriteErrorMessage(TIniFile& ini, const std::string& value = "1")
{
    try {
        ini.WriteString("Qelm", "Speed", value);
    } catch (const EIniFileException& error) {
        return error.Message();
    }
    return "(no error)";
}

TEST(TIniFile, UnreachableFolderRaisesNamingTheFile)
{
    TempDir dir;
    WriteFile(dir.File("plain"), "x");
    // "plain" is a regular file, so no folder can be made below it. The name contains slashes and
    // is therefore used as given, not moved into ConfigDir().
    TIniFile ini(dir.File("plain/config/Qelm.ini"));
    const std::string message = WriteErrorMessage(ini);
    EXPECT_NE(message.find(dir.File("plain/config/Qelm.ini")), std::string::npos) << message;
    EXPECT_EQ(ReadFile(dir.File("plain")), "x");
}

// One open reads the file once, at its first read, and goes on with what it read; a write
// changes the file as it is on disk then and keeps what it wrote.
TEST(TIniFile, ReadsTheFileOnceAndWritesTheFileAsItIsNow)
{
    TempDir dir;
    const std::string path = dir.ConfigDir() + "/Qelm.ini";
    TIniFile ini("Qelm.ini");
    WriteFile(path, "[Qelm]\nSpeed=4\n");  // after the open, before its first read
    EXPECT_EQ(ini.ReadInteger("Qelm", "Speed", 0), 4);

    WriteFile(path, "[Qelm]\nSpeed=7\nPanelDiv=9\n");  // another program's change
    EXPECT_EQ(ini.ReadInteger("Qelm", "Speed", 0), 4);
    EXPECT_EQ(ini.ReadInteger("Qelm", "PanelDiv", 30), 30);

    ini.WriteInteger("Qelm", "ImageSize", 100);
    EXPECT_EQ(ReadFile(path), "[Qelm]\nSpeed=7\nPanelDiv=9\nImageSize=100\n");
    EXPECT_EQ(ini.ReadInteger("Qelm", "Speed", 0), 7);
    EXPECT_EQ(ini.ReadInteger("Qelm", "PanelDiv", 30), 9);
    EXPECT_EQ(ini.ReadInteger("Qelm", "ImageSize", 320), 100);
}

// Saved by an editor that ends lines with a lone CR: the keys read one by one, and the
// setup dialog's writes change them in their one section, with the file's own line ending.
TEST(TIniFile, AFileOfLoneCrsKeepsItsOneSection)
{
    TempDir dir;
    const std::string path = dir.ConfigDir() + "/Qelm.ini";
    WriteFile(path, "[Qelm]\rBitmapDir=/pictures\rSpeed=7\rPanelDiv=12\r");
    TIniFile ini("Qelm.ini");
    EXPECT_EQ(ini.ReadString("Qelm", "BitmapDir", "."), "/pictures");
    EXPECT_EQ(ini.ReadInteger("Qelm", "Speed", 4), 7);
    EXPECT_EQ(ini.ReadInteger("Qelm", "PanelDiv", 30), 12);

    // This value and PanelDiv's equal what the file holds, so their lines must come out unchanged;
    // only Speed's line changes and ImageSize is added.
    ini.WriteString("Qelm", "BitmapDir", "/pictures");
    ini.WriteInteger("Qelm", "PanelDiv", 12);
    ini.WriteInteger("Qelm", "Speed", 8);
    ini.WriteInteger("Qelm", "ImageSize", 320);
    EXPECT_EQ(ReadFile(path), "[Qelm]\rBitmapDir=/pictures\rSpeed=8\rPanelDiv=12\rImageSize=320\r");
}

// A file-size limit makes the write fail half way, as a full disk would (root is bound by it too).
TEST(TIniFile, FailedWriteRaisesAndKeepsTheOldFile)
{
    TempDir dir;
    const std::string path = dir.ConfigDir() + "/Qelm.ini";
    // The 3000-byte value alone exceeds the limit of 1000 set below, so the rewritten file cannot
    // fit.
    const std::string old = "[Qelm]\nBitmapDir=" + std::string(3000, 'p') + "\nSpeed=4\n";
    WriteFile(path, old);
    TIniFile ini("Qelm.ini");

    std::string message;
    {
        FileSizeLimit limit(1000);
        ASSERT_TRUE(limit.Active());
        message = WriteErrorMessage(ini);
    }

    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_EQ(ReadFile(path), old);
    // One entry means Qelm.ini alone: the failed write left no temporary beside it.
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.ConfigDir()), fs::directory_iterator()), 1);
}

TEST(TIniFile, LineBreakInAValueIsRefused)
{
    TempDir dir;
    const std::string path = dir.ConfigDir() + "/Qelm.ini";
    WriteFile(path, "[Qelm]\nSpeed=4\n");
    TIniFile ini("Qelm.ini");
    // Written as it is, this value would put "[Evil]" on a line of its own and so start a new
    // section.
    EXPECT_NE(WriteErrorMessage(ini, "1\n[Evil]").find(path), std::string::npos);
    EXPECT_EQ(ReadFile(path), "[Qelm]\nSpeed=4\n");
}

}  // namespace
