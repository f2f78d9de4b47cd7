// What a walk of a folder tree found: every folder it entered, with its modification time, and
// the files in them whose names passed a test. Kept between runs, it lets the next walk read
// again only the folders that changed since: a folder's modification time changes whenever an
// entry is added to it, removed from it or renamed in it.
#pragma once

#include <climits>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

class ByteReader;

class TreeListing {
public:
    static constexpr std::uint32_t NoFolder = ~std::uint32_t{0};
    // The time of a file that could not be looked at: before every other.
    static constexpr std::int64_t Unknown = INT64_MIN;

    struct Folder {
        std::string path;         // as WalkFolderTree names it: the root, root/sub, ...
        std::int64_t modified;    // nanoseconds since the epoch
        std::uint32_t parent;     // the folder it was entered from; NoFolder for the root
    };

    struct Options {
        // Which file names are kept.
        std::function<bool(const char* name)> keep;
        // Each kept file's modification time too: one stat per file of a folder read again.
        bool withTimes = false;
        // Asked between folders: true ends the walk, which then found nothing.
        std::function<bool()> stopped;
        // Each kept file as it is found in a folder read again, with its time (0 without times).
        std::function<void(const std::string& path, std::int64_t modified)> found;
    };

    // Walks root as WalkFolderTree does. With previous (a listing of the same root), a folder
    // whose modification time is as previous remembers it is not read again: its files and
    // subfolders are taken from previous, unless the folder was changed so close to the time
    // previous was made that a change could hide in the same tick of the clock. Nothing when
    // root cannot be listed or the walk was stopped.
    static std::optional<TreeListing> Walk(const std::string& root, const Options& options,
                                           const TreeListing* previous = nullptr);

    const std::string& Root() const { return root_; }
    bool WithTimes() const { return withTimes_; }
    std::size_t FolderCount() const { return folders_.size(); }
    const Folder& FolderAt(std::size_t index) const { return folders_[index]; }
    std::size_t FileCount() const { return fileFolders_.size(); }
    const char* FileName(std::size_t index) const { return names_.data() + nameStarts_[index]; }
    std::uint32_t FileFolder(std::size_t index) const { return fileFolders_[index]; }
    // 0 when the listing was made without times.
    std::int64_t FileModified(std::size_t index) const { return withTimes_ ? fileTimes_[index] : 0; }
    std::string FilePath(std::size_t index) const;

    // The listing as bytes, for a file; and back. Parse checks every field and a checksum, and
    // gives nothing for bytes that are not a listing of that root made by this kind of walk.
    std::string Serialise() const;
    static std::optional<TreeListing> Parse(std::span<const unsigned char> bytes, const std::string& root,
                                            bool withTimes);

private:
    friend class ListingWalk;
    bool ReadFolders(ByteReader& in);
    bool ReadFiles(ByteReader& in);
    void AddFile(std::uint32_t folder, const char* name, std::int64_t modified);

    std::string root_;
    bool withTimes_ = false;
    std::int64_t madeAt_ = 0;  // when the walk began, nanoseconds since the epoch
    std::vector<Folder> folders_;
    std::string names_;  // every file's name, each ended by a NUL
    std::vector<std::uint32_t> nameStarts_;
    std::vector<std::uint32_t> fileFolders_;
    std::vector<std::int64_t> fileTimes_;  // with times only
};
