// The saved picture folder on its way through the dialog: a name that is not UTF-8 comes
// back byte for byte.
#include <QTest>
#include <sys/stat.h>

#include "SetupFixture.h"

namespace {

class SetupSavedFolderTest : public SetupTest {};

TEST_F(SetupSavedFolderTest, AFolderNamedInLatin1OpensAndOkWritesTheSameBytes)
{
    const std::string folder = temp.File("caf\xe9");
    ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
    ASSERT_EQ(::mkdir((folder + "/sub").c_str(), 0755), 0);

    struct Case {
        const char* name;
        const char* entered;  // a subfolder double-clicked before OK, or none
        std::string saved;
    };
    const Case cases[] = {
        {"the saved folder", nullptr, folder},
        {"a subfolder of it", "sub", folder + "/sub"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RestartApplication();
        WriteSettings("BitmapDir=" + folder + "\n");
        TFormSetUp& form = Open();
        ASSERT_TRUE(boxes.empty()) << boxes[0].text;
        EXPECT_EQ(form.DirectoryListBox->Directory(), folder);
        EXPECT_EQ(form.DirectoryListBox->currentItem()->text(), QString::fromUtf8("caf\xc3\xa9"));
        if (c.entered) {
            auto rows = form.DirectoryListBox->findItems(c.entered, Qt::MatchExactly);
            ASSERT_EQ(rows.size(), 1);
            emit form.DirectoryListBox->itemActivated(rows[0]);  // double-click or Enter
        }
        QTest::mouseClick(form.ButtonOk, Qt::LeftButton);
        EXPECT_EQ(SavedValue("BitmapDir"), c.saved);
        EXPECT_TRUE(application->Terminated());
        EXPECT_TRUE(boxes.empty());
    }
}

}  // namespace
