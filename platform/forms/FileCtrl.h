// TDirectoryListBox and TDriveComboBox: the form library's folder chooser, on Qt widgets,
// usable as promoted widgets in Qt Designer forms. Mounted volumes stand in for drives.
#pragma once

#include <QComboBox>
#include <QListWidget>
#include <QStringList>
#include <functional>
#include <string>

#include "Classes.h"
#include "SysUtils.h"

// A file or folder name as the dialogs show it: UTF-8, else byte for byte as Latin-1.
QString DisplayName(const std::string& name);

// A classic directory list: the root "/", each ancestor and the folder itself as open
// folders, the folder highlighted, then its subfolders by name as closed folders, one level
// further in. Double-click (or Enter) on a row opens it; a row that is only highlighted
// changes nothing. Starts in the process's current folder.
//
// Folder names are bytes, as the file system keeps them: the list opens and yields them
// unchanged, and only shows a name that is not UTF-8 as well as it can.
class TDirectoryListBox : public QListWidget, public TObject {
    Q_OBJECT
    Q_PROPERTY(int ItemHeight READ ItemHeight WRITE SetItemHeight)

public:
    explicit TDirectoryListBox(QWidget* parent = nullptr);

    // The folder the list has opened, as a full path.
    AnsiString Directory() const { return directory_; }
    // Opens path; a relative path ("." too) is taken from the current folder, and an empty
    // one leaves the list where it is. Raises EInOutError, naming the folder, for a path
    // that is no folder or cannot be entered; the list then stays where it was.
    void SetDirectory(const AnsiString& path);

    int ItemHeight() const { return itemHeight_; }
    void SetItemHeight(int height);

signals:
    // The folder as Qt names it, for finding its volume. A folder whose bytes Qt cannot
    // name comes as its nearest ancestor that it can, which lies on the same volume
    // unless something is mounted below it.
    void DirectoryChanged(const QString& directory);

private:
    void Fill();
    void AddRow(const std::string& path, const QString& name, const QIcon& icon, int indent);
    void Enter(QListWidgetItem* item);

    std::string directory_;
    int itemHeight_ = 16;
};

// The mounted volumes, and always "/" (a container or chroot may list no volume at "/").
// Choosing one moves the linked list to its root; the box follows the list to the volume
// that holds the list's folder: the deepest volume root on the folder's real path.
class TDriveComboBox : public QComboBox, public TObject {
    Q_OBJECT

public:
    // Yields the root folders of the mounted volumes.
    using VolumeSource = std::function<QStringList()>;

    explicit TDriveComboBox(QWidget* parent = nullptr);

    // Replaces the mount table as the source of the volumes (tests give their own) and
    // fills the box again from it.
    void SetVolumeSource(VolumeSource source);

    TDirectoryListBox* DirList() const { return dirList_; }
    void SetDirList(TDirectoryListBox* list);
    // The root of the volume shown.
    AnsiString Drive() const { return currentData().toString().toStdString(); }

    // The volumes can change while the dialog is open.
    void showPopup() override;

private:
    void FillVolumes();
    void ShowVolumeOf(const QString& directory);
    void Choose(int index);

    VolumeSource volumes_;
    TDirectoryListBox* dirList_ = nullptr;
};
