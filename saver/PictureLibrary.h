// The pictures of a folder and of every folder below it (Recursive=1), listed beside the show.
// A library may hold hundreds of thousands of photographs in thousands of folders, and walking
// them takes seconds (minutes on a network share): a worker thread walks while the show starts
// with the first picture found. What it found is remembered in the user's cache folder, so
// that the next run starts from it at once and then looks again only at the folders that
// changed; pictures gone leave the catalogue and new ones join.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "SettingsFile.h"

class TPictureLibrary {
public:
    struct Key {
        std::string root;                          // BitmapDir
        std::vector<std::string> otherExtensions;  // with AllFormats: the other picture names
        TShowOrder order;                          // by name and newest first come arranged

        bool operator==(const Key&) const = default;
    };

    // The library of these settings, shared by the shows of every monitor; its walk begins
    // when it is first asked for.
    static std::shared_ptr<TPictureLibrary> For(const Key& key);
    ~TPictureLibrary();
    TPictureLibrary(const TPictureLibrary&) = delete;
    TPictureLibrary& operator=(const TPictureLibrary&) = delete;

    // Where a show stands with the library: what it has been handed so far.
    struct Reader {
        std::uint64_t generation = 0;
        std::size_t taken = 0;
    };
    // What is new for one show since it last asked. The paths stay valid while `storage` is
    // kept.
    struct News {
        std::vector<char*> paths;  // to add to the show's catalogue, or the whole of it
        bool replaces = false;     // paths replace the catalogue the show has
        bool complete = false;     // the whole library is known (arranged, where the order asks)
        std::shared_ptr<const void> storage;
    };
    News Take(Reader& reader);
    // True while the walk may still find pictures.
    bool Listing() const;

    // Where the listing of these settings is remembered.
    static std::string CacheFile(const Key& key);

private:
    struct State;
    explicit TPictureLibrary(const Key& key);
    static void Work(const std::shared_ptr<State>& state);

    std::shared_ptr<State> state_;  // shared with the worker, which may outlive the library
};
