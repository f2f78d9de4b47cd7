// One whole cycle of the show (assembly, hold, dispersal) with a photo larger than the view,
// against the floor of its drawing: the same rectangles, as the view logged them, cleared
// with memset where the step put back what lay beneath and copied with memcpy where it drew.
// Processor time of the steps and of the floor, per phase; no display, no pacing. What the
// show costs beyond its drawing is the engine's own work per tile and per step.
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "BenchSupport.h"

namespace {

double ThreadSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// What show_floor --as-drawn does with one frame, in memory: old places cleared only where
// the step put them back (the stricter floor).
void FloorFrame(const std::vector<TCanvas::DrawnRect>& log, QImage& view, const QImage& picture)
{
    const qsizetype stride = view.bytesPerLine() / 4;
    auto* pixels = reinterpret_cast<std::uint32_t*>(view.bits());
    const auto* source = reinterpret_cast<const std::uint32_t*>(picture.constBits());
    for (const TCanvas::DrawnRect& drawn : log) {
        if (drawn.kind == TCanvas::DrawnKind::oldPlace)
            continue;
        const TRect& r = drawn.rect;
        const std::size_t bytes = std::size_t(r.Right - r.Left) * 4;
        for (int y = r.Top; y < r.Bottom; ++y) {
            std::uint32_t* out = pixels + y * stride + r.Left;
            if (drawn.kind == TCanvas::DrawnKind::copied)
                std::memcpy(out, source + qsizetype(y) * picture.width() + r.Left, bytes);
            else
                std::memset(out, 0, bytes);
        }
    }
}

struct Phase {
    const char* name;
    double step = 0, floor = 0;
    long steps = 0;
};

void Measure(bench::Stage& stage, int viewWidth, int viewHeight)
{
    const std::string folder = stage.Folder("photo-" + std::to_string(viewWidth));
    bench::NoisyPicture(3000, 2000).save(QString::fromStdString(folder + "/photo.bmp"), "BMP");
    stage.WriteSettings({{"BitmapDir", folder}, {"PanelDiv", "30"}});

    bench::Show show(viewWidth, viewHeight);
    TPanelEngine& engine = show.engine();
    std::vector<TCanvas::DrawnRect> log;
    engine.View->Canvas()->SetTrackChanges(true);
    engine.View->Canvas()->SetDrawLog(&log);
    show.Step();  // the picture read and laid out
    log.clear();

    QImage view(viewWidth, viewHeight, QImage::Format_RGB32);
    view.fill(Qt::black);
    const QImage picture = bench::NoisyPicture(viewWidth, viewHeight);
    Phase phases[] = {{"assembly"}, {"hold"}, {"dispersal"}};
    TRect changed;
    while (engine.State != esPrepare) {
        Phase& phase = phases[engine.State == esAssemble ? 0 : engine.State == esHold ? 1 : 2];
        const double start = ThreadSeconds();
        show.Step();
        const double stepped = ThreadSeconds();
        FloorFrame(log, view, picture);
        phase.floor += ThreadSeconds() - stepped;
        phase.step += stepped - start;
        ++phase.steps;
        log.clear();
        engine.View->Canvas()->TakeChanged(changed);
    }
    auto report = [&](const Phase& phase) {
        std::printf("%dx%d %-12s %5ld steps: step %7.1f ms, floor %7.1f ms, step/floor %.2f\n", viewWidth,
                    viewHeight, phase.name, phase.steps, phase.step * 1e3, phase.floor * 1e3,
                    phase.step / std::max(phase.floor, 1e-9));
    };
    Phase all{"whole cycle"};
    for (const Phase& phase : phases) {
        report(phase);
        all.step += phase.step, all.floor += phase.floor, all.steps += phase.steps;
    }
    report(all);
}

}  // namespace

int main(int argc, char** argv)
{
    // "cycle_bench 1920" measures that width alone.
    const int only = argc > 1 ? std::atoi(argv[1]) : 0;
    bench::Stage stage(argc, argv);
    if (only == 0 || only == 1920)
        Measure(stage, 1920, 1080);
    if (only == 0 || only == 3840)
        Measure(stage, 3840, 2160);
    return 0;
}
