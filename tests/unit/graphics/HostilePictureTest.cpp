// Pictures made to cost much, or to change under the reader: the work a picture may cost is
// bounded, a load can be stopped from outside, a file's kind is checked before it is read, and
// every check sees the bytes the decoder sees.
#include <QTimer>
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
