// TPicture::LoadFromFile: the decoder by the last extension, and what cannot be loaded.
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "Graphics.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

// Each test writes small files into a temporary directory, loads them through
// TPicture::LoadFromFile and checks the graphic, the change notification or the exception text.
// The table sets the file's content apart from its name, so a row can hold a real JPEG under a
// name that must be refused. The remaining tests cover paths that cannot be opened or read, and a
// load that fails after an earlier one succeeded.
struct Named {
    const char* name;
    bool jpeg;  // content: a JPEG, else a BMP
    bool loads;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Named. A
// failing row is then reported by its file name.
void PrintTo(const Named& named, std::ostream* out) { *out << named.name; }

// "photo.jpg.bak" and "trailing." hold real JPEG data and must still be refused, which shows that
// content does not rescue a name. In "dir.bmp/picture" the dot belongs to the directory and must
// not count as an extension.
const Named Names[] = {
    {"PHOTO.JPG", true, true},        {"photo.Jpeg", true, true},      {"pic.Bmp", false, true},
    {"x.y.jpg", true, true},          {".jpg", true, true},            {"x.png", false, false},
    {"a.bmp.txt", false, false},      {"photo.jpg.bak", true, false},  {"noextension", false, false},
    {"trailing.", true, false},       {"dir.bmp/picture", false, false},
};

class PictureByName : public ::testing::TestWithParam<Named> {};

TEST_P(PictureByName, ChoosesTheDecoderByTheLastExtensionOnly)
{
    const Named& named = GetParam();
    TempDir dir;
    const std::string path = dir.File(named.name);
    const QImage content = PatternImage(24, 16);
    WriteFile(path, named.jpeg ? EncodeJpeg(content, JpegKind::Baseline) : EncodeBmp(content, 24));
    TPicture picture;
    int changes = 0;
    // Counts notifications: a successful load must send exactly one, a refused one none.
    picture.OnChange = [&] { ++changes; };

    if (named.loads) {
        picture.LoadFromFile(path);
        ASSERT_NE(picture.Graphic(), nullptr);
        EXPECT_EQ(picture.Graphic()->Width(), 24);
        EXPECT_EQ(picture.Graphic()->Height(), 16);
        EXPECT_EQ(changes, 1);
        return;
    }
    try {
        picture.LoadFromFile(path);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr("扱えません"));
    }
    EXPECT_EQ(changes, 0);
}

INSTANTIATE_TEST_SUITE_P(Table, PictureByName, ::testing::ValuesIn(Names), CaseName());

// Files that are not there, or not files: the message names the path and the reason.
TEST(PictureFile, WhatCannotBeOpenedRaisesWithThePath)
{
    TempDir dir;
    std::filesystem::create_directory(dir.File("dir.jpg"));
    std::filesystem::create_directory(dir.File("dir.bmp"));
    // Opening a FIFO for reading blocks until a writer comes, and none ever does here, so the
    // loader has to refuse it without waiting.
    mkfifo(dir.File("fifo.jpg").c_str(), 0600);
    // The system's texts in the user's language, as the message gives them.
    const std::pair<std::string, std::string> cases[] = {
        {dir.File("dir.jpg"), std::strerror(EISDIR)},
        {dir.File("dir.bmp"), std::strerror(EISDIR)},
        {dir.File("missing.jpg"), std::strerror(ENOENT)},
        {dir.File("missing.bmp"), std::strerror(ENOENT)},
        {dir.File("fifo.jpg"), "通常のファイルではありません"},
    };
    for (const auto& [path, reason] : cases) {
        TPicture picture;
        try {
            picture.LoadFromFile(path);
            ADD_FAILURE() << path << " loaded";
        } catch (const Exception& e) {
            EXPECT_THAT(e.Message(), HasSubstr("画像ファイルを開けません: " + path));
            EXPECT_THAT(e.Message(), HasSubstr(reason));
        }
        EXPECT_EQ(picture.Graphic(), nullptr);
    }
}

TEST(PictureFile, UnreadableFileRaisesWithThePath)
{
    if (geteuid() == 0)
        GTEST_SKIP() << "root reads every file";
    TempDir dir;
    const std::string path = dir.File("secret.jpg");
    WriteFile(path, EncodeJpeg(PatternImage(8, 8), JpegKind::Baseline));
    // The permissions go only after the file is written, since writing needs them.
    std::filesystem::permissions(path, std::filesystem::perms::none);
    TPicture picture;
    try {
        picture.LoadFromFile(path);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr(std::strerror(EACCES)));
    }
}

TEST(PictureFile, AFailedLoadKeepsThePreviousPicture)
{
    TempDir dir;
    WriteFile(dir.File("good.bmp"), EncodeBmp(PatternImage(5, 5), 24));
    WriteFile(dir.File("bad.jpg"), "not a picture");
    TPicture picture;
    picture.LoadFromFile(dir.File("good.bmp"));

    // The file exists and can be opened, so this load fails on its content. The width of 5
    // afterwards can only come from good.bmp.
    EXPECT_THROW(picture.LoadFromFile(dir.File("bad.jpg")), Exception);
    EXPECT_EQ(picture.Graphic()->Width(), 5);
}

}  // namespace
