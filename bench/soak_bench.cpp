// Soak: many unpaced steps over a folder of good and broken pictures, the way the program
// runs them (a failing picture is reported and the next step prepares again). The peak
// memory must not grow: measured from the first cycle, and from the end of a warm-up in
// which every picture size has been met (the peak rightly rises the first time the largest
// picture is loaded while another is still held). Target: less than 1 MiB.
// Usage: soak_bench [STEPS]   (default 1,000,000)
#include <sys/resource.h>

#include "BenchSupport.h"

namespace {

long PeakKilobytes()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv)
{
    long long steps = argc > 1 ? std::atoll(argv[1]) : 1'000'000;
    bench::Stage stage(1, argv);
    std::string folder = stage.Folder("soak");
    const int sizes[][2] = {{640, 480}, {300, 500}, {1000, 700}, {64, 48}};
    for (int i = 0; i < 4; ++i) {
        QImage picture = bench::NoisyPicture(sizes[i][0], sizes[i][1]);
        picture.save(QString::fromStdString(folder + "/good" + std::to_string(i) + (i % 2 ? ".jpg" : ".bmp")),
                     i % 2 ? "JPG" : "BMP");
    }
    std::ofstream(folder + "/broken.jpg") << "not a picture";
    std::ofstream(folder + "/cut.bmp") << std::string("BM\x36\x10\x0e\x00", 6);
    stage.WriteSettings({{"BitmapDir", folder}, {"PanelDiv", "30"}, {"Speed", "20"}, {"Resize", "1"}});

    bench::Show show(1920, 1080);
    TPanelEngine& engine = show.engine();
    const long long warmUpCycles = 100;
    long afterFirstCycle = -1;
    long afterWarmUp = -1;
    long long failures = 0, cycles = 0;
    auto start = bench::Clock::now();
    for (long long i = 0; i < steps; ++i) {
        int before = engine.State;
        try {
            show.Step();
        } catch (const Exception&) {
            ++failures;
        }
        if (before == esDisperse && engine.State == esPrepare) {
            ++cycles;
            if (cycles == 1)
                afterFirstCycle = PeakKilobytes();
            if (cycles == warmUpCycles)
                afterWarmUp = PeakKilobytes();
        }
    }
    long end = PeakKilobytes();
    if (afterFirstCycle < 0)
        afterFirstCycle = end;
    if (afterWarmUp < 0)
        afterWarmUp = end;
    std::printf("%lld steps in %.1f s: %lld cycles, %lld failed pictures\n", steps, bench::Seconds(start), cycles,
                failures);
    std::printf("peak memory after the first cycle %ld KiB, at the end %ld KiB: growth %ld KiB\n", afterFirstCycle,
                end, end - afterFirstCycle);
    std::printf("peak memory after %lld warm-up cycles %ld KiB, at the end %ld KiB: growth %ld KiB (target < 1024)\n",
                warmUpCycles, afterWarmUp, end, end - afterWarmUp);
    return 0;
}
