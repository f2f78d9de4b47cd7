// A JPEG's Exif orientation: read from hostile bytes without a read beyond them, and applied
// so that the picture comes upright whatever the scale it is decoded at.
#include <QTransform>
#include <gtest/gtest.h>

#include "Graphics.h"
#include "Orientation.h"
#include "PictureDecoders.h"
#include "PictureFixtures.h"
#include "TestFiles.h"

namespace {

TOrientation Read(const std::string& block)
{
    // A copy of exactly the block's size, so that the address sanitizer sees any read beyond it.
    std::vector<unsigned char> bytes(block.begin(), block.end());
    return ExifOrientation(bytes.data(), bytes.size());
}

// What a viewer shows for each orientation, made by Qt from the stored picture.
QImage Upright(const QImage& stored, int orientation)
{
    switch (orientation) {
    case 2:
        return stored.mirrored(true, false);
    case 3:
        return stored.mirrored(true, true);
    case 4:
        return stored.mirrored(false, true);
    case 5:
        return stored.transformed(QTransform().rotate(90)).mirrored(true, false);
    case 6:
        return stored.transformed(QTransform().rotate(90));
    case 7:
        return stored.transformed(QTransform().rotate(270)).mirrored(true, false);
    case 8:
        return stored.transformed(QTransform().rotate(270));
    default:
        return stored;
    }
}

}  // namespace

TEST(ExifOrientation, ReadsEachValueInEitherByteOrder)
{
    for (bool bigEndian : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(orientation) + (bigEndian ? " MM" : " II"));
            EXPECT_EQ(Read(ExifBlock(orientation, bigEndian)), orientation);
            EXPECT_EQ(Read(ExifBlock(orientation, bigEndian, 3)), orientation);
        }
}

TEST(ExifOrientation, AnythingDoubtfulIsUpright)
{
    std::string wrongType = ExifBlock(6);
    wrongType[6 + 8 + 2 + 2] = 4;  // LONG instead of SHORT
    std::string farDirectory = ExifBlock(6);
    farDirectory[6 + 4] = char(0xFF);  // the first directory beyond the end
    std::string manyEntries = ExifBlock(6);
    manyEntries[6 + 8] = manyEntries[6 + 9] = char(0xFF);  // 65535 entries in a block of a few bytes,
    manyEntries[6 + 10] = 0x10;                             // none of them the orientation
    std::string mixedMarks = ExifBlock(6);
    mixedMarks[7] = 'M';  // "IM"
    std::string noCount = ExifBlock(6);
    noCount[6 + 8 + 2 + 4] = 0;  // a count of 0
    const struct {
        const char* name;
        std::string block;
    } cases[] = {
        {"value 0", ExifBlock(0)},
        {"value 9", ExifBlock(9)},
        {"value 0x0106", ExifBlock(0x0106)},
        {"not Exif", std::string("XMP\0\0\0", 6) + ExifBlock(6).substr(6)},
        {"empty", ""},
        {"header only", std::string("Exif\0\0", 6)},
        {"wrong type", wrongType},
        {"directory beyond the end", farDirectory},
        {"more entries than bytes", manyEntries},
        {"mixed byte-order marks", mixedMarks},
        {"count 0", noCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Read(c.block), orUpright);
    }
}

TEST(ExifOrientation, ABlockCutAnywhereReadsNothingBeyondItsEnd)
{
    const std::string whole = ExifBlock(8, true, 2);
    for (std::size_t length = 0; length < whole.size(); ++length) {
        const TOrientation read = Read(whole.substr(0, length));
        // The value's two bytes come before the entry's last six: cut after them, it still reads.
        EXPECT_TRUE(read == orUpright || (read == orTurnedLeft && length >= whole.size() - 6)) << length;
    }
}

TEST(JpegOrientation, EveryOrientationComesUprightAtFullAndReducedScale)
{
    TempDir dir;
    const QImage picture = PatternImage(48, 32);
    const std::string stored = EncodeJpeg(picture, JpegKind::Baseline);
    WriteFile(dir.File("stored.jpg"), stored);
    const QImage storedFull = LoadJpegFile(dir.File("stored.jpg"));
    const auto half = [](int width, int height) { return TSize{width / 2, height / 2}; };
    const QImage storedHalf = DecodeJpegFile(dir.File("stored.jpg"), {}, [](int, int) { return TSize{24, 16}; }).image;
    ASSERT_EQ(storedHalf.size(), QSize(24, 16));

    for (bool bigEndian : {false, true})
        for (int orientation = 1; orientation <= 8; ++orientation) {
            SCOPED_TRACE(std::to_string(orientation) + (bigEndian ? " MM" : " II"));
            const std::string path = dir.File("oriented.jpg");
            WriteFile(path, WithApp1(stored, ExifBlock(orientation, bigEndian)));

            const DecodedPicture full = DecodeJpegFile(path, {}, {});
            EXPECT_EQ(full.image, Upright(storedFull, orientation));
            EXPECT_EQ(full.fullSize.cx, full.image.width());
            EXPECT_EQ(full.fullSize.cy, full.image.height());

            // The size asked for is the upright one; the half scale fits it either way round.
            const DecodedPicture reduced = DecodeJpegFile(path, {}, half);
            EXPECT_EQ(reduced.image, Upright(storedHalf, orientation));
            EXPECT_EQ(reduced.fullSize.cx, full.image.width());
            EXPECT_EQ(reduced.fullSize.cy, full.image.height());
        }
}

TEST(JpegOrientation, OnlyTheFirstExifBlockCountsAndOtherSegmentsAreSkipped)
{
    TempDir dir;
    const std::string stored = EncodeJpeg(PatternImage(16, 8), JpegKind::Baseline);
    // Long enough that the Exif segment after it straddles the first 64 KiB the file is read in.
    std::string xmp = "http://ns.adobe.com/xap/1.0/";
    xmp += std::string(65510 - xmp.size(), 'x');
    const struct {
        const char* name;
        std::string file;
        QSize size;
    } cases[] = {
        {"Exif after a large XMP segment", WithApp1(WithApp1(stored, ExifBlock(6)), xmp), {8, 16}},
        {"two Exif blocks", WithApp1(WithApp1(stored, ExifBlock(1)), ExifBlock(6)), {8, 16}},
        {"a damaged Exif block", WithApp1(stored, ExifBlock(6).substr(0, 20)), {16, 8}},
        {"an empty APP1", WithApp1(stored, ""), {16, 8}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir.File("x.jpg"), c.file);
        EXPECT_EQ(LoadJpegFile(dir.File("x.jpg")).size(), c.size);
    }
}

// The date taken: found through the Exif directory in either byte order, and anything doubtful
// (no Exif directory, a pointer or a date beyond the block, another type or length, text that is
// no date) reads as no date, without a read beyond the block.
TEST(ExifDateTaken, ReadsTheDateOrNothing)
{
    constexpr std::size_t Tiff = 6;                        // "Exif\0\0"
    constexpr std::size_t ExifPointer = Tiff + 8 + 2 + 8;  // the value of tag 0x8769
    constexpr std::size_t DateEntry = Tiff + 26 + 2;       // the entry of tag 0x9003
    auto changed = [](std::size_t at, char value, std::string block = ExifDateBlock("2026:12:16 09:30:00")) {
        block[at] = value;
        return block;
    };
    const std::string whole = ExifDateBlock("2026:12:16 09:30:00");
    const struct {
        const char* name;
        std::string block;
        const char* date;
    } cases[] = {
        {"Intel order", whole, "2026:12:16 09:30:00"},
        {"Motorola order", ExifDateBlock("1999:01:02 03:04:05", true), "1999:01:02 03:04:05"},
        {"orientation only", ExifBlock(6), ""},
        {"Exif directory beyond the end", changed(ExifPointer + 1, char(0x7F)), ""},
        {"date of another type", changed(DateEntry + 2, 7), ""},
        {"date of another length", changed(DateEntry + 4, 19), ""},
        {"date beyond the end", whole.substr(0, whole.size() - 4), ""},
        {"not a date", ExifDateBlock("    :  :     :  :  "), ""},
        {"not Exif", std::string("XMP\0\0\0", 6) + whole.substr(6), ""},
        {"empty", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<unsigned char> bytes(c.block.begin(), c.block.end());
        EXPECT_EQ(ExifDateTaken(bytes.data(), bytes.size()), c.date);
    }
}

// A JPEG's decode gives its date taken with its pixels.
TEST(ExifDateTaken, ComesWithTheDecodedJpeg)
{
    TempDir dir;
    const std::string jpeg = EncodeJpeg(PatternImage(16, 8), JpegKind::Baseline, 90);
    WriteFile(dir.File("dated.jpg"), WithApp1(jpeg, ExifDateBlock("2026:12:16 09:30:00")));
    WriteFile(dir.File("plain.jpg"), jpeg);
    EXPECT_EQ(DecodeJpegFile(dir.File("dated.jpg"), {}, {}).dateTaken, "2026:12:16 09:30:00");
    EXPECT_EQ(DecodeJpegFile(dir.File("plain.jpg"), {}, {}).dateTaken, "");
}
