// LoadJpegFile on JPEGs written by libjpeg in the test: every colour model, damaged files.
#include <cstdlib>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Graphics.h"
#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

// Six flat 16 × 16 blocks, so that neither the DCT nor chroma subsampling blurs their middles.
const QRgb BlockColours[] = {qRgb(220, 20, 30), qRgb(20, 200, 40), qRgb(30, 40, 230),
                             qRgb(240, 230, 20), qRgb(250, 250, 250), qRgb(60, 70, 80)};

// Three blocks across and two down: pixel (40, 20) gives 1 * 3 + 2, the sixth colour.
QImage Blocks()
{
    QImage image(48, 32, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, BlockColours[(y / 16) * 3 + x / 16]);
    return image;
}

QRgb Grey(int level) { return qRgb(level, level, level); }

::testing::AssertionResult Near(QRgb actual, QRgb expected, int tolerance)
{
    // Each channel is compared by itself and alpha is left out, which is why AllOpaque exists.
    const int differences[] = {qRed(actual) - qRed(expected), qGreen(actual) - qGreen(expected),
                               qBlue(actual) - qBlue(expected)};
    for (int d : differences)
        if (std::abs(d) > tolerance)
            return ::testing::AssertionFailure() << std::hex << actual << " is not near " << expected;
    return ::testing::AssertionSuccess();
}

bool AllOpaque(const QImage& image)
{
    // The raw scan lines are read because QImage::pixel() reports an RGB32 pixel as opaque
    // whatever its top byte holds.
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (qAlpha(reinterpret_cast<const QRgb*>(image.constScanLine(y))[x]) != 255)
                return false;
    return true;
}

class JpegKinds : public ::testing::TestWithParam<JpegKind> {};

TEST_P(JpegKinds, DecodesToTheRightColours)
{
    const JpegKind kind = GetParam();
    TempDir dir;
    WriteFile(dir.File("blocks.jpg"), EncodeJpeg(Blocks(), kind));

    const QImage image = LoadJpegFile(dir.File("blocks.jpg"));

    ASSERT_EQ(image.format(), QImage::Format_RGB32);
    ASSERT_EQ(image.size(), QSize(48, 32));
    EXPECT_TRUE(AllOpaque(image));
    for (int block = 0; block < 6; ++block) {
        const QRgb colour = BlockColours[block];
        // EncodeJpeg stores only the green channel for a greyscale file, so the block (220, 20,
        // 30) must come back as grey 20.
        const QRgb expected = kind == JpegKind::Greyscale ? Grey(qGreen(colour)) : colour;
        // Samples the middle of each block, away from its blurred edges: block 5 is read at (40,
        // 24).
        EXPECT_TRUE(Near(image.pixel(block % 3 * 16 + 8, block / 3 * 16 + 8), expected, 8)) << "block " << block;
    }
}

std::string KindName(const ::testing::TestParamInfo<JpegKind>& info)
{
    // The enum's value is the index, so the names must stand in the order of JpegKind's values.
    // gtest wants test names without spaces.
    const char* names[] = {"Baseline", "Progressive", "Greyscale", "AdobeCmyk", "AdobeYcck"};
    return names[int(info.param)];
}

INSTANTIATE_TEST_SUITE_P(Kinds, JpegKinds,
                         ::testing::Values(JpegKind::Baseline, JpegKind::Progressive, JpegKind::Greyscale,
                                           JpegKind::AdobeCmyk, JpegKind::AdobeYcck),
                         KindName);

// 37 and 23 are not multiples of 8, so the last column and row come from blocks that the encoder
// had to pad. The corner pixel shows that they are cut at the right place.
TEST(JpegFile, OddSizesDecodeWhole)
{
    TempDir dir;
    const QImage picture = PatternImage(37, 23);
    WriteFile(dir.File("odd.jpg"), EncodeJpeg(picture, JpegKind::Baseline, 100));
    const QImage image = LoadJpegFile(dir.File("odd.jpg"));
    ASSERT_EQ(image.size(), QSize(37, 23));
    EXPECT_TRUE(Near(image.pixel(36, 22), picture.pixel(36, 22), 12));
}

// A truncated file is taken as libjpeg returns it: what arrived, the rest grey.
TEST(JpegFile, TruncatedFileLoadsWithTheMissingPartGrey)
{
    TempDir dir;
    // A baseline file stores its rows from top to bottom, so in a tall picture row 10 lies well
    // before the cut at 60 % and row 255 well after it.
    const QImage picture = PatternImage(64, 256);
    const std::string whole = EncodeJpeg(picture, JpegKind::Baseline);
    WriteFile(dir.File("cut.jpg"), whole.substr(0, whole.size() * 6 / 10));

    const QImage image = LoadJpegFile(dir.File("cut.jpg"));

    ASSERT_EQ(image.size(), QSize(64, 256));
    EXPECT_TRUE(Near(image.pixel(20, 10), picture.pixel(20, 10), 8));
    EXPECT_TRUE(Near(image.pixel(60, 255), Grey(128), 2));
}

TEST(JpegFile, CorruptEntropyDataLoadsAsWell)
{
    TempDir dir;
    std::string file = EncodeJpeg(PatternImage(64, 64), JpegKind::Progressive);
    // Forty bytes in the middle are overwritten and the length is kept. None of them is 0xFF, so
    // none starts a marker. Only the size is checked afterwards, since the damaged pixels have no
    // defined colours.
    for (std::size_t i = file.size() / 2; i < file.size() / 2 + 40; ++i)
        file[i] = char(0x5A);
    WriteFile(dir.File("corrupt.jpg"), file);

    EXPECT_EQ(LoadJpegFile(dir.File("corrupt.jpg")).size(), QSize(64, 64));
}

// One way to spoil a good JPEG: apply changes the bytes in place, and message is a part of the
// error text expected for it.
struct Damage {
    const char* name;
    std::function<void(std::string&)> apply;
    const char* message;
};

// gtest finds this by its name and prints the case's name in a failure instead of the struct's
// bytes.
void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Every entry starts from the same valid 64 × 64 file. 200 bytes end before the scan data. 60000
// fits the frame header's 16-bit fields and lies below libjpeg's own limit of 65500, so the size
// error is not libjpeg's.
const Damage Damages[] = {
    {"GIF", [](std::string& f) { f = "GIF89a" + f; }, "Not a JPEG file: starts with 0x47 0x49"},
    {"empty", [](std::string& f) { f.clear(); }, "JPEG の読み込みに失敗しました"},
    {"headers only", [](std::string& f) { f.resize(200); }, "JPEG の読み込みに失敗しました"},
    {"60000 x 60000", [](std::string& f) { SetJpegSize(f, 60000, 60000); }, "画像が大きすぎます"},
    {"zero height", [](std::string& f) { SetJpegSize(f, 64, 0); }, "JPEG の読み込みに失敗しました"},
    {"zero width", [](std::string& f) { SetJpegSize(f, 0, 64); }, "JPEG の読み込みに失敗しました"},
};

class DamagedJpeg : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedJpeg, RaisesNamingTheFileAndTheFault)
{
    TempDir dir;
    std::string file = EncodeJpeg(PatternImage(64, 64), JpegKind::Baseline);
    GetParam().apply(file);
    const std::string path = dir.File("damaged.jpeg");
    WriteFile(path, file);

    try {
        LoadJpegFile(path);
        // FAIL records the failure and returns; it throws nothing, so the handler below sees only
        // what LoadJpegFile raises.
        FAIL() << "loaded";
    } catch (const Exception& e) {
        // The message must name the file as well as the fault, so both parts are looked for
        // separately.
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr(GetParam().message));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedJpeg, ::testing::ValuesIn(Damages), CaseName());

}  // namespace
