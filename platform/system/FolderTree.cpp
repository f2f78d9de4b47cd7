#include "FolderTree.h"

#include <algorithm>
#include <cstdint>
#include <fcntl.h>
#include <iterator>
#include <linux/magic.h>
#include <optional>
#include <set>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>
#include <utility>

#include "DirectoryListing.h"

namespace {

using Listing = DirectoryListing;

// Not in every version of <linux/magic.h>.
constexpr std::uint32_t ConfigFsMagic = 0x62656570;
constexpr std::uint32_t FuseControlMagic = 0x65735543;
constexpr std::uint32_t MessageQueueMagic = 0x19800202;

// The kernel's own file systems, told by their statfs type: they hold no pictures, and proc
// alone lists every process with its own links back into the tree. devtmpfs is not among
// them, as it reports itself as tmpfs, where pictures may well be; its device files are
// passed on by name and never opened here. autofs is not either: it mounts the user's shares.
constexpr std::uint32_t PseudoFileSystems[] = {
    PROC_SUPER_MAGIC, SYSFS_MAGIC,      DEVPTS_SUPER_MAGIC, CGROUP_SUPER_MAGIC, CGROUP2_SUPER_MAGIC,
    SECURITYFS_MAGIC, DEBUGFS_MAGIC,    TRACEFS_MAGIC,      PSTOREFS_MAGIC,     BPF_FS_MAGIC,
    ConfigFsMagic,    FuseControlMagic, MessageQueueMagic,  HUGETLBFS_MAGIC,    BINFMTFS_MAGIC,
    SELINUX_MAGIC,    SMACK_MAGIC,      EFIVARFS_MAGIC,     NSFS_MAGIC,
};

bool OnPseudoFileSystem(int folder)
{
    struct statfs info {};
    if (fstatfs(folder, &info) != 0)
        return false;
    // The types are 32-bit numbers, whatever the width of f_type.
    const auto type = static_cast<std::uint32_t>(info.f_type);
    return std::find(std::begin(PseudoFileSystems), std::end(PseudoFileSystems), type) != std::end(PseudoFileSystems);
}

class TreeWalk {
public:
    explicit TreeWalk(FolderTreeVisitor& visitor) : visitor_(visitor) {}

    bool Start(const std::string& root)
    {
        Listing listing(opendir(root.empty() ? "." : root.c_str()));
        if (!listing)
            return false;
        const std::optional<struct stat> info = FirstVisit(listing.get());
        if (!info)
            return false;
        if (!OnPseudoFileSystem(dirfd(listing.get())))
            Visit(listing.get(), root, *info, 0);
        return true;
    }

private:
    // What fstat tells of the folder, remembered by device and inode; nothing when it was
    // entered before.
    std::optional<struct stat> FirstVisit(DIR* listing)
    {
        struct stat info {};
        if (fstat(dirfd(listing), &info) != 0 || !entered_.insert({info.st_dev, info.st_ino}).second)
            return std::nullopt;
        return info;
    }

    bool IsFolder(DIR* listing, const dirent* entry) const
    {
        if (entry->d_type == DT_DIR)
            return true;
        if (entry->d_type != DT_LNK && entry->d_type != DT_UNKNOWN)
            return false;
        struct stat info {};
        return fstatat(dirfd(listing), entry->d_name, &info, 0) == 0 && S_ISDIR(info.st_mode);
    }

    static std::string Below(const std::string& folder, const char* name)
    {
        return folder.empty() ? std::string(name) : folder + "/" + name;
    }

    void Visit(DIR* listing, const std::string& folder, const struct stat& info, int depth)
    {
        if (visitor_.Stopped())
            return;
        if (visitor_.Entered(folder, info)) {
            Walk(listing, folder, info.st_dev, depth);
            return;
        }
        if (depth >= MaxFolderDepth)
            return;
        for (const std::string& name : visitor_.Remembered(folder))
            if (!name.empty() && name[0] != '.' && name.find('/') == std::string::npos)
                Enter(listing, info.st_dev, name.c_str(), Below(folder, name.c_str()), depth + 1);
    }

    void Walk(DIR* listing, const std::string& folder, dev_t device, int depth)
    {
        while (const dirent* entry = readdir(listing)) {
            if (!IsFolder(listing, entry)) {
                visitor_.Found(folder, entry->d_name);
                continue;
            }
            if (entry->d_name[0] == '.' || depth >= MaxFolderDepth)
                continue;
            Enter(listing, device, entry->d_name, Below(folder, entry->d_name), depth + 1);
        }
    }

    // The file system can change only where a mount is crossed: there the device changes.
    void Enter(DIR* parent, dev_t parentDevice, const char* name, const std::string& path, int depth)
    {
        const int fd = openat(dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        Listing listing(fdopendir(fd));
        if (!listing) {
            close(fd);
            return;
        }
        const std::optional<struct stat> info = FirstVisit(listing.get());
        if (info && (info->st_dev == parentDevice || !OnPseudoFileSystem(fd)))
            Visit(listing.get(), path, *info, depth);
    }

    FolderTreeVisitor& visitor_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

// Every folder read, every entry passed on.
class FileVisitor : public FolderTreeVisitor {
public:
    explicit FileVisitor(const std::function<void(const std::string&, const char*)>& onFile) : onFile_(onFile) {}
    bool Entered(const std::string&, const struct stat&) override { return true; }
    void Found(const std::string& folder, const char* name) override { onFile_(folder, name); }
    std::vector<std::string> Remembered(const std::string&) override { return {}; }

private:
    const std::function<void(const std::string&, const char*)>& onFile_;
};

}  // namespace

bool WalkFolderTree(const std::string& root, const std::function<void(const std::string&, const char*)>& onFile)
{
    FileVisitor visitor(onFile);
    return TreeWalk(visitor).Start(root);
}

bool WalkFolderTree(const std::string& root, FolderTreeVisitor& visitor) { return TreeWalk(visitor).Start(root); }
