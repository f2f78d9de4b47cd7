// An engine on an offscreen 1024 × 768 view with settings and pictures written by the test.
#pragma once

#include <QImage>
#include <chrono>
#include <filesystem>
#include <gtest/gtest.h>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "Forms.h"
#include "PanelEngine.h"
#include "Preview.h"
#include "TestFiles.h"
#include "View.h"

class EngineTest : public ::testing::Test {
protected:
    static constexpr int ScreenWidth = 1024;
    static constexpr int ScreenHeight = 768;

    void SetUp() override
    {
        application_ = std::make_unique<TApplication>();
        ViewForm = new TViewForm(Application);
        ViewForm->SetBounds(0, 0, ScreenWidth, ScreenHeight);
    }

    void TearDown() override
    {
        delete Engine;
        Engine = nullptr;
        application_.reset();
        PreviewParent = 0;
        PreviewMode = false;
    }

    void WriteSettings(const std::map<std::string, std::string>& values)
    {
        std::string content = "[Qelm]\n";
        for (const auto& [key, value] : values)
            content += key + "=" + value + "\n";
        WriteFile(temp.ConfigDir() + "/Qelm.ini", content);
    }

    // Starts an engine on the folder with a known seed.
    TPanelEngine* StartEngine(std::map<std::string, std::string> settings, std::uint32_t seed = 1)
    {
        WriteSettings(settings);
        Engine = new TPanelEngine(ViewForm, PrimaryScreen);
        Engine->StartEngine();
        Engine->Random.Seed(seed);
        return Engine;
    }

    // With Recursive=1: until the library has listed every folder, and the engine has it all.
    static void WaitForLibrary()
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Engine->LibraryListing() && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        Engine->AdoptLibraryNews();
    }

    static inline const TRect PrimaryScreen{0, 0, ScreenWidth, ScreenHeight};

    bool IdleHandlerInstalled() const { return static_cast<bool>(Application->OnIdle); }

    TempDir temp;

private:
    std::unique_ptr<TApplication> application_;
};

// A picture whose every pixel differs from its neighbours, so a misplaced pixel shows.
inline QImage PatternPicture(int width, int height)
{
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb((x * 7) & 0xFF, (y * 13) & 0xFF, (x + y) & 0xFF));
    return picture;
}

inline void WritePicture(const std::string& path, int width, int height)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    ASSERT_TRUE(PatternPicture(width, height).save(QString::fromStdString(path), "BMP"));
}
