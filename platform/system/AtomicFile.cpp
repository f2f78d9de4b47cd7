#include "AtomicFile.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <memory>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>

#include "DirectoryListing.h"
#include "RegularFile.h"

namespace {

bool WriteAll(int fd, std::string_view data)
{
    while (!data.empty()) {
        const ssize_t count = write(fd, data.data(), data.size());
        if (count < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data.remove_prefix(static_cast<size_t>(count));
    }
    return true;
}

std::string FolderOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string BaseNameOf(const std::string& path)
{
    const auto slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool IsFolder(const std::string& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Like "mkdir -p", with mode 0700 for every folder it makes.
bool MakeFolders(const std::string& folder)
{
    if (IsFolder(folder))
        return true;
    size_t end = 0;
    while (end != std::string::npos) {
        end = folder.find('/', end + 1);
        const std::string prefix = folder.substr(0, end);
        if (mkdir(prefix.c_str(), 0700) == 0)
            continue;
        if (errno != EEXIST)
            return false;
        if (!IsFolder(prefix)) {
            errno = ENOTDIR;
            return false;
        }
    }
    return true;
}

// A symbolic link to the file stays a link: the file it points at is replaced.
std::string FollowLink(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode))
        return path;
    char resolved[PATH_MAX];
    return realpath(path.c_str(), resolved) ? std::string(resolved) : path;
}

// 0, or the errno for what stands at path when it is neither missing nor a regular file; a
// symbolic link is not followed.
int NotARegularFileError(const std::string& path)
{
    struct stat info;
    if (lstat(path.c_str(), &info) != 0 || S_ISREG(info.st_mode))
        return 0;
    if (S_ISLNK(info.st_mode))
        return ELOOP;
    return S_ISDIR(info.st_mode) ? EISDIR : ENotRegularFile;
}

mode_t ModeFor(const std::string& target, unsigned newFileMode)
{
    struct stat info;
    if (stat(target.c_str(), &info) == 0)
        return info.st_mode & 07777;
    return static_cast<mode_t>(newFileMode & 07777);
}

// Full content on disk in the temporary file, then closed; false with errno set.
bool FillTemporary(FileDescriptor file, const std::string& content, mode_t mode)
{
    return WriteAll(file.Get(), content) && fchmod(file.Get(), mode) == 0 && fsync(file.Get()) == 0 &&
           file.Close();
}

// ---- left-over temporary files

constexpr char kTemporarySuffix[] = "XXXXXX";  // mkstemp's pattern: six letters or digits
constexpr std::time_t kStaleTemporaryAge = std::time_t{10} * 60;

std::string TemporaryPattern(const std::string& folder, const std::string& baseName)
{
    return folder + "/." + baseName + "." + kTemporarySuffix;
}

bool IsAsciiLetterOrDigit(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

// ".<name>." and six letters or digits: what our own temporary files of that file are called.
bool IsOurTemporaryName(std::string_view entry, const std::string& baseName)
{
    const std::string prefix = "." + baseName + ".";
    const size_t suffixLength = sizeof kTemporarySuffix - 1;
    return entry.size() == prefix.size() + suffixLength && entry.starts_with(prefix) &&
           std::all_of(entry.begin() + std::ptrdiff_t(prefix.size()), entry.end(), IsAsciiLetterOrDigit);
}

// A save that was killed between making its temporary file and the rename leaves the file
// behind. Such files of this file are removed: only regular files of ours (never a link, never
// what it points at) that nobody has written for ten minutes, far longer than any save takes.
void RemoveStaleTemporaries(const std::string& folder, const std::string& baseName)
{
    const DirectoryListing listing(opendir(folder.c_str()));
    if (!listing)
        return;
    const std::time_t now = std::time(nullptr);
    while (const dirent* entry = readdir(listing.get())) {
        if (!IsOurTemporaryName(entry->d_name, baseName))
            continue;
        struct stat info;
        if (fstatat(dirfd(listing.get()), entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(info.st_mode) && info.st_uid == geteuid() && now - info.st_mtime > kStaleTemporaryAge)
            unlinkat(dirfd(listing.get()), entry->d_name, 0);
    }
}

void SyncFolder(const std::string& folder)
{
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        fsync(fd);  // best effort: the rename has happened either way
        close(fd);
    }
}

// Writes target (a path that is no symbolic link, or one that may be replaced as a whole) through
// a temporary file beside it. The temporary file is made anew (O_EXCL), never through a link.
bool ReplaceThroughTemporary(const std::string& target, const std::string& content, mode_t mode)
{
    const std::string folder = FolderOf(target);
    if (!MakeFolders(folder))
        return false;
    RemoveStaleTemporaries(folder, BaseNameOf(target));
    std::string temporary = TemporaryPattern(folder, BaseNameOf(target));
    FileDescriptor file(mkostemp(temporary.data(), O_CLOEXEC | O_NOFOLLOW));
    if (!file.Valid())
        return false;
    if (!FillTemporary(std::move(file), content, mode) || rename(temporary.c_str(), target.c_str()) != 0) {
        const int error = errno;
        unlink(temporary.c_str());
        errno = error;
        return false;
    }
    SyncFolder(folder);
    return true;
}

}  // namespace

bool ReplaceFileAtomically(const std::string& path, const std::string& content, unsigned mode)
{
    const std::string target = FollowLink(path);
    return ReplaceThroughTemporary(target, content, ModeFor(target, mode));
}

bool ReplacePrivateFileAtomically(const std::string& path, const std::string& content)
{
    if (const int error = NotARegularFileError(path)) {
        errno = error;
        return false;
    }
    // A link planted after this look is replaced by the rename itself, not followed.
    return ReplaceThroughTemporary(path, content, S_IRUSR | S_IWUSR);
}
