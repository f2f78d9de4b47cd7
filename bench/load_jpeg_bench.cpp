// How long a large photograph takes on the road into SourceImage (TPicture::LoadFromFile, then
// the image's bitmap takes the graphic), against libjpeg-turbo's own djpeg on the same file.
// Prints the median of five runs of each and the ratio ours / djpeg. The runs alternate, so
// that whatever else the machine does weighs on both sides alike.
// Usage: load_jpeg_bench            the 6000 × 4000 photograph
//        load_jpeg_bench largest    the largest picture we agree to decode, a progressive JPEG of
//                                   10000 × 10000, once: its processor time against the budget
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <jpeglib.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ
#include <vector>

#include "ExtCtrls.h"
#include "PhotoFile.h"
#include "PictureMemory.h"

namespace {

constexpr int PhotoWidth = 6000;
constexpr int PhotoHeight = 4000;
constexpr int LargestSide = 10000;
constexpr int Runs = 5;

void WritePhoto(const std::string& path, int width = PhotoWidth, int height = PhotoHeight, bool progressive = false)
{
    bench::WritePhoto(path, width, height, progressive);
}

template <typename Step>
double Seconds(Step step)
{
    const auto start = std::chrono::steady_clock::now();
    step();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

std::string Listed(const std::vector<double>& seconds)
{
    std::string text;
    for (double s : seconds)
        text += " " + std::to_string(std::lround(s * 1e3));
    return text;
}

void LoadIntoImage(TImage& image, const std::string& path, int width = PhotoWidth, int height = PhotoHeight)
{
    TPicture picture;
    picture.LoadFromFile(path);
    image.Picture()->Bitmap()->Assign(picture.Graphic());
    if (image.Width() != width || image.Height() != height) {
        std::fprintf(stderr, "decoded %d x %d\n", image.Width(), image.Height());
        std::exit(1);
    }
}

// djpeg writes its default PPM output to /dev/null: the whole decode, nothing kept.
void RunDjpeg(const std::string& path)
{
    const char* arguments[] = {"djpeg", "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "djpeg", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
        std::fprintf(stderr, "cannot run djpeg (package libjpeg-turbo-progs)\n");
        std::exit(1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "djpeg failed\n");
        std::exit(1);
    }
}

struct TempFolder {
    TempFolder() : path((std::filesystem::temp_directory_path() / "qelm-bench-XXXXXX").string())
    {
        if (!mkdtemp(path.data()))
            std::exit(1);
    }
    ~TempFolder() { std::filesystem::remove_all(path); }
    std::string path;
};

double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// A good picture must stay well inside the budget after which a decode counts as damaged.
int MeasureLargest(const std::string& folder)
{
    const std::string path = folder + "/largest.jpg";
    WritePhoto(path, LargestSide, LargestSide, true);
    TImage image(nullptr);
    image.SetAutoSize(true);
    const double processorBefore = ProcessorSeconds();
    const double seconds = Seconds([&] { LoadIntoImage(image, path, LargestSide, LargestSide); });
    const double processor = ProcessorSeconds() - processorBefore;
    const double budget = std::chrono::duration<double>(DecodeTimeBudget).count();
    std::printf("%d x %d progressive JPEG, quality 90, %.1f MB, loaded once\n", LargestSide, LargestSide,
                double(std::filesystem::file_size(path)) / 1e6);
    std::printf("LoadFromFile + Assign: %8.1f ms, processor time %.2f s of the %.0f s budget (%.0f %%)\n",
                seconds * 1e3, processor, budget, processor / budget * 100);
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    const TempFolder folder;
    if (argc > 1 && std::string(argv[1]) == "largest") {
        try {
            return MeasureLargest(folder.path);
        } catch (const Exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 1;
        }
    }
    const std::string path = folder.path + "/photo.jpg";
    WritePhoto(path);

    TImage image(nullptr);
    image.SetAutoSize(true);
    try {
        LoadIntoImage(image, path);  // warm-up: the file in the page cache, the code paged in
        RunDjpeg(path);
        std::vector<double> oursRuns, djpegRuns;
        for (int run = 0; run < Runs; ++run) {
            oursRuns.push_back(Seconds([&] { LoadIntoImage(image, path); }));
            djpegRuns.push_back(Seconds([&] { RunDjpeg(path); }));
        }
        const double ours = Median(oursRuns);
        const double djpeg = Median(djpegRuns);
        std::printf("%d x %d JPEG, quality 90, %.1f MB; median of %d runs\n", PhotoWidth, PhotoHeight,
                    double(std::filesystem::file_size(path)) / 1e6, Runs);
        std::printf("LoadFromFile + Assign: %8.1f ms  (runs:%s)\n", ours * 1e3, Listed(oursRuns).c_str());
        std::printf("djpeg to /dev/null:    %8.1f ms  (runs:%s)\n", djpeg * 1e3, Listed(djpegRuns).c_str());
        std::printf("ratio ours / djpeg:    %8.2f\n", ours / djpeg);
        // Above the bound every load maps fresh memory, and its page faults weigh on the ratio.
        std::printf("spare picture buffer kept up to %.1f MB; this picture takes %.1f MB\n",
                    double(SpareBufferLimit()) / 1e6, double(PhotoWidth) * PhotoHeight * 4 / 1e6);
    } catch (const Exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
