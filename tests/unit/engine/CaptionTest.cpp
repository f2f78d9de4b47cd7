// Captions: the file name, the day the photo was taken, or both, written once at the lower left
// of the view when the picture is assembled and put back to the picture when it breaks away.
#include <QImage>
#include <ctime>
#include <sys/stat.h>
#include <utime.h>

#include "EngineFixture.h"
#include "Locale.h"

namespace {

constexpr QRgb Band = qRgb(0x20, 0x20, 0x20);

// The modification time of the file set to noon, local time, of the day.
void SetModifiedDay(const std::string& path, int year, int month, int day)
{
    std::tm noon{};
    noon.tm_year = year - 1900;
    noon.tm_mon = month - 1;
    noon.tm_mday = day;
    noon.tm_hour = 12;
    noon.tm_isdst = -1;
    const std::time_t when = std::mktime(&noon);
    const utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
}

struct BandSize {
    int width = 0;
    int height = 0;
    int lightPixels = 0;
};

// The band at the lower left of the view: its rows up the left edge and its columns along the
// bottom row (both outside the text), and how many of its pixels are light (the text).
BandSize BandOn(const QImage& view)
{
    BandSize band;
    while (band.height < view.height() && view.pixel(0, view.height() - 1 - band.height) == Band)
        ++band.height;
    while (band.width < view.width() && view.pixel(band.width, view.height() - 1) == Band)
        ++band.width;
    for (int y = view.height() - band.height; y < view.height(); ++y)
        for (int x = 0; x < band.width; ++x)
            if (qRed(view.pixel(x, y)) > 0xA0)
                ++band.lightPixels;
    return band;
}

}  // namespace

class CaptionTest : public EngineTest {
protected:
    TPanelEngine* StartOnPicture(std::map<std::string, std::string> settings)
    {
        WritePicture(temp.File("p/picture.bmp"), 64, 48);
        settings["BitmapDir"] = temp.File("p");
        settings["PanelDiv"] = "4";
        settings["Speed"] = "20";
        return StartEngine(settings, 7);
    }

    static void StepWhile(TPanelEngine* engine, TEngineState state)
    {
        bool done = false;
        for (int calls = 0; engine->State == state && calls < 100000; ++calls)
            engine->IdleStep(nullptr, done);
    }

    const QImage& View() const { return *ViewForm->Canvas()->Target(); }
};

// The band appears once the picture is assembled, is not drawn over by the hold, and goes when
// the first tile breaks away, the view then as it would be without it. Without the key the view
// is never touched there.
TEST_F(CaptionTest, DrawnWhileHeldAndPutBackWhenThePictureBreaksAway)
{
    for (const char* caption : std::initializer_list<const char*>{"1", "3", nullptr}) {
        SCOPED_TRACE(caption ? caption : "no Caption key");
        std::map<std::string, std::string> settings;
        if (caption)
            settings["Caption"] = caption;
        delete Engine;
        Engine = nullptr;
        ViewForm->Canvas()->Brush.Color = clBlack;
        ViewForm->Canvas()->FillRect(TRect(0, 0, ScreenWidth, ScreenHeight));
        TPanelEngine* engine = StartOnPicture(settings);
        bool done = false;
        engine->IdleStep(nullptr, done);
        EXPECT_EQ(BandOn(View()).height, 0);
        StepWhile(engine, esAssemble);
        ASSERT_EQ(engine->State, esHold);

        const BandSize band = BandOn(View());
        if (caption) {
            EXPECT_GE(band.height, ScreenHeight / 36);
            EXPECT_LE(band.height, ScreenHeight / 36 * 2);
            EXPECT_GT(band.width, band.height);
            EXPECT_LT(band.width, ScreenWidth / 2);
            EXPECT_GT(band.lightPixels, 20);
        } else {
            EXPECT_EQ(band.height, 0);
        }
        const QImage held = View().copy();
        for (int i = 1; i < TPanelEngine::DefaultHoldSteps; ++i)
            engine->IdleStep(nullptr, done);
        EXPECT_EQ(View(), held);

        engine->IdleStep(nullptr, done);
        ASSERT_EQ(engine->State, esDisperse);
        const QImage back = engine->BackImage->Picture()->Bitmap()->Image();
        const TRect corner(0, ScreenHeight - 100, ScreenWidth / 2, ScreenHeight);
        EXPECT_EQ(View().copy(0, corner.Top, corner.Width(), corner.Height()),
                  back.copy(0, corner.Top, corner.Width(), corner.Height()));
    }
}

// In a preview the caption is as small as the preview's share of the screen.
TEST_F(CaptionTest, ScaledWithTheView)
{
    int heights[2] = {};
    const int viewHeights[2] = {ScreenHeight, ScreenHeight / 4};
    for (int i = 0; i < 2; ++i) {
        delete Engine;
        Engine = nullptr;
        ViewForm->SetBounds(0, 0, ScreenWidth * viewHeights[i] / ScreenHeight, viewHeights[i]);
        TPanelEngine* engine = StartOnPicture({{"Caption", "1"}});
        StepWhile(engine, esPrepare);
        StepWhile(engine, esAssemble);
        heights[i] = BandOn(View()).height;
    }
    EXPECT_GT(heights[1], 0);
    EXPECT_NEAR(double(heights[0]) / heights[1], 4.0, 1.0);
}

// The texts: the name without its folder (bytes as they are), the day from the Exif date, else
// from the file's modification time, in the messages locale's way.
TEST(CaptionText, NameDayOrBoth)
{
    TempDir dir;
    const std::string path = dir.File("IMG_0001.jpg");
    WriteFile(path, "x");
    SetModifiedDay(path, 2025, 3, 4);
    const std::string latin1 = dir.File("caf\xE9.jpg");
    const struct {
        const char* lang;
        TCaptionMode mode;
        std::string path;
        const char* dateTaken;
        std::string text;
    } cases[] = {
        {"ja_JP.UTF-8", cmNone, path, "2026:12:16 09:30:00", ""},
        {"ja_JP.UTF-8", cmFileName, path, "", "IMG_0001.jpg"},
        {"ja_JP.UTF-8", cmFileName, latin1, "", "caf\xE9.jpg"},
        {"ja_JP.UTF-8", cmDateTaken, path, "2026:12:16 09:30:00", "2026年12月16日"},
        {"en_GB.UTF-8", cmDateTaken, path, "2026:12:16 09:30:00", "16 December 2026"},
        {"ja_JP.UTF-8", cmDateTaken, path, "", "2025年3月4日"},
        {"en_GB.UTF-8", cmDateTaken, path, "2026:13:01 00:00:00", "4 March 2025"},
        {"en_GB.UTF-8", cmBoth, path, "2026:12:16 09:30:00", "IMG_0001.jpg    16 December 2026"},
        {"en_GB.UTF-8", cmBoth, dir.File("gone.jpg"), "", "gone.jpg"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.lang) + " " + std::to_string(c.mode) + " " + c.path + " " + c.dateTaken);
        ScopedLocale locale(c.lang);
        EXPECT_EQ(CaptionText(c.mode, c.path, c.dateTaken), c.text);
    }
}
