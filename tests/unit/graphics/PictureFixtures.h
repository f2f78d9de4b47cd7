// Picture files made by the tests themselves.
#pragma once

#include <QImage>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// A Format_RGB32 picture whose every pixel differs from its neighbours: (x, y) holds
// red x % 256, green y % 256, blue (x / 256 + 16 * (y / 256)).
QImage PatternImage(int width, int height);

enum class JpegKind { Baseline, Progressive, Greyscale, AdobeCmyk, AdobeYcck };

// The picture encoded by libjpeg. Greyscale takes the green channel; the CMYK kinds store
// the picture as inverted CMYK with an Adobe marker, as Adobe's programs write it.
std::string EncodeJpeg(const QImage& picture, JpegKind kind, int quality = 95);

// Rewrites the size in the frame header, leaving the data as it is.
void SetJpegSize(std::string& jpeg, int width, int height);

enum class BmpHeader {
    Info,  // the 40-byte Windows header, palette entries of four bytes
    Core,  // the 12-byte OS/2 1.x header, palette entries of three bytes
};

// An uncompressed bottom-up BMP of the picture at 1, 4, 8, 24 or 32 bits per pixel; at 8
// bits or fewer the picture may use at most 2^bits colours.
std::string EncodeBmp(const QImage& picture, int bits, BmpHeader header = BmpHeader::Info);

struct BmpMasks {
    std::uint32_t red, green, blue;
};
inline constexpr BmpMasks Rgb555{0x7C00, 0x03E0, 0x001F};  // what 16 bits mean without masks
inline constexpr BmpMasks Rgb565{0xF800, 0x07E0, 0x001F};

// A bottom-up BMP of 16 or 32 bits per pixel whose channels sit where the masks say, each
// cut to its mask's width. With storeMasks the masks follow the 40-byte header (BI_BITFIELDS);
// without, the file says nothing about them (BI_RGB).
std::string EncodeMaskedBmp(const QImage& picture, int bits, const BmpMasks& masks, bool storeMasks);

// A little-endian integer of `bytes` bytes written at offset.
void Patch(std::string& file, std::size_t offset, std::uint32_t value, int bytes = 4);

// The JPEG with an ICC profile in one APP2 segment ("ICC_PROFILE", part 1 of 1) after its
// start-of-image marker.
std::string WithIccProfile(const std::string& jpeg, const std::string& profile);

// Whether a program that makes fixtures (heif-enc, avifenc, cjxl) is on the PATH.
bool ProgramInstalled(const std::string& program);
// Runs such a program with the arguments, its output kept out of the test's; the exit code.
int RunProgram(const std::vector<std::string>& command);

// Skips the test when the encoder is missing, but fails it in CI (CI=true), whose set-up
// (scripts/setup.sh test) installs every encoder.
#define SKIP_WITHOUT_ENCODER(program)                                                                                  \
    do {                                                                                                               \
        if (!ProgramInstalled(program)) {                                                                              \
            if (std::getenv("CI"))                                                                                     \
                FAIL() << (program) << " is missing (scripts/setup.sh test installs it)";                              \
            GTEST_SKIP() << (program) << " is missing";                                                                \
        }                                                                                                              \
    } while (false)
