// The setup dialog in the user's language: its own Japanese under a Japanese or
// the C locale, English under others, in the same controls.
#include <QSignalBlocker>
#include <QTest>

#include "Locale.h"
#include "SetupFixture.h"

namespace {

struct Texts {
    const char* cancel;
    const char* folder;
    const char* divNum;
    const char* speed;
    const char* imageSize;
    const char* resize;
    const char* speedMessage;
};

const Texts Japanese{"キャンセル", "画像ファイルディレクトリ", "画像分割数", "速さ", "画像縮小サイズ",
                     "縮小あり",   "速さは、1～20までです。"};
const Texts English{"Cancel",         "Picture folder", "Tiles per side",        "Speed",
                    "Reduction size", "Reduce",         "Speed must be 1 to 20."};

class SetupLanguageTest : public SetupTest {
protected:
    TFormSetUp& Reopen()
    {
        RestartApplication();
        FormSetUp = nullptr;
        return Open();
    }
};

// A text fits when the control shows it whole, with room for a group box's
// frame or a check box's box.
void ExpectFits(const QWidget& control, const QString& text, int room)
{
    EXPECT_LE(control.fontMetrics().horizontalAdvance(text) + room, control.width()) << text.toStdString();
}

TEST_F(SetupLanguageTest, LabelsAndMessagesFollowTheLocale)
{
    struct Case {
        const char* lang;
        const Texts& texts;
    };
    const Case cases[] = {
        {"ja_JP.UTF-8", Japanese}, {"C", Japanese},          {nullptr, Japanese},
        {"en_US.UTF-8", English},  {"de_DE.UTF-8", English},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lang ? c.lang : "(unset)");
        ScopedLocale locale(c.lang);
        TFormSetUp& form = Reopen();
        EXPECT_EQ(form.ButtonOk->text(), "OK");
        EXPECT_EQ(form.ButtonCancel->text().toStdString(), c.texts.cancel);
        EXPECT_EQ(form.GroupBox1->title().toStdString(), c.texts.folder);
        EXPECT_EQ(form.GroupBox2->title().toStdString(), c.texts.divNum);
        EXPECT_EQ(form.GroupBox3->title().toStdString(), c.texts.speed);
        EXPECT_EQ(form.GroupBox4->title().toStdString(), c.texts.imageSize);
        EXPECT_EQ(form.CheckBoxResize->text().toStdString(), c.texts.resize);
        // Names and numbers are the same in both.
        EXPECT_EQ(form.windowTitle(), "Qelm SetUp");
        EXPECT_EQ(form.Label1->text(), "Qelm");
        EXPECT_EQ(form.EditDivNum->Text(), "30");

        for (QGroupBox* box : {form.GroupBox1, form.GroupBox2, form.GroupBox3, form.GroupBox4})
            ExpectFits(*box, box->title(), 16);
        ExpectFits(*form.CheckBoxResize, form.CheckBoxResize->text(), 20);
        ExpectFits(*form.ButtonCancel, form.ButtonCancel->text(), 12);

        boxes.clear();
        {
            QSignalBlocker quiet(form.EditSpeed);
            form.EditSpeed->setText("abc");
        }
        QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, c.texts.speedMessage);
    }
}

}  // namespace
