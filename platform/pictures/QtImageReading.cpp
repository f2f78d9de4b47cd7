#include "QtImageReading.h"

#include <QImageReader>
#include <mutex>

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
        if (QImageReader::allocationLimit() != 0 && QImageReader::allocationLimit() < neededMb)
            QImageReader::setAllocationLimit(neededMb);
    });
}

WatchedBytes::WatchedBytes(const std::vector<unsigned char>& bytes, const DecodeWatch& watch) : watch_(watch)
{
    setData(QByteArray::fromRawData(reinterpret_cast<const char*>(bytes.data()), qsizetype(bytes.size())));
    open(QIODevice::ReadOnly);
}

qint64 WatchedBytes::readData(char* data, qint64 maxSize)
{
    if (stopped_ == DecodeWatch::Go)
        stopped_ = watch_.Check();
    if (stopped_ != DecodeWatch::Go)
        return -1;
    return QBuffer::readData(data, maxSize);
}
