// A saver view without a display, for benchmarks that drive the engine directly, unpaced.
#pragma once

#include <QApplication>
#include <QImage>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "Forms.h"
#include "PanelEngine.h"
#include "View.h"

namespace bench {

using Clock = std::chrono::steady_clock;

inline double Seconds(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The process's peak resident memory so far.
inline long PeakKilobytes()
{
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("VmHWM:", 0) == 0)
            return std::atol(line.c_str() + 6);
    return -1;
}

// A picture's size fitted into a monitor, as the show fits it.
inline TSize FittedSize(int monitorWidth, int monitorHeight, int width, int height)
{
    TPictureScaling scaling;
    scaling.Fit = fmContain;
    scaling.View = scaling.Screen = {monitorWidth, monitorHeight};
    return scaling.ScaledSize({width, height});
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Qt on its offscreen platform with a 1920 × 1080 screen, settings in a folder of our own.
class Stage {
public:
    Stage(int argc, char** argv)
    {
        dir_ = std::filesystem::temp_directory_path() / ("qelm-bench-" + std::to_string(getpid()));
        std::filesystem::create_directories(dir_ / "config");
        std::ofstream(dir_ / "screens.json")
            << R"({"screens":[{"name":"S","x":0,"y":0,"width":1920,"height":1080,"logicalDpi":96,"dpr":1}]})";
        setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + (dir_ / "screens.json").string()).c_str(), 1);
        setenv("QELM_CONFIG_DIR", (dir_ / "config").c_str(), 1);
        qt_ = std::make_unique<QApplication>(argc, argv);
    }
    ~Stage()
    {
        qt_.reset();
        std::filesystem::remove_all(dir_);
    }

    std::string Folder(const std::string& name) const
    {
        std::filesystem::create_directories(dir_ / name);
        return (dir_ / name).string();
    }

    void WriteSettings(const std::map<std::string, std::string>& values) const
    {
        std::ofstream ini(dir_ / "config" / "Qelm.ini");
        ini << "[Qelm]\n";
        for (const auto& [key, value] : values)
            ini << key << "=" << value << "\n";
    }

private:
    std::filesystem::path dir_;
    std::unique_ptr<QApplication> qt_;
};

// A picture with detail everywhere, so that no copy is cheaper than another.
inline QImage NoisyPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    std::uint32_t state = 12345;
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<std::uint32_t*>(picture.scanLine(y));
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            row[x] = 0xFF000000u | ((x * 255 / width) << 16) | ((y * 255 / height) << 8) | (state >> 24);
        }
    }
    return picture;
}

// The saver window and its engine, as FormCreate makes them, on a view of the given size.
class Show {
public:
    Show(int viewWidth, int viewHeight)
    {
        application_ = std::make_unique<TApplication>();
        Application->Initialize();
        ViewForm = new TViewForm(Application);
        ViewForm->SetBounds(0, 0, viewWidth, viewHeight);
        Engine = new TPanelEngine(ViewForm, TRect(0, 0, viewWidth, viewHeight));
        Engine->StartEngine();
        Engine->Random.Seed(2024);
    }
    ~Show()
    {
        delete Engine;
        Engine = nullptr;
        application_.reset();
    }

    TPanelEngine& engine() const { return *Engine; }
    void Step() const
    {
        bool done = true;
        Engine->IdleStep(nullptr, done);
    }

private:
    std::unique_ptr<TApplication> application_;
};

}  // namespace bench
