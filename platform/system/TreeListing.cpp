/*
 * Records a folder tree as flat arrays, taking over from an earlier listing what has not changed,
 * and turns such a listing into bytes and back. During Walk, WalkFolderTree drives a ListingWalk:
 * Entered records a folder and decides whether it must be read, Found adds the files of a folder
 * that is read, and Remembered names the subfolders of one that is not. Folders and files refer to
 * folders by index, and a parent stands before its children. Parse reads the fields in the order
 * Serialise writes them and refuses bytes that break these links.
 */
#include "TreeListing.h"

#include <chrono>
#include <cstring>
#include <sys/stat.h>
#include <unordered_map>

#include "ByteReader.h"
#include "FolderTree.h"

namespace {

constexpr char Magic[] = "QELMTREE";
// Parse refuses any other number, so a change to the byte layout needs a new one.
constexpr std::uint32_t Version = 1;
// A folder changed this close to the time the listing was made may have changed again within
// the same tick of its file system's clock: it is read again next time.
constexpr std::int64_t ClockTick = std::int64_t{2'000'000'000};
// Names of all the files together stay addressable by 32 bits.
constexpr std::size_t MaxNameBytes = std::size_t{1} << 31;

std::int64_t Nanoseconds(const struct timespec& time) { return std::int64_t(time.tv_sec) * 1'000'000'000 + time.tv_nsec; }

// Wall-clock time, because Unchanged compares it with the modification times that stat gives.
std::int64_t Now()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

std::string Below(const std::string& folder, std::string_view name)
{
    // An empty folder gives the bare name: a slash in front would make it a path from the file
    // system's root.
    return folder.empty() ? std::string(name) : folder + "/" + std::string(name);
}

std::uint64_t Checksum(std::span<const unsigned char> bytes)
{
    // FNV-1a; the unsigned product wraps modulo 2^64 by design.
    std::uint64_t hash = 0xCBF29CE484222325u;
    for (unsigned char byte : bytes)
        hash = (hash ^ byte) * 0x100000001B3u;
    return hash;
}

class Writer {
public:
    void U8(std::uint8_t value) { bytes_.push_back(char(value)); }
    void U32(std::uint32_t value)
    {
        // Lowest byte first on any machine, as Parse reads it: 0x01020304 becomes 04 03 02 01.
        for (int i = 0; i < 4; ++i)
            bytes_.push_back(char(value >> (8 * i)));
    }
    void U64(std::uint64_t value)
    {
        U32(std::uint32_t(value));
        U32(std::uint32_t(value >> 32));
    }
    void Text(std::string_view text)
    {
        U32(std::uint32_t(text.size()));
        bytes_.append(text);
    }
    std::string Take()
    {
        // The sum is worked out before U64 appends it, so it covers everything except itself.
        // Moving the bytes out uses the writer up.
        U64(Checksum({reinterpret_cast<const unsigned char*>(bytes_.data()), bytes_.size()}));
        return std::move(bytes_);
    }
    std::string bytes_;
};

// A name of one folder level: what a walk can have entered.
bool FolderNameListed(std::string_view name)
{
    // The leading dot rules out "." and ".." as well as hidden folders; a slash would make the
    // name span several levels.
    return !name.empty() && name[0] != '.' && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

bool FileNameListed(std::string_view name)
{
    return !name.empty() && name.find('/') == std::string_view::npos && name.find('\0') == std::string_view::npos;
}

}  // namespace

// Builds the new listing as the walk goes, taking the folders that did not change from the
// previous one.
class ListingWalk : public FolderTreeVisitor {
public:
    ListingWalk(TreeListing& listing, const TreeListing::Options& options, const TreeListing* previous)
        : listing_(listing), options_(options), previous_(previous)
    {
        if (previous_)
            IndexPrevious();
    }

    bool Entered(const std::string& folder, const struct stat& info) override
    {
        const std::int64_t modified = Nanoseconds(info.st_mtim);
        std::uint32_t parent = TreeListing::NoFolder;
        if (!listing_.folders_.empty()) {
            // The parent is the path up to the last slash: "pics/a/b" looks up "pics/a". Under an
            // empty root, "a" has no slash and looks up the root's own empty path.
            const std::size_t slash = folder.rfind('/');
            const auto found = index_.find(slash == std::string::npos ? std::string() : folder.substr(0, slash));
            parent = found != index_.end() ? found->second : 0;
        }
        const auto index = std::uint32_t(listing_.folders_.size());
        listing_.folders_.push_back({folder, modified, parent});
        index_.emplace(folder, index);
        const std::uint32_t old = Unchanged(folder, modified);
        if (old == TreeListing::NoFolder)
            return true;
        // The files keep their order but get the folder's new index. They pass through neither
        // keep nor found and cost no stat, so previous should come from a walk with the same name
        // test.
        for (std::uint32_t i = fileStarts_[old]; i < fileStarts_[old + 1]; ++i) {
            const std::uint32_t file = filesByFolder_[i];
            listing_.AddFile(index, previous_->FileName(file), previous_->FileModified(file));
        }
        rememberedFrom_ = old;
        return false;
    }

    void Found(const std::string& folder, const char* name) override
    {
        if (options_.keep && !options_.keep(name))
            return;
        const auto found = index_.find(folder);
        if (found == index_.end())
            return;
        std::int64_t modified = 0;
        const std::string path = Below(folder, name);
        if (options_.withTimes) {
            struct stat info {};
            // A file that stat cannot reach stays in the listing, marked Unknown.
            modified = stat(path.c_str(), &info) == 0 ? Nanoseconds(info.st_mtim) : TreeListing::Unknown;
        }
        listing_.AddFile(found->second, name, modified);
        if (options_.found)
            options_.found(path, modified);
    }

    std::vector<std::string> Remembered(const std::string& folder) override
    {
        std::vector<std::string> names;
        const std::uint32_t old = rememberedFrom_;
        // The path is compared because rememberedFrom_ holds only the last folder taken over; for
        // any other folder there is nothing to tell.
        if (old == TreeListing::NoFolder || previous_->FolderAt(old).path != folder)
            return names;
        const std::size_t skip = folder.empty() ? 0 : folder.size() + 1;
        for (std::uint32_t child : children_[old])
            names.push_back(previous_->FolderAt(child).path.substr(skip));
        return names;
    }

    bool Stopped() override
    {
        // Once true it stays true and the caller's function is not asked again, so Walk can still
        // see the stop afterwards.
        stopped_ = stopped_ || (options_.stopped && options_.stopped());
        return stopped_;
    }
    bool WasStopped() const { return stopped_; }

private:
    void IndexPrevious()
    {
        const std::size_t folders = previous_->FolderCount();
        children_.resize(folders);
        for (std::uint32_t i = 0; i < folders; ++i) {
            const TreeListing::Folder& folder = previous_->FolderAt(i);
            previousIndex_.emplace(folder.path, i);
            if (folder.parent != TreeListing::NoFolder)
                children_[folder.parent].push_back(i);
        }
        // The files folder by folder, keeping their order: a counting sort.
        fileStarts_.assign(folders + 1, 0);
        // Each file is counted one slot beyond its folder, so that the running sum turns counts
        // into starts. Folders with 2, 0 and 3 files give 0 2 0 3, then 0 2 2 5: the last folder's
        // files lie from 2 up to, not including, 5.
        for (std::size_t i = 0; i < previous_->FileCount(); ++i)
            ++fileStarts_[previous_->FileFolder(i) + 1];
        for (std::size_t i = 1; i <= folders; ++i)
            fileStarts_[i] += fileStarts_[i - 1];
        filesByFolder_.resize(previous_->FileCount());
        // A copy to advance while filling, since Entered still needs the starts themselves.
        std::vector<std::uint32_t> next(fileStarts_.begin(), fileStarts_.end() - 1);
        for (std::size_t i = 0; i < previous_->FileCount(); ++i)
            filesByFolder_[next[previous_->FileFolder(i)]++] = std::uint32_t(i);
    }

    // The previous listing's folder of that path when it is known unchanged; NoFolder else.
    std::uint32_t Unchanged(const std::string& folder, std::int64_t modified) const
    {
        if (!previous_)
            return TreeListing::NoFolder;
        const auto found = previousIndex_.find(folder);
        if (found == previousIndex_.end())
            return TreeListing::NoFolder;
        const std::int64_t was = previous_->FolderAt(found->second).modified;
        // Any difference counts, an older time too. With ClockTick at 2 seconds and a listing made
        // at second 10, a folder changed at second 9 is read again even if its time is the same,
        // while one changed at second 7 is taken over.
        if (was != modified || was > previous_->madeAt_ - ClockTick)
            return TreeListing::NoFolder;
        return found->second;
    }

    TreeListing& listing_;
    const TreeListing::Options& options_;
    const TreeListing* previous_;
    std::unordered_map<std::string, std::uint32_t> index_;
    std::unordered_map<std::string, std::uint32_t> previousIndex_;
    std::vector<std::vector<std::uint32_t>> children_;
    std::vector<std::uint32_t> fileStarts_;
    std::vector<std::uint32_t> filesByFolder_;
    std::uint32_t rememberedFrom_ = TreeListing::NoFolder;
    bool stopped_ = false;
};

std::optional<TreeListing> TreeListing::Walk(const std::string& root, const Options& options,
                                             const TreeListing* previous)
{
    TreeListing listing;
    listing.root_ = root;
    listing.withTimes_ = options.withTimes;
    // Taken before any folder is read, so that a folder changed during the walk fails the test in
    // Unchanged next time.
    listing.madeAt_ = Now();
    if (previous && (previous->root_ != root || previous->withTimes_ != options.withTimes))
        previous = nullptr;
    ListingWalk walk(listing, options, previous);
    // A walk cut short gives nothing, as its partial listing would pass for a whole one.
    if (!WalkFolderTree(root, walk) || walk.WasStopped())
        return std::nullopt;
    return listing;
}

void TreeListing::AddFile(std::uint32_t folder, const char* name, std::int64_t modified)
{
    const std::size_t length = std::strlen(name);
    // A name beyond the limit is left out with its file, which keeps each start within 32 bits.
    // The arrays below grow together because one index serves them all.
    if (names_.size() + length + 1 > MaxNameBytes)
        return;
    nameStarts_.push_back(std::uint32_t(names_.size()));
    names_.append(name, length + 1);
    fileFolders_.push_back(folder);
    if (withTimes_)
        fileTimes_.push_back(modified);
}

std::string TreeListing::FilePath(std::size_t index) const
{
    return Below(folders_[fileFolders_[index]].path, FileName(index));
}

std::string TreeListing::Serialise() const
{
    Writer out;
    out.bytes_.append(Magic, sizeof Magic - 1);
    out.U32(Version);
    out.U8(withTimes_ ? 1 : 0);
    out.U64(std::uint64_t(madeAt_));
    out.Text(root_);
    out.U32(std::uint32_t(folders_.size()));
    for (const Folder& folder : folders_) {
        out.U32(folder.parent);
        out.U64(std::uint64_t(folder.modified));
        out.Text(folder.path);
    }
    out.U32(std::uint32_t(FileCount()));
    for (std::size_t i = 0; i < FileCount(); ++i) {
        out.U32(fileFolders_[i]);
        out.Text(FileName(i));
        if (withTimes_)
            out.U64(std::uint64_t(fileTimes_[i]));
    }
    return out.Take();
}

namespace {

std::optional<std::string_view> ReadText(ByteReader& in)
{
    const std::uint32_t length = in.U32();
    if (!in.Has(length))
        return std::nullopt;
    // The result is only a view; the callers copy what they keep.
    return in.Text(length);
}

}  // namespace

std::optional<TreeListing> TreeListing::Parse(std::span<const unsigned char> bytes, const std::string& root,
                                              bool withTimes)
{
    constexpr std::size_t ChecksumSize = 8;
    if (bytes.size() < ChecksumSize)
        return std::nullopt;
    const std::span<const unsigned char> body = bytes.first(bytes.size() - ChecksumSize);
    ByteReader sum(bytes.last(ChecksumSize), ByteOrder::LittleEndian);
    if (sum.U64() != Checksum(body))
        return std::nullopt;

    ByteReader in(body, ByteOrder::LittleEndian);
    if (in.Text(sizeof Magic - 1) != std::string_view(Magic) || in.U32() != Version || in.U8() != (withTimes ? 1 : 0))
        return std::nullopt;
    TreeListing listing;
    listing.withTimes_ = withTimes;
    listing.madeAt_ = std::int64_t(in.U64());
    const std::optional<std::string_view> listedRoot = ReadText(in);
    if (!listedRoot || *listedRoot != root)
        return std::nullopt;
    listing.root_ = root;
    // Folders come first, as ReadFiles checks its folder indexes against them. Bytes left over at
    // the end also refuse the listing.
    if (!listing.ReadFolders(in) || !listing.ReadFiles(in) || !in.AtEnd())
        return std::nullopt;
    return listing;
}

// Every count is bounded by the bytes that its records need at the least. Each folder lies
// below one read before it; the first is the root.
bool TreeListing::ReadFolders(ByteReader& in)
{
    const std::uint32_t folderCount = in.U32();
    // 16 is 4 bytes of parent, 8 of time and 4 of path length. Testing before the reserve keeps a
    // damaged count from asking for huge memory, and the 64-bit product cannot overflow.
    if (folderCount == 0 || !in.Has(std::uint64_t(folderCount) * 16))
        return false;
    folders_.reserve(folderCount);
    for (std::uint32_t i = 0; i < folderCount; ++i) {
        const std::uint32_t parent = in.U32();
        const auto modified = std::int64_t(in.U64());
        const std::optional<std::string_view> path = ReadText(in);
        if (!path)
            return false;
        // A parent below i has already been read, so folders_[parent] exists and no folder can be
        // its own ancestor.
        if (i == 0 ? parent != NoFolder || *path != root_ : parent >= i)
            return false;
        if (i > 0) {
            const std::string& above = folders_[parent].path;
            const std::size_t skip = above.empty() ? 0 : above.size() + 1;
            // The length is tested first, so the later accesses stay in range. Below "pics",
            // "pics/a" passes, "picsx/a" fails at the slash and "pics/a/b" fails as a name.
            if (path->size() <= skip || path->substr(0, above.size()) != above ||
                (!above.empty() && (*path)[above.size()] != '/') || !FolderNameListed(path->substr(skip)))
                return false;
        }
        folders_.push_back({std::string(*path), modified, parent});
    }
    return true;
}

bool TreeListing::ReadFiles(ByteReader& in)
{
    const std::uint32_t fileCount = in.U32();
    // The least a file takes: 4 bytes of folder, 4 of length, 1 of name and, with times, 8 more.
    if (!in.Has(std::uint64_t(fileCount) * (withTimes_ ? 17 : 9)))
        return false;
    nameStarts_.reserve(fileCount);
    fileFolders_.reserve(fileCount);
    for (std::uint32_t i = 0; i < fileCount; ++i) {
        const std::uint32_t folder = in.U32();
        const std::optional<std::string_view> name = ReadText(in);
        const auto modified = withTimes_ ? std::int64_t(in.U64()) : 0;
        // The limit is tested here too, because AddFile would drop the file silently where a
        // stored listing has to be refused.
        if (!name || folder >= folders_.size() || !FileNameListed(*name) ||
            names_.size() + name->size() + 1 > MaxNameBytes)
            return false;
        // The copy supplies the ending NUL that AddFile relies on and a view lacks.
        AddFile(folder, std::string(*name).c_str(), modified);
    }
    return true;
}
