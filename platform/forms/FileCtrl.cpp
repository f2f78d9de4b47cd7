#include "FileCtrl.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QStorageInfo>
#include <QStringDecoder>
#include <QStyledItemDelegate>
#include <algorithm>
#include <dirent.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "DirectoryListing.h"
#include "Forms.h"
#include "Translation.h"

namespace {

// ---- paths as bytes --------------------------------------------------------------------------

std::string ChildPath(const std::string& parent, const std::string& name)
{
    return parent == "/" ? "/" + name : parent + "/" + name;
}

std::string ParentOf(const std::string& path)
{
    std::string::size_type slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// "/" first, then each folder down to path itself: "/", "/a", "/a/b".
std::vector<std::string> Ancestry(const std::string& path)
{
    std::vector<std::string> chain{"/"};
    for (auto slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        chain.push_back(path.substr(0, slash));
    if (path != "/")
        chain.push_back(path);
    return chain;
}

std::string LastName(const std::string& path) { return path == "/" ? path : path.substr(path.find_last_of('/') + 1); }

// Absolute and clean ("." and empty names dropped, ".." takes one away), by the text alone.
// Nothing when a relative path meets a current folder that is gone.
std::optional<std::string> FullPath(const std::string& path)
{
    std::string absolute = path;
    if (path.front() != '/') {
        std::error_code error;
        std::string here = std::filesystem::current_path(error).native();
        if (here.empty())
            return std::nullopt;
        absolute = here + "/" + path;
    }
    std::string clean = "/";
    std::string::size_type start = 0;
    while (start < absolute.size()) {
        std::string::size_type end = std::min(absolute.find('/', start), absolute.size());
        std::string name = absolute.substr(start, end - start);
        if (name == "..")
            clean = ParentOf(clean);
        else if (!name.empty() && name != ".")
            clean = ChildPath(clean, name);
        start = end + 1;
    }
    return clean;
}

// Listing needs read, entering needs search permission.
bool CanEnter(const std::string& directory)
{
    struct stat info;
    return ::stat(directory.c_str(), &info) == 0 && S_ISDIR(info.st_mode) &&
           ::access(directory.c_str(), R_OK | X_OK) == 0;
}

bool IsFolder(const std::string& parent, const dirent& entry)
{
    if (entry.d_type == DT_DIR)
        return true;
    if (entry.d_type != DT_LNK && entry.d_type != DT_UNKNOWN)
        return false;
    struct stat info;
    return ::stat(ChildPath(parent, entry.d_name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The subfolders' names, hidden ones left out; none when the folder cannot be listed.
std::vector<std::string> SubfolderNames(const std::string& folder)
{
    std::vector<std::string> names;
    DirectoryListing dir(::opendir(folder.c_str()));
    if (!dir)
        return names;
    while (const dirent* entry = ::readdir(dir.get()))
        if (entry->d_name[0] != '.' && IsFolder(folder, *entry))
            names.emplace_back(entry->d_name);
    return names;
}

// ---- volumes ---------------------------------------------------------------------------------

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

// ---- names as shown --------------------------------------------------------------------------

QString DisplayPath(const std::string& path)
{
    QString shown;
    for (const std::string& folder : Ancestry(path))
        if (folder != "/")
            shown += "/" + DisplayName(LastName(folder));
    return shown.isEmpty() ? "/" : shown;
}

// Qt keeps file names as UTF-8 text, which cannot hold every byte string.
QString NearestNamableFolder(std::string folder)
{
    while (QFile::encodeName(QFile::decodeName(QByteArray::fromStdString(folder))).toStdString() != folder)
        folder = ParentOf(folder);
    return QFile::decodeName(QByteArray::fromStdString(folder));
}

struct Subfolder {
    std::string name;
    QString shown;
};

// By the name shown, letter case ignored; names that look the same keep a fixed order.
std::vector<Subfolder> SortedSubfolders(const std::string& folder)
{
    std::vector<Subfolder> subfolders;
    for (std::string& name : SubfolderNames(folder)) {
        QString shown = DisplayName(name);
        subfolders.push_back({std::move(name), shown});
    }
    std::sort(subfolders.begin(), subfolders.end(), [](const Subfolder& a, const Subfolder& b) {
        int order = a.shown.compare(b.shown, Qt::CaseInsensitive);
        return order != 0 ? order < 0 : a.name < b.name;
    });
    return subfolders;
}

// ---- rows ------------------------------------------------------------------------------------

constexpr int PathRole = Qt::UserRole;
constexpr int IndentRole = Qt::UserRole + 1;
constexpr int IndentStep = 8;
// In a deep folder only the last levels step in, so that the names keep their room.
constexpr int MaxIndentLevels = 4;

// A 16 x 16 folder of our own: the styles' icons want more room than a 16-pixel row.
QIcon FolderIcon(bool open)
{
    const QColor edge(0x8a, 0x6d, 0x1f), back(0xd8, 0xa8, 0x38), front(0xf0, 0xc8, 0x58);
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(edge);
    painter.setBrush(open ? back : front);
    painter.drawRect(1, 3, 5, 2);
    painter.drawRect(1, 4, 13, 9);
    if (open) {
        const QPoint flap[] = {{4, 7}, {15, 7}, {13, 13}, {1, 13}};
        painter.setBrush(front);
        painter.drawPolygon(flap, 4);
    }
    QIcon icon(pixmap);
    icon.addPixmap(pixmap, QIcon::Selected);  // the highlight would tint it otherwise
    return icon;
}

// Rows of the list's ItemHeight, whatever the font asks for, each moved in by its indent.
class RowDelegate : public QStyledItemDelegate {
public:
    explicit RowDelegate(TDirectoryListBox* list) : QStyledItemDelegate(list), list_(list) {}

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QSize size = QStyledItemDelegate::sizeHint(option, index);
        return {size.width() + index.data(IndentRole).toInt(), list_->ItemHeight()};
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem indented = option;
        indented.rect.setLeft(option.rect.left() + index.data(IndentRole).toInt());
        QStyledItemDelegate::paint(painter, indented, index);
    }

private:
    TDirectoryListBox* list_;
};

}  // namespace

// A name that is not UTF-8 most likely comes from a Latin-1 system: shown byte for byte as
// Latin-1, with the C1 control codes, which no font draws, as U+FFFD.
QString DisplayName(const std::string& name)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    QString shown = utf8(QByteArrayView(name));
    if (!utf8.hasError())
        return shown;
    shown = QString::fromLatin1(name);
    for (QChar& ch : shown)
        if (ch.unicode() >= 0x80 && ch.unicode() < 0xa0)
            ch = QChar::ReplacementCharacter;
    return shown;
}

// ---- TDirectoryListBox ----------------------------------------------------------------------

TDirectoryListBox::TDirectoryListBox(QWidget* parent)
    : QListWidget(parent), directory_(FullPath(".").value_or("/"))
{
    setItemDelegate(new RowDelegate(this));
    setIconSize(QSize(16, 16));
    setUniformItemSizes(true);
    Fill();
    connect(this, &QListWidget::itemActivated, this,
            [this](QListWidgetItem* item) { Application->Guard([&] { Enter(item); }); });
}

void TDirectoryListBox::SetDirectory(const AnsiString& path)
{
    if (path.empty())
        return;
    std::optional<std::string> target = FullPath(path);
    if (!target || !CanEnter(*target))
        throw EInOutError(FillIn(Tr("FileCtrl", "ディレクトリに移動できません: %1"), {path}));
    directory_ = *target;
    Fill();
    emit DirectoryChanged(NearestNamableFolder(directory_));
}

void TDirectoryListBox::SetItemHeight(int height)
{
    itemHeight_ = height;
    doItemsLayout();
}

void TDirectoryListBox::Fill()
{
    clear();
    setToolTip(DisplayPath(directory_));
    const std::vector<std::string> ancestry = Ancestry(directory_);
    const int depth = static_cast<int>(ancestry.size()) - 1;
    const int flushLevels = std::max(0, depth - MaxIndentLevels);
    auto indent = [flushLevels](int level) { return std::max(0, level - flushLevels) * IndentStep; };

    const QIcon open = FolderIcon(true);
    for (int level = 0; level <= depth; ++level)
        AddRow(ancestry[level], DisplayName(LastName(ancestry[level])), open, indent(level));
    QListWidgetItem* here = item(depth);
    const QIcon closed = FolderIcon(false);
    for (const Subfolder& subfolder : SortedSubfolders(directory_))
        AddRow(ChildPath(directory_, subfolder.name), subfolder.shown, closed, indent(depth + 1));

    setCurrentItem(here);
    scrollToItem(here, QAbstractItemView::PositionAtCenter);
}

void TDirectoryListBox::AddRow(const std::string& path, const QString& name, const QIcon& icon, int indent)
{
    auto* row = new QListWidgetItem(icon, name, this);
    row->setData(PathRole, QByteArray::fromStdString(path));
    row->setData(IndentRole, indent);
    row->setToolTip(DisplayPath(path));  // long names are cut short in the row
}

void TDirectoryListBox::Enter(QListWidgetItem* item)
{
    SetDirectory(item->data(PathRole).toByteArray().toStdString());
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
        path = QDir::cleanPath(QDir::current().absoluteFilePath(directory));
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
