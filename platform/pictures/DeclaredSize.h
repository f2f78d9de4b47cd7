// The size a picture's header declares, read before the file is read whole: a file of a
// gigabyte whose header declares too many pixels is refused after a few small reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

class PictureFile;

struct DeclaredSize {
    std::int64_t width = 0;
    std::int64_t height = 0;
    // The most pixels the decoder unpacks in one go, with no read of the file between where
    // the decode could be stopped: a compressed TIFF strip or tile. 0 where the pieces are small
    // or not known.
    std::int64_t piecePixels = 0;
};

// For the formats that Qt reads whose header tells the size cheaply, by Qt's reader name:
// PNG (IHDR), GIF (the logical screen, which Qt's reader allocates), WebP (VP8, VP8L, VP8X)
// and TIFF (the first directory, classic and BigTIFF, with its pieces). Nothing for other formats, nor when
// the header does not tell; the reader then finds what is wrong. Raises on a read error.
std::optional<DeclaredSize> DeclaredPictureSize(std::string_view qtReader, const PictureFile& file);
