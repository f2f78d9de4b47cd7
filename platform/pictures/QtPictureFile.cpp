// PNG, GIF, WebP and TIFF pictures through Qt's image readers.
//
// Handled like BMP: the file is read into memory once and both the checks and Qt's reader work
// on those bytes, the size is read from the header and bounded before anything is decoded, and
// the reader stops between two reads when the decode costs too much or is cancelled. An
// animated GIF shows its first frame. A picture with transparency is drawn over black, the
// colour of the show around it. A colour profile that the reader found (PNG's iCCP, WebP's
// ICCP, TIFF's) turns the colours into sRGB.
#include <QImageReader>
#include <cstdint>
#include <span>
#include <string_view>

#include "ByteReader.h"
#include "ColourProfile.h"
#include "DeclaredSize.h"
#include "PictureFile.h"
#include "PictureFormats.h"
#include "QtImageReading.h"
#include "Translation.h"

namespace {

constexpr std::size_t PngSignatureSize = 8;
constexpr std::uint64_t ChunkHeaderSize = 4 + 4;  // length, type
constexpr std::uint64_t ChunkCrcSize = 4;

// False when a PNG chunk claims more bytes than the file has left: Qt's reader would
// allocate what it claims (gigabytes, from a file of a few hundred bytes) before it finds
// the file short. A list cut inside a chunk's header is left to the reader.
bool PngChunksFit(std::span<const unsigned char> bytes)
{
    ByteReader chunks(bytes, ByteOrder::BigEndian);
    chunks.Skip(PngSignatureSize);
    while (chunks.Has(ChunkHeaderSize)) {
        const std::uint32_t length = chunks.U32();
        const std::string_view type = chunks.Text(4);
        if (!chunks.Has(std::uint64_t(length) + ChunkCrcSize))
            return false;
        if (type == "IEND")
            return true;
        chunks.Skip(std::uint64_t(length) + ChunkCrcSize);
    }
    return true;
}

std::string Failure(const PictureFormat& format)
{
    return FillIn(Tr("QtPictureFile", "%1 の読み込みに失敗しました"), {format.name});
}

std::string NotThisFormat(const PictureFormat& format, std::string_view)
{
    return FillIn(Tr("QtPictureFile", "%1 ファイルではありません"), {format.name});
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

// The file's bytes, checked again as the format's: the decoder sees only the bytes the checks saw.
std::vector<unsigned char> CheckedBytes(const PictureFormat& format, const PictureFile& file,
                                        const DecodeLimits& limits)
{
    const AnsiString& fileName = file.FileName();
    // Without a reader's name Qt would guess the format from the bytes.
    if (!format.qtReader)
        throw Exception(FillIn(Tr("QtPictureFile", "この種類の画像ファイルは扱えません: %1"), {fileName}));
    if (!QtReaderInstalled(format.qtReader))
        RaisePictureError(Failure(format), fileName,
                          FillIn(Tr("QtPictureFile", "この形式を読むプラグインがありません (%1)"), {format.qtReader}));
    // Before the file is read whole: a huge file that declares too many pixels costs nothing.
    if (const std::optional<DeclaredSize> declared = DeclaredPictureSize(format.qtReader, file)) {
        CheckPictureSize(fileName, declared->width, declared->height);
        if (declared->piecePixels > MaxPiecePixels)
            RaisePictureError(Failure(format), fileName,
                              FillIn(Tr("QtPictureFile", "一度に展開する部分が大きすぎます (%1 画素、上限は %2 画素)"),
                                     {std::to_string(declared->piecePixels), std::to_string(MaxPiecePixels)}));
    }
    std::vector<unsigned char> bytes = file.ReadAll(limits);
    CheckSignature(format, fileName, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    if (std::string_view(format.qtReader) == "png" && !PngChunksFit(bytes))
        RaisePictureError(Failure(format), fileName,
                          Tr("QtPictureFile", "チャンクの長さがファイルの残りを超えています"));
    return bytes;
}

DecodedPicture DecodeQtPicture(const PictureFormat& format, const PictureFile& file, const DecodeLimits& limits,
                               const NeededSize&)
{
    const AnsiString& fileName = file.FileName();
    const std::vector<unsigned char> bytes = CheckedBytes(format, file, limits);
    const DecodeWatch watch(limits);
    WatchedBytes device(bytes, watch);
    AllowLargestPicture();
    QImageReader reader(&device, format.qtReader);
    reader.setAutoTransform(true);
    const QSize size = reader.size();
    if (device.Stopped() != DecodeWatch::Go)
        RaiseDecodeStopped(watch, device.Stopped(), Failure(format), fileName);
    if (!size.isValid() || size.isEmpty())
        RaisePictureError(Failure(format), fileName,
                          FillIn(Tr("QtPictureFile", "大きさが読めません: %1"), {reader.errorString().toStdString()}));
    CheckPictureSize(fileName, size.width(), size.height());

    QImage picture;
    const bool read = reader.read(&picture);
    if (device.Stopped() != DecodeWatch::Go)
        RaiseDecodeStopped(watch, device.Stopped(), Failure(format), fileName);
    if (!read)
        RaisePictureError(Failure(format), fileName, reader.errorString().toStdString());
    if (const DecodeWatch::Verdict verdict = ConvertQtPictureToSrgb(picture, fileName, watch);
        verdict != DecodeWatch::Go)
        RaiseDecodeStopped(watch, verdict, Failure(format), fileName);
    DecodeWatch::Verdict stopped = DecodeWatch::Go;
    QImage image = ConvertWatched(picture, OverBlack, watch, stopped);
    if (stopped != DecodeWatch::Go)
        RaiseDecodeStopped(watch, stopped, Failure(format), fileName);
    if (image.isNull())
        RaiseOutOfPictureMemory(fileName, picture.width(), picture.height());
    return WholePicture(std::move(image));
}

}  // namespace

const PictureDecoder QtDecoder{DecodeQtPicture, Failure, NotThisFormat};
