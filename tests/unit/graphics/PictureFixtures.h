// Picture files made by the tests themselves.
#pragma once

#include <QImage>
#include <cstdint>
#include <string>

// A Format_RGB32 picture whose every pixel differs from its neighbours: (x, y) holds
// red x % 256, green y % 256, blue (x / 256 + 16 * (y / 256)).
QImage PatternImage(int width, int height);

enum class JpegKind { Baseline, Progressive, Greyscale, AdobeCmyk, AdobeYcck };

// The picture encoded by libjpeg. Greyscale takes the green channel; the CMYK kinds store
// the picture as inverted CMYK with an Adobe marker, as Adobe's programs write it.
std::string EncodeJpeg(const QImage& picture, JpegKind kind, int quality = 95);

// Rewrites the size in the frame header, leaving the data as it is.
void SetJpegSize(std::string& jpeg, int width, int height);

// An uncompressed bottom-up BMP (BITMAPINFOHEADER) of the picture at 1, 4, 8, 24 or 32 bits
// per pixel; at 8 bits or fewer the picture may use at most 2^bits colours.
std::string EncodeBmp(const QImage& picture, int bits);

// A little-endian integer of `bytes` bytes written at offset.
void Patch(std::string& file, std::size_t offset, std::uint32_t value, int bytes = 4);
