// Areas put from memory shared with the X server reach the window whole, on an Xvfb of the
// test's own (skipped where there is none): a row or column dropped at an area's edge, or
// an area left out, shows here rather than only in an end-to-end run.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <gtest/gtest.h>
#include <memory>
#include <poll.h>
#include <string>
#include <unistd.h>
#include <vector>

#include "ChildProcess.h"
#include "SharedPixels.h"
#include "X11Connection.h"
#include <X11/Xutil.h>

namespace {

// The window has to fit the 200x150 screen the server is started with, and the sides stay below
// 255 so that Pattern can keep each coordinate in one byte.
constexpr int Width = 70;
constexpr int Height = 50;
constexpr unsigned long Background = 0x000000;

// Different in every pixel, never the background.
std::uint32_t Pattern(int x, int y)
{
    // Column plus one goes into the red byte and row plus one into the green: (0, 0) gives
    // 0xFF01015A and (69, 49) gives 0xFF46325A. A pixel put in the wrong place therefore shows
    // where it came from.
    return 0xFF000000u | std::uint32_t(x + 1) << 16 | std::uint32_t(y + 1) << 8 | 0x5A;
}

class SharedPixelsTest : public ::testing::Test {
protected:
    // Runs once for the suite. Whatever fails here leaves DISPLAY unset, which SetUp takes as the
    // sign to skip.
    static void SetUpTestSuite()
    {
        // Only the test's own server counts, never the display of whoever runs the tests.
        unsetenv("DISPLAY");
        server_ = std::make_unique<ChildProcess>();
        int report[2];
        if (access(XvfbPath, X_OK) != 0 || pipe(report) != 0)
            return;
        // With -displayfd the server picks a free display number itself and writes it, ended by a
        // line break, to the pipe's write end. That end must stay open in the child, which a plain
        // pipe() allows.
        const bool started = server_->Start({XvfbPath, "-displayfd", std::to_string(report[1]), "-screen", "0",
                                             "200x150x24", "-nolisten", "tcp", "-noreset"});
        // With this process's copy of the write end closed, a server that exits early ends the
        // read at once instead of leaving poll to run out its 20 seconds.
        close(report[1]);
        std::string number;
        pollfd wait{report[0], POLLIN, 0};
        char digit = 0;
        // Reads one byte at a time until the line break, the end of the pipe or 20 seconds of
        // silence.
        while (started && poll(&wait, 1, 20'000) == 1 && read(report[0], &digit, 1) == 1 && digit != '\n')
            number += digit;
        close(report[0]);
        if (!number.empty())
            setenv("DISPLAY", (":" + number).c_str(), 1);
    }

    static void TearDownTestSuite() { server_.reset(); }

    void SetUp() override
    {
        display_ = std::getenv("DISPLAY") ? x11::Connection() : nullptr;
        // A skip returns from SetUp at once, but TearDown still runs, so the window and the shared
        // pixels may be unset there.
        if (!display_)
            GTEST_SKIP() << "no Xvfb to show on (" << XvfbPath << ")";
        int opcode = 0, event = 0, error = 0;
        if (!XQueryExtension(display_, "MIT-SHM", &opcode, &event, &error))
            GTEST_SKIP() << "the X server has no MIT-SHM";
        window_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, Width, Height, 0, 0, Background);
        XMapWindow(display_, window_);
        XSync(display_, False);
        shared_ = SharedPixels::Make(window_, Width, Height);
        ASSERT_NE(shared_, nullptr);
        for (int y = 0; y < Height; ++y) {
            // Rows are stepped in bytes by BytesPerLine, since a row may be longer than Width
            // pixels; only then is the address taken as 32-bit pixels.
            auto* row = reinterpret_cast<std::uint32_t*>(shared_->Bits() + std::ptrdiff_t(y) * shared_->BytesPerLine());
            for (int x = 0; x < Width; ++x)
                row[x] = Pattern(x, y);
        }
    }

    void TearDown() override
    {
        // The shared pixels were made for the window, so they are released before it is destroyed.
        shared_.reset();
        if (window_)
            XDestroyWindow(display_, window_);
        if (display_)
            XSync(display_, False);
    }

    // The window's pixels, 0xRRGGBB.
    std::vector<unsigned long> OnWindow() const
    {
        XImage* image = XGetImage(display_, window_, 0, 0, Width, Height, AllPlanes, ZPixmap);
        std::vector<unsigned long> pixels;
        // An image that could not be fetched comes back as an empty list, which the test's size
        // check turns into a failure.
        if (!image)
            return pixels;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x)
                pixels.push_back(XGetPixel(image, x, y) & 0xFFFFFF);
        XDestroyImage(image);
        return pixels;
    }

    static constexpr const char* XvfbPath = "/usr/bin/Xvfb";
    static inline std::unique_ptr<ChildProcess> server_;
    Display* display_ = nullptr;
    Window window_ = 0;
    std::unique_ptr<SharedPixels> shared_;
};

// Right and Bottom are exclusive: TRect(0, 17, 70, 18) holds row 17 and nothing of row 18.
bool Inside(const std::vector<TRect>& areas, int x, int y)
{
    for (const TRect& area : areas)
        if (x >= area.Left && x < area.Right && y >= area.Top && y < area.Bottom)
            return true;
    return false;
}

TEST_F(SharedPixelsTest, EveryPixelOfEveryAreaPutReachesTheWindowAndNoOther)
{
    struct Case {
        const char* name;
        std::vector<TRect> areas;
    } cases[] = {
        {"the whole window", {TRect(0, 0, Width, Height)}},
        {"one row", {TRect(0, 17, Width, 18)}},
        {"one column", {TRect(33, 0, 34, Height)}},
        {"the last row and column", {TRect(0, Height - 1, Width, Height), TRect(Width - 1, 0, Width, Height)}},
        {"a handful, the last at the corner",
         {TRect(2, 3, 40, 9), TRect(5, 9, 12, 30), TRect(40, 20, 60, 21), TRect(60, 45, Width, Height)}},
        {"beyond every edge", {TRect(-5, -7, Width + 9, Height + 4)}},
        {"an area wholly outside last", {TRect(10, 10, 20, 20), TRect(Width + 1, 0, Width + 5, 5)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The shared pixels stay the same from case to case, so the window is cleared to
        // Background; otherwise pixels left by an earlier case would hide ones that this case
        // failed to put.
        XClearWindow(display_, window_);
        XSync(display_, False);
        shared_->Put(window_, c.areas);
        // The window is read back only after this wait, once the put is through.
        shared_->WaitUntilRead();
        const std::vector<unsigned long> shown = OnWindow();
        ASSERT_EQ(shown.size(), std::size_t(Width) * Height);
        int wrong = 0;
        for (int y = 0; y < Height; ++y)
            for (int x = 0; x < Width; ++x) {
                // Only pixels on the window are visited, so parts of an area beyond its edges
                // expect nothing: TRect(-5, -7, 79, 54) simply means all 3500 pixels.
                const unsigned long expected = Inside(c.areas, x, y) ? Pattern(x, y) & 0xFFFFFF : Background;
                // The count goes up only on a mismatch, and just the first three are printed, so a
                // missing area does not flood the log while the total still fails the case.
                if (shown[std::size_t(y) * Width + x] != expected && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << ": " << std::hex << shown[std::size_t(y) * Width + x]
                                  << " instead of " << expected;
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
