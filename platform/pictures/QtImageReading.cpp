/*
 * Lets Qt's image readers be stopped midway and kept within bounds. WatchedBytes feeds a reader
 * from memory and fails its reads once the watch says stop; ConvertWatched then turns the result
 * into 32-bit pixels band by band, asking the same watch.
 */
#include "QtImageReading.h"

#include <QImageReader>
#include <algorithm>
#include <cstring>
#include <mutex>

#include "PictureMemory.h"

bool QtReaderInstalled(const char* reader)
{
    static const QList<QByteArray> installed = QImageReader::supportedImageFormats();
    return installed.contains(QByteArray(reader));
}

void AllowLargestPicture()
{
    static std::once_flag once;
    std::call_once(once, [] {
        constexpr int neededMb = int(MaxPicturePixels * 4 / 1024 / 1024) + 1;
        // Qt takes 0 as no limit, so 0 stays, as does a limit already high enough.
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb)
            QImageReader::setAllocationLimit(neededMb);
    });
}

WatchedBytes::WatchedBytes(const std::vector<unsigned char>& bytes, const DecodeWatch& watch) : watch_(watch)
{
    // Nothing is copied: the vector must outlive this device and stay unchanged.
    setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    open(QIODevice::ReadOnly);
}

qint64 WatchedBytes::readData(char* data, qint64 maxSize)
{
    // The first verdict other than Go sticks, so later reads fail too and Stopped() tells a stop
    // from a damaged file.
    if (stopped_ == DecodeWatch::Go)
        stopped_ = watch_.Check();
    if (stopped_ != DecodeWatch::Go)
        return -1;
    return QBuffer::readData(data, maxSize);
}

QImage ConvertWatched(const QImage& picture, QImage (*convertBand)(const QImage& band), const DecodeWatch& watch,
                      DecodeWatch::Verdict& stopped)
{
    stopped = DecodeWatch::Go;
    if (picture.format() == QImage::Format_RGB32 || picture.isNull())
        return picture;
    // A few milliseconds of work a band.
    constexpr int BandPixels = 1 << 20;
    const int width = picture.width();
    // A width of 4000 gives 262 rows a band; one above 1,048,576 still gives one row, so the loop
    // advances.
    const int bandRows = std::max(1, BandPixels / std::max(width, 1));
    QImage image = NewPictureImage(width, picture.height());
    if (image.isNull())
        return image;
    for (int top = 0; top < picture.height(); top += bandRows) {
        stopped = watch.Check();
        if (stopped != DecodeWatch::Go)
            return {};
        const int rows = std::min(bandRows, picture.height() - top);
        // The band's rows where they are, with the picture's colours.
        QImage band(picture.constScanLine(top), width, rows, picture.bytesPerLine(), picture.format());
        // Indexed pixels mean nothing without it, and an image built over raw bytes starts with
        // none.
        band.setColorTable(picture.colorTable());
        const QImage converted = convertBand(band);
        // Here stopped is still Go, which tells the caller that memory ran out.
        if (converted.isNull())
            return {};
        for (int y = 0; y < rows; ++y)
            std::memcpy(image.scanLine(top + y), converted.constScanLine(y), std::size_t(width) * 4);
    }
    return image;
}
