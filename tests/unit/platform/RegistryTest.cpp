/*
 * Checks TRegistry, which keeps registry keys as sections of registry.ini and integers as "dword:"
 * text. A key is opened first, and the value calls then work on that key; opening with creation
 * succeeds without touching the disk, and the section appears with the first write. As one object
 * goes on with what it has read, tests that must see the disk use a second TRegistry. Errors
 * surface as ERegistryException.
 */
#include <climits>
#include <gtest/gtest.h>
#include <string>

#include "Registry.h"
#include "TestFiles.h"

namespace {

const char kDesktop[] = "control panel\\desktop";

TEST(TRegistry, FileLivesInTheWindowsDirectory)
{
    TempDir dir;
    EXPECT_EQ(TRegistry::FileName(), dir.ConfigDir() + "/registry.ini");
}

TEST(TRegistry, MissingKeyOpensOnlyWithCreation)
{
    TempDir dir;
    TRegistry registry;
    EXPECT_FALSE(registry.OpenKey(kDesktop, false));
    EXPECT_TRUE(registry.OpenKey(kDesktop, true));
    EXPECT_FALSE(registry.ValueExists("ScreenSaveUsePassword"));
    EXPECT_FALSE(FileExists(dir.ConfigDir()));  // made on the first write only
}

TEST(TRegistry, WriteCreatesTheKeyAsADword)
{
    TempDir dir;
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kDesktop, true));
    registry.WriteInteger("ScreenSaveUsePassword", 1);
    // The section takes the spelling passed to OpenKey, and the number is padded to eight hex
    // digits.
    EXPECT_EQ(ReadFile(TRegistry::FileName()), "[control panel\\desktop]\nScreenSaveUsePassword=dword:00000001\n");
}

// As a settings file: one object reads the file once and keeps what its writes wrote.
TEST(TRegistry, ReadsTheFileOnceAndWritesTheFileAsItIsNow)
{
    TempDir dir;
    WriteFile(TRegistry::FileName(), "[control panel\\desktop]\nScreenSaveUsePassword=dword:00000001\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kDesktop, false));
    // Replaces the file after OpenKey has already read it, so the object still answers 1. Its next
    // write picks up this content, and the value turns to 0.
    WriteFile(TRegistry::FileName(), "[control panel\\desktop]\nScreenSaveUsePassword=dword:00000000\n");
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 1);
    registry.WriteInteger("Other", 2);
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 0);
    EXPECT_EQ(registry.ReadInteger("Other"), 2);
}

TEST(TRegistry, IntegersRoundTripUnderAnySpellingOfTheKey)
{
    // The extremes test the sign: -1 needs all 32 bits set and INT_MIN only the top one, so the
    // stored digits must convert back to a signed int without a range error.
    const int values[] = {0, 1, -1, 0x7fff, INT_MAX, INT_MIN};
    // Besides case, a leading and a trailing backslash must make no difference to which key is
    // opened.
    const char* spellings[] = {"Control Panel\\Desktop", "\\CONTROL PANEL\\desktop", "control panel\\desktop\\"};
    TempDir dir;
    for (int value : values) {
        TRegistry writer;
        ASSERT_TRUE(writer.OpenKey(kDesktop, true));
        writer.WriteInteger("ScreenSaveUsePassword", value);
        for (const char* spelling : spellings) {
            TRegistry reader;
            ASSERT_TRUE(reader.OpenKey(spelling, false)) << spelling;
            EXPECT_EQ(reader.GetDataType("screensaveusepassword"), TRegDataType::rdInteger);
            EXPECT_EQ(reader.ReadInteger("ScreenSaveUsePassword"), value) << spelling;
        }
    }
}

TEST(TRegistry, ValuesOfOtherTypes)
{
    TempDir dir;
    // "dword:0000000A" reads as 10, but "dword:1" lacks the eight digits and so counts as a plain
    // string.
    WriteFile(TRegistry::FileName(), "[Control Panel\\Desktop]\n"
                                     "ScreenSaveUsePassword=dword:0000000A\n"
                                     "Wallpaper=forest.bmp\n"
                                     "Short=dword:1\n"
                                     "Empty=\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey(kDesktop, false));
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 10);

    struct Case {
        const char* name;
        TRegDataType type;
    };
    const Case cases[] = {
        {"Wallpaper", TRegDataType::rdString},
        {"Short", TRegDataType::rdString},
        {"Empty", TRegDataType::rdString},
        {"Missing", TRegDataType::rdUnknown},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(registry.GetDataType(c.name), c.type) << c.name;
        EXPECT_EQ(registry.ValueExists(c.name), c.type != TRegDataType::rdUnknown) << c.name;
        // There is no default to fall back on: a string raises, and so does a missing value.
        EXPECT_THROW(registry.ReadInteger(c.name), ERegistryException) << c.name;
    }
}

TEST(TRegistry, RelativeKeyOpensBelowTheOpenKey)
{
    TempDir dir;
    WriteFile(TRegistry::FileName(),
              "[Control Panel]\n[Control Panel\\Desktop]\nScreenSaveUsePassword=dword:00000002\n");
    TRegistry registry;
    ASSERT_TRUE(registry.OpenKey("Control Panel", false));
    // Without a leading backslash the name is joined to the open key, giving "Control
    // Panel\Desktop".
    ASSERT_TRUE(registry.OpenKey("Desktop", false));
    EXPECT_EQ(registry.ReadInteger("ScreenSaveUsePassword"), 2);
    EXPECT_FALSE(registry.OpenKey("Desktop", false));  // "control panel\desktop\desktop"
    registry.CloseKey();
    // With no key open, the value that was readable before is no longer found.
    EXPECT_FALSE(registry.ValueExists("ScreenSaveUsePassword"));
}

TEST(TRegistry, FailedWriteRaisesNamingTheFile)
{
    TempDir dir;
    WriteFile(dir.File("plain"), "x");
    // "plain" is a regular file, so the config folder below it cannot be created.
    setenv("QELM_CONFIG_DIR", dir.File("plain/config").c_str(), 1);  // TempDir puts it back
    TRegistry registry;
    // Succeeds despite the blocked folder, because creation waits for the first write; the error
    // is therefore expected from WriteInteger.
    ASSERT_TRUE(registry.OpenKey(kDesktop, true));
    try {
        registry.WriteInteger("ScreenSaveUsePassword", 1);
        // Without this line, a write that raised nothing would let the test pass.
        ADD_FAILURE() << "no error";
    } catch (const ERegistryException& error) {
        EXPECT_NE(error.Message().find(dir.File("plain/config/registry.ini")), std::string::npos) << error.Message();
    }
}

}  // namespace
