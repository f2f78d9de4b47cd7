// A phone's or camera's 12-megapixel photo (4000 × 3000) as HEIC, AVIF and JPEG XL, made here by
// the Debian encoders, shown fitted on a 1920 × 1080 monitor: what our decode costs against the
// library's own command-line decoder on the same file (heif-convert, avifdec, djxl, each writing
// its plainest output: Y4M, or PPM for djxl), and against our own decode at full size. Every
// case runs in a process of its own, which reports its time and its peak resident memory
// (VmHWM); the median of three runs of each, alternating.
// Then what colour profiles cost a 12-megapixel JPEG fitted the same way: none, sRGB's, and
// Display P3's (the one that is converted).
// Targets: ours / the command-line decoder at most 1.1 in time; our fitted peak below the full
// decode's.
// Usage: photo_formats_bench [largest]   (largest: the time of the largest HEIC we decode,
//                                         what a key may have to wait for)
#include <QColorSpace>
#include <cmath>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>  // environ

#include "BenchSupport.h"
#include "PhotoFile.h"
#include "SmoothStretch.h"

namespace {

constexpr int PhotoWidth = 4000;
constexpr int PhotoHeight = 3000;
constexpr int MonitorWidth = 1920;
constexpr int MonitorHeight = 1080;
constexpr int Runs = 3;

// One case, in this (child) process: prints "<seconds> <peak kB>".
int RunCase(int argc, char** argv, const std::string& kind, const std::string& path)
{
    bench::Stage stage(argc, argv);
    PictureRequest request;
    request.otherFormats = true;
    if (kind == "fitted")
        request.neededSize = [](int width, int height) {
            return bench::FittedSize(MonitorWidth, MonitorHeight, width, height);
        };
    const auto start = bench::Clock::now();
    TPicture picture;
    picture.LoadFromFile(path, request);
    const TSize shown = bench::FittedSize(MonitorWidth, MonitorHeight, picture.FullSize().cx, picture.FullSize().cy);
    TBitmap* bitmap = picture.Bitmap();
    SmoothStretch(bitmap, TRect(0, 0, bitmap->Width(), bitmap->Height()), shown.cx, shown.cy);
    std::printf("%.6f %ld\n", bench::Seconds(start), bench::PeakKilobytes());
    return 0;
}

struct Outcome {
    double seconds = 0;
    double peakMegabytes = 0;
};

// Runs the command, its output thrown away; its wall time and peak memory (of the child).
Outcome RunProgram(const std::vector<std::string>& command, std::string* output = nullptr)
{
    int out[2];
    if (pipe(out) != 0)
        std::exit(1);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> arguments;
    for (const std::string& argument : command)
        arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    const auto start = bench::Clock::now();
    pid_t child = 0;
    if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) != 0) {
        std::fprintf(stderr, "cannot run %s (scripts/setup.sh test installs it)\n", arguments[0]);
        std::exit(1);
    }
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, std::size_t(got));
    close(out[0]);
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed: %s\n", arguments[0], text.c_str());
        std::exit(1);
    }
    if (output)
        *output = text;
    return {bench::Seconds(start), double(usage.ru_maxrss) / 1024};
}

Outcome RunOurs(const char* self, const std::string& kind, const std::string& path)
{
    std::string text;
    RunProgram({self, "case", kind, path}, &text);
    Outcome outcome;
    long peak = 0;
    if (std::sscanf(text.c_str(), "%lf %ld", &outcome.seconds, &peak) != 2) {
        std::fprintf(stderr, "case %s failed: %s\n", kind.c_str(), text.c_str());
        std::exit(1);
    }
    outcome.peakMegabytes = double(peak) / 1024;
    return outcome;
}

struct Figures {
    std::vector<double> seconds, peaks;
    void Add(const Outcome& outcome)
    {
        seconds.push_back(outcome.seconds);
        peaks.push_back(outcome.peakMegabytes);
    }
    double Seconds() const { return bench::Median(seconds); }
    double Peak() const { return bench::Median(peaks); }
};

struct Format {
    const char* name;
    std::string file;
    std::vector<std::string> encode;
    std::vector<std::string> decode;  // the command-line decoder
};

void CompareFormat(const char* self, const Format& format)
{
    if (!std::filesystem::exists(format.file))
        RunProgram(format.encode);
    Figures fitted, full, tool;
    RunOurs(self, "fitted", format.file);  // warm-up: the file in the page cache
    for (int run = 0; run < Runs; ++run) {
        fitted.Add(RunOurs(self, "fitted", format.file));
        full.Add(RunOurs(self, "full", format.file));
        tool.Add(RunProgram(format.decode));
    }
    std::printf("%-8s fitted %7.1f ms %6.1f MB | full %7.1f ms %6.1f MB | %-12s %7.1f ms %6.1f MB | "
                "fitted/tool: time %.2f (target <= 1.1), memory %.2f; fitted/full memory %.2f\n",
                format.name, fitted.Seconds() * 1e3, fitted.Peak(), full.Seconds() * 1e3, full.Peak(),
                format.decode[0].c_str(), tool.Seconds() * 1e3, tool.Peak(), fitted.Seconds() / tool.Seconds(),
                fitted.Peak() / tool.Peak(), fitted.Peak() / full.Peak());
}

// Fitted decodes of the same JPEG without a profile, with sRGB's and with Display P3's, in
// this process, alternating: the median of each.
void CompareProfiles(int argc, char** argv, const std::string& folder)
{
    bench::Stage stage(argc, argv);
    const std::string plain = folder + "/plain.jpg";
    bench::WritePhoto(plain, PhotoWidth, PhotoHeight);
    std::ifstream in(plain, std::ios::binary);
    const std::string jpeg((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto withProfile = [&](const char* name, QColorSpace::NamedColorSpace space) {
        const std::string profile = QColorSpace(space).iccProfile().toStdString();
        const std::string content = std::string("ICC_PROFILE\0\1\1", 14) + profile;
        const std::string segment =
            std::string("\xFF\xE2", 2) + char((content.size() + 2) >> 8) + char((content.size() + 2) & 0xFF);
        std::ofstream(folder + "/" + name, std::ios::binary)
            << jpeg.substr(0, 2) << segment << content << jpeg.substr(2);
        return folder + "/" + name;
    };
    const std::vector<std::pair<const char*, std::string>> files = {
        {"no profile", plain},
        {"sRGB profile", withProfile("srgb.jpg", QColorSpace::SRgb)},
        {"Display P3 profile", withProfile("p3.jpg", QColorSpace::DisplayP3)},
    };
    std::map<std::string, std::vector<double>> seconds;
    for (int run = 0; run < 2 * Runs + 1; ++run)
        for (const auto& [name, path] : files) {
            PictureRequest request;
            request.neededSize = [](int width, int height) {
                return bench::FittedSize(MonitorWidth, MonitorHeight, width, height);
            };
            const auto start = bench::Clock::now();
            TPicture picture;
            picture.LoadFromFile(path, request);
            seconds[name].push_back(bench::Seconds(start));
        }
    const double none = bench::Median(seconds["no profile"]);
    std::printf("JPEG %d x %d fitted, median of %d:", PhotoWidth, PhotoHeight, 2 * Runs + 1);
    for (const auto& [name, path] : files)
        std::printf(" %s %.1f ms (%.2f);", name, bench::Median(seconds[name]) * 1e3,
                    bench::Median(seconds[name]) / none);
    std::printf("\n");
}

// The largest HEIC we agree to decode, coded whole (no tiles): the longest a key waits.
void MeasureLargest(const char* self, const std::string& folder)
{
    const std::string png = folder + "/largest.png";
    const std::string heic = folder + "/largest.heic";
    const int side = int(std::sqrt(double(MaxPicturePixels)));
    QImage picture = bench::NoisyPicture(side, side);
    picture.save(QString::fromStdString(png));
    RunProgram({"heif-enc", "-q", "50", "-p", "preset=ultrafast", png, "-o", heic});
    Figures full;
    for (int run = 0; run < Runs; ++run)
        full.Add(RunOurs(self, "full", heic));
    std::printf("HEIC %d x %d coded whole: %.0f ms, peak %.0f MB (what a key may wait for)\n", side, side,
                full.Seconds() * 1e3, full.Peak());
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
    const std::string folder =
        (std::filesystem::temp_directory_path() / ("qelm-formats-bench-" + std::to_string(getpid()))).string();
    std::filesystem::create_directories(folder);
    if (argc > 1 && std::string(argv[1]) == "largest") {
        bench::Stage stage(1, argv);
        MeasureLargest(argv[0], folder);
        std::filesystem::remove_all(folder);
        return 0;
    }
    const std::string photo = folder + "/photo.jpg";
    bench::WritePhoto(photo, PhotoWidth, PhotoHeight);
    const std::vector<Format> formats = {
        {"HEIC",
         folder + "/photo.heic",
         {"heif-enc", "-q", "80", photo, "-o", folder + "/photo.heic"},
         {"heif-convert", folder + "/photo.heic", folder + "/out-heic.y4m"}},
        {"AVIF",
         folder + "/photo.avif",
         {"avifenc", "-s", "8", "-j", "2", photo, folder + "/photo.avif"},
         {"avifdec", folder + "/photo.avif", folder + "/out-avif.y4m"}},
        {"JPEG XL",
         folder + "/photo.jxl",
         {"cjxl", "-e", "3", "-d", "1", "--lossless_jpeg=0", photo, folder + "/photo.jxl"},
         {"djxl", folder + "/photo.jxl", folder + "/out.ppm"}},
    };
    std::printf("%d x %d photo fitted on %d x %d; median of %d runs, each in a process of its own\n", PhotoWidth,
                PhotoHeight, MonitorWidth, MonitorHeight, Runs);
    for (const Format& format : formats)
        CompareFormat(argv[0], format);
    CompareProfiles(1, argv, folder);
    std::filesystem::remove_all(folder);
    return 0;
}
