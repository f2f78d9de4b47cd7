// The catalogue's two passes over a folder of 100,000 files (half of them pictures),
// against one bare readdir pass over the same folder. Target: a ratio of at most 3.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "PanelEngine.h"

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

double BareReaddir(const std::string& dir)
{
    auto start = Clock::now();
    DIR* listing = opendir(dir.c_str());
    long entries = 0;
    while (readdir(listing))
        ++entries;
    closedir(listing);
    auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (entries < 0)
        std::puts("");
    return seconds;
}

double TwoPasses(const std::string& dir, int& catalogued)
{
    auto start = Clock::now();
    CatalogueProbe probe;
    probe.Build(dir);
    auto seconds = std::chrono::duration<double>(Clock::now() - start).count();
    catalogued = probe.FileCount;
    return seconds;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

}  // namespace

int main()
{
    const int files = 100000;
    std::string dir = (std::filesystem::temp_directory_path() / "qelm-catalogue-bench").string();
    std::filesystem::remove_all(dir);
    MakeFolder(dir, files);

    std::vector<double> bare, passes;
    int catalogued = 0;
    BareReaddir(dir);  // warm the directory cache for both
    for (int run = 0; run < 7; ++run) {
        bare.push_back(BareReaddir(dir));
        passes.push_back(TwoPasses(dir, catalogued));
    }
    double ratio = Median(passes) / Median(bare);
    std::printf("catalogue of %d files (%d pictures): two passes %.2f ms, bare readdir %.2f ms\n", files,
                catalogued, Median(passes) * 1e3, Median(bare) * 1e3);
    std::printf("ratio two passes / bare readdir: %.2f (target <= 3)\n", ratio);
    std::filesystem::remove_all(dir);
    return 0;
}
