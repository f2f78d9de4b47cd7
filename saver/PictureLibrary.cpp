#include "PictureLibrary.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "AtomicFile.h"
#include "Log.h"
#include "PanelEngine.h"
#include "RegularFile.h"
#include "TreeListing.h"
#include "UserFolders.h"

namespace {

// Far above the listing of a million photographs (about 30 MB).
constexpr std::size_t MaxRememberedBytes = std::size_t{256} << 20;

// Paths in blocks that never move, so that shows can point into them while more are added.
class PathStore {
public:
    char* Add(std::string_view path)
    {
        const std::size_t size = path.size() + 1;
        if (size > BlockSize - used_) {
            blocks_.push_back(std::make_unique<char[]>(std::max(size, BlockSize)));
            used_ = 0;
        }
        char* stored = blocks_.back().get() + used_;
        std::memcpy(stored, path.data(), path.size());
        stored[path.size()] = '\0';
        used_ = size >= BlockSize ? BlockSize : used_ + size;
        return stored;
    }

private:
    static constexpr std::size_t BlockSize = std::size_t{1} << 20;
    std::vector<std::unique_ptr<char[]>> blocks_;
    std::size_t used_ = BlockSize;
};

// One catalogue as the library hands it out; the first walk's grows as it finds pictures.
struct Catalogue {
    PathStore store;
    std::vector<char*> paths;
};

bool ByName(const char* a, const char* b) { return std::strcmp(a, b) < 0; }

// The listing's files as a catalogue: by name or newest first where the order asks (as the
// show would arrange a flat folder's), else as the walk found them.
std::shared_ptr<Catalogue> CatalogueOf(const TreeListing& listing, TShowOrder order)
{
    auto catalogue = std::make_shared<Catalogue>();
    std::vector<std::pair<std::int64_t, char*>> dated;
    for (std::size_t i = 0; i < listing.FileCount(); ++i) {
        char* path = catalogue->store.Add(listing.FilePath(i));
        catalogue->paths.push_back(path);
        if (order == soNewestFirst)
            dated.emplace_back(listing.FileModified(i), path);
    }
    if (order == soByName)
        std::sort(catalogue->paths.begin(), catalogue->paths.end(), ByName);
    if (order == soNewestFirst) {
        std::sort(dated.begin(), dated.end(), [](const auto& a, const auto& b) {
            return a.first != b.first ? a.first > b.first : ByName(a.second, b.second);
        });
        for (std::size_t i = 0; i < dated.size(); ++i)
            catalogue->paths[i] = dated[i].second;
    }
    return catalogue;
}

bool SameFiles(const TreeListing& a, const TreeListing& b)
{
    if (a.FileCount() != b.FileCount() || a.FolderCount() != b.FolderCount())
        return false;
    for (std::size_t i = 0; i < a.FileCount(); ++i)
        if (a.FileFolder(i) != b.FileFolder(i) || std::strcmp(a.FileName(i), b.FileName(i)) != 0 ||
            a.FileModified(i) != b.FileModified(i))
            return false;
    for (std::size_t i = 0; i < a.FolderCount(); ++i)
        if (a.FolderAt(i).path != b.FolderAt(i).path)
            return false;
    return true;
}

std::uint64_t Fnv(std::string_view text, std::uint64_t hash = 0xCBF29CE484222325u)
{
    for (unsigned char c : text)
        hash = (hash ^ c) * 0x100000001B3u;
    return hash;
}

}  // namespace

struct TPictureLibrary::State {
    explicit State(Key settings) : key(std::move(settings)) {}

    const Key key;
    std::atomic<bool> stop{false};
    mutable std::mutex lock;  // guards what follows
    std::uint64_t generation = 1;
    std::shared_ptr<Catalogue> current = std::make_shared<Catalogue>();
    bool complete = false;
    bool listing = true;

    // From the worker.
    void Append(const std::string& path)
    {
        const std::lock_guard<std::mutex> guard(lock);
        current->paths.push_back(current->store.Add(path));
    }
    void Publish(std::shared_ptr<Catalogue> catalogue)
    {
        const std::lock_guard<std::mutex> guard(lock);
        current = std::move(catalogue);
        ++generation;
        complete = true;
    }
    void Finish(bool completes)
    {
        const std::lock_guard<std::mutex> guard(lock);
        complete = complete || completes;
        listing = false;
    }
};

namespace {

std::optional<TreeListing> ReadRemembered(const std::string& file, const TPictureLibrary::Key& key)
{
    std::string bytes;
    if (!ReadRegularFile(file, bytes, Links::Follow, MaxRememberedBytes)) {
        if (errno != ENOENT && errno != ENOTDIR)
            LogLine("the remembered catalogue " + file + " cannot be read (" + FileErrorText(errno) +
                    "); the folders are listed again");
        return std::nullopt;
    }
    std::optional<TreeListing> listing =
        TreeListing::Parse({reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()}, key.root,
                           key.order == soNewestFirst);
    if (!listing)
        LogLine("the remembered catalogue " + file + " is damaged or not of these settings; the folders are listed again");
    return listing;
}

}  // namespace

// The listing remembered, or the walk again: the catalogue first from what was remembered, at
// once; then the walk, which reads again only the folders that changed, and whose catalogue
// replaces the remembered one where it differs; then the new listing remembered.
void TPictureLibrary::Work(const std::shared_ptr<State>& state)
{
    const Key& key = state->key;
    const std::string file = CacheFile(key);
    std::optional<TreeListing> remembered = ReadRemembered(file, key);
    if (remembered)
        state->Publish(CatalogueOf(*remembered, key.order));

    TreeListing::Options options;
    options.keep = [&key](const char* name) { return IsPictureName(name, key.otherExtensions); };
    options.withTimes = key.order == soNewestFirst;
    options.stopped = [&state] { return state->stop.load(); };
    if (!remembered)
        options.found = [&state](const std::string& path, std::int64_t) { state->Append(path); };
    std::optional<TreeListing> listing = TreeListing::Walk(key.root, options, remembered ? &*remembered : nullptr);
    if (state->stop)
        return;
    if (!listing) {
        // The folder cannot be listed (now): no pictures, as for a flat folder; what was
        // remembered stays for a run that finds it again.
        state->Publish(std::make_shared<Catalogue>());
        state->Finish(true);
        return;
    }
    const bool arranged = key.order == soByName || key.order == soNewestFirst;
    if (remembered ? !SameFiles(*listing, *remembered) : arranged)
        state->Publish(CatalogueOf(*listing, key.order));
    remembered.reset();
    if (!ReplacePrivateFileAtomically(file, listing->Serialise()))
        LogLine("the catalogue cannot be remembered in " + file + " (" + FileErrorText(errno) + ")");
    state->Finish(true);
}

namespace {

std::vector<std::pair<TPictureLibrary::Key, std::weak_ptr<TPictureLibrary>>>& Libraries()
{
    static std::vector<std::pair<TPictureLibrary::Key, std::weak_ptr<TPictureLibrary>>> libraries;
    return libraries;
}

}  // namespace

std::shared_ptr<TPictureLibrary> TPictureLibrary::For(const Key& key)
{
    auto& libraries = Libraries();
    std::erase_if(libraries, [](const auto& entry) { return entry.second.expired(); });
    for (const auto& [known, library] : libraries)
        if (known == key)
            return library.lock();
    std::shared_ptr<TPictureLibrary> library(new TPictureLibrary(key));
    libraries.emplace_back(key, library);
    return library;
}

// The worker keeps the state it shares: a walk stuck on a folder that does not answer (a
// network share gone) never holds up the program's end.
TPictureLibrary::TPictureLibrary(const Key& key) : state_(std::make_shared<State>(key))
{
    std::thread([state = state_] { Work(state); }).detach();
}

TPictureLibrary::~TPictureLibrary() { state_->stop = true; }

TPictureLibrary::News TPictureLibrary::Take(Reader& reader)
{
    const std::lock_guard<std::mutex> guard(state_->lock);
    News news;
    news.complete = state_->complete;
    news.storage = state_->current;
    if (reader.generation != state_->generation) {
        news.replaces = true;
        reader.generation = state_->generation;
        reader.taken = 0;
    }
    const std::vector<char*>& paths = state_->current->paths;
    news.paths.assign(paths.begin() + std::ptrdiff_t(reader.taken), paths.end());
    reader.taken = paths.size();
    return news;
}

bool TPictureLibrary::Listing() const
{
    const std::lock_guard<std::mutex> guard(state_->lock);
    return state_->listing;
}

std::string TPictureLibrary::CacheFile(const Key& key)
{
    std::uint64_t hash = Fnv(key.root);
    for (const std::string& extension : key.otherExtensions)
        hash = Fnv(std::string_view("\0", 1), Fnv(extension, hash));
    hash = Fnv(key.order == soNewestFirst ? "times" : "names", hash);
    char name[40];
    std::snprintf(name, sizeof name, "catalogue-%016llx", static_cast<unsigned long long>(hash));
    return CacheFolder() + "/" + name;
}
