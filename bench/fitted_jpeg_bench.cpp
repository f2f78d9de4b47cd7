// A camera's 12000 × 8000 JPEG shown fitted on a 1920 × 1080 monitor: what loading it costs
// when libjpeg decodes it at the scale it is shown (then reduces smoothly to 1620 × 1080),
// against a full-size decode followed by the same reduction. Every case runs in a process of
// its own (Qt on its offscreen platform, as the saver's), which reports its time and its
// peak resident memory (VmHWM); the median of three runs of each, alternating.
// Targets: the show's peak below 100 MB, the scaled load at most a third of the full one.
// Usage: fitted_jpeg_bench [WIDTH HEIGHT]
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include "BenchSupport.h"
#include "PhotoFile.h"
#include "SmoothStretch.h"

namespace {

constexpr int MonitorWidth = 1920;
constexpr int MonitorHeight = 1080;
constexpr int Runs = 3;

// User and system time of the whole process, the decoding thread included.
double ProcessorSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// One case, in this (child) process: prints "<seconds> <processor seconds> <peak kB> <w>x<h>".
int RunCase(int argc, char** argv, const std::string& kind, const std::string& path)
{
    bench::Stage stage(argc, argv);
    TSize shown{0, 0};
    const auto start = bench::Clock::now();
    const double processorStart = ProcessorSeconds();
    if (kind == "none") {
        stage.WriteSettings({{"BitmapDir", stage.Folder("empty")}});
        bench::Show show(MonitorWidth, MonitorHeight);
    } else if (kind == "show") {
        stage.WriteSettings({{"BitmapDir", std::filesystem::path(path).parent_path().string()}, {"Fit", "1"}});
        bench::Show show(MonitorWidth, MonitorHeight);
        show.engine().PreparePicture();
        shown = {show.engine().SourceImage->Width(), show.engine().SourceImage->Height()};
    } else {
        PictureRequest request;
        if (kind == "scaled")
            request.neededSize = [](int width, int height) {
                return bench::FittedSize(MonitorWidth, MonitorHeight, width, height);
            };
        TPicture picture;
        picture.LoadFromFile(path, request);
        shown = bench::FittedSize(MonitorWidth, MonitorHeight, picture.FullSize().cx, picture.FullSize().cy);
        TBitmap* bitmap = picture.Bitmap();
        SmoothStretch(bitmap, TRect(0, 0, bitmap->Width(), bitmap->Height()), shown.cx, shown.cy);
    }
    std::printf("%.6f %.6f %ld %dx%d\n", bench::Seconds(start), ProcessorSeconds() - processorStart,
                bench::PeakKilobytes(), shown.cx, shown.cy);
    return 0;
}

struct Outcome {
    double seconds;
    double processorSeconds;
    long peakKilobytes;
    std::string size;
};

Outcome Spawn(const char* self, const std::string& kind, const std::string& path)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    const char* arguments[] = {self, "case", kind.c_str(), path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawn(&child, self, &actions, nullptr, const_cast<char**>(arguments), environ) != 0)
        std::exit(1);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    close(out[0]);
    int status = 0;
    waitpid(child, &status, 0);
    Outcome outcome{};
    char size[64] = {};
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        std::sscanf(text.c_str(), "%lf %lf %ld %63s", &outcome.seconds, &outcome.processorSeconds,
                    &outcome.peakKilobytes, size) != 4) {
        std::fprintf(stderr, "case %s failed: %s\n", kind.c_str(), text.c_str());
        std::exit(1);
    }
    outcome.size = size;
    return outcome;
}

struct Figures {
    std::vector<double> seconds, processorSeconds, peakMegabytes;
    std::string size;

    void Add(const Outcome& outcome)
    {
        seconds.push_back(outcome.seconds);
        processorSeconds.push_back(outcome.processorSeconds);
        peakMegabytes.push_back(double(outcome.peakKilobytes) / 1024);
        size = outcome.size;
    }
    double Seconds() const { return bench::Median(seconds); }
    double ProcessorSeconds() const { return bench::Median(processorSeconds); }
    double Peak() const { return bench::Median(peakMegabytes); }
    void Print(const char* what) const
    {
        std::printf("%-34s %8.1f ms (processor %8.1f ms), peak %6.1f MB, shown %s\n", what, Seconds() * 1e3,
                    ProcessorSeconds() * 1e3, Peak(), size.c_str());
    }
};

// djpeg to /dev/null, its processor time: how much of a decode is the entropy decoding that
// no scale spares (at 1/8 only the DC coefficients are used, but every code is still read).
double DjpegProcessorSeconds(const std::string& path, const char* scale)
{
    const char* arguments[] = {"djpeg", "-scale", scale, "-outfile", "/dev/null", path.c_str(), nullptr};
    pid_t child = 0;
    if (posix_spawnp(&child, "djpeg", nullptr, nullptr, const_cast<char**>(arguments), environ) != 0) {
        std::fprintf(stderr, "cannot run djpeg (package libjpeg-turbo-progs)\n");
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    return double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::string(argv[1]) == "case") {
        try {
            return RunCase(1, argv, argv[2], argv[3]);
        } catch (const Exception& e) {
            std::printf("%s\n", e.what());
            return 1;
        }
    }
    const int width = argc > 2 ? std::atoi(argv[1]) : 12000;
    const int height = argc > 2 ? std::atoi(argv[2]) : 8000;
    const std::string folder = (std::filesystem::temp_directory_path() / ("qelm-fit-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    const std::string path = folder + "/photo.jpg";
    bench::WritePhoto(path, width, height);

    const std::vector<std::string> kinds = {"none", "full", "scaled", "show"};
    std::map<std::string, Figures> figures;
    Spawn(argv[0], "scaled", path);  // warm-up: the file in the page cache
    std::vector<double> djpegFull, djpegEighth;
    for (int run = 0; run < Runs; ++run) {
        for (const std::string& kind : kinds)
            figures[kind].Add(Spawn(argv[0], kind, path));
        djpegFull.push_back(DjpegProcessorSeconds(path, "1/1"));
        djpegEighth.push_back(DjpegProcessorSeconds(path, "1/8"));
    }
    std::filesystem::remove_all(folder);

    std::printf("%d x %d JPEG, quality 90, fitted on %d x %d; median of %d runs, each in a process of its own\n",
                width, height, MonitorWidth, MonitorHeight, Runs);
    figures["none"].Print("no picture (Qt and the saver):");
    figures["full"].Print("full decode + smooth reduction:");
    figures["scaled"].Print("scaled decode + smooth reduction:");
    figures["show"].Print("the show with Fit=1 (PreparePicture):");
    const Figures& full = figures["full"];
    const Figures& scaled = figures["scaled"];
    std::printf("ratio scaled / full: time %.2f, processor time %.2f (target <= 0.33), peak %.2f\n",
                scaled.Seconds() / full.Seconds(), scaled.ProcessorSeconds() / full.ProcessorSeconds(),
                scaled.Peak() / full.Peak());
    std::printf("the show's peak: %.1f MB (target < 100 MB)\n", figures["show"].Peak());
    std::printf("djpeg processor time: full %.1f ms, at 1/8 %.1f ms (%.0f %%: the entropy decoding, which no "
                "scale spares)\n",
                bench::Median(djpegFull) * 1e3, bench::Median(djpegEighth) * 1e3,
                bench::Median(djpegEighth) / bench::Median(djpegFull) * 100);
    return 0;
}
