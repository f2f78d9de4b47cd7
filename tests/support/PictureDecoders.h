// One format's decoder on a file whatever its name, as LoadPictureFile runs it (the signature
// checked first) but on this thread and with the limits given: how the tests and fuzz targets
// call a decoder.
#pragma once

#include "PictureFile.h"
#include "PictureFormats.h"

// The table's entry for an extension, whether or not it can be read here.
inline const PictureFormat& FormatNamedBy(const std::string& extension)
{
    for (const PictureFormat& format : PictureFormats())
        for (const std::string& listed : format.extensions)
            if (listed == extension)
                return format;
    throw Exception("no picture format has the extension " + extension);
}

inline QImage LoadBmpFile(const AnsiString& fileName, const DecodeLimits& limits = {})
{
    return DecodePictureFile(FormatNamedBy("bmp"), fileName, limits, {}).image;
}

inline DecodedPicture DecodeJpegFile(const AnsiString& fileName, const DecodeLimits& limits,
                                     const NeededSize& neededSize)
{
    return DecodePictureFile(FormatNamedBy("jpg"), fileName, limits, neededSize);
}

inline QImage LoadJpegFile(const AnsiString& fileName, const DecodeLimits& limits = {})
{
    return DecodeJpegFile(fileName, limits, {}).image;
}

// By the file's own extension: "png", "gif", "webp", "tif", "tiff" (or any other of the table).
inline QImage LoadQtPictureFile(const AnsiString& fileName, const DecodeLimits& limits = {})
{
    return DecodePictureFile(FormatNamedBy(LastExtension(fileName)), fileName, limits, {}).image;
}
