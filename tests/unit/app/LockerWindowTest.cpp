// Which runs are a screen locker's: the command line, XSCREENSAVER_WINDOW and whether it
// names a window decide between the locker's window and the command line's own meaning.
#include <gtest/gtest.h>

#include "LockerWindow.h"

namespace {

// In decimal this is 4194305 (4 × 1048576 + 1), the same window in the row that gives the id that
// way.
constexpr HWND Existing = 0x400001;  // the one window of the table's display

// The variable counts only when there is no argument or the first is exactly "-root". Unset and
// empty are the same and bring no complaint. Other text must be a window id from end to end, so a
// trailing space spoils it, and it must name a window. A bad id leaves window at 0 and the
// complaint says what happens instead: full screen after "-root", the settings without an
// argument. The count, not the text, tells an empty first argument from none.
TEST(LockerWindow, TheLockersCommandLineWithAWindowDrawsThereAnythingElseKeepsItsMeaning)
{
    struct Case {
        const char* name;
        int paramCount;
        const char* first;
        const char* variable;  // nullptr: not set
        HWND window;
        const char* complaint;
    } cases[] = {
        {"-root, hexadecimal id", 1, "-root", "0x400001", Existing, ""},
        {"-root, decimal id as xsecurelock writes it", 1, "-root", "4194305", Existing, ""},
        {"-root and more arguments", 3, "-root", "0x400001", Existing, ""},
        {"no argument: a saver module", 0, "", "0x400001", Existing, ""},
        {"-root without the variable", 1, "-root", nullptr, 0, ""},
        {"-root, variable empty", 1, "-root", "", 0, ""},
        {"no argument without the variable", 0, "", nullptr, 0, ""},
        {"-root, not a number", 1, "-root", "root",
         0, "XSCREENSAVER_WINDOW 'root' is not a window id; the saver runs full screen"},
        {"-root, trailing text", 1, "-root", "0x400001 ", 0,
         "XSCREENSAVER_WINDOW '0x400001 ' is not a window id; the saver runs full screen"},
        {"-root, id 0", 1, "-root", "0", 0, "XSCREENSAVER_WINDOW '0' is not a window id; the saver runs full screen"},
        {"-root, negative id", 1, "-root", "-5", 0,
         "XSCREENSAVER_WINDOW '-5' is not a window id; the saver runs full screen"},
        {"-root, id of no window", 1, "-root", "0x400002", 0,
         "XSCREENSAVER_WINDOW 0x400002 names no window; the saver runs full screen"},
        {"no argument, id of no window", 0, "", "0x400002", 0,
         "XSCREENSAVER_WINDOW 0x400002 names no window; the settings open"},
        {"/s stays full screen", 1, "/s", "0x400001", 0, ""},
        {"/c stays the settings", 1, "/c", "0x400001", 0, ""},
        {"/p keeps its own window", 2, "/p", "0x400001", 0, ""},
        {"-r is not -root", 1, "-r", "0x400001", 0, ""},
        {"-ROOT is not -root", 1, "-ROOT", "0x400001", 0, ""},
        {"an empty first argument is an argument", 1, "", "0x400001", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The lambda takes the place of asking a display, so of all ids only Existing names a
        // window: 0x400001 is accepted and 0x400002 is well formed but refused.
        LockerRequest request =
            ReadLockerRequest(c.paramCount, c.first, c.variable, [](HWND window) { return window == Existing; });
        EXPECT_EQ(request.window, c.window);
        // Compared in full, so a row with an empty text also demands that nothing is said.
        EXPECT_EQ(request.complaint, c.complaint);
    }
}

}  // namespace
