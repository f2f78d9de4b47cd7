// Pictures made to cost much, or to change under the reader: the work a picture may cost is
// bounded, a load can be stopped from outside, a file's kind is checked before it is read, and
// every check sees the bytes the decoder sees.
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fcntl.h>
#include <functional>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <thread>
#include <vector>
#include <unistd.h>

#include "Forms.h"
#include "Graphics.h"
#include "HostileJpeg.h"
#include "PictureDecoders.h"
#include "PictureFile.h"
#include "PictureFixtures.h"
#include "PictureMemory.h"
#include "QtImageReading.h"
#include "TestFiles.h"

using ::testing::HasSubstr;

namespace {

// "loaded", the exception's text, or "EAbort" for the silent exception.
std::string OutcomeOf(const std::function<QImage()>& load)
{
    try {
        load();
        return "loaded";
    } catch (const EAbort&) {
        return "EAbort";
    } catch (const Exception& e) {
        return e.Message();
    }
}

TEST(JpegScanLimit, AsManyScansAsTheLimitLoadAndOneMoreFails)
{
    TempDir dir;
    const std::pair<int, std::string> cases[] = {
        {MaxJpegScans, "loaded"},
        {MaxJpegScans + 1, "スキャンが多すぎます (上限は " + std::to_string(MaxJpegScans) + ")"},
    };
    for (const auto& [scans, outcome] : cases) {
        SCOPED_TRACE(std::to_string(scans) + " scans");
        const std::string path = dir.File("scans.jpg");
        WriteFile(path, HostileProgressiveJpeg(16, 16, scans - 1));
        EXPECT_THAT(OutcomeOf([&] { return LoadJpegFile(path); }), HasSubstr(outcome));
    }
}

// Both decoders look at their watch as they go: a decode that outlasts its budget fails as a
// damaged picture, and one cancelled from outside raises the silent EAbort.
TEST(DecodeLimits, StopADecodeThatCostsTooMuchOrIsCancelled)
{
    TempDir dir;
    const std::string jpeg = dir.File("many-scans.jpg");
    WriteFile(jpeg, HostileProgressiveJpeg(2048, 2048, 100));
    const std::string bmp = dir.File("large.bmp");
    WriteFile(bmp, EncodeBmp(PatternImage(2000, 1500), 24));

    DecodeLimits tight;
    tight.timeBudget = std::chrono::milliseconds(1);
    const std::atomic<bool> cancelledFlag{true};
    DecodeLimits cancelled;
    cancelled.cancelled = &cancelledFlag;
    const std::string overBudget = " (時間がかかりすぎます (処理時間の上限は 0.001 秒))";

    struct Case {
        const char* name;
        std::function<QImage()> load;
        std::string outcome;
    } cases[] = {
        {"JPEG over budget", [&] { return LoadJpegFile(jpeg, tight); },
         "JPEG の読み込みに失敗しました: " + jpeg + overBudget},
        {"BMP over budget", [&] { return LoadBmpFile(bmp, tight); },
         "ビットマップが正しくありません: " + bmp + overBudget},
        {"JPEG cancelled", [&] { return LoadJpegFile(jpeg, cancelled); }, "EAbort"},
        {"BMP cancelled", [&] { return LoadBmpFile(bmp, cancelled); }, "EAbort"},
        {"BMP within the budget", [&] { return LoadBmpFile(bmp); }, "loaded"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(OutcomeOf(c.load), c.outcome);
    }
}

// A file of hundreds of megabytes takes long to read: it is read in pieces, with a cancelled
// load asked for between them, and whole otherwise.
TEST(DecodeLimits, ReadingAFileWholeGoesInPiecesThatACancelStops)
{
    TempDir dir;
    std::string content((std::size_t(9) << 20) + 3, '\0');
    for (std::size_t i = 0; i < content.size(); ++i)
        content[i] = char(i * 7 + i / 4096);
    const std::string path = dir.File("large.bin");
    WriteFile(path, content);
    const PictureFile file(path);

    const std::vector<unsigned char> whole = file.ReadAll(DecodeLimits{});
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), content.begin(), content.end(),
                           [](unsigned char a, char b) { return a == static_cast<unsigned char>(b); }));

    const std::atomic<bool> cancelledFlag{true};
    DecodeLimits cancelled;
    cancelled.cancelled = &cancelledFlag;
    EXPECT_EQ(OutcomeOf([&] {
                  file.ReadAll(cancelled);
                  return QImage();
              }),
              "EAbort");
}

namespace {
std::atomic<bool> cancelConversion{false};
int bandsConverted = 0;

QImage ConvertBand(const QImage& band)
{
    ++bandsConverted;
    return band.convertToFormat(QImage::Format_RGB32);
}

QImage ConvertBandThenCancel(const QImage& band)
{
    cancelConversion = true;
    return ConvertBand(band);
}
}  // namespace

// Turning a decoded picture of a hundred million pixels into the show's pixels takes long: it
// goes a band of rows at a time, each to its own rows, and the watch is asked between bands.
TEST(DecodeLimits, TheConversionToTheShowsPixelsStopsBetweenBands)
{
    QImage picture(1100, 2500, QImage::Format_Indexed8);
    for (int i = 0; i < 256; ++i)
        picture.setColor(i, qRgb(i, 255 - i, i / 2));
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.scanLine(y)[x] = uchar(x * 3 + y * 7);

    DecodeLimits limits;
    limits.cancelled = &cancelConversion;
    cancelConversion = false;
    bandsConverted = 0;
    DecodeWatch::Verdict stopped = DecodeWatch::Cancelled;
    const QImage whole = ConvertWatched(picture, ConvertBand, DecodeWatch(limits), stopped);
    EXPECT_EQ(stopped, DecodeWatch::Go);
    EXPECT_EQ(bandsConverted, 3);
    EXPECT_EQ(whole, picture.convertToFormat(QImage::Format_RGB32));

    bandsConverted = 0;
    const QImage cut = ConvertWatched(picture, ConvertBandThenCancel, DecodeWatch(limits), stopped);
    EXPECT_EQ(stopped, DecodeWatch::Cancelled);
    EXPECT_TRUE(cut.isNull());
    EXPECT_EQ(bandsConverted, 1);
}

// The picture decodes on a thread of its own: events keep coming while it loads, and ending
// the application stops the load long before the picture would be done.
TEST(PictureLoading, EventsAreHandledWhileAPictureLoadsAndTerminateStopsIt)
{
    TempDir dir;
    const std::string path = dir.File("slow.jpg");
    WriteFile(path, HostileProgressiveJpeg(4000, 4000, MaxJpegScans - 1));
    TApplication application;
    bool timerRan = false;
    QTimer::singleShot(50, [&] {
        timerRan = true;
        application.Terminate();
    });

    PictureRequest request;
    request.whileWaiting = [&] { return application.ProcessMessagesWhileWaiting(); };
    TPicture picture;
    EXPECT_THROW(picture.LoadFromFile(path, request), EAbort);
    EXPECT_TRUE(timerRan);
    EXPECT_EQ(picture.Graphic(), nullptr);
}

// Files beyond the size bound, sparse so that they cost no disk: a file of another kind is
// refused by its first bytes, before its size matters.
TEST(PictureKind, IsCheckedBeforeTheFileIsRead)
{
    TempDir dir;
    struct Case {
        const char* name;
        std::string head;
        std::string message;
    } cases[] = {
        {"huge.jpg", "GIF89a", "Not a JPEG file: starts with 0x47 0x49 0x46"},
        {"huge.bmp", "GIF89a", "BMP ファイルではありません"},
        {"huge-but-jpeg.jpg", "\xFF\xD8\xFF\xE0", "ファイルが大きすぎます"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File(c.name);
        WriteFile(path, c.head);
        ASSERT_EQ(truncate(path.c_str(), MaxPictureFileSize + 1), 0);
        TPicture picture;
        EXPECT_THAT(OutcomeOf([&] {
                        picture.LoadFromFile(path);
                        return QImage();
                    }),
                    HasSubstr(c.message));
    }
}

// Integers as a header stores them.
std::string Little(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = 0; i < bytes; ++i)
        text += char(value >> (8 * i));
    return text;
}
std::string Big(std::uint64_t value, int bytes)
{
    std::string text;
    for (int i = bytes - 1; i >= 0; --i)
        text += char(value >> (8 * i));
    return text;
}

// A header that declares too many pixels, in a file of more than a gigabyte (sparse: it costs
// no disk): the size is refused from the header, before the file would be read whole, which
// its size alone would forbid.
TEST(PictureSize, IsCheckedFromTheHeaderBeforeTheFileIsRead)
{
    using namespace std::string_literals;
    constexpr std::int64_t End = MaxPictureFileSize + 1;
    constexpr std::int64_t LateDirectory = End - 4096;  // a TIFF's directory may lie anywhere
    std::string bmp = EncodeBmp(PatternImage(4, 4), 24);
    Patch(bmp, 18, 30000);
    Patch(bmp, 22, 30000);
    const std::string webp = "RIFF"s + Little(End - 8, 4) + "WEBP";
    struct Case {
        const char* name;
        const char* reader;  // Qt's reader, where Qt reads it
        std::string head;
        std::int64_t tailAt;
        std::string tail;
        const char* size;
    } cases[] = {
        {"huge.bmp", nullptr, bmp, 0, "", "30000 × 30000"},
        {"huge.png", "png", "\x89PNG\r\n\x1A\n\0\0\0\x0DIHDR"s + Big(100000, 4) + Big(100000, 4) + "\x08\x02\0\0\0"s, 0,
         "", "100000 × 100000"},
        {"huge.gif", "gif", "GIF89a"s + Little(65535, 2) + Little(65535, 2) + "\xF7\0\0"s, 0, "", "65535 × 65535"},
        {"lossy.webp", "webp",
         webp + "VP8 " + Little(100, 4) + "\x10\x02\0\x9D\x01\x2A"s + Little(16383, 2) + Little(0xC000 | 16383, 2), 0,
         "", "16383 × 16383"},
        {"lossless.webp", "webp", webp + "VP8L" + Little(100, 4) + "\x2F" + Little(16383 | 16383u << 14, 4), 0, "",
         "16384 × 16384"},
        {"extended.webp", "webp", webp + "VP8X" + Little(10, 4) + Little(0, 4) + Little(16383, 3) + Little(9999, 3), 0,
         "", "16384 × 10000"},
        {"late-directory.tif", "tiff", "II*\0"s + Little(LateDirectory, 4), LateDirectory,
         Little(2, 2) + Little(256, 2) + Little(4, 2) + Little(1, 4) + Little(20000, 4) + Little(257, 2) +
             Little(4, 2) + Little(1, 4) + Little(20000, 4),
         "20000 × 20000"},
        {"big-endian-shorts.tif", "tiff",
         "MM\0*"s + Big(8, 4) + Big(3, 2) + Big(256, 2) + Big(3, 2) + Big(1, 4) + Big(12000, 2) + Big(0, 2) +
             Big(258, 2) + Big(3, 2) + Big(1, 4) + Big(8, 2) + Big(0, 2) + Big(257, 2) + Big(3, 2) + Big(1, 4) +
             Big(12000, 2) + Big(0, 2),
         0, "", "12000 × 12000"},
        {"bigtiff.tif", "tiff", "II+\0"s + Little(8, 2) + Little(0, 2) + Little(LateDirectory, 8), LateDirectory,
         Little(2, 8) + Little(256, 2) + Little(16, 2) + Little(1, 8) + Little(70000, 8) + Little(257, 2) +
             Little(16, 2) + Little(1, 8) + Little(70000, 8),
         "70000 × 70000"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.reader && !QtReaderInstalled(c.reader)) {
            ADD_FAILURE() << "no Qt reader " << c.reader;
            continue;
        }
        const std::string path = dir.File(c.name);
        WriteFile(path, c.head);
        ASSERT_EQ(truncate(path.c_str(), End), 0);
        if (!c.tail.empty()) {
            const int file = open(path.c_str(), O_WRONLY);
            ASSERT_EQ(pwrite(file, c.tail.data(), c.tail.size(), c.tailAt), ssize_t(c.tail.size()));
            close(file);
        }
        EXPECT_THAT(OutcomeOf([&] { return LoadQtPictureFile(path); }),
                    HasSubstr("画像が大きすぎます: " + path + " (" + c.size + " 画素"));
    }
}

// A little-endian TIFF of nothing but its first directory: the size, the compression (1: none,
// 8: deflate) and the pieces, strips of rowsPerStrip rows or tiles; 0 leaves an entry out.
std::string TiffDirectory(std::uint32_t width, std::uint32_t height, int compression, std::uint32_t rowsPerStrip,
                          std::uint32_t tileSide = 0)
{
    std::vector<std::pair<int, std::uint32_t>> entries{{256, width}, {257, height}, {259, compression}};
    if (rowsPerStrip)
        entries.push_back({278, rowsPerStrip});
    if (tileSide) {
        entries.push_back({322, tileSide});
        entries.push_back({323, tileSide});
    }
    std::string file = std::string("II*\0", 4) + Little(8, 4) + Little(entries.size(), 2);
    for (const auto& [tag, value] : entries)
        file += Little(tag, 2) + Little(4, 2) + Little(1, 4) + Little(value, 4);
    return file + Little(0, 4);
}

// libtiff unpacks a compressed strip or tile in one call, with no read between where the decode
// could be stopped: a picture stored in pieces that large is refused before it is decoded.
TEST(PictureSize, TiffPiecesTooLargeToStopInAreRefused)
{
    struct Case {
        const char* name;
        std::string file;
        bool refused;
    } cases[] = {
        {"one deflated strip", TiffDirectory(4001, 4000, 8, 0), true},
        {"one deflated strip, named", TiffDirectory(4000, 4001, 8, 4001), true},
        {"deflated strips of 16,002,000 pixels", TiffDirectory(8001, 4000, 8, 2000), true},
        {"deflated tiles of 4096 x 4096", TiffDirectory(8192, 8192, 8, 0, 4096), true},
        {"one deflated strip of 16,000,000 pixels", TiffDirectory(4000, 4000, 8, 0), false},
        {"deflated strips of 8,000,000 pixels", TiffDirectory(8000, 8000, 8, 1000), false},
        {"deflated tiles of 256 x 256", TiffDirectory(8192, 8192, 8, 0, 256), false},
        {"one uncompressed strip", TiffDirectory(8000, 8000, 1, 0), false},  // libtiff reads it row by row
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = dir.File("pieces.tif");
        WriteFile(path, c.file);
        const std::string outcome = OutcomeOf([&] { return LoadQtPictureFile(path); });
        EXPECT_EQ(outcome.find("一度に展開する部分が大きすぎます") != std::string::npos, c.refused) << outcome;
    }
}

// Each colour channel is the picture's own or 0: a file cut short while it is read may tear
// a row into zeros, but no byte comes from anywhere else.
bool OnlyFileBytes(const QImage& image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if (row[x] == colour)
                continue;
            for (int shift : {0, 8, 16}) {
                const unsigned channel = row[x] >> shift & 0xFF;
                if (channel != 0 && channel != (colour >> shift & 0xFF))
                    return false;
            }
        }
    }
    return true;
}

// Memory of the picture's size, filled with a colour of no file and given back: where a
// decoder leaves rows unwritten, this is what they show.
void LeaveMarkedMemory(std::size_t bytes)
{
    std::vector<unsigned char> marked(bytes, 0x5A);
    asm volatile("" : : "r"(marked.data()) : "memory");  // the fill must not be optimised away
}

// A folder in memory where the system has one: cutting and rewriting a file there is quick,
// so that it changes many times while it is read.
class MemoryFolder {
public:
    MemoryFolder()
    {
        std::string pattern = access("/dev/shm", W_OK) == 0
                                  ? "/dev/shm/qelm-test-XXXXXX"
                                  : (std::filesystem::temp_directory_path() / "qelm-test-XXXXXX").string();
        if (mkdtemp(pattern.data()))
            path_ = pattern;
    }
    ~MemoryFolder()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    MemoryFolder(const MemoryFolder&) = delete;
    MemoryFolder& operator=(const MemoryFolder&) = delete;

    std::string File(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

// Another program cuts the file in half and writes the rest back, again and again, while it is
// loaded: every load gives the file's picture or refuses a short file. (Where the check and the
// decoder each read the file, loads came back with rows of stale memory.)
TEST(BmpFile, AFileThatShrinksWhileItLoadsGivesItsOwnPixelsOrNone)
{
    MemoryFolder dir;
    const std::string path = dir.File("changing.bmp");
    const QRgb colour = qRgb(200, 100, 50);
    QImage picture(1024, 1024, QImage::Format_RGB32);
    picture.fill(colour);
    const std::string whole = EncodeBmp(picture, 24);
    WriteFile(path, whole);
    const off_t half = off_t(whole.size() / 2);

    std::atomic<bool> stop{false};
    std::thread writer([&] {
        const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
        while (fd >= 0 && !stop) {
            if (ftruncate(fd, half) != 0 || pwrite(fd, whole.data() + half, whole.size() - half, half) < 0)
                break;
            usleep(500);
        }
        if (fd >= 0)
            close(fd);
    });
    // At least 60 loads, and on until the file was both whole and cut short for some of them:
    // loads that all missed the writer would prove nothing.
    int foreignPictures = 0;
    int loaded = 0;
    int cutShort = 0;
    for (int i = 0; i < 2000 && (i < 60 || loaded == 0 || cutShort == 0); ++i) {
        LeaveMarkedMemory(std::size_t(picture.sizeInBytes()));
        const std::string outcome = OutcomeOf([&] {
            const QImage image = LoadBmpFile(path);
            foreignPictures += !OnlyFileBytes(image, colour);
            return image;
        });
        if (outcome == "loaded") {
            ++loaded;
        } else {
            ++cutShort;
            EXPECT_THAT(outcome, HasSubstr("画素データが途中で切れています"));
        }
    }
    stop = true;
    writer.join();
    EXPECT_EQ(foreignPictures, 0);
    EXPECT_GT(cutShort, 0) << "no load found the file cut short: the race never happened";
    EXPECT_GT(loaded, 0) << "no load found the file whole";
}

// The test's screen is 1024 × 768: four screens of pixels are 12 MiB.
TEST(PictureMemory, KeepsASpareBufferOnlyUpToFourScreens)
{
    const std::size_t fourScreens = std::size_t{4} * 1024 * 768 * sizeof(QRgb);
    ASSERT_EQ(SpareBufferLimit(), fourScreens);

    NewPictureImage(2048, 2048);  // 16 MiB, let go at once
    EXPECT_EQ(SpareBufferBytes(), 0u);
    NewPictureImage(1024, 768);
    EXPECT_EQ(SpareBufferBytes(), std::size_t{1024} * 768 * sizeof(QRgb));
    NewPictureImage(2048, 1536);
    EXPECT_EQ(SpareBufferBytes(), fourScreens);
}

}  // namespace
