// What decoding one picture may cost, and a way to stop a decode from another thread. Every
// bound on a picture is here, for every decoder.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>

// The largest picture we agree to decode, in pixels.
constexpr long long MaxPicturePixels = 100'000'000;

// Far above any photograph; keeps a mislabelled huge file from being read into memory.
constexpr std::int64_t MaxPictureFileSize = std::int64_t(1) << 30;

// A progressive JPEG needs about ten scans, a hand-tuned one a few dozen, but a file may carry
// thousands, each a pass over the whole picture. 500 is the limit libjpeg-turbo itself sets
// against such files (TurboJPEG's scan limit, as its fuzz targets use it).
constexpr int MaxJpegScans = 500;

// Processor time of the decoding thread, so that a busy machine does not fail a good picture.
// The largest picture we decode, a 100-megapixel progressive JPEG, took 3 to 5 s of it on a
// slow shared machine (load_jpeg_bench largest); the budget leaves room for machines several
// times slower. Whatever costs more is taken as damaged.
constexpr std::chrono::milliseconds DecodeTimeBudget{30'000};

// The most pixels a decoder may unpack in one go, with no read between where its watch is asked
// (libtiff unpacks a compressed strip or tile in one call): a quarter of a second or so, so that
// a key ends the show soon even then. A picture stored in larger pieces counts as damaged.
constexpr long long MaxPiecePixels = 16'000'000;

struct DecodeLimits {
    int maxScans = MaxJpegScans;
    std::chrono::nanoseconds timeBudget = DecodeTimeBudget;
    const std::atomic<bool>* cancelled = nullptr;  // set by another thread to stop the decode
};

// Watches one decode, on the thread that runs it; its clock starts when it is made.
class DecodeWatch {
public:
    enum Verdict { Go, OverBudget, Cancelled };

    explicit DecodeWatch(const DecodeLimits& limits);
    // Cheap enough to ask once per row of a picture.
    Verdict Check() const;
    int MaxScans() const { return limits_.maxScans; }
    std::chrono::nanoseconds Budget() const { return limits_.timeBudget; }

private:
    DecodeLimits limits_;
    std::chrono::nanoseconds start_;
};
