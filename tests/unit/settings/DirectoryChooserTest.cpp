// The folder chooser that stands in for the drive box and the directory list.
#include <QTest>
#include <filesystem>

#include "FolderListFixture.h"

namespace {

namespace fs = std::filesystem;

// The text-based DoubleClick added below would hide the base class's overload for a row pointer,
// so the using declaration brings that one back; the new helper ends by calling it.
class DirectoryChooserTest : public FolderListTest {
protected:
    using FolderListTest::DoubleClick;
    // The text must match exactly one row. A failed ASSERT leaves only this helper, not the
    // calling test, which then goes on without a click.
    void DoubleClick(const char* text)
    {
        auto found = list.findItems(text, Qt::MatchExactly);
        ASSERT_EQ(found.size(), 1);
        DoubleClick(found[0]);
    }
};

TEST_F(DirectoryChooserTest, StartsInTheCurrentFolder)
{
    EXPECT_EQ(list.Directory(), fs::current_path().string());
    list.SetDirectory(temp.File("pics"));
    // An empty path keeps the folder already open, while "." further down is resolved to the
    // folder the process runs in.
    list.SetDirectory("");
    EXPECT_EQ(list.Directory(), temp.File("pics"));
    list.SetDirectory(".");
    EXPECT_EQ(list.Directory(), fs::current_path().string());
}

TEST_F(DirectoryChooserTest, AHighlightedRowIsNotEntered)
{
    list.SetDirectory(temp.File("pics"));
    auto found = list.findItems("b", Qt::MatchExactly);
    // Item views take their mouse events on the viewport, so the click goes there, at the centre
    // of the row.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(found[0]).center());
    EXPECT_EQ(list.currentItem()->text().toStdString(), "b");
    EXPECT_EQ(list.Directory(), temp.File("pics"));
}

TEST_F(DirectoryChooserTest, APathThatCannotBeEnteredRaisesAndTheListStays)
{
    list.SetDirectory(temp.File("pics"));
    const std::vector<std::string> rows = Rows();
    // Two ways to fail: nothing exists at the first path, and the second names a regular file.
    for (const std::string& bad : {temp.File("missing"), temp.File("pics/photo.jpg")}) {
        SCOPED_TRACE(bad);
        try {
            list.SetDirectory(bad);
            ADD_FAILURE() << "no error";
        } catch (const EInOutError& error) {
            // The message has to name the path that was refused.
            EXPECT_NE(error.Message().find(bad), std::string::npos) << error.Message();
        }
        EXPECT_EQ(list.Directory(), temp.File("pics"));
        EXPECT_EQ(Rows(), rows);
    }
}

TEST_F(DirectoryChooserTest, AFolderGoneSinceListingShowsTheError)
{
    list.SetDirectory(temp.File("pics"));
    // The row for "b" was listed before this removal and is still there to be clicked. fs::remove
    // suffices because pics/b is empty.
    fs::remove(temp.File("pics/b"));
    // A direct SetDirectory call throws; the same failure after a double-click ends in a message
    // box.
    DoubleClick("b");
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_NE(boxes[0].text.find(temp.File("pics/b")), std::string::npos) << boxes[0].text;
    EXPECT_EQ(list.Directory(), temp.File("pics"));
}

// The drive box reads volumes of our own, so no case depends on this machine's mount table.
class DriveBoxTest : public DirectoryChooserTest {
protected:
    // The lambda captures this and reads the member at each call, so a test can change the volumes
    // after construction.
    DriveBoxTest()
    {
        drives.SetVolumeSource([this] { return volumes; });
        drives.SetDirList(&list);
    }

    // The root path is taken from each item's data, not from the text the box displays.
    std::vector<std::string> Drives() const
    {
        std::vector<std::string> roots;
        for (int index = 0; index < drives.count(); ++index)
            roots.push_back(drives.itemData(index).toString().toStdString());
        return roots;
    }

    // QComboBox emits activated only when a user picks an item, not when code sets the index, so
    // the signal is sent by hand.
    void Choose(const std::string& root)
    {
        int index = drives.findData(QString::fromStdString(root));
        ASSERT_GE(index, 0) << root;
        emit drives.activated(index);  // the user's choice
    }

    // The mount table names real paths; a temporary folder may lie behind a symbolic link.
    std::string volume = fs::canonical(temp.File("pics/c")).string();
    // Built from volume, so it must stay declared after it. The base constructor has already made
    // pics/c, which fs::canonical needs to exist.
    QStringList volumes{QString::fromStdString(volume), QString::fromStdString(temp.File("pics/photo.jpg"))};
    TDriveComboBox drives;
};

TEST_F(DriveBoxTest, OffersTheRootEvenWhenNoVolumeIsMountedThere)
{
    EXPECT_EQ(drives.DirList(), &list);
    // A volume whose root is a file (a bind-mounted file) is left out.
    EXPECT_EQ(Drives(), (std::vector<std::string>{"/", volume}));
    // "/" is not among the volumes of this fixture, so with the list emptied its entry can only
    // come from the box itself.
    volumes.clear();
    drives.SetVolumeSource([this] { return volumes; });
    EXPECT_EQ(Drives(), (std::vector<std::string>{"/"}));
    EXPECT_EQ(drives.Drive(), "/");
}

TEST_F(DriveBoxTest, FollowsTheListToTheDeepestVolumeOnItsPath)
{
    list.SetDirectory(temp.File("pics"));
    EXPECT_EQ(drives.Drive(), "/");
    // Both "/" and pics/c lie on this path; the longer one wins. Moving to pics/A below leaves
    // that volume, so the box falls back to "/".
    list.SetDirectory(temp.File("pics/c/deeper"));
    EXPECT_EQ(drives.Drive(), volume);
    list.SetDirectory(temp.File("pics/c"));
    EXPECT_EQ(drives.Drive(), volume);
    list.SetDirectory(temp.File("pics/A"));
    EXPECT_EQ(drives.Drive(), "/");
}

TEST_F(DriveBoxTest, ChoosingAVolumeMovesTheListToItsRoot)
{
    list.SetDirectory(temp.File("pics"));
    Choose(volume);
    EXPECT_EQ(list.Directory(), volume);
    EXPECT_EQ(drives.Drive(), volume);
    Choose("/");
    EXPECT_EQ(list.Directory(), "/");
    EXPECT_EQ(drives.Drive(), "/");
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DriveBoxTest, AVolumeGoneSinceFillingShowsTheErrorAndTheBoxStaysWithTheList)
{
    list.SetDirectory(temp.File("pics/A"));
    // The source still names this volume after its folder is gone, so choosing it fails.
    fs::remove_all(temp.File("pics/c"));
    Choose(volume);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(list.Directory(), temp.File("pics/A"));
    EXPECT_EQ(drives.Drive(), "/");
    // After the failed choice the vanished volume is no longer offered, although the source still
    // returns it.
    EXPECT_EQ(Drives(), (std::vector<std::string>{"/"}));
}

// The mount table of this machine, whatever it lists: "/" is always offered, and the box
// shows a volume on the path of the list's folder.
TEST_F(DirectoryChooserTest, TheDriveBoxOnTheMountTableOffersTheRoot)
{
    TDriveComboBox drives;
    drives.SetDirList(&list);
    list.SetDirectory(temp.File("pics"));
    EXPECT_GE(drives.findData(QString("/")), 0);
    const std::string real = fs::canonical(temp.File("pics")).string();
    const std::string drive = drives.Drive();
    ASSERT_FALSE(drive.empty());
    // The added slash keeps a drive "/mnt/a" from matching "/mnt/ab". "/" is tested apart because
    // "//" would be the prefix of no real path.
    EXPECT_TRUE(drive == "/" || real == drive || real.rfind(drive + "/", 0) == 0) << drive << " holds no " << real;
    int root = drives.findData(QString("/"));
    emit drives.activated(root);
    EXPECT_EQ(list.Directory(), "/");
    EXPECT_EQ(drives.Drive(), "/");
}

}  // namespace
