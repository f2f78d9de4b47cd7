// The "詳細設定" dialog: opened from the setup dialog's button, it reads and writes the keys for
// photo collections and leaves everything else of the file, and of the setup dialog, alone.
#include <QApplication>
#include <QFontInfo>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <filesystem>

#include "SetupFixture.h"

namespace {

// Works the dialog as a user would, with mouse clicks and control values, and compares the
// settings file byte for byte afterwards. The setup form makes the advanced dialog at the first
// click on its button and holds it in FormAdvanced; closing only hides it, so a test can keep its
// reference and open the same dialog again. Settings must be written before the dialog opens,
// because that is when the controls are loaded. The fixture supplies the application, the file's
// path and the list of message boxes shown. The last test follows the preview's own settings file
// from opening to closing.
class AdvancedSetUpTest : public SetupTest {
protected:
    // Opens the setup form as well, so call it once per application; to open the dialog again,
    // click FormSetUp->ButtonAdvanced.
    TFormAdvanced& OpenAdvanced()
    {
        TFormSetUp& form = Open();
        QTest::mouseClick(form.ButtonAdvanced, Qt::LeftButton);
        EXPECT_NE(form.FormAdvanced, nullptr);
        return *form.FormAdvanced;
    }
};

TEST_F(AdvancedSetUpTest, TheButtonSitsUnderCancelAsItsTwinAndOpensAModalDialog)
{
    TFormSetUp& form = Open();
    EXPECT_EQ(form.ButtonAdvanced->text().toStdString(), "詳細設定");
    // Same size and left edge, 48 pixels lower. Geometry is relative to the parent, so this means
    // something only with the shared parent checked below.
    EXPECT_EQ(form.ButtonAdvanced->geometry(), form.ButtonCancel->geometry().translated(0, 48));
    EXPECT_EQ(form.ButtonAdvanced->font(), form.ButtonCancel->font());
    EXPECT_EQ(form.ButtonAdvanced->parentWidget(), form.ButtonCancel->parentWidget());
    EXPECT_EQ(form.FormAdvanced, nullptr);  // made only when asked for

    QTest::mouseClick(form.ButtonAdvanced, Qt::LeftButton);
    TFormAdvanced* advanced = form.FormAdvanced;
    ASSERT_NE(advanced, nullptr);
    EXPECT_TRUE(advanced->isVisible());
    EXPECT_TRUE(advanced->isModal());
    EXPECT_EQ(advanced->windowTitle().toStdString(), "詳細設定");
    EXPECT_EQ(advanced->font(), form.font());
    EXPECT_EQ(advanced->ButtonOk->size(), form.ButtonOk->size());
    EXPECT_EQ(advanced->ButtonCancel->text().toStdString(), "キャンセル");
    EXPECT_EQ(advanced->focusWidget(), advanced->ButtonOk);
    EXPECT_FALSE(application->Terminated());

    // Cancel closes this dialog alone: the setup form stays up and the application runs on.
    QTest::mouseClick(advanced->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(application->Terminated());
}

TEST_F(AdvancedSetUpTest, JapaneseTextsHaveGlyphsAndRoom)
{
    QFont ipa;
    ipa.setFamilies({QStringLiteral("IPAPGothic")});
    // QFontInfo names the face really found, which is a substitute when the wanted one is missing.
    // Widths measured with a substitute would prove nothing, so the test is skipped.
    if (!QFontInfo(ipa).family().startsWith(QStringLiteral("IPA")))
        GTEST_SKIP() << "the Japanese face IPAPGothic is not installed (package fonts-ipafont-gothic)";
    TFormAdvanced& form = OpenAdvanced();
    QFontMetrics metrics(form.font());
    for (QGroupBox* box : {form.GroupBoxFit, form.GroupBoxOrder, form.GroupBoxFiles, form.GroupBoxHold}) {
        SCOPED_TRACE(box->title().toStdString());
        // Whole code points, so a character stored as two UTF-16 units is looked up as one.
        for (char32_t ch : box->title().toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(ch));
        EXPECT_LE(box->geometry().bottom(), form.height());
    }
    for (QComboBox* combo : {form.ComboBoxFit, form.ComboBoxOrder, form.ComboBoxCaption})
        for (int i = 0; i < combo->count(); ++i) {
            SCOPED_TRACE(combo->itemText(i).toStdString());
            // The text must leave 24 pixels of the box's width free: one 100 pixels wide needs a
            // box of at least 124.
            EXPECT_LE(metrics.horizontalAdvance(combo->itemText(i)) + 24, combo->width());
        }
    // The size hint covers the check mark as well as the text.
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(form.CheckBoxRecursive),
                                   static_cast<QAbstractButton*>(form.CheckBoxAllFormats)})
        EXPECT_LE(check->sizeHint().width(), check->width()) << check->text().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(form.LabelHoldSeconds->text()), form.LabelHoldSeconds->width());
}

TEST_F(AdvancedSetUpTest, LoadsEachKeyAsTheShowReadsIt)
{
    // A hold time out of range goes to the nearest limit: 99999 loads as 3600 and -4 as 0. A
    // choice out of range falls back to the first entry instead, so Fit=3 loads as 0, not 2. For a
    // check box any number but 0 counts as set, and text that is no number as not set.
    struct Case {
        const char* lines;
        int fit, order;
        bool recursive, allFormats;
        const char* hold;
        int caption;
    } cases[] = {
        {"", 0, 0, false, false, "0", 0},
        {"Fit=1\nOrder=3\nRecursive=1\nAllFormats=1\nHoldSeconds=12\nCaption=3\n", 1, 3, true, true, "12", 3},
        {"Fit=2\nOrder=1\nRecursive=5\nHoldSeconds=99999\nCaption=2\n", 2, 1, true, false, "3600", 2},
        {"Fit=3\nOrder=-1\nRecursive=x\nAllFormats=0\nHoldSeconds=-4\nCaption=4\n", 0, 0, false, false, "0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        // A new application for each case, so that no form still holds the values of the case
        // before.
        RestartApplication();
        WriteSettings(c.lines);
        TFormAdvanced& form = OpenAdvanced();
        EXPECT_EQ(form.ComboBoxFit->currentIndex(), c.fit);
        EXPECT_EQ(form.ComboBoxOrder->currentIndex(), c.order);
        EXPECT_EQ(form.CheckBoxRecursive->isChecked(), c.recursive);
        EXPECT_EQ(form.CheckBoxAllFormats->isChecked(), c.allFormats);
        EXPECT_EQ(form.EditHoldSeconds->Text(), c.hold);
        EXPECT_EQ(form.ComboBoxCaption->currentIndex(), c.caption);
    }
}

TEST_F(AdvancedSetUpTest, OkWritesOnlyTheKeysChangedAndNothingElse)
{
    // Fit=9 is out of range and no control can show it, yet it must survive OK, because the user
    // did not change that choice. The spaces around "=", the CRLF line ends and the Fit of the
    // other section must survive too.
    const std::string original = "; mine\r\n[Qelm]\r\nSpeed = 9\r\nFit=9\r\nOrder=2\r\n[Other]\r\nFit=1\r\n";
    WriteFile(IniPath(), original);
    TFormAdvanced& form = OpenAdvanced();
    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(ReadFile(IniPath()), original);  // untouched: not a byte changes

    QTest::mouseClick(FormSetUp->ButtonAdvanced, Qt::LeftButton);
    form.ComboBoxOrder->setCurrentIndex(1);
    form.CheckBoxRecursive->setChecked(true);
    form.EditHoldSeconds->SetText("30");
    form.ComboBoxCaption->setCurrentIndex(2);
    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    // Order changes in its place, and the new keys go to the end of [Qelm], before [Other], with
    // the file's own line ends. AllFormats was not touched, so it is not added.
    EXPECT_EQ(ReadFile(IniPath()),
              "; mine\r\n[Qelm]\r\nSpeed = 9\r\nFit=9\r\nOrder=1\r\nRecursive=1\r\nHoldSeconds=30\r\n"
              "Caption=2\r\n[Other]\r\nFit=1\r\n");
    EXPECT_FALSE(application->Terminated());

    // Opened again, it shows what it wrote.
    QTest::mouseClick(FormSetUp->ButtonAdvanced, Qt::LeftButton);
    EXPECT_EQ(form.ComboBoxOrder->currentIndex(), 1);
    EXPECT_EQ(form.EditHoldSeconds->Text(), "30");
    EXPECT_EQ(form.ComboBoxCaption->currentIndex(), 2);
}

TEST_F(AdvancedSetUpTest, CancelAndABadHoldTimeWriteNothing)
{
    WriteSettings("HoldSeconds=5\n");
    const std::string original = ReadFile(IniPath());
    TFormAdvanced& form = OpenAdvanced();
    form.ComboBoxFit->setCurrentIndex(2);
    QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(ReadFile(IniPath()), original);

    // One above the range, one below, no number, and nothing. A typed value is refused, where the
    // same value in the file would be brought into range on loading.
    for (const char* bad : {"3601", "-1", "abc", ""}) {
        SCOPED_TRACE(bad);
        // Leaves only this pass's box to be counted below.
        boxes.clear();
        QTest::mouseClick(FormSetUp->ButtonAdvanced, Qt::LeftButton);
        EXPECT_EQ(form.ComboBoxFit->currentIndex(), 0);  // Cancel kept nothing
        // A valid change beside the bad hold time: it must not be saved on its own.
        form.ComboBoxFit->setCurrentIndex(1);
        form.EditHoldSeconds->SetText(bad);
        QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "表示時間は、0～3600秒までです。");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ReadFile(IniPath()), original);
        // The refused OK left the dialog open; it has to close so that the next pass opens and
        // loads it afresh.
        QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    }
}

TEST_F(AdvancedSetUpTest, TheSetupDialogsOkKeepsTheAdvancedKeysAndWritesItsFiveAsBefore)
{
    std::filesystem::create_directories(temp.File("pictures"));
    WriteSettings("BitmapDir=" + temp.File("pictures") + "\n");
    TFormAdvanced& form = OpenAdvanced();
    form.ComboBoxFit->setCurrentIndex(1);
    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    // The setup form was opened before Fit was written, so its OK has to add to the file as it is
    // now; writing back what it read at the start would lose Fit. Unlike the advanced dialog's OK,
    // this one ends the application.
    QTest::mouseClick(FormSetUp->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(application->Terminated());
    EXPECT_EQ(ReadFile(IniPath()),
              "[Qelm]\nBitmapDir=" + temp.File("pictures") +
                  "\nFit=1\nPanelDiv=30\nSpeed=4\nImageSize=320\nResize=0\n");
}

}  // namespace

namespace {

// The preview's settings file: the saved one with the setup dialog's values and the controls'
// over it, rewritten when a control changes; the user's file is never written, and the file
// and its private folder go when the dialog closes.
TEST_F(AdvancedSetUpTest, ThePreviewReadsTheSavedSettingsUnderTheValuesBeingChosen)
{
    std::filesystem::create_directories(temp.File("chosen"));
    WriteFile(IniPath(), "; mine\r\n[Qelm]\r\nBitmapDir=/saved\r\nPanelDiv=12\r\nFit=2\r\nHoldSeconds=5\r\nKeep=me\r\n[Other]\r\nFit=1\r\n");
    const std::string original = ReadFile(IniPath());
    TFormSetUp& setUp = Open();
    // These three choices are never saved. They must reach the preview all the same, over the
    // saved folder and PanelDiv=12.
    setUp.DirectoryListBox->SetDirectory(temp.File("chosen"));
    setUp.ScrollBarDivNum->SetPosition(40);
    setUp.CheckBoxResize->setChecked(true);
    QTest::mouseClick(setUp.ButtonAdvanced, Qt::LeftButton);
    TFormAdvanced& form = *setUp.FormAdvanced;
    // Copied while the dialog is open, since the preview gives an empty name once it has closed.
    const std::string previewFile = form.Preview->SettingsFile();
    ASSERT_FALSE(previewFile.empty());
    EXPECT_EQ(std::filesystem::status(std::filesystem::path(previewFile).parent_path()).permissions(),
              std::filesystem::perms::owner_all);
    // Unlike OK, the preview writes the keys left at their defaults too, such as Recursive=0. Keys
    // already there keep their place, and the missing ones follow at the end of the section.
    EXPECT_EQ(ReadFile(previewFile),
              "; mine\r\n[Qelm]\r\nBitmapDir=" + temp.File("chosen") +
                  "\r\nPanelDiv=40\r\nFit=2\r\nHoldSeconds=5\r\nKeep=me\r\nSpeed=4\r\n"
                  "ImageSize=320\r\nResize=1\r\nRecursive=0\r\nAllFormats=0\r\nOrder=0\r\n"
                  "Caption=0\r\n[Other]\r\nFit=1\r\n");

    // A hold time being typed shows as the one loaded until it is a number in range.
    form.ComboBoxFit->setCurrentIndex(1);
    form.ComboBoxOrder->setCurrentIndex(3);
    form.CheckBoxAllFormats->setChecked(true);
    form.EditHoldSeconds->SetText("36");
    // The preview falls back to the loaded 5, not to the 36 typed just before nor to the limit of
    // 3600.
    form.EditHoldSeconds->SetText("3601");
    // The rewrite may come only once the event loop runs, so the test waits for it. Order was 0 in
    // the first file, so Order=3 marks the new one, and by then all the controls have been set.
    auto rewritten = [&] { return ReadFile(previewFile).find("Order=3") != std::string::npos; };
    ASSERT_TRUE(QTest::qWaitFor(rewritten, 5000));
    EXPECT_EQ(ReadFile(previewFile),
              "; mine\r\n[Qelm]\r\nBitmapDir=" + temp.File("chosen") +
                  "\r\nPanelDiv=40\r\nFit=1\r\nHoldSeconds=5\r\nKeep=me\r\nSpeed=4\r\n"
                  "ImageSize=320\r\nResize=1\r\nRecursive=0\r\nAllFormats=1\r\nOrder=3\r\n"
                  "Caption=0\r\n[Other]\r\nFit=1\r\n");
    EXPECT_EQ(ReadFile(IniPath()), original);

    QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(form.Preview->SettingsFile(), "");
    // The folder must go as well, not just the file in it.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(previewFile).parent_path()));
    EXPECT_EQ(ReadFile(IniPath()), original);
}

}  // namespace
