// Where a preview's view lies in its host window: over all of the host, but never longer than
// the desktop along either side, since the show costs memory for every pixel of its view and
// no more than the desktop can be seen. (The desktop here: two monitors, (0, 0)-(1664, 768).)
#include <gtest/gtest.h>
#include <memory>
#include <ostream>

#include "Forms.h"
#include "Preview.h"
#include "TestFiles.h"
#include "View.h"

std::ostream& operator<<(std::ostream& out, const TRect& rect)
{
    return out << "(" << rect.Left << ", " << rect.Top << ")-(" << rect.Right << ", " << rect.Bottom << ")";
}

namespace {

const TRect Desktop(0, 0, 1664, 768);

TEST(PreviewHost, TheViewCoversTheHostButNeverMoreThanTheDesktopAlongASide)
{
    struct Case {
        const char* name;
        TRect host;  // on the desktop's coordinates
        TRect desktop;
        TRect expected;  // in the host's
    } cases[] = {
        {"a host on the desktop: all of it", {100, 50, 420, 290}, Desktop, {0, 0, 320, 240}},
        {"smaller, partly off the desktop: still all of it", {-200, -100, 120, 140}, Desktop, {0, 0, 320, 240}},
        {"the desktop's own size", {0, 0, 1664, 768}, Desktop, {0, 0, 1664, 768}},
        {"larger, at the desktop's corner", {0, 0, 16384, 16384}, Desktop, {0, 0, 1664, 768}},
        {"larger, beyond every side", {-1000, -500, 15384, 15884}, Desktop, {1000, 500, 2664, 1268}},
        {"larger, only its far corner on the desktop",
         {-16000, -16000, 384, 384},
         Desktop,
         {14720, 15616, 16384, 16384}},
        {"larger, wholly off the desktop", {20000, 0, 36384, 16384}, Desktop, {0, 0, 1664, 768}},
        {"wider only", {-100, 10, 2000, 310}, Desktop, {100, 0, 1764, 300}},
        {"a desktop not at the origin", {0, 0, 4000, 4000}, {1000, 2000, 2024, 2768}, {1000, 2000, 2024, 2768}},
        {"no monitors: nothing to bound it by", {0, 0, 16384, 16384}, {0, 0, 0, 0}, {0, 0, 16384, 16384}},
        {"an empty host", {5, 5, 5, 5}, Desktop, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PreviewViewBounds(c.host, c.desktop), c.expected);
    }
}

// The preview's window takes those bounds from the real monitors.
TEST(PreviewHost, AHostFarLargerThanTheDesktopGetsAViewTheDesktopsSize)
{
    TempDir temp;
    WriteFile(temp.ConfigDir() + "/Qelm.ini", "[Qelm]\nBitmapDir=" + temp.Path() + "\n");
    const auto application = std::make_unique<TApplication>();
    EXPECT_EQ(Screen->DesktopRect(), Desktop);
    PreviewMode = true;
    PreviewRect = TRect(-1000, -500, 15384, 15884);
    Application->CreateForm(ViewForm);
    EXPECT_EQ(TRect(ViewForm->Left(), ViewForm->Top(), ViewForm->Left() + ViewForm->Width(),
                    ViewForm->Top() + ViewForm->Height()),
              TRect(1000, 500, 2664, 1268));
    PreviewMode = false;
    PreviewRect = TRect(0, 0, 0, 0);
}

}  // namespace
