// Picture files decoded into upright 32-bit images, each format by its decoder in the table of
// PictureFormats.h, the decode on a thread of its own.
#pragma once

#include <functional>

#include "PictureFormats.h"
#include "SysUtils.h"

// What the caller will make of a picture, so that loading can spare work and memory.
struct PictureRequest {
    // Also the table's other formats: PNG, GIF (its first frame), WebP, TIFF, HEIC, AVIF and
    // JPEG XL.
    bool otherFormats = false;
    // The smallest size that loses nothing of what will be shown (NeededSize); a JPEG is then
    // decoded at the smallest of libjpeg's scales (eighths) that is at least that large.
    NeededSize neededSize;
    // Called on the loading thread every few milliseconds while the picture decodes on a
    // thread of its own: handles whatever waits meanwhile (input, timers) and answers true once
    // the picture is no longer wanted, which stops the decode with EAbort. Empty: just waits.
    std::function<bool()> whileWaiting;
};

// The format's decoder by the last extension ("bmp", "jpg", "jpeg", letter case ignored; with
// request.otherFormats also those of OtherPictureExtensions), run on a thread of its own while
// this one goes on with request.whileWaiting, so that input is honoured however long the
// decode takes. Raises Exception naming the file, EAbort when the decode was stopped.
DecodedPicture LoadPictureFile(const AnsiString& fileName, const PictureRequest& request);
