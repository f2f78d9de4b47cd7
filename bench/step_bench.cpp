// The animation step during assembly, against its floor: bare row-by-row memcpy of the same
// rectangles the step copies (each moving tile: restore and draw; each home tile: its fix).
// Targets: step / floor at most 2; the 3840 × 2160 step at most 1.3 times the 1920 × 1080 one.
#include <cstring>

#include "BenchSupport.h"

namespace {

// A half-open rectangle in view pixels: right and bottom are the first column and row not copied,
// so the width is right - left.
struct Copy {
    int left, top, right, bottom;
};

// Clipped to the view, as the canvas clips.
void AddCopy(std::vector<Copy>& copies, TRect r, int width, int height)
{
    Copy c{std::max(r.Left, 0), std::max(r.Top, 0), std::min(r.Right, width), std::min(r.Bottom, height)};
    // A rectangle wholly outside the view comes out of the clipping inverted (Left -40, Right -10
    // gives left 0, right -10) and is dropped here. FloorSeconds relies on this: a negative width
    // would turn into a huge size_t.
    if (c.left < c.right && c.top < c.bottom)
        copies.push_back(c);
}

TRect RectAt(const TPanelTile& tile)
{
    // The far edges are truncated from the sum, so the width can differ by a pixel from the tile's
    // own: X -0.5 with Width 30 gives 0 to 29.
    return TRect(static_cast<int>(tile.X), static_cast<int>(tile.Y), static_cast<int>(tile.X + tile.Width),
                 static_cast<int>(tile.Y + tile.Height));
}

// The rectangles one assembly step copied, from the tiles before and after it.
std::vector<Copy> CopiesOfStep(const std::vector<TPanelTile>& before, const TPanelEngine& engine, int w, int h)
{
    std::vector<Copy> copies;
    for (int i = 0; i < engine.TileCount; ++i) {
        const TPanelTile& old = before[i];
        const TPanelTile& now = engine.Tiles[i];
        bool wasHome = old.X == old.TargetX && old.Y == old.TargetY;
        bool isHome = now.X == now.TargetX && now.Y == now.TargetY;
        // A tile on its way counts twice, for restoring its old place and drawing the new one. One
        // that arrives in this step counts three times, as its fix is added below; one already
        // home counts once.
        if (!wasHome) {
            AddCopy(copies, RectAt(old), w, h);
            AddCopy(copies, RectAt(now), w, h);
        }
        if (isHome)
            AddCopy(copies, RectAt(now), w, h);
    }
    return copies;
}

double FloorSeconds(const std::vector<Copy>& copies, QImage& from, QImage& to, long long& bytes)
{
    bytes = 0;
    auto start = bench::Clock::now();
    // Rows are addressed by each image's own stride, and a pixel is 4 bytes, so both images must
    // be 32-bit and at least as large as the view the copies were clipped to.
    const qsizetype fromStride = from.bytesPerLine(), toStride = to.bytesPerLine();
    const uchar* src = from.constBits();
    uchar* dst = to.bits();
    for (const Copy& c : copies) {
        const size_t rowBytes = size_t(c.right - c.left) * 4;
        for (int y = c.top; y < c.bottom; ++y)
            std::memcpy(dst + y * toStride + c.left * qsizetype(4), src + y * fromStride + c.left * qsizetype(4), rowBytes);
        bytes += static_cast<long long>(rowBytes) * (c.bottom - c.top);
    }
    return bench::Seconds(start);
}

struct Result {
    double step, floor, single;
};

Result Measure(bench::Stage& stage, int viewWidth, int viewHeight, int panelDiv, int pictureWidth,
               int pictureHeight)
{
    std::string folder = stage.Folder("pictures-" + std::to_string(pictureWidth));
    bench::NoisyPicture(pictureWidth, pictureHeight).save(QString::fromStdString(folder + "/picture.bmp"), "BMP");
    stage.WriteSettings({{"BitmapDir", folder}, {"PanelDiv", std::to_string(panelDiv)}, {"Resize", "0"}});

    bench::Show show(viewWidth, viewHeight);
    TPanelEngine& engine = show.engine();
    show.Step();  // prepares the picture

    QImage from(viewWidth, viewHeight, QImage::Format_RGB32), to(viewWidth, viewHeight, QImage::Format_RGB32);
    // Filling both images also touches all their memory before the first timed copy.
    from.fill(Qt::gray);
    to.fill(Qt::black);
    std::vector<char> singleFrom, singleTo;
    std::vector<double> steps, floors, singles;
    while (engine.State == esAssemble && steps.size() < 300) {
        // The step moves the tiles in place, so their old positions are saved first, outside the
        // timed part.
        std::vector<TPanelTile> before(engine.Tiles, engine.Tiles + engine.TileCount);
        auto start = bench::Clock::now();
        show.Step();
        steps.push_back(bench::Seconds(start));

        long long bytes = 0;
        floors.push_back(FloorSeconds(CopiesOfStep(before, engine, viewWidth, viewHeight), from, to, bytes));
        // Resized before the clock starts, so that growing the vectors does not count towards the
        // single memcpy.
        singleFrom.resize(bytes), singleTo.resize(bytes);
        auto single = bench::Clock::now();
        std::memcpy(singleTo.data(), singleFrom.data(), bytes);
        singles.push_back(bench::Seconds(single));
    }
    // Each median is taken on its own, so Report divides medians rather than averaging the ratios
    // of single steps.
    return {bench::Median(steps), bench::Median(floors), bench::Median(singles)};
}

void Report(const char* name, const Result& r)
{
    // The lower bound of 1e-9 s keeps the last ratio finite if the single memcpy measured as zero.
    std::printf("%-36s step %8.1f us  floor %8.1f us  step/floor %.2f (target <= 2)  step/one memcpy %.2f\n", name,
                r.step * 1e6, r.floor * 1e6, r.step / r.floor, r.step / std::max(r.single, 1e-9));
}

}  // namespace

int main(int argc, char** argv)
{
    bench::Stage stage(argc, argv);
    Result hd100 = Measure(stage, 1920, 1080, 100, 640, 640);
    Report("1920x1080, PanelDiv 100, 640x640", hd100);
    Result hd30 = Measure(stage, 1920, 1080, 30, 640, 480);
    Report("1920x1080, PanelDiv 30, 640x480", hd30);
    Result uhd100 = Measure(stage, 3840, 2160, 100, 640, 640);
    Report("3840x2160, PanelDiv 100, 640x640", uhd100);
    // These two runs share picture and PanelDiv and differ only in the view, so the ratio shows
    // what the larger screen alone costs.
    std::printf("3840x2160 step / 1920x1080 step: %.2f (target <= 1.3)\n", uhd100.step / hd100.step);
    return 0;
}
