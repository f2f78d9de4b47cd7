#include "FileCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QStyle>
#include <QStyledItemDelegate>
#include <unistd.h>

#include "Forms.h"

namespace {

QString FullPath(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

QString ParentOf(const QString& directory) { return QDir::cleanPath(directory + "/.."); }

// Listing needs read, entering needs search permission.
bool CanEnter(const QString& directory)
{
    return QFileInfo(directory).isDir() && ::access(QFile::encodeName(directory).constData(), R_OK | X_OK) == 0;
}

// Rows of the list's ItemHeight, whatever the font asks for.
class ItemHeightDelegate : public QStyledItemDelegate {
public:
    explicit ItemHeightDelegate(TDirectoryListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        size.setHeight(list_->ItemHeight());
        return size;
    }

private:
    TDirectoryListBox* list_;
};

}  // namespace

// ---- TDirectoryListBox ----------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent) : QListWidget(parent), directory_(QDir::currentPath())
{
    setItemDelegate(new ItemHeightDelegate(this));
    setUniformItemSizes(true);
    Fill(QString());
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Application->Guard([&] { Enter(item); }); });
}

void TDirectoryListBox::SetDirectory(const AnsiString& path)
{
    if (path.empty())
        return;
    QString target = FullPath(QString::fromStdString(path));
    if (!CanEnter(target))
        throw EInOutError("ディレクトリに移動できません: " + path);
    QString previous = directory_;
    directory_ = target;
    Fill(previous);
    emit DirectoryChanged(directory_);
}

void TDirectoryListBox::SetItemHeight(int height)
{
    itemHeight_ = height;
    doItemsLayout();
}

// Highlights the folder we came from when it is one of the rows, else the first row.
void TDirectoryListBox::Fill(const QString& highlight)
{
    clear();
    setToolTip(directory_);
    if (directory_ != "/") {
        auto* up = new QListWidgetItem(style()->standardIcon(QStyle::SP_FileDialogToParent), "..", this);
        up->setData(Qt::UserRole, ParentOf(directory_));
    }
    QDir folder(directory_);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    for (const QString& name : names) {
        auto* entry = new QListWidgetItem(style()->standardIcon(QStyle::SP_DirIcon), name, this);
        entry->setData(Qt::UserRole, folder.absoluteFilePath(name));
    }
    int current = 0;
    for (int row = 0; row < count(); ++row)
        if (item(row)->data(Qt::UserRole).toString() == highlight)
            current = row;
    if (count() > 0)
        setCurrentRow(current);
}

void TDirectoryListBox::Enter(QListWidgetItem* item)
{
    SetDirectory(item->data(Qt::UserRole).toString().toStdString());
}

// ---- TDriveComboBox -------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent)
{
    FillVolumes();
    ShowVolumeOf(QDir::currentPath());
    connect(this, &QComboBox::activated, this, [this](int index) { Application->Guard([&] { Choose(index); }); });
}

void TDriveComboBox::SetDirList(TDirectoryListBox* list)
{
    if (dirList_)
        disconnect(dirList_, nullptr, this, nullptr);
    dirList_ = list;
    if (!list)
        return;
    connect(list, &TDirectoryListBox::DirectoryChanged, this, &TDriveComboBox::ShowVolumeOf);
    ShowVolumeOf(QString::fromStdString(list->Directory()));
}

void TDriveComboBox::showPopup()
{
    QString shown = currentData().toString();
    FillVolumes();
    ShowVolumeOf(shown);
    QComboBox::showPopup();
}

// Volumes whose root is a folder: bind-mounted single files are left out.
void TDriveComboBox::FillVolumes()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady() && QFileInfo(volume.rootPath()).isDir())
            roots << volume.rootPath();
    roots.sort();
    roots.removeDuplicates();
    clear();
    for (const QString& root : roots)
        addItem(root, root);
}

void TDriveComboBox::ShowVolumeOf(const QString& directory)
{
    QString root = QStorageInfo(directory).rootPath();
    if (root.isEmpty())
        return;
    int index = findData(root);
    if (index < 0) {
        addItem(root, root);
        index = count() - 1;
    }
    setCurrentIndex(index);
}

void TDriveComboBox::Choose(int index)
{
    if (!dirList_)
        return;
    try {
        dirList_->SetDirectory(itemData(index).toString().toStdString());
    } catch (...) {
        // The box keeps showing where the list really is.
        ShowVolumeOf(QString::fromStdString(dirList_->Directory()));
        throw;
    }
}
