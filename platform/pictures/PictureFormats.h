// Every picture format we read, in one table (PictureFormats.cpp): the extensions that name it,
// the first bytes that show it, and the decoder that reads it. A new format is one entry there
// and, unless an existing decoder reads it, one decoder file of its own.
#pragma once

#include <QImage>
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "DecodeLimits.h"
#include "SysUtils.h"
#include "Types.h"

class PictureFile;

// Given the upright picture's full size, the smallest size that loses nothing of what will be
// shown; a decoder that can decode smaller (JPEG, in libjpeg's eighths) decodes at least that
// large. Empty: full size. Called on the decoding thread.
using NeededSize = std::function<TSize(int width, int height)>;

// A decoded picture, upright, 32 bits a pixel (Format_RGB32), and the size it has in its file
// (turned upright too): larger than the image when the decoder scaled it down.
struct DecodedPicture {
    QImage image;
    TSize fullSize{0, 0};
    // When the photo was taken, as its Exif block says ("YYYY:MM:DD HH:MM:SS"); empty when
    // the file does not say (ExifDateTaken).
    std::string dateTaken;
};

// A picture decoded at the size it has in its file.
inline DecodedPicture WholePicture(QImage image)
{
    const TSize size{image.width(), image.height()};
    return {std::move(image), size, {}};
}

struct PictureFormat;

// What a decoder file gives the table.
struct PictureDecoder {
    // Decodes a file of the format, open, whose first bytes passed the format's signature.
    // Raises Exception naming the file, and EAbort when limits.cancelled is set while it runs.
    DecodedPicture (*decode)(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits,
                             const NeededSize& neededSize);
    // The first words of its errors: "<failure>: <file> (<detail>)".
    std::string (*failure)(const PictureFormat& format);
    // The detail of the error for a file whose first bytes are not of the format.
    std::string (*notThisFormat)(const PictureFormat& format, std::string_view head);
};

// Windows bitmaps: our header check, then Qt's BMP reader (BmpFile.cpp).
extern const PictureDecoder BmpDecoder;
// JPEG through libjpeg, scaled down to the size needed and turned upright by its Exif
// orientation (JpegFile.cpp).
extern const PictureDecoder JpegDecoder;
// Through Qt's reader named by the format's qtReader (QtPictureFile.cpp).
extern const PictureDecoder QtDecoder;
// HEIC and AVIF through libheif (HeifFile.cpp).
extern const PictureDecoder HeifDecoder;
// JPEG XL through libjxl (JxlFile.cpp).
extern const PictureDecoder JpegXlDecoder;

struct PictureFormat {
    const char* name;                     // in messages: "BMP", "PNG"
    std::vector<std::string> extensions;  // the last extensions that name it, in lower case
    bool other;                           // read only when PictureRequest::otherFormats asks for it
    const char* qtReader;                 // Qt's reader of it, read only where installed; nullptr: ours
    std::size_t signatureSize;            // how many of the file's first bytes the signature needs
    bool (*signature)(std::string_view head);
    const PictureDecoder* decoder;
};

// The whole table, formats that cannot be read here included.
const std::vector<PictureFormat>& PictureFormats();
// The format that the file's last extension (letter case ignored) names among those that can
// be read here, the other formats only when asked for; nullptr when there is none. Ask on the
// GUI thread.
const PictureFormat* PictureFormatOf(const AnsiString& fileName, bool otherFormats);
// What a name must contain (lower case) to be catalogued as a picture of the other formats: the
// ones that can be read here. Ask on the GUI thread.
const std::vector<std::string>& OtherPictureExtensions();

// Raises the format's error when the file's first bytes (at least signatureSize of them where
// the file has them) are not of the format.
void CheckSignature(const PictureFormat& format, const AnsiString& fileName, std::string_view firstBytes);
// Opens the file, checks its first bytes before anything else is read, and decodes it.
DecodedPicture DecodePictureFile(const PictureFormat& format, const AnsiString& fileName, const DecodeLimits& limits,
                                 const NeededSize& neededSize);
