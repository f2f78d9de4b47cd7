#include "SmoothStretch.h"

#include <QImage>

#include "Translation.h"

void SmoothStretch(TBitmap* bitmap, const TRect& source, int width, int height)
{
    const QImage& picture = bitmap->Image();
    const QRect part = QRect(source.Left, source.Top, source.Width(), source.Height()).intersected(picture.rect());
    if (width <= 0 || height <= 0 || part.isEmpty()) {
        bitmap->Assign(QImage());
        return;
    }
    // A part is cut out first: scaling a part of an image with QImage::scaled would scale all of it.
    const QImage cut = part == picture.rect() ? picture : picture.copy(part);
    QImage scaled = cut.scaled(width, height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    if (scaled.isNull())
        throw Exception(FillIn(Tr("Graphics", "ビットマップのメモリを確保できません (%1 × %2 画素)"),
                               {std::to_string(width), std::to_string(height)}));
    bitmap->Assign(std::move(scaled));
}
