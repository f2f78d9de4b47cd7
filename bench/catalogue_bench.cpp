// The catalogue's two passes over a folder of 100,000 files (half of them pictures),
// against one bare readdir pass over the same folder; and with Recursive, the library's walk
// over the same files in 100 dated subfolders against one bare readdir pass over each of them.
// Target: a ratio of at most 3 for both.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "PanelEngine.h"
#include "TreeListing.h"

namespace {

using Clock = std::chrono::steady_clock;

class CatalogueProbe : public TPanelEngine {
public:
    CatalogueProbe() : TPanelEngine(nullptr, TRect(0, 0, 0, 0)) {}
    void Build(const std::string& dir)
    {
        std::snprintf(BitmapDir, sizeof BitmapDir, "%s", dir.c_str());
        DIR* listing = opendir(dir.c_str());
        int count = CountPictures(listing);
        rewinddir(listing);
        FileNames = new char*[count];
        FillCatalogue(listing, count);
        closedir(listing);
    }
};

// What the library of a Recursive show walks, without the worker thread around it.
int WalkBelow(const std::string& dir)
{
    TreeListing::Options options;
    options.keep = [](const char* name) { return IsPictureName(name); };
    const std::optional<TreeListing> listing = TreeListing::Walk(dir, options);
    return listing ? int(listing->FileCount()) : 0;
}

void MakeFolder(const std::string& dir, int files)
{
    std::filesystem::create_directories(dir);
    const char* kinds[] = {"holiday_%06d.jpg", "notes_%06d.txt", "scan_%06d.BMP", "data_%06d.csv"};
    char name[64];
    for (int i = 0; i < files; ++i) {
        std::snprintf(name, sizeof name, kinds[i % 4], i);
        int fd = open((dir + "/" + name).c_str(), O_CREAT | O_WRONLY, 0644);
        if (fd >= 0)
            close(fd);
    }
}

// The same files in folders of a hundred days: dir/2024/001 ... dir/2024/100.
std::vector<std::string> MakeTree(const std::string& dir, int files)
{
    std::vector<std::string> folders;
    char name[32];
    for (int day = 1; day <= 100; ++day) {
        std::snprintf(name, sizeof name, "/2024/%03d", day);
        folders.push_back(dir + name);
        MakeFolder(folders.back(), files / 100);
    }
    return folders;
}

// One readdir pass over each folder, as the least any listing of the tree costs.
double BareReaddir(const std::vector<std::string>& folders)
{
    auto start = Clock::now();
    long entries = 0;
    for (const std::string& dir : folders) {
        DIR* listing = opendir(dir.c_str());
        while (readdir(listing))
            ++entries;
        closedir(listing);
    }
    auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (entries < 0)
        std::puts("");
    return seconds;
}

double TwoPasses(const std::string& dir, bool recursive, int& catalogued)
{
    auto start = Clock::now();
    if (recursive) {
        catalogued = WalkBelow(dir);
    } else {
        CatalogueProbe probe;
        probe.Build(dir);
        catalogued = probe.FileCount;
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Median times and their ratio for the catalogue of dir against bare readdir over folders.
void Measure(const char* what, const std::string& dir, const std::vector<std::string>& folders, bool recursive)
{
    std::vector<double> bare, passes;
    int catalogued = 0;
    BareReaddir(folders);  // warm the directory cache for both
    for (int run = 0; run < 7; ++run) {
        bare.push_back(BareReaddir(folders));
        passes.push_back(TwoPasses(dir, recursive, catalogued));
    }
    double ratio = Median(passes) / Median(bare);
    std::printf("%s: %d pictures, two passes %.2f ms, bare readdir %.2f ms\n", what, catalogued,
                Median(passes) * 1e3, Median(bare) * 1e3);
    std::printf("%s: ratio two passes / bare readdir: %.2f (target <= 3)\n", what, ratio);
}

}  // namespace

int main()
{
    const int files = 100000;
    std::string root = (std::filesystem::temp_directory_path() / "qelm-catalogue-bench").string();
    std::filesystem::remove_all(root);
    MakeFolder(root + "/flat", files);
    const std::vector<std::string> tree = MakeTree(root + "/tree", files);

    Measure("one folder of 100000 files", root + "/flat", {root + "/flat"}, false);
    Measure("one folder of 100000 files, Recursive=1", root + "/flat", {root + "/flat"}, true);
    Measure("100 subfolders of 1000 files, Recursive=1", root + "/tree", tree, true);
    std::filesystem::remove_all(root);
    return 0;
}
