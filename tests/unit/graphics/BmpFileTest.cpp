// LoadBmpFile on bitmaps written by the test: every depth, damaged headers, short data.
#include <bit>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "Graphics.h"
#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

// 13 pixels wide, so that rows need padding at every depth.
QImage PaletteImage(int colours)
{
    // The palette has four entries, so colours must lie in 1..4. Two colours use just the first
    // two, which is all a 1-bit file can hold.
    const QRgb palette[] = {qRgb(200, 30, 40), qRgb(10, 220, 90), qRgb(0, 0, 250), qRgb(255, 255, 255)};
    QImage image(13, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, palette[(x + 2 * y) % colours]);
    return image;
}

// Files with a palette get a picture of few colours that survives encoding exactly; from 16 bits
// up the pattern picture is used.
QImage PictureFor(int bits) { return bits >= 16 ? PatternImage(13, 5) : PaletteImage(bits == 1 ? 2 : 4); }

void ExpectSamePicture(const QImage& loaded, const QImage& expected)
{
    // A failed ASSERT leaves this helper only, not the calling test. Format and size are checked
    // first so that the loop reads no pixel outside the loaded image.
    ASSERT_EQ(loaded.format(), QImage::Format_RGB32);
    ASSERT_EQ(loaded.size(), expected.size());
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            ASSERT_EQ(loaded.pixel(x, y), expected.pixel(x, y)) << "at " << x << ", " << y;
}

class BmpDepth : public ::testing::TestWithParam<int> {};

TEST_P(BmpDepth, LoadsBottomUpAndTopDownFiles)
{
    const int bits = GetParam();
    TempDir dir;
    const QImage picture = PictureFor(bits);
    WriteFile(dir.File("up.bmp"), EncodeBmp(picture, bits));
    // Flipping the picture before encoding puts its top row first in the file. The height field at
    // offset 22 is then negated, -5 stored as 0xFFFFFFFB, which marks the rows as top-down. The
    // loader must return the picture upright.
    std::string topDown = EncodeBmp(picture.mirrored(false, true), bits);
    Patch(topDown, 22, std::uint32_t(-picture.height()));
    WriteFile(dir.File("down.bmp"), topDown);

    ExpectSamePicture(LoadBmpFile(dir.File("up.bmp")), picture);
    ExpectSamePicture(LoadBmpFile(dir.File("down.bmp")), picture);
}

// 16 bits is left to the table below, because its channels lose their low bits and cannot be
// compared exactly.
INSTANTIATE_TEST_SUITE_P(Bits, BmpDepth, ::testing::Values(1, 4, 8, 24, 32));

// A colourful picture for the packed formats, whose channels keep only their top bits.
QImage ColourfulImage()
{
    // The masks wrap sums past 255, so neighbouring pixels differ widely: red at (12, 4) is 488,
    // stored as 232.
    QImage image(13, 5, QImage::Format_RGB32);
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) & 0xFF, (y * 61 + x * 3) & 0xFF, ((x + y) * 23) & 0xFF));
    return image;
}

// The file is encoded only when its test runs. The loaded picture is compared with the source
// picture through the widths of the masks in kept.
struct OtherLayout {
    const char* name;
    std::function<std::string()> encode;
    QImage picture;
    BmpMasks kept;  // the bits of each channel that survive, all eight for palettes
};

// GoogleTest finds this overload by the argument's type and prints the case name instead of the
// bytes of the struct.
void PrintTo(const OtherLayout& layout, std::ostream* out) { *out << layout.name; }

// Eight bits in each mask make Top shift by 0, so channels are compared whole.
constexpr BmpMasks AllBits{0xFF0000, 0x00FF00, 0x0000FF};

// Without masks, 16-bit pixels are read as 5-5-5. In the blue-high row the file's masks swap red
// and blue, yet kept stays AllBits: Top looks at how many bits a mask has, not where they lie.
const OtherLayout OtherLayouts[] = {
    {"OS/2 1 bit", [] { return EncodeBmp(PaletteImage(2), 1, BmpHeader::Core); }, PaletteImage(2), AllBits},
    {"OS/2 4 bits", [] { return EncodeBmp(PaletteImage(4), 4, BmpHeader::Core); }, PaletteImage(4), AllBits},
    {"OS/2 8 bits", [] { return EncodeBmp(PaletteImage(4), 8, BmpHeader::Core); }, PaletteImage(4), AllBits},
    {"OS/2 24 bits", [] { return EncodeBmp(PatternImage(13, 5), 24, BmpHeader::Core); }, PatternImage(13, 5),
     AllBits},
    {"16 bits without masks", [] { return EncodeMaskedBmp(ColourfulImage(), 16, Rgb555, false); },
     ColourfulImage(), Rgb555},
    {"16 bits 5-5-5 bit fields", [] { return EncodeMaskedBmp(ColourfulImage(), 16, Rgb555, true); },
     ColourfulImage(), Rgb555},
    {"16 bits 5-6-5 bit fields", [] { return EncodeMaskedBmp(ColourfulImage(), 16, Rgb565, true); },
     ColourfulImage(), Rgb565},
    {"32 bits bit fields, blue high",
     [] { return EncodeMaskedBmp(ColourfulImage(), 32, {0x000000FF, 0x0000FF00, 0x00FF0000}, true); },
     ColourfulImage(), AllBits},
};

// What a mask of its width keeps of an eight-bit channel: its top bits.
int Top(int channel, std::uint32_t mask) { return channel >> (8 - std::popcount(mask)); }

class OtherBmpLayout : public ::testing::TestWithParam<OtherLayout> {};

TEST_P(OtherBmpLayout, LoadsEveryPixel)
{
    const OtherLayout& layout = GetParam();
    TempDir dir;
    WriteFile(dir.File("other.bmp"), layout.encode());
    const QImage loaded = LoadBmpFile(dir.File("other.bmp"));
    ASSERT_EQ(loaded.size(), layout.picture.size());
    for (int y = 0; y < loaded.height(); ++y)
        for (int x = 0; x < loaded.width(); ++x) {
            const QRgb got = loaded.pixel(x, y);
            const QRgb want = layout.picture.pixel(x, y);
            // A five-bit mask shifts by 3, so 200 is compared as 25 and any loaded value in
            // 200..207 passes. How the loader fills the lost low bits is left open.
            ASSERT_EQ(Top(qRed(got), layout.kept.red), Top(qRed(want), layout.kept.red)) << x << ", " << y;
            ASSERT_EQ(Top(qGreen(got), layout.kept.green), Top(qGreen(want), layout.kept.green)) << x << ", " << y;
            ASSERT_EQ(Top(qBlue(got), layout.kept.blue), Top(qBlue(want), layout.kept.blue)) << x << ", " << y;
        }
}

INSTANTIATE_TEST_SUITE_P(Table, OtherBmpLayout, ::testing::ValuesIn(OtherLayouts), CaseName());

TEST(BmpFile, PixelDataAfterThePaletteIsFoundWithoutAnOffset)
{
    TempDir dir;
    std::string file = EncodeBmp(PaletteImage(4), 8);
    // Offset 10 holds where the pixel data begins. With 0 there, the loader has to work it out
    // from the sizes of the headers and the palette.
    Patch(file, 10, 0);
    WriteFile(dir.File("a.bmp"), file);
    ExpectSamePicture(LoadBmpFile(dir.File("a.bmp")), PaletteImage(4));
}

enum class Layout { Windows, Os2, Bitfields16 };

// The change is made in place on a complete, valid file, so each row has a single fault. The
// message is a part of the text the exception must carry. Layout comes last with a default, so
// rows for Windows files can omit it.
struct Damage {
    const char* name;
    int bits;
    std::function<void(std::string&)> apply;
    const char* message;
    Layout layout = Layout::Windows;
};

std::string EncodeDamaged(const Damage& damage)
{
    switch (damage.layout) {
    case Layout::Os2:
        return EncodeBmp(PictureFor(damage.bits), damage.bits, BmpHeader::Core);
    // This layout is always 16 bits deep; the row's bits value is not used here.
    case Layout::Bitfields16:
        return EncodeMaskedBmp(ColourfulImage(), 16, Rgb565, true);
    default:
        return EncodeBmp(PictureFor(damage.bits), damage.bits);
    }
}

void PrintTo(const Damage& damage, std::ostream* out) { *out << damage.name; }

// Cuts follow the layout: 14 bytes of file header and 40 of info header put the palette at 54. A
// 13-pixel row at 8 bits is padded to 16 bytes, so removing 16 drops one row. 62 bytes is both
// headers and two palette entries, with no pixels. 256 palette entries need 1024 bytes where 200
// remain. The lowest height has no positive counterpart in 32 bits, so it cannot be negated like
// other top-down heights.
const Damage Damages[] = {
    {"pixel data one byte short", 24, [](std::string& f) { f.pop_back(); }, "画素データが途中で切れています"},
    {"last row missing", 8, [](std::string& f) { f.resize(f.size() - 16); }, "画素データが途中で切れています"},
    {"offset beyond the end", 24, [](std::string& f) { Patch(f, 10, 4000); }, "画素データが途中で切れています"},
    {"no pixel data", 1, [](std::string& f) { f.resize(62); }, "画素データが途中で切れています"},
    {"not a bitmap", 24, [](std::string& f) { f[0] = 'G'; }, "BMP ファイルではありません"},
    {"info header cut", 24, [](std::string& f) { f.resize(30); }, "ヘッダーが途中で切れています"},
    {"file header only", 24, [](std::string& f) { f.resize(14); }, "ヘッダーが途中で切れています"},
    {"unknown header size", 24, [](std::string& f) { Patch(f, 14, 50); }, "対応していない形式のヘッダーです"},
    {"zero width", 24, [](std::string& f) { Patch(f, 18, 0); }, "幅または高さが正しくありません"},
    {"negative width", 24, [](std::string& f) { Patch(f, 18, std::uint32_t(-13)); }, "幅または高さが正しくありません"},
    {"zero height", 24, [](std::string& f) { Patch(f, 22, 0); }, "幅または高さが正しくありません"},
    {"lowest height", 24, [](std::string& f) { Patch(f, 22, 0x80000000u); }, "幅または高さが正しくありません"},
    {"too wide", 8, [](std::string& f) { Patch(f, 18, 70000); }, "幅または高さが正しくありません"},
    {"60000 x 60000", 24,
     [](std::string& f) {
         // Neither side alone is refused as 70000 is; it is the product, 3.6 billion pixels, that
         // must raise.
         Patch(f, 18, 60000);
         Patch(f, 22, 60000);
     },
     "画像が大きすぎます"},
    {"7 bits per pixel", 8, [](std::string& f) { Patch(f, 28, 7, 2); }, "対応していない色数です"},
    {"embedded PNG", 24, [](std::string& f) { Patch(f, 30, 5); }, "対応していない圧縮形式です"},
    {"palette of 300 colours", 8, [](std::string& f) { Patch(f, 46, 300); }, "色の数が正しくありません"},
    {"palette beyond the end", 8, [](std::string& f) { Patch(f, 46, 256); f.resize(54 + 200); },
     "画素データが途中で切れています"},
    {"two planes, refused by the reader", 24, [](std::string& f) { Patch(f, 26, 2, 2); },
     "ビットマップが正しくありません"},
    {"OS/2 pixel data one byte short", 8, [](std::string& f) { f.pop_back(); }, "画素データが途中で切れています",
     Layout::Os2},
    {"OS/2 1 bit pixel data one byte short", 1, [](std::string& f) { f.pop_back(); },
     "画素データが途中で切れています", Layout::Os2},
    {"OS/2 header cut", 24, [](std::string& f) { f.resize(20); }, "ヘッダーが途中で切れています", Layout::Os2},
    {"bit fields without an offset, one byte short", 16,
     [](std::string& f) {
         // With no offset the loader computes the start of the pixels itself and must count the
         // masks in. A start placed too early would hide the one missing byte.
         Patch(f, 10, 0);
         f.pop_back();
     },
     "画素データが途中で切れています", Layout::Bitfields16},
    {"bit fields one byte short", 16, [](std::string& f) { f.pop_back(); }, "画素データが途中で切れています",
     Layout::Bitfields16},
};

class DamagedBmp : public ::testing::TestWithParam<Damage> {};

TEST_P(DamagedBmp, RaisesNamingTheFileAndTheFault)
{
    const Damage& damage = GetParam();
    TempDir dir;
    std::string file = EncodeDamaged(damage);
    damage.apply(file);
    const std::string path = dir.File("damaged.bmp");
    WriteFile(path, file);

    // Caught by hand because the message is examined as well as the type. FAIL returns from the
    // test, so a file that loads is not mistaken for one that raised.
    try {
        LoadBmpFile(path);
        FAIL() << "loaded";
    } catch (const Exception& e) {
        EXPECT_THAT(e.Message(), HasSubstr(path));
        EXPECT_THAT(e.Message(), HasSubstr(damage.message));
    }
}

INSTANTIATE_TEST_SUITE_P(Table, DamagedBmp, ::testing::ValuesIn(Damages), CaseName());

// 4 × 2 pixels at 8 bits, run-length encoded: the bottom row a run of colour 1, then the
// end of the bitmap, so the top row is never drawn.
std::string ShortRle8Bitmap()
{
    // Pairs of bytes: four pixels of colour 1, end of line, end of bitmap. A list is used because
    // a string built from a literal would stop at the first zero byte.
    const std::string runs = {4, 1, 0, 0, 0, 1};
    // Both headers and two palette entries of four bytes, 62 in all. Zero filling leaves every
    // field not patched below at 0.
    std::string file(14 + 40 + 8, '\0');
    file[0] = 'B';
    file[1] = 'M';
    Patch(file, 10, std::uint32_t(file.size()));
    Patch(file, 14, 40);
    Patch(file, 18, 4);
    // A positive height means bottom-up, so the first encoded row is the lower one, y = 1 in the
    // loaded image.
    Patch(file, 22, 2);
    Patch(file, 26, 1, 2);
    Patch(file, 28, 8, 2);
    Patch(file, 30, 1);  // BI_RLE8
    Patch(file, 34, std::uint32_t(runs.size()));
    Patch(file, 46, 2);
    // Palette entries are stored blue, green, red, so the low byte of the number is blue.
    Patch(file, 54, 0x0000FF);  // colour 0: blue
    Patch(file, 58, 0xFF0000);  // colour 1: red
    return file + runs;
}

TEST(BmpFile, RunLengthPixelsThatNoRunDrawsTakeColourZero)
{
    TempDir dir;
    WriteFile(dir.File("rle.bmp"), ShortRle8Bitmap());
    const QImage image = LoadBmpFile(dir.File("rle.bmp"));
    ASSERT_EQ(image.size(), QSize(4, 2));
    EXPECT_EQ(image.pixel(0, 1), qRgb(255, 0, 0));
    EXPECT_EQ(image.pixel(3, 1), qRgb(255, 0, 0));
    // Pixels skipped by the runs must come out as palette entry 0. It is blue here, so it cannot
    // be confused with black left by cleared memory.
    EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 255));
    EXPECT_EQ(image.pixel(3, 0), qRgb(0, 0, 255));
}

TEST(BmpFile, RunLengthDataShorterThanTheHeaderSaysRaises)
{
    TempDir dir;
    std::string file = ShortRle8Bitmap();
    // The header now promises 600 bytes where 6 follow. Loading must raise even though those 6 end
    // with a proper end-of-bitmap mark.
    Patch(file, 34, 600);
    WriteFile(dir.File("rle.bmp"), file);
    EXPECT_THROW(LoadBmpFile(dir.File("rle.bmp")), Exception);
}

}  // namespace
