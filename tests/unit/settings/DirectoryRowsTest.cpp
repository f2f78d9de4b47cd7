// The directory list's rows: the root, each ancestor and the folder itself above its
// subfolders, each level further in; folder names kept as the bytes the file system has.
#include <QImage>
#include <QTest>
#include <algorithm>
#include <filesystem>
#include <sys/stat.h>

#include "FolderListFixture.h"

namespace {

namespace fs = std::filesystem;

// The names of "/" and each folder down to path itself.
std::vector<std::string> AncestryNames(const std::string& path)
{
    // "/tmp/x" gives "/", "tmp", "x"; for "/" the relative path is empty and the root stands
    // alone.
    std::vector<std::string> names{"/"};
    for (const fs::path& name : fs::path(path).relative_path())
        names.push_back(name.string());
    return names;
}

// The head is taken by value, so the caller's vector stays unchanged and can be used again.
std::vector<std::string> Concat(std::vector<std::string> head, const std::vector<std::string>& tail)
{
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

class DirectoryRowsTest : public FolderListTest {
protected:
    // Where each row's drawing starts, none highlighted: the row's indent plus a constant.
    std::vector<int> DrawnLeftEdges()
    {
        // A highlighted row would differ from the base colour at its background, and the scan
        // would find that instead of the drawing.
        list.clearSelection();
        QImage image = list.viewport()->grab().toImage();
        const QRgb base = list.palette().color(QPalette::Base).rgb();
        std::vector<int> edges;
        for (int row = 0; row < list.count(); ++row) {
            // Clipping to the image keeps pixel() within bounds; a row scrolled out of view
            // becomes an empty rectangle.
            QRect rect = list.visualItemRect(list.item(row)) & image.rect();
            int edge = -1;
            // Columns form the outer loop, so the first pixel that differs from the background is
            // also the leftmost one. Setting edge ends both loops.
            for (int x = rect.left(); x <= rect.right() && edge < 0 && !rect.isEmpty(); ++x)
                for (int y = rect.top(); y <= rect.bottom() && edge < 0; ++y)
                    if (image.pixel(x, y) != base)
                        edge = x;
            edges.push_back(edge);  // -1: out of view
        }
        return edges;
    }
};

TEST_F(DirectoryRowsTest, TheRootEachAncestorAndTheFolderAboveItsSubfoldersByName)
{
    list.SetDirectory(temp.File("pics"));
    const std::vector<std::string> ancestry = AncestryNames(temp.File("pics"));
    EXPECT_EQ(Rows(), Concat(ancestry, {"A", "b", "c"}));
    // The folder's own row is the last of the ancestry: /tmp/x/pics gives four names, so it is row
    // 3.
    EXPECT_EQ(list.currentRow(), static_cast<int>(ancestry.size()) - 1);
    EXPECT_TRUE(list.currentItem()->isSelected());

    // The ".." and the trailing slash must be gone from the reported folder.
    list.SetDirectory(temp.File("pics/c/deeper/../"));
    EXPECT_EQ(list.Directory(), temp.File("pics/c"));
    EXPECT_EQ(Rows(), Concat(AncestryNames(temp.File("pics/c")), {"deeper"}));

    list.SetDirectory("/");
    EXPECT_EQ(list.Directory(), "/");
    ASSERT_GT(list.count(), 1);
    EXPECT_EQ(list.item(0)->text().toStdString(), "/");
    EXPECT_EQ(list.currentRow(), 0);
    const std::vector<std::string> rows = Rows();
    // The root is both the top of the ancestry and the open folder here, yet it may have only one
    // row.
    EXPECT_EQ(std::count(rows.begin(), rows.end(), "/"), 1);
}

TEST_F(DirectoryRowsTest, DoubleClickOrEnterOpensTheRowsFolder)
{
    struct Case {
        const char* name;
        std::string start;
        std::string row;
        Qt::Key key;  // Qt::Key_unknown: a double-click
        std::string opened;
    };
    // The temporary folder's own name, which appears as an ancestor row once a folder below it is
    // open.
    const std::string tempName = AncestryNames(temp.Path()).back();
    const Case cases[] = {
        {"a subfolder", temp.File("pics"), "c", Qt::Key_unknown, temp.File("pics/c")},
        {"the parent", temp.File("pics/c"), "pics", Qt::Key_unknown, temp.File("pics")},
        {"an ancestor further up", temp.File("pics/c/deeper"), tempName, Qt::Key_unknown, temp.Path()},
        {"the root", temp.File("pics"), "/", Qt::Key_unknown, "/"},
        {"the folder itself", temp.File("pics"), "pics", Qt::Key_unknown, temp.File("pics")},
        {"a subfolder by Enter", temp.File("pics"), "A", Qt::Key_Enter, temp.File("pics/A")},
        {"an ancestor by Return", temp.File("pics/c"), "pics", Qt::Key_Return, temp.File("pics")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        list.SetDirectory(c.start);
        QListWidgetItem* row = Row(c.row);
        ASSERT_NE(row, nullptr);
        if (c.key != Qt::Key_unknown) {
            // The key acts on the current row, so that row is chosen first; a double-click brings
            // its own position.
            list.setCurrentItem(row);
            QTest::keyClick(&list, c.key);
        } else {
            DoubleClick(row);
        }
        EXPECT_EQ(list.Directory(), c.opened);
        // Whichever way the folder was opened, its own row becomes the current one. For "/" the
        // last ancestry name is "/" itself.
        EXPECT_EQ(list.currentItem()->text().toStdString(), AncestryNames(c.opened).back());
    }
    EXPECT_TRUE(boxes.empty());
}

TEST_F(DirectoryRowsTest, EachLevelOneStepFurtherInAndDeepFoldersKeepRoomForNames)
{
    list.SetDirectory(temp.File("pics"));
    const int here = list.currentRow();
    std::vector<int> edges = DrawnLeftEdges();
    // Guards the reads of edges[0] and edges[1] and leaves at least two ancestor steps to compare.
    ASSERT_GE(here, 2);
    const int flush = edges[0];
    // The distance between the first two levels is the measure for the later ones, in the deep
    // folder too.
    const int step = edges[1] - edges[0];
    EXPECT_GT(step, 0);
    for (int row = 1; row <= here; ++row)
        EXPECT_EQ(edges[row] - edges[row - 1], step) << "ancestor row " << row;
    // Subfolders are siblings, so they share one indent, a single step past the folder that holds
    // them.
    for (int row = here + 1; row < list.count(); ++row)
        EXPECT_EQ(edges[row], edges[here] + step) << "subfolder row " << row;

    // Twelve more levels, level0 to level11, are put below pics to make the ancestry long.
    std::string deep = temp.File("pics");
    for (int level = 0; level < 12; ++level)
        deep += "/level" + std::to_string(level);
    fs::create_directories(deep + "/inside");
    list.SetDirectory(deep);
    const int deepHere = list.currentRow();
    edges = DrawnLeftEdges();
    const int inside = deepHere + 1;
    ASSERT_EQ(list.item(inside)->text().toStdString(), "inside");
    // An edge of -1 means the row was not visible and would make the differences below
    // meaningless.
    ASSERT_GE(edges[inside], 0) << "the folder and its subfolders are in view";
    EXPECT_EQ(edges[inside] - edges[deepHere], step);
    EXPECT_EQ(edges[deepHere] - edges[deepHere - 1], step);
    // The total indent is measured from the root's edge in the shallow listing. A viewport 141
    // pixels wide would allow 47.
    EXPECT_LE(edges[inside] - flush, list.viewport()->width() / 3)
        << "names keep two thirds of the width";
}

TEST_F(DirectoryRowsTest, NamesThatAreNotUtf8AreShownAsWellAsPossibleAndKeptAsBytes)
{
    struct Case {
        const char* name;
        std::string bytes;
        QString shown;
    };
    // A lone E9 byte is not valid UTF-8 and is shown as the letter it has in Latin-1, so the first
    // two rows look alike but differ in bytes. The last row holds two bytes of a three-byte
    // sequence: E6 is shown as its Latin-1 letter, 97 as the replacement character.
    const Case cases[] = {
        {"UTF-8", "caf\xc3\xa9", QString::fromUtf8("caf\xc3\xa9")},
        {"Latin-1", "caf\xe9", QString::fromUtf8("caf\xc3\xa9")},
        {"a C1 control byte", "x\x85y", QString("x") + QChar::ReplacementCharacter + "y"},
        {"cut-off UTF-8", "\xe6\x97", QString::fromLatin1("\xe6") + QChar::ReplacementCharacter},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = temp.File("names/" + c.bytes);
        fs::create_directories(temp.File("names"));
        // The raw bytes go straight to the system call, with no text conversion on the way.
        ASSERT_EQ(::mkdir(folder.c_str(), 0755), 0);
        ASSERT_EQ(::mkdir((folder + "/inner").c_str(), 0755), 0);

        list.SetDirectory(temp.File("names"));
        QListWidgetItem* row = Row(c.shown.toStdString());
        ASSERT_NE(row, nullptr);
        DoubleClick(row);
        // The folder is compared as bytes, the row's text as the readable form.
        EXPECT_EQ(list.Directory(), folder);
        EXPECT_EQ(list.currentItem()->text(), c.shown);
        // Going one level deeper shows that the original bytes also survive as part of a child's
        // path.
        DoubleClick(Row("inner"));
        EXPECT_EQ(list.Directory(), folder + "/inner");
        EXPECT_NE(list.toolTip().indexOf(c.shown + "/inner"), -1) << list.toolTip().toStdString();
        EXPECT_TRUE(boxes.empty());
        // The UTF-8 and Latin-1 names are shown alike, so a folder left from one case could be the
        // row found in the next.
        fs::remove_all(temp.File("names"));
    }
}

}  // namespace
