// The folder chooser that stands in for the drive box and the directory list.
#include <QStorageInfo>
#include <QTest>
#include <filesystem>

#include "DialogFixture.h"
#include "FileCtrl.h"

namespace {

namespace fs = std::filesystem;

class DirectoryChooserTest : public DialogTest {
protected:
    DirectoryChooserTest()
    {
        for (const char* folder : {"pics/b", "pics/A", "pics/c/deeper", "pics/.hidden"})
            fs::create_directories(temp.File(folder));
        WriteFile(temp.File("pics/photo.jpg"), "not a folder");
        list.resize(145, 185);
        list.show();
    }

    std::vector<std::string> Rows() const
    {
        std::vector<std::string> rows;
        for (int row = 0; row < list.count(); ++row)
            rows.push_back(list.item(row)->text().toStdString());
        return rows;
    }

    void DoubleClick(const char* text)
    {
        auto found = list.findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        // As the window system sends it: a click, then a second press that is a double-click.
        QPoint at = list.visualItemRect(found[0]).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
    }

    TDirectoryListBox list;
};

TEST_F(DirectoryChooserTest, StartsInTheCurrentFolder)
{
    EXPECT_EQ(list.Directory(), fs::current_path().string());
    list.SetDirectory(temp.File("pics"));
    list.SetDirectory("");
    EXPECT_EQ(list.Directory(), temp.File("pics"));
    list.SetDirectory(".");
    EXPECT_EQ(list.Directory(), fs::current_path().string());
}

TEST_F(DirectoryChooserTest, AHighlightedRowIsNotEntered)
{
    list.SetDirectory(temp.File("pics"));
    auto found = list.findItems("b", Qt::MatchExactly);
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found[0]).center());
    EXPECT_EQ(list.currentItem()->text().toStdString(), "b");
    EXPECT_EQ(list.Directory(), temp.File("pics"));
}

TEST_F(DirectoryChooserTest, APathThatCannotBeEnteredRaisesAndTheListStays)
{
    list.SetDirectory(temp.File("pics"));
    const std::vector<std::string> rows = Rows();
    for (const std::string& bad : {temp.File("missing"), temp.File("pics/photo.jpg")}) {
        SCOPED_TRACE(bad);
        try {
            list.SetDirectory(bad);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& error) {
            EXPECT_NE(error.Message().find(bad), std::string::npos) << error.Message();
        }
        EXPECT_EQ(list.Directory(), temp.File("pics"));
        EXPECT_EQ(Rows(), rows);
    }
}

TEST_F(DirectoryChooserTest, AFolderGoneSinceListingShowsTheError)
{
    list.SetDirectory(temp.File("pics"));
    fs::remove(temp.File("pics/b"));
    DoubleClick("b");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_NE(boxes[0].text.find(temp.File("pics/b")), std::string::npos) << boxes[0].text;
    EXPECT_EQ(list.Directory(), temp.File("pics"));
}

TEST_F(DirectoryChooserTest, TheDriveBoxFollowsTheListAndMovesIt)
{
    TDriveComboBox drives;
    drives.SetDirList(&list);
    list.SetDirectory(temp.File("pics"));
    EXPECT_EQ(drives.Drive(), QStorageInfo(QString::fromStdString(temp.Path())).rootPath().toStdString());
    EXPECT_EQ(drives.DirList(), &list);

    int root = drives.findData(QString("/"));
    ASSERT_GE(root, 0);
    emit drives.activated(root);  // the user's choice
    EXPECT_EQ(list.Directory(), "/");
    EXPECT_EQ(drives.Drive(), "/");
}

}  // namespace
