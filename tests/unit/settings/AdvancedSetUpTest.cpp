// The "詳細設定" dialog: opened from the setup dialog's button, it reads and writes the keys for
// photo collections and leaves everything else of the file, and of the setup dialog, alone.
#include <QApplication>
#include <QFontInfo>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <filesystem>

#include "SetupFixture.h"

namespace {

class AdvancedSetUpTest : public SetupTest {
protected:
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

    QTest::mouseClick(advanced->ButtonCancel, Qt::LeftButton);
    EXPECT_FALSE(advanced->isVisible());
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(application->Terminated());
}

TEST_F(AdvancedSetUpTest, JapaneseTextsHaveGlyphsAndRoom)
{
    QFont ipa;
    ipa.setFamilies({QStringLiteral("IPAPGothic")});
    if (!QFontInfo(ipa).family().startsWith(QStringLiteral("IPA")))
        GTEST_SKIP() << "the Japanese face IPAPGothic is not installed (package fonts-ipafont-gothic)";
    TFormAdvanced& form = OpenAdvanced();
    QFontMetrics metrics(form.font());
    for (QGroupBox* box : {form.GroupBoxFit, form.GroupBoxOrder, form.GroupBoxFiles, form.GroupBoxHold}) {
        SCOPED_TRACE(box->title().toStdString());
        for (char32_t ch : box->title().toUcs4())
            EXPECT_TRUE(metrics.inFontUcs4(ch));
        EXPECT_LE(box->geometry().bottom(), form.height());
    }
    for (QComboBox* combo : {form.ComboBoxFit, form.ComboBoxOrder})
        for (int i = 0; i < combo->count(); ++i) {
            SCOPED_TRACE(combo->itemText(i).toStdString());
            EXPECT_LE(metrics.horizontalAdvance(combo->itemText(i)) + 24, combo->width());
        }
    for (QAbstractButton* check : {static_cast<QAbstractButton*>(form.CheckBoxRecursive),
                                   static_cast<QAbstractButton*>(form.CheckBoxAllFormats)})
        EXPECT_LE(check->sizeHint().width(), check->width()) << check->text().toStdString();
    EXPECT_LE(metrics.horizontalAdvance(form.LabelHoldSeconds->text()), form.LabelHoldSeconds->width());
}

TEST_F(AdvancedSetUpTest, LoadsEachKeyAsTheShowReadsIt)
{
    struct Case {
        const char* lines;
        int fit, order;
        bool recursive, allFormats;
        const char* hold;
    } cases[] = {
        {"", 0, 0, false, false, "0"},
        {"Fit=1\nOrder=3\nRecursive=1\nAllFormats=1\nHoldSeconds=12\n", 1, 3, true, true, "12"},
        {"Fit=2\nOrder=1\nRecursive=5\nHoldSeconds=99999\n", 2, 1, true, false, "3600"},
        {"Fit=3\nOrder=-1\nRecursive=x\nAllFormats=0\nHoldSeconds=-4\n", 0, 0, false, false, "0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        RestartApplication();
        WriteSettings(c.lines);
        TFormAdvanced& form = OpenAdvanced();
        EXPECT_EQ(form.ComboBoxFit->currentIndex(), c.fit);
        EXPECT_EQ(form.ComboBoxOrder->currentIndex(), c.order);
        EXPECT_EQ(form.CheckBoxRecursive->isChecked(), c.recursive);
        EXPECT_EQ(form.CheckBoxAllFormats->isChecked(), c.allFormats);
        EXPECT_EQ(form.EditHoldSeconds->Text(), c.hold);
    }
}

TEST_F(AdvancedSetUpTest, OkWritesOnlyTheKeysChangedAndNothingElse)
{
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
    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(boxes.empty());
    EXPECT_EQ(
        ReadFile(IniPath()),
        "; mine\r\n[Qelm]\r\nSpeed = 9\r\nFit=9\r\nOrder=1\r\nRecursive=1\r\nHoldSeconds=30\r\n[Other]\r\nFit=1\r\n");
    EXPECT_FALSE(application->Terminated());

    // Opened again, it shows what it wrote.
    QTest::mouseClick(FormSetUp->ButtonAdvanced, Qt::LeftButton);
    EXPECT_EQ(form.ComboBoxOrder->currentIndex(), 1);
    EXPECT_EQ(form.EditHoldSeconds->Text(), "30");
}

TEST_F(AdvancedSetUpTest, CancelAndABadHoldTimeWriteNothing)
{
    WriteSettings("HoldSeconds=5\n");
    const std::string original = ReadFile(IniPath());
    TFormAdvanced& form = OpenAdvanced();
    form.ComboBoxFit->setCurrentIndex(2);
    QTest::mouseClick(form.ButtonCancel, Qt::LeftButton);
    EXPECT_EQ(ReadFile(IniPath()), original);

    for (const char* bad : {"3601", "-1", "abc", ""}) {
        SCOPED_TRACE(bad);
        boxes.clear();
        QTest::mouseClick(FormSetUp->ButtonAdvanced, Qt::LeftButton);
        EXPECT_EQ(form.ComboBoxFit->currentIndex(), 0);  // Cancel kept nothing
        form.ComboBoxFit->setCurrentIndex(1);
        form.EditHoldSeconds->SetText(bad);
        QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, "表示時間は、0～3600秒までです。");
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(ReadFile(IniPath()), original);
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
    QTest::mouseClick(FormSetUp->ButtonOk, Qt::LeftButton);
    EXPECT_TRUE(application->Terminated());
    EXPECT_EQ(ReadFile(IniPath()),
              "[Qelm]\nBitmapDir=" + temp.File("pictures") +
                  "\nFit=1\nPanelDiv=30\nSpeed=4\nImageSize=320\nResize=0\n");
}

}  // namespace
