// A folder and the folders below it, listed in one pass: the subfolders of a picture folder
// (dated folders of a camera's photographs, say).
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <vector>

// The deepest level below the top that is entered: far beyond any real collection, and a
// bound on the folders held open at once.
constexpr int MaxFolderDepth = 32;

// Calls onFile(folder, name) for every entry of root and of the folders below it that is not
// a folder, in each folder's listing order, a subfolder's entries where the subfolder is
// listed. folder is root itself for root's own entries (an empty root lists the current folder)
// and root/sub/... below it; name is the entry's name as listed. Folders are entered, never
// passed on: not those whose name starts with "." (hidden ones, and "." and ".."), none twice
// (a link back up, or two links to one folder, by device and inode), none deeper than
// MaxFolderDepth below root, and none on one of the kernel's own file systems (proc, sysfs,
// cgroup, debugfs, ...; a root on one lists nothing). A link to a folder is followed; other
// entries are passed on without a look at them where the file system tells their kind in the
// listing. A folder that cannot be opened is passed over. False when root itself cannot be
// listed.
bool WalkFolderTree(const std::string& root,
                    const std::function<void(const std::string& folder, const char* name)>& onFile);

// The same walk, told folder by folder to a visitor that may answer a folder from what it
// remembers of it instead of having its listing read again.
class FolderTreeVisitor {
public:
    virtual ~FolderTreeVisitor() = default;
    // A folder entered (root first, each before what lies below it), with what fstat tells of
    // it. True: its listing is read (Found for its entries, and its subfolders entered); false:
    // the visitor knows its entries as they were, and Remembered names the subfolders to enter.
    virtual bool Entered(const std::string& folder, const struct stat& info) = 0;
    // An entry that is not a folder, of a folder whose listing is read.
    virtual void Found(const std::string& folder, const char* name) = 0;
    // The subfolders' names of a folder that is not read, as they were entered before.
    virtual std::vector<std::string> Remembered(const std::string& folder) = 0;
    // Asked before each folder: true ends the walk there.
    virtual bool Stopped() { return false; }
};
bool WalkFolderTree(const std::string& root, FolderTreeVisitor& visitor);
