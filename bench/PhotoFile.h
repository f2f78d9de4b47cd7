// A photograph-like JPEG written by libjpeg, for the loading benchmarks.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <jpeglib.h>
#include <string>
#include <vector>

namespace bench {

// A smooth gradient with noise on top, so that the file is about as hard to decode as a
// photograph of that size (some 2.3 bits per pixel at quality 90).
inline void WritePhoto(const std::string& path, int width, int height, bool progressive = false)
{
    FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) {
        std::perror(path.c_str());
        std::exit(1);
    }
    jpeg_compress_struct info{};
    jpeg_error_mgr errors{};
    info.err = jpeg_std_error(&errors);
    jpeg_create_compress(&info);
    jpeg_stdio_dest(&info, file);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, 90, TRUE);
    if (progressive)
        jpeg_simple_progression(&info);
    jpeg_start_compress(&info, TRUE);
    std::vector<JSAMPLE> row(std::size_t(width) * 3);
    unsigned noise = 12345;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const int base[3] = {int(std::int64_t(x) * 255 / width), int(std::int64_t(y) * 255 / height),
                                 int(std::int64_t(x + y) * 255 / (width + height))};
            for (int c = 0; c < 3; ++c) {
                noise = noise * 1103515245u + 12345u;
                row[std::size_t(x) * 3 + c] = JSAMPLE(std::clamp(base[c] + int(noise >> 27) - 16, 0, 255));
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    std::fclose(file);
}

}  // namespace bench
