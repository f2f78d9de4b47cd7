// The setup dialog driven like a user would: settings loaded into the controls, scroll bars
// and edits following each other, OK checking and saving, Cancel saving nothing.
#include <QApplication>
#include <QFont>
#include <QFontInfo>
#include <QSignalBlocker>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "SetupFixture.h"

namespace {

// These texts are compared whole with the box's text, so a change of wording in the dialog has to
// be made here too.
const std::string DivNumMessage = "画像分割数は、1～100までです。";
const std::string SpeedMessage = "速さは、1～20までです。";
const std::string ImageSizeMessage = "縮小サイズは、32～640までです。";

// The folder the dialog is expected to show when the settings name none, or one that cannot be
// opened.
std::string CurrentFolder() { return std::filesystem::current_path().string(); }

// The file's lines without their line ends.
std::vector<std::string> Lines(const std::string& content)
{
    std::vector<std::string> lines;
    std::istringstream in(content);
    for (std::string line; std::getline(in, line);) {
        // Dropping the carriage return makes CRLF and LF files compare alike. Blank lines stay as
        // empty strings; a line end at the very end of the file adds no extra entry.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The complete file expected after OK when it held nothing but the program's own keys. Tests
// compare the whole vector, so a changed order or an additional line fails as well.
std::vector<std::string> SavedLines(const std::string& dir, int divNum, int speed, int imageSize, int resize)
{
    return {"[Qelm]",
            "BitmapDir=" + dir,
            "PanelDiv=" + std::to_string(divNum),
            "Speed=" + std::to_string(speed),
            "ImageSize=" + std::to_string(imageSize),
            "Resize=" + std::to_string(resize)};
}

// Adds ways to fill an edit with or without its scroll bar following, and one check for all three
// number pairs.
class SetupDialogTest : public SetupTest {
protected:

    // One change of the whole text, as a paste over a selection makes it.
    static void Type(TEdit* edit, const char* text)
    {
        // The insert replaces the selection, so no old digits mix with the new ones. With an empty
        // text it just deletes what was there.
        edit->selectAll();
        edit->insert(QString::fromUtf8(text));
    }

    // A text the scroll bar does not follow: what an edit can hold after typing beyond a bound
    // where the bar already stands.
    static void SetTextQuietly(TEdit* edit, const char* text)
    {
        // Signals are blocked until the helper returns, so the bar keeps its old position and does
        // not write a corrected number back into the edit.
        QSignalBlocker quiet(edit);
        edit->setText(QString::fromUtf8(text));
    }

    // Suits only states where bar and edit agree, since the edit must hold the plain decimal form
    // of the bar's position. An edit left at "1000" beside a bar at 100 would fail.
    void ExpectNumbers(TFormSetUp& form, int divNum, int speed, int imageSize)
    {
        EXPECT_EQ(form.ScrollBarDivNum->Position(), divNum);
        EXPECT_EQ(form.EditDivNum->Text(), std::to_string(divNum));
        EXPECT_EQ(form.ScrollBarSpeed->Position(), speed);
        EXPECT_EQ(form.EditSpeed->Text(), std::to_string(speed));
        EXPECT_EQ(form.ScrollBarImageSize->Position(), imageSize);
        EXPECT_EQ(form.EditImageSize->Text(), std::to_string(imageSize));
    }
};

// ---- opening --------------------------------------------------------------------------------

TEST_F(SetupDialogTest, LoadsTheSettingsThroughTheScrollBars)
{
    // The numbers are what the controls should show after loading, not what the file says.
    struct Case {
        const char* name;
        const char* file;  // nullptr: no settings file
        int divNum, speed, imageSize;
        bool resize;
    };
    // Values out of range are pulled to the nearest bound: 1000 becomes 640 and -3 becomes 1.
    // 65566 is 65536 + 30, so its low 16 bits give 30; 65535 read as a signed 16-bit number is -1
    // and ends at 1. Text that is no number, such as "10px", gives the default.
    const Case cases[] = {
        {"no file", nullptr, 30, 4, 320, false},
        {"empty section", "", 30, 4, 320, false},
        {"divisions 0, bar already at 1", "PanelDiv=0\n", 1, 4, 320, false},
        {"size above the range", "ImageSize=1000\n", 30, 4, 640, false},
        {"negative speed", "Speed=-3\n", 30, 1, 320, false},
        {"only the low 16 bits", "PanelDiv=65566\n", 30, 4, 320, false},
        {"low 16 bits taken as signed", "PanelDiv=65535\n", 1, 4, 320, false},
        {"hexadecimal", "Speed=0x0A\n", 30, 10, 320, false},
        {"not a number", "Speed=10px\n", 30, 4, 320, false},
        {"in range", "PanelDiv=55\nSpeed=20\nImageSize=32\nResize=0\n", 55, 20, 32, false},
        {"any non-zero reduction is on", "Resize=7\n", 30, 4, 320, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case wrote, so that the case with a null file really starts
        // without one.
        std::filesystem::remove(IniPath());
        if (c.file)
            WriteSettings(c.file);
        TFormSetUp& form = Open();
        ExpectNumbers(form, c.divNum, c.speed, c.imageSize);
        EXPECT_EQ(form.CheckBoxResize->isChecked(), c.resize);
        EXPECT_EQ(form.DirectoryListBox->Directory(), CurrentFolder());
        EXPECT_TRUE(boxes.empty());
        // The settings are read as the form opens, so the next case needs a new form in a new
        // application.
        RestartApplication();
    }
}

TEST_F(SetupDialogTest, OpensTheSavedFolder)
{
    // One subfolder is made so that the last row of the list is known.
    std::filesystem::create_directories(temp.File("pictures/summer"));
    WriteSettings("BitmapDir=" + temp.File("pictures") + "\n");
    TFormSetUp& form = Open();
    EXPECT_EQ(form.DirectoryListBox->Directory(), temp.File("pictures"));
    EXPECT_EQ(form.DirectoryListBox->currentItem()->text().toStdString(), "pictures");
    // Subfolders stand below the open folder's row, and "summer" is the only one.
    int last = form.DirectoryListBox->count() - 1;
    EXPECT_EQ(form.DirectoryListBox->item(last)->text().toStdString(), "summer");
}

// Reduction off in the file, on in the form's design: the file's value must win.
TEST_F(SetupDialogTest, MissingFolderShowsTheErrorAndTheOtherSettingsStillLoadAndSave)
{
    const std::string missing = temp.File("gone");
    // The three numbers differ from the defaults 30, 4 and 320, so a load that stopped at the
    // missing folder would be noticed.
    WriteSettings("BitmapDir=" + missing + "\nPanelDiv=50\nSpeed=7\nImageSize=200\nResize=0\n");
    TFormSetUp& form = Open();

    // The box appears while the form is opening and does not stop it from opening.
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].caption, "Qelm");
    EXPECT_NE(boxes[0].text.find(missing), std::string::npos) << boxes[0].text;

    EXPECT_EQ(form.DirectoryListBox->Directory(), CurrentFolder());
    ExpectNumbers(form, 50, 7, 200);
    EXPECT_FALSE(form.CheckBoxResize->isChecked());

    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    // Still the one box from opening: OK finds nothing to complain about.
    EXPECT_EQ(boxes.size(), 1u);
    // OK saves the folder the list really shows, so the missing path is replaced by the current
    // folder.
    EXPECT_EQ(Lines(ReadFile(IniPath())), SavedLines(CurrentFolder(), 50, 7, 200, 0));
    EXPECT_TRUE(application->Terminated());
}

TEST_F(SetupDialogTest, FormAsDesigned)
{
    TFormSetUp& form = Open();
    EXPECT_EQ(form.windowTitle().toStdString(), "Qelm SetUp");
    EXPECT_EQ(form.size(), QSize(464, 276));
    // Equal minimum and maximum sizes mean the user cannot resize the form.
    EXPECT_EQ(form.minimumSize(), form.maximumSize());
    // Two pixels of tolerance, both directions added up, allow for rounding when halving odd
    // sizes.
    QPoint offCentre = form.frameGeometry().center() - QGuiApplication::primaryScreen()->geometry().center();
    EXPECT_LE(offCentre.manhattanLength(), 2);
    EXPECT_EQ(form.ButtonOk->geometry(), QRect(377, 16, 75, 25));
    EXPECT_EQ(form.DirectoryListBox->geometry(), QRect(24, 64, 145, 185));
    // A child's geometry is relative to its parent, so a control in the wrong group box would
    // appear elsewhere even with the right coordinates.
    EXPECT_EQ(form.EditSpeed->parentWidget(), form.GroupBox3);
    EXPECT_EQ(form.ScrollBarImageSize->geometry(), QRect(16, 24, 145, 15));
    EXPECT_EQ(form.ScrollBarImageSize->orientation(), Qt::Horizontal);
    EXPECT_EQ(form.ButtonCancel->text().toStdString(), "キャンセル");
    EXPECT_EQ(form.focusWidget(), form.ButtonOk);
}

TEST_F(SetupDialogTest, JapaneseTextsHaveGlyphsAndRoom)
{
    // The family's name follows the locale ("IPA Pゴシック" under Japanese), so ask for the face.
    QFont ipa;
    // A requested family may be replaced silently by another one. QFontInfo tells which font is
    // really used, and the check below relies on that.
    ipa.setFamilies({QStringLiteral("IPAPGothic")});
    if (!QFontInfo(ipa).family().startsWith(QStringLiteral("IPA")))
        GTEST_SKIP() << "the Japanese face IPAPGothic is not installed (package fonts-ipafont-gothic, which "
                        "scripts/setup.sh installs): without it these texts have no glyphs to measure";
    TFormSetUp& form = Open();
    QString family = QFontInfo(form.font()).family();
    EXPECT_TRUE(family.startsWith("IPA")) << family.toStdString();
    EXPECT_EQ(QFontInfo(form.font()).pixelSize(), 12);
    EXPECT_TRUE(QFontInfo(form.Label1->font()).bold());

    QFontMetrics metrics(form.font());
    for (QGroupBox* box : {form.GroupBox1, form.GroupBox2, form.GroupBox3, form.GroupBox4}) {
        SCOPED_TRACE(box->title().toStdString());
        // The title is split into whole code points, since a character outside the basic plane
        // takes two UTF-16 units.
        for (char32_t ch : box->title().toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(ch));
        // initFrom copies the widget's general state but not the title or the parts of a group
        // box, so these are set by hand before the style is asked for the label's place.
        QStyleOptionGroupBox option;
        option.initFrom(box);
        option.text = box->title();
        option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
        QRect label = box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
        // A label narrower than its text would be cut off; the next check keeps it from running
        // past the right edge of the box.
        EXPECT_GE(label.width(), metrics.horizontalAdvance(box->title()));
        EXPECT_LE(label.right(), box->width());
    }
    QSize check = form.CheckBoxResize->sizeHint();
    EXPECT_LE(check.width(), form.CheckBoxResize->width());
    EXPECT_LE(metrics.height(), form.CheckBoxResize->height());
    // The button needs 8 pixels beyond the bare width of its text.
    EXPECT_LE(metrics.horizontalAdvance(form.ButtonCancel->text()) + 8, form.ButtonCancel->width());
    EXPECT_LE(form.Label2->geometry().right(), form.width());
    EXPECT_LE(form.Label1->geometry().right(), form.width());
}

// ---- scroll bars and edits ------------------------------------------------------------------

TEST_F(SetupDialogTest, TypingMovesTheThumbAndTheThumbRewritesOnlyWhatDiffers)
{
    struct Case {
        const char* name;
        bool speed;         // else the divisions
        int start;          // bar position before typing
        const char* typed;  // the whole new text
        int position;
        const char* text;
    };
    // The bar takes the typed number, limited to its range, and writes its own number back only
    // when it moves. From 30, "300" moves it to 100 and the text becomes "100"; from 100, "1000"
    // is limited to 100 again, nothing moves and the text stays. In the same way "+5" turns into
    // "5" from 4 but stays from 5. Text that is no number leaves both alone.
    const Case cases[] = {
        {"plain in range stays as typed", true, 4, "12", 12, "12"},
        {"beyond the bound: bar and text to the bound", false, 30, "300", 100, "100"},
        {"beyond the bound where the bar already stands", false, 100, "1000", 100, "1000"},
        {"below the bound", false, 30, "0", 1, "1"},
        {"plus sign", true, 4, "+5", 5, "5"},
        {"plus sign where the bar already stands", true, 5, "+5", 5, "+5"},
        {"hexadecimal 0x", true, 4, "0x0A", 10, "10"},
        {"hexadecimal $", true, 4, "$C", 12, "12"},
        {"leading blanks", true, 4, " 7", 7, "7"},
        {"leading zeros", true, 4, "010", 10, "10"},
        {"letters", true, 4, "abc", 4, "abc"},
        {"lone minus", true, 4, "-", 4, "-"},
        {"trailing letters", true, 4, "7x", 4, "7x"},
        {"empty", true, 4, "", 4, ""},
    };
    TFormSetUp& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TScrollBar* bar = c.speed ? form.ScrollBarSpeed : form.ScrollBarDivNum;
        TEdit* edit = c.speed ? form.EditSpeed : form.EditDivNum;
        // The result depends on where the bar stood before, so the start is typed first and then
        // asserted.
        Type(edit, std::to_string(c.start).c_str());
        ASSERT_EQ(bar->Position(), c.start);
        Type(edit, c.typed);
        EXPECT_EQ(bar->Position(), c.position);
        EXPECT_EQ(edit->Text(), c.text);
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(SetupDialogTest, KeystrokesAppendingZerosStopAtTheBound)
{
    TFormSetUp& form = Open();
    form.EditDivNum->setFocus();
    // The edit holds the default "30", so the first zero makes "300", which is pulled back to
    // "100". The second makes "1000", but the bar is already at 100 and rewrites nothing.
    QTest::keyClick(form.EditDivNum, Qt::Key_End);
    QTest::keyClick(form.EditDivNum, Qt::Key_0);
    EXPECT_EQ(form.ScrollBarDivNum->Position(), 100);
    EXPECT_EQ(form.EditDivNum->Text(), "100");
    QTest::keyClick(form.EditDivNum, Qt::Key_0);
    EXPECT_EQ(form.ScrollBarDivNum->Position(), 100);
    EXPECT_EQ(form.EditDivNum->Text(), "1000");
}

// The bar writes back the very text that was typed: nothing may change, not even the cursor.
TEST_F(SetupDialogTest, TypingInsideTheTextKeepsTheCursor)
{
    TFormSetUp& form = Open();
    form.EditSpeed->setFocus();
    // With the cursor before the "4", typing "1" gives "14".
    form.EditSpeed->setCursorPosition(0);
    QTest::keyClicks(form.EditSpeed, "1");
    EXPECT_EQ(form.EditSpeed->Text(), "14");
    EXPECT_EQ(form.ScrollBarSpeed->Position(), 14);
    // A setText call would put the cursor at the end, position 2, and clear the undo history. A
    // cursor at 1 with undo available shows that the text was not written again.
    EXPECT_EQ(form.EditSpeed->cursorPosition(), 1);
    EXPECT_TRUE(form.EditSpeed->isUndoAvailable());
}

TEST_F(SetupDialogTest, ScrollBarKeysMoveAsOnWindows)
{
    struct Case {
        const char* name;
        int bar;  // 0 divisions, 1 speed, 2 size
        int start;
        Qt::Key key;
        int position;
    };
    // The speed bar pages by 5: 4 goes to 9, while a page up from 4 would reach -1 and stops at 1.
    // The other two bars page by 10, as in 30 to 40 and 320 to 310.
    const Case cases[] = {
        {"right increases", 1, 4, Qt::Key_Right, 5},
        {"down increases", 1, 4, Qt::Key_Down, 5},
        {"left decreases", 1, 4, Qt::Key_Left, 3},
        {"up decreases", 1, 4, Qt::Key_Up, 3},
        {"page down by LargeChange", 1, 4, Qt::Key_PageDown, 9},
        {"page up by LargeChange", 1, 9, Qt::Key_PageUp, 4},
        {"page up stops at Min", 1, 4, Qt::Key_PageUp, 1},
        {"right stops at Max", 1, 20, Qt::Key_Right, 20},
        {"home to Min", 1, 12, Qt::Key_Home, 1},
        {"end to Max", 1, 12, Qt::Key_End, 20},
        {"divisions page down by 10", 0, 30, Qt::Key_PageDown, 40},
        {"size page up by 10", 2, 320, Qt::Key_PageUp, 310},
        {"size end", 2, 320, Qt::Key_End, 640},
        {"size home", 2, 320, Qt::Key_Home, 32},
    };
    TFormSetUp& form = Open();
    // Both arrays are indexed by the bar number in the table, so their order must match the one
    // given there.
    TScrollBar* bars[] = {form.ScrollBarDivNum, form.ScrollBarSpeed, form.ScrollBarImageSize};
    TEdit* edits[] = {form.EditDivNum, form.EditSpeed, form.EditImageSize};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets its own start, so cases can share the form and run in any order.
        bars[c.bar]->SetPosition(c.start);
        bars[c.bar]->setFocus();
        QTest::keyClick(bars[c.bar], c.key);
        EXPECT_EQ(bars[c.bar]->Position(), c.position);
        EXPECT_EQ(edits[c.bar]->Text(), std::to_string(c.position));
    }
}

TEST_F(SetupDialogTest, TabVisitsTheControlsInTheirOrder)
{
    TFormSetUp& form = Open();
    // QApplication::focusWidget() returns null unless a window of the application is active, so
    // the test activates the form and waits for it.
    QApplication::setActiveWindow(&form);
    ASSERT_TRUE(QTest::qWaitForWindowActive(&form));
    // The list starts after the OK button, which has the focus at first, and ends with it, so
    // twelve Tabs make one full round.
    const std::vector<QWidget*> expected = {
        form.ButtonCancel,   form.DirectoryListBox, form.DriveComboBox,      form.EditDivNum,
        form.ScrollBarDivNum, form.ScrollBarSpeed,  form.EditSpeed,          form.ScrollBarImageSize,
        form.EditImageSize,  form.CheckBoxResize,   form.ButtonAdvanced,     form.ButtonOk,
    };
    ASSERT_EQ(QApplication::focusWidget(), form.ButtonOk);
    for (QWidget* next : expected) {
        // The key goes to whichever widget has the focus, so one control that swallows Tab breaks
        // the rest of the walk.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), next) << next->objectName().toStdString();
    }
    // Focused by Tab, a scroll bar answers its keys.
    for (int i = 0; i < 6; ++i)
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // The round ended on OK; six more Tabs pass Cancel, the folder list, the drive box, the
    // divisions edit and its bar, and land on the speed bar.
    ASSERT_EQ(QApplication::focusWidget(), form.ScrollBarSpeed);
    QTest::keyClick(form.ScrollBarSpeed, Qt::Key_Right);
    // One step up from the default speed of 4.
    EXPECT_EQ(form.EditSpeed->Text(), "5");
}

// ---- OK and Cancel --------------------------------------------------------------------------

TEST_F(SetupDialogTest, OkRefusesTheFirstBadNumberAndWritesNothing)
{
    struct Case {
        const char* name;
        const char* divNum;
        const char* speed;
        const char* imageSize;
        const std::string& message;
    };
    // With two bad numbers only the message for the divisions appears, so they are checked before
    // the speed. 4294967326 is 4294967296 + 30: cut to 32 bits it would pass as 30, and it has to
    // be refused. A trailing blank is refused too, though the test of the saved keys shows a
    // leading one accepted.
    const Case cases[] = {
        {"letters in the speed", "30", "abc", "320", SpeedMessage},
        {"bad divisions and bad speed", "x", "abc", "320", DivNumMessage},
        {"empty divisions", "", "4", "320", DivNumMessage},
        {"empty size", "30", "4", "", ImageSizeMessage},
        {"divisions above", "1000", "4", "320", DivNumMessage},
        {"divisions below", "0", "4", "320", DivNumMessage},
        {"speed above", "30", "21", "320", SpeedMessage},
        {"speed below", "30", "0", "320", SpeedMessage},
        {"size below", "30", "4", "31", ImageSizeMessage},
        {"size above", "30", "4", "641", ImageSizeMessage},
        {"trailing blank", "30", "4 ", "320", SpeedMessage},
        {"beyond 32 bits", "4294967326", "4", "320", DivNumMessage},
    };
    TFormSetUp& form = Open();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A refused OK leaves the form open, so one form serves all cases and only the recorded
        // boxes need clearing.
        boxes.clear();
        // Typed normally, a "0" would be corrected to "1" by the bar before OK ever saw it.
        SetTextQuietly(form.EditDivNum, c.divNum);
        SetTextQuietly(form.EditSpeed, c.speed);
        SetTextQuietly(form.EditImageSize, c.imageSize);
        // Sets a known focus, so the check at the end shows that the refusal does not move it to
        // the faulty edit.
        form.ButtonOk->setFocus();
        QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.message);
        EXPECT_EQ(boxes[0].caption, "Qelm");
        // A refused number is told without an icon, whereas folder and write errors use the
        // critical one.
        EXPECT_EQ(boxes[0].icon, QMessageBox::NoIcon);
        // There is no file at the start and no case may save, so it must still be absent after
        // each one.
        EXPECT_FALSE(FileExists(IniPath()));
        EXPECT_FALSE(application->Terminated());
        // The refused text stays as it was entered, for the user to correct.
        EXPECT_EQ(form.EditSpeed->Text(), c.speed);
        EXPECT_EQ(form.focusWidget(), form.ButtonOk);
    }
}

TEST_F(SetupDialogTest, OkWritesTheFiveKeysInOrderFromTheEdits)
{
    std::filesystem::create_directories(temp.File("pictures"));
    TFormSetUp& form = Open();
    form.DirectoryListBox->SetDirectory(temp.File("pictures"));
    // The divisions bar still stands at 30, so a saved 100 can only have come from the edit.
    SetTextQuietly(form.EditDivNum, "100");
    // Typed with signals on, the hexadecimal text moves the bar to 10 and is rewritten as "10".
    Type(form.EditSpeed, "0x0A");
    // The leading blank is accepted and does not reach the file, where the value is plain 32. Its
    // bar still stands at 320.
    SetTextQuietly(form.EditImageSize, " 32");
    form.CheckBoxResize->setChecked(true);

    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(Lines(ReadFile(IniPath())), SavedLines(temp.File("pictures"), 100, 10, 32, 1));
    EXPECT_TRUE(application->Terminated());
}

TEST_F(SetupDialogTest, ReductionReadAsSevenIsWrittenAsOne)
{
    WriteSettings("Resize=7\n");
    // Open returns a reference to a form that the application owns, so the form outlives this
    // statement.
    QTest::mouseClick(Open().ButtonOk, Qt::LeftButton);
    std::vector<std::string> lines = Lines(ReadFile(IniPath()));
    // Any non-zero value ticks the box, and a ticked box is saved as 1. Both counts are needed to
    // show that the old line was replaced and not kept beside a new one.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Resize=1"), 1);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Resize=7"), 0);
}

TEST_F(SetupDialogTest, OkKeepsEveryOtherLineOfTheFile)
{
    // The same key stands in two sections with different values, and the program's section holds a
    // key the dialog does not know. Both must come through unchanged.
    WriteFile(IniPath(),
              "; written by hand\n"
              "[Other]\n"
              "Speed=99\n"
              "[Qelm]\n"
              "Speed=9\n"
              "Extra=yes\n"
              "\n"
              "[Tail]\n"
              "x=2\n");
    QTest::mouseClick(Open().ButtonOk, Qt::LeftButton);
    ASSERT_TRUE(boxes.empty());

    std::vector<std::string> lines = Lines(ReadFile(IniPath()));
    std::vector<std::string> expectedInOrder = {"; written by hand", "[Other]", "Speed=99", "[Qelm]",
                                                "Speed=9",           "Extra=yes", "[Tail]",  "x=2"};
    auto at = lines.begin();
    for (const std::string& line : expectedInOrder) {
        // Each search starts from the previous match, which checks the order as well as the
        // presence. Lines in between are allowed, since OK adds the missing keys.
        at = std::find(at, lines.end(), line);
        ASSERT_NE(at, lines.end()) << "lost or moved: " << line;
    }
    // The four keys the file lacked must each appear exactly once, with the defaults. The folder
    // depends on where the test runs, so only the start of its line is compared.
    for (const char* key : {"BitmapDir=", "PanelDiv=30", "ImageSize=320", "Resize=0"})
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [&](auto& l) { return l.rfind(key, 0) == 0; }), 1)
            << key;
}

TEST_F(SetupDialogTest, WriteErrorIsShownAndTheDialogStays)
{
    // A regular file stands where a parent folder is needed, so the settings folder cannot be
    // made, whatever rights the user running the test has.
    WriteFile(temp.File("plain"), "not a folder");
    // Must come before the form opens and saves; the last argument replaces a value that is
    // already set.
    setenv("QELM_CONFIG_DIR", temp.File("plain/config").c_str(), 1);
    TFormSetUp& form = Open();
    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_NE(boxes[0].text.find("Qelm.ini"), std::string::npos) << boxes[0].text;
    // After a failed save the program keeps running with the form open, so the user's entries are
    // not lost.
    EXPECT_FALSE(application->Terminated());
    EXPECT_TRUE(form.isVisible());
}

TEST_F(SetupDialogTest, CancelAndTheCloseButtonWriteNothing)
{
    // Blanks around the equals sign, a comment and a hexadecimal number would hardly survive a
    // rewrite, so comparing the bytes shows even a save that kept the values.
    const std::string original = "[Qelm]\r\nPanelDiv = 50\r\n;comment\r\nSpeed=0x3\r\n[x]\r\n";
    for (bool titleBar : {false, true}) {
        SCOPED_TRACE(titleBar ? "close button" : "Cancel");
        // The first pass ends with the application terminated, so each way of closing gets a new
        // one.
        RestartApplication();
        WriteFile(IniPath(), original);
        TFormSetUp& form = Open();
        // An edit, a bar, the check box and the folder are all changed, so there is something to
        // lose in each.
        Type(form.EditDivNum, "77");
        form.ScrollBarSpeed->SetPosition(19);
        form.CheckBoxResize->setChecked(true);
        form.DirectoryListBox->SetDirectory("/");
        if (titleBar)
            form.close();
        else
            QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
        EXPECT_TRUE(application->Terminated());
        EXPECT_EQ(ReadFile(IniPath()), original);
        EXPECT_TRUE(boxes.empty());
    }
}

TEST_F(SetupDialogTest, CancelWithoutAFileMakesNone)
{
    QTest::mouseClick(Open().ButtonCancel, Qt::LeftButton);
    EXPECT_TRUE(application->Terminated());
    EXPECT_FALSE(FileExists(IniPath()));
    // Not even the settings folder may be created when nothing is saved.
    EXPECT_FALSE(FileExists(temp.ConfigDir()));
}

}  // namespace
