// What the catalogue of a large recursive library costs in memory: a tree of 1,000,000
// camera-named pictures in 10,000 dated folders (empty files, so that the tree is cheap to
// make), listed by the library as the show lists it, and held as one show holds
// it. Prints the heap bytes a file, for each order, against the aim of 150.
// Usage: library_memory_bench [FILES]
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <cstdlib>
#include <filesystem>
#include <malloc.h>
#include <string>
#include <thread>
#include <unistd.h>

#include "PictureLibrary.h"

namespace {

constexpr double AimBytesAFile = 150;

// root/2024/MM-DD-n/IMG_2024MMDD_nnnnnn.jpg, a hundred files a folder.
void MakeTree(const std::string& root, int files)
{
    char folder[256], name[320];
    for (int i = 0; i < files; ++i) {
        const int folderIndex = i / 100;
        std::snprintf(folder, sizeof folder, "%s/2024/%02d-%02d-%d", root.c_str(), folderIndex % 12 + 1,
                      folderIndex / 12 % 28 + 1, folderIndex / 336);
        if (i % 100 == 0)
            std::filesystem::create_directories(folder);
        std::snprintf(name, sizeof name, "%s/IMG_2024%02d%02d_%06d.jpg", folder, folderIndex % 12 + 1,
                      folderIndex / 12 % 28 + 1, i);
        const int file = open(name, O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
        if (file < 0) {
            std::perror(name);
            std::exit(1);
        }
        close(file);
    }
}

// Chunks in use in every arena, and the large blocks that malloc maps on their own.
std::size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

void Measure(const std::string& root, TShowOrder order, const char* what)
{
    const std::size_t before = HeapInUse();
    {
        std::shared_ptr<TPictureLibrary> library = TPictureLibrary::For({root, {}, order});
        while (library->Listing())
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        TPictureLibrary::Reader reader;
        const TPictureLibrary::News news = library->Take(reader);
        const double bytes = double(HeapInUse() - before) / double(news.paths.size());
        std::printf("%-12s %zu files: %.1f bytes a file; ratio to the aim of %.0f: %.2f\n", what,
                    news.paths.size(), bytes, AimBytesAFile, bytes / AimBytesAFile);
    }
    // The worker may still hold its state for a moment after the library went.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
}

}  // namespace

int main(int argc, char** argv)
{
    const int files = argc > 1 ? std::atoi(argv[1]) : 1000000;
    const std::string work = (std::filesystem::temp_directory_path() / "qelm-library-memory").string();
    std::filesystem::remove_all(work);
    const std::string root = work + "/Pictures";
    MakeTree(root, files);
    setenv("XDG_CACHE_HOME", (work + "/cache").c_str(), 1);

    std::printf("catalogue memory, %s (the heap held by the listing a show keeps)\n", root.c_str());
    Measure(root, soRandom, "at random");
    Measure(root, soByName, "by name");
    Measure(root, soNewestFirst, "newest first");
    std::filesystem::remove_all(work);
    return 0;
}
