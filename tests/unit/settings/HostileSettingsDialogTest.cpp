// The setup dialog on settings files as an unlucky user leaves them: saved by an editor with a
// byte-order mark, or something other than a file in their place.
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <sstream>

#include "DialogFixture.h"
#include "Qelm2.h"
#include "SpecialFiles.h"

namespace {

class HostileSettingsDialogTest : public DialogTest {
protected:
    ~HostileSettingsDialogTest() override
    {
        application.reset();
        FormSetUp = nullptr;
    }

    std::string IniPath() const { return temp.ConfigDir() + "/Qelm.ini"; }

    TFormSetUp& Open()
    {
        application->CreateForm(FormSetUp);
        FormSetUp->show();
        return *FormSetUp;
    }
};

TEST_F(HostileSettingsDialogTest, AByteOrderMarkHidesNoSettingsAndStaysWhenOkSaves)
{
    std::filesystem::create_directories(temp.File("pictures"));
    WriteFile(IniPath(), "\xEF\xBB\xBF[Qelm]\r\nBitmapDir=" + temp.File("pictures") + "\r\nSpeed=9\r\n");
    TFormSetUp& form = Open();
    EXPECT_EQ(form.EditSpeed->Text(), "9");

    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);

    ASSERT_TRUE(boxes.empty());
    const std::string saved = ReadFile(IniPath());
    EXPECT_EQ(saved.rfind("\xEF\xBB\xBF[Qelm]\r\n", 0), 0u) << saved;
    std::istringstream lines(saved);
    int sections = 0;
    for (std::string line; std::getline(lines, line);)
        sections += line.find("[Qelm]") != std::string::npos;
    EXPECT_EQ(sections, 1) << saved;
}

// The dialog opens at once with the defaults, and OK says the file cannot be written.
TEST_F(HostileSettingsDialogTest, AFifoInPlaceOfTheFileIsReportedAsAWriteError)
{
    std::filesystem::create_directories(temp.ConfigDir());
    MakeFifo(IniPath());
    FifoRescue rescue(IniPath());
    TFormSetUp& form = Open();
    EXPECT_EQ(form.EditSpeed->Text(), "4");

    QTest::mouseClick(form.ButtonOk, Qt::LeftButton);

    EXPECT_FALSE(rescue.Rescued()) << "the dialog blocked on the FIFO";
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(boxes[0].text, "Qelm.ini への書き込みに失敗しました: " + IniPath() + " (通常のファイルではありません)");
    EXPECT_TRUE(std::filesystem::is_fifo(IniPath()));
    EXPECT_TRUE(form.isVisible());
}

}  // namespace
