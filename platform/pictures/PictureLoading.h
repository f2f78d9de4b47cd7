// Picture files decoded into upright 32-bit images, each format by a decoder of its own, the
// decode on a thread of its own.
#pragma once

#include <QImage>
#include <functional>
#include <string>
#include <vector>

#include "DecodeLimits.h"
#include "SysUtils.h"
#include "Types.h"

// What the caller will make of a picture, so that loading can spare work and memory.
struct PictureRequest {
    // Also PNG, GIF (its first frame), WebP and TIFF, and HEIF and AVIF where Qt reads them.
    bool otherFormats = false;
    // Given the upright picture's full size, the smallest size that loses nothing of what will
    // be shown; a JPEG is then decoded at the smallest of libjpeg's scales (eighths) that is at
    // least that large. Empty: full size. Called on the decoding thread.
    std::function<TSize(int width, int height)> neededSize;
    // Called on the loading thread every few milliseconds while the picture decodes on a
    // thread of its own: handles whatever waits meanwhile (input, timers) and answers true once
    // the picture is no longer wanted, which stops the decode with EAbort. Empty: just waits.
    std::function<bool()> whileWaiting;
};

// A decoded picture, upright, and the size it has in its file (turned upright too): larger
// than the image when the decoder scaled it down.
struct DecodedPicture {
    QImage image;
    TSize fullSize{0, 0};
};

// Decoders behind TPicture::LoadFromFile; each raises Exception naming the file, and EAbort
// when limits.cancelled is set while it runs. A JPEG comes upright, as its Exif orientation says.
QImage LoadBmpFile(const AnsiString& fileName, const DecodeLimits& limits = {});
QImage LoadJpegFile(const AnsiString& fileName, const DecodeLimits& limits = {});
DecodedPicture DecodeJpegFile(const AnsiString& fileName, const DecodeLimits& limits,
                              const std::function<TSize(int, int)>& neededSize);
// PNG, GIF, WebP, TIFF, HEIF and AVIF through Qt's image readers, the format by the extension
// ("png", "gif", "webp", "tif", "tiff", "heic", "heif", "avif"), upright as the file says.
QImage LoadQtPictureFile(const AnsiString& fileName, const DecodeLimits& limits = {});
// What a name must contain (lower case) to be catalogued as a picture of those formats: the
// ones whose Qt reader is installed. Ask on the GUI thread.
const std::vector<std::string>& OtherPictureExtensions();
// The decoder by the last extension ("bmp", "jpg", "jpeg", letter case ignored; with
// request.otherFormats also those of LoadQtPictureFile), run on a thread of its own while this
// one goes on with request.whileWaiting, so that input is honoured however long the decode takes.
DecodedPicture LoadPictureFile(const AnsiString& fileName, const PictureRequest& request);
