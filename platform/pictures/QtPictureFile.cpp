// PNG, GIF, WebP, TIFF, HEIF and AVIF pictures through Qt's image readers.
//
// Handled like BMP: the signature is checked before the file is read, the file is read into
// memory once and both the checks and Qt's reader work on those bytes, the size is read from
// the header and bounded before anything is decoded, and the reader stops between two reads
// when the decode costs too much or is cancelled. An animated GIF shows its first frame. A
// picture with transparency is drawn over black, the colour of the show around it.
#include <QImageReader>
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>

#include "PictureLoading.h"
#include "PictureFile.h"
#include "QtImageReading.h"
#include "Translation.h"

namespace {

struct QtFormat {
    const char* extension;  // the last extension that names it
    const char* reader;     // Qt's name for its reader
    const char* name;       // for messages
    bool (*signature)(std::string_view head);
};

bool HasAt(std::string_view head, std::size_t offset, std::string_view text)
{
    return head.size() >= offset + text.size() && head.substr(offset, text.size()) == text;
}
bool StartsWith(std::string_view head, std::string_view prefix) { return HasAt(head, 0, prefix); }

bool PngSignature(std::string_view head) { return StartsWith(head, "\x89PNG\r\n\x1A\n"); }
bool GifSignature(std::string_view head) { return StartsWith(head, "GIF87a") || StartsWith(head, "GIF89a"); }
bool WebpSignature(std::string_view head) { return StartsWith(head, "RIFF") && HasAt(head, 8, "WEBP"); }
bool TiffSignature(std::string_view head)
{
    using namespace std::string_view_literals;
    // Classic TIFF (42) and BigTIFF (43), in either byte order.
    return StartsWith(head, "II*\0"sv) || StartsWith(head, "MM\0*"sv) || StartsWith(head, "II+\0"sv) ||
           StartsWith(head, "MM\0+"sv);
}
// ISO base media files (HEIF, AVIF) open with a box "ftyp".
bool FileTypeBox(std::string_view head) { return HasAt(head, 4, "ftyp"); }

constexpr std::size_t SignatureSize = 12;

std::uint32_t BigEndian32(std::string_view bytes, std::size_t at)
{
    std::uint32_t value = 0;
    for (std::size_t i = 0; i < 4; ++i)
        value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

// False when a PNG chunk claims more bytes than the file has left: Qt's reader would
// allocate what it claims (gigabytes, from a file of a few hundred bytes) before it finds
// the file short. A list cut inside a chunk's header is left to the reader.
bool PngChunksFit(std::string_view bytes)
{
    std::size_t at = 8;  // past the signature
    while (bytes.size() - at >= 8) {
        const std::uint64_t length = BigEndian32(bytes, at);
        if (length + 12 > bytes.size() - at)
            return false;
        if (bytes.substr(at + 4, 4) == "IEND")
            return true;
        at += static_cast<std::size_t>(length) + 12;
    }
    return true;
}

const std::array<QtFormat, 8> Formats{{
    {"png", "png", "PNG", PngSignature},
    {"gif", "gif", "GIF", GifSignature},
    {"webp", "webp", "WebP", WebpSignature},
    {"tif", "tiff", "TIFF", TiffSignature},
    {"tiff", "tiff", "TIFF", TiffSignature},
    {"heic", "heic", "HEIF", FileTypeBox},
    {"heif", "heif", "HEIF", FileTypeBox},
    {"avif", "avif", "AVIF", FileTypeBox},
}};

bool ReaderInstalled(const char* reader)
{
    static const QList<QByteArray> installed = QImageReader::supportedImageFormats();
    return installed.contains(QByteArray(reader));
}

const QtFormat* FormatOf(const AnsiString& fileName)
{
    const std::string extension = LastExtension(fileName);
    for (const QtFormat& format : Formats)
        if (extension == format.extension)
            return &format;
    return nullptr;
}

std::string Failure(const QtFormat& format)
{
    return FillIn(Tr("QtPictureFile", "%1 の読み込みに失敗しました"), {format.name});
}

// Premultiplied colour over black is the colour as it is stored; the alpha byte becomes 0xFF,
// as Format_RGB32 requires.
QImage OverBlack(const QImage& picture)
{
    if (!picture.hasAlphaChannel())
        return picture.convertToFormat(QImage::Format_RGB32);
    QImage image = picture.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    for (int y = 0; y < image.height(); ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            row[x] |= 0xFF000000u;
    }
    image.reinterpretAsFormat(QImage::Format_RGB32);
    return image;
}

}  // namespace

const std::vector<std::string>& OtherPictureExtensions()
{
    static const std::vector<std::string> extensions = [] {
        std::vector<std::string> found;
        for (const QtFormat& format : Formats)
            if (ReaderInstalled(format.reader))
                found.push_back(std::string(".") + format.extension);
        return found;
    }();
    return extensions;
}

QImage LoadQtPictureFile(const AnsiString& fileName, const DecodeLimits& limits)
{
    const QtFormat* format = FormatOf(fileName);
    if (!format)
        throw Exception(FillIn(Tr("QtPictureFile", "この種類の画像ファイルは扱えません: %1"), {fileName}));
    if (!ReaderInstalled(format->reader))
        RaisePictureError(Failure(*format), fileName,
                          FillIn(Tr("QtPictureFile", "この形式を読むプラグインがありません (%1)"), {format->reader}));
    const PictureFile file(fileName);
    const std::string notThisFormat = FillIn(Tr("QtPictureFile", "%1 ファイルではありません"), {format->name});
    if (!format->signature(file.Head(SignatureSize)))
        RaisePictureError(Failure(*format), fileName, notThisFormat);
    const std::vector<unsigned char> bytes = file.ReadAll();
    const std::string_view head(reinterpret_cast<const char*>(bytes.data()), std::min(bytes.size(), SignatureSize));
    if (!format->signature(head))
        RaisePictureError(Failure(*format), fileName, notThisFormat);
    const std::string_view all(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (format->signature == PngSignature && !PngChunksFit(all))
        RaisePictureError(Failure(*format), fileName, Tr("QtPictureFile", "チャンクの長さがファイルの残りを超えています"));

    const DecodeWatch watch(limits);
    WatchedBytes device(bytes, watch);
    AllowLargestPicture();
    QImageReader reader(&device, format->reader);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (device.Stopped() != DecodeWatch::Go)
        RaiseDecodeStopped(watch, device.Stopped(), Failure(*format), fileName);
    if (!size.isValid() || size.isEmpty())
        RaisePictureError(Failure(*format), fileName,
                          FillIn(Tr("QtPictureFile", "大きさが読めません: %1"), {reader.errorString().toStdString()}));
    CheckPictureSize(fileName, size.width(), size.height());

    QImage picture;
    const bool read = reader.read(&picture);
    if (device.Stopped() != DecodeWatch::Go)
        RaiseDecodeStopped(watch, device.Stopped(), Failure(*format), fileName);
    if (!read)
        RaisePictureError(Failure(*format), fileName, reader.errorString().toStdString());
    QImage image = OverBlack(picture);
    if (image.isNull())
        RaiseOutOfPictureMemory(fileName, picture.width(), picture.height());
    return image;
}
