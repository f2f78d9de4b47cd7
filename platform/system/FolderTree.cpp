#include "FolderTree.h"

#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

#include "DirectoryListing.h"

namespace {

using Listing = DirectoryListing;

class TreeWalk {
public:
    explicit TreeWalk(const std::function<void(const std::string&, const char*)>& onFile) : onFile_(onFile) {}

    bool Start(const std::string& root)
    {
        Listing listing(opendir(root.empty() ? "." : root.c_str()));
        if (!listing || !FirstVisit(listing.get()))
            return false;
        Walk(listing.get(), root, 0);
        return true;
    }

private:
    // Remembers the folder; false when it was entered before.
    bool FirstVisit(DIR* listing)
    {
        struct stat info {};
        if (fstat(dirfd(listing), &info) != 0)
            return false;
        return entered_.insert({info.st_dev, info.st_ino}).second;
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

    void Walk(DIR* listing, const std::string& folder, int depth)
    {
        while (const dirent* entry = readdir(listing)) {
            if (!IsFolder(listing, entry)) {
                onFile_(folder, entry->d_name);
                continue;
            }
            if (entry->d_name[0] == '.' || depth >= MaxFolderDepth)
                continue;
            Enter(listing, entry->d_name, folder.empty() ? entry->d_name : folder + "/" + entry->d_name, depth + 1);
        }
    }

    void Enter(DIR* parent, const char* name, const std::string& path, int depth)
    {
        const int fd = openat(dirfd(parent), name, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0)
            return;
        Listing listing(fdopendir(fd));
        if (!listing) {
            close(fd);
            return;
        }
        if (FirstVisit(listing.get()))
            Walk(listing.get(), path, depth);
    }

    const std::function<void(const std::string&, const char*)>& onFile_;
    std::set<std::pair<dev_t, ino_t>> entered_;
};

}  // namespace

bool WalkFolderTree(const std::string& root, const std::function<void(const std::string&, const char*)>& onFile)
{
    return TreeWalk(onFile).Start(root);
}
