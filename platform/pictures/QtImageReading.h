// What the picture loaders that go through Qt's image readers share.
#pragma once

#include <QBuffer>
#include <QImage>
#include <vector>

#include "DecodeLimits.h"

// Whether Qt has a reader of that name ("png"), as its plugins said at the first call.
bool QtReaderInstalled(const char* reader);

// Qt's readers refuse pictures above their allocation limit (128 MB by default); raises it
// to what our own bound on pictures needs, once.
void AllowLargestPicture();

// The file's bytes for Qt's reader, which reads a row or a block at a time: each read asks the
// watch first, so that a decode stops between two reads.
class WatchedBytes : public QBuffer {
public:
    WatchedBytes(const std::vector<unsigned char>& bytes, const DecodeWatch& watch);

    DecodeWatch::Verdict Stopped() const { return stopped_; }

protected:
    qint64 readData(char* data, qint64 maxSize) override;

private:
    const DecodeWatch& watch_;
    DecodeWatch::Verdict stopped_ = DecodeWatch::Go;
};

// The picture as Format_RGB32 in picture memory, each band of rows converted by convertBand,
// with the watch asked between bands: converting a picture of a hundred million pixels at
// once takes longer than a key may wait. Null with stopped set when the watch stopped it;
// null when memory runs out. A picture that is Format_RGB32 already is given back as it is.
QImage ConvertWatched(const QImage& picture, QImage (*convertBand)(const QImage& band), const DecodeWatch& watch,
                      DecodeWatch::Verdict& stopped);
