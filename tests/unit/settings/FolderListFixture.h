// A directory list over a small folder tree the test makes: pics/ with A, b, c/deeper, a
// hidden folder and a file.
#pragma once

#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "DialogFixture.h"
#include "FileCtrl.h"

class FolderListTest : public DialogTest {
protected:
    FolderListTest()
    {
        for (const char* folder : {"pics/b", "pics/A", "pics/c/deeper", "pics/.hidden"})
            std::filesystem::create_directories(temp.File(folder));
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

    QListWidgetItem* Row(const std::string& text) const
    {
        for (int row = 0; row < list.count(); ++row)
            if (list.item(row)->text().toStdString() == text)
                return list.item(row);
        return nullptr;
    }

    // As the window system sends it: a click, then a second press that is a double-click.
    void DoubleClick(QListWidgetItem* row)
    {
        QPoint at = list.visualItemRect(row).center();
        QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list.viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list.viewport(), Qt::LeftButton, {}, at);
    }

    TDirectoryListBox list;
};
