#include "FileCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPainterPath>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <unistd.h>

#include "Forms.h"

namespace {

QString FullPath(const QString& path) { return QDir::cleanPath(QDir::current().absoluteFilePath(path)); }

QString ParentOf(const QString& directory) { return QDir::cleanPath(directory + "/.."); }

// True when path is root or lies below it.
bool IsWithin(const QString& path, const QString& root)
{
    return path == root || path.startsWith(root.endsWith('/') ? root : root + '/');
}

QStringList MountedVolumeRoots()
{
    QStringList roots;
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            roots << volume.rootPath();
    return roots;
}

// Listing needs read, entering needs search permission.
bool CanEnter(const QString& directory)
{
    return QFileInfo(directory).isDir() && ::access(QFile::encodeName(directory).constData(), R_OK | X_OK) == 0;
}

// A 16 x 16 folder of our own: the styles' icons want more room than a 16-pixel row.
// The one for ".." carries an arrow up.
QIcon FolderIcon(bool up)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(QColor(0x8a, 0x6d, 0x1f));
    painter.setBrush(QColor(0xf0, 0xc8, 0x58));
    painter.drawRect(1, 3, 5, 2);
    painter.drawRect(1, 4, 13, 9);
    if (up) {
        painter.setRenderHint(QPainter::Antialiasing);
        QPainterPath arrow;
        arrow.moveTo(7.5, 5.5);
        arrow.lineTo(11, 9);
        arrow.lineTo(4, 9);
        arrow.closeSubpath();
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(0x30, 0x30, 0x30));
        painter.drawPath(arrow);
        painter.drawRect(6, 9, 3, 3);
    }
    return QIcon(pixmap);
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
    setIconSize(QSize(16, 16));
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

// Highlights the folder we came from when it is one of the rows (after going up).
void TDirectoryListBox::Fill(const QString& highlight)
{
    clear();
    setToolTip(directory_);
    if (directory_ != "/") {
        auto* up = new QListWidgetItem(FolderIcon(true), "..", this);
        up->setData(Qt::UserRole, ParentOf(directory_));
    }
    QDir folder(directory_);
    const QStringList names = folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::IgnoreCase);
    const QIcon icon = FolderIcon(false);
    for (const QString& name : names) {
        auto* entry = new QListWidgetItem(icon, name, this);
        entry->setData(Qt::UserRole, folder.absoluteFilePath(name));
    }
    for (int row = 0; row < count(); ++row)
        if (item(row)->data(Qt::UserRole).toString() == highlight)
            setCurrentRow(row);
}

void TDirectoryListBox::Enter(QListWidgetItem* item)
{
    SetDirectory(item->data(Qt::UserRole).toString().toStdString());
}

// ---- TDriveComboBox -------------------------------------------------------------------------

TDriveComboBox::TDriveComboBox(QWidget* parent) : QComboBox(parent), volumes_(MountedVolumeRoots)
{
    ShowVolumeOf(QDir::currentPath());
    connect(this, &QComboBox::activated, this, [this](int index) { Application->Guard([&] { Choose(index); }); });
}

void TDriveComboBox::SetVolumeSource(VolumeSource source)
{
    volumes_ = std::move(source);
    ShowVolumeOf(dirList_ ? QString::fromStdString(dirList_->Directory()) : QDir::currentPath());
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
    ShowVolumeOf(currentData().toString());
    QComboBox::showPopup();
}

// "/" and the volumes whose root is a folder: bind-mounted single files are left out.
void TDriveComboBox::FillVolumes()
{
    QStringList roots{"/"};
    for (const QString& root : volumes_())
        if (QFileInfo(root).isDir())
            roots << root;
    roots.sort();
    roots.removeDuplicates();
    clear();
    for (const QString& root : roots)
        addItem(root, root);
}

// The volumes can change while the dialog is open, so the box is filled again each time.
// The mount table names real paths: symbolic links on the way to the folder are resolved.
void TDriveComboBox::ShowVolumeOf(const QString& directory)
{
    FillVolumes();
    QString path = QFileInfo(directory).canonicalFilePath();
    if (path.isEmpty())
        path = FullPath(directory);
    int deepest = findData(QString("/"));
    for (int index = 0; index < count(); ++index) {
        QString root = itemData(index).toString();
        if (IsWithin(path, root) && root.size() > itemData(deepest).toString().size())
            deepest = index;
    }
    setCurrentIndex(deepest);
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
