#include "Graphics.h"

#include <QFontMetrics>
#include <QPainter>
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "FileCtrl.h"
#include "Forms.h"
#include "PictureMemory.h"
#include "Translation.h"

namespace {

using std::int64_t;
using std::uint64_t;

// A half-open range of positions on one axis. 64 bits, so that no width of a rectangle
// between INT_MIN and INT_MAX overflows.
struct Span {
    int64_t first;
    int64_t last;

    bool Empty() const { return first >= last; }
    int64_t Length() const { return last - first; }
};

inline Span Intersect(Span a, Span b) { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }

// A rectangle on those spans.
struct Box {
    Span columns;
    Span rows;

    bool Empty() const { return columns.Empty() || rows.Empty(); }
    Box Intersected(const Box& other) const { return {Intersect(columns, other.columns), Intersect(rows, other.rows)}; }
    Box Moved(int64_t dx, int64_t dy) const
    {
        return {{columns.first + dx, columns.last + dx}, {rows.first + dy, rows.last + dy}};
    }
    // Inside an image when it is not empty: the coordinates fit an int then.
    TRect ToRect() const { return TRect(int(columns.first), int(rows.first), int(columns.last), int(rows.last)); }
};

inline Box BoxOf(const TRect& r) { return {{r.Left, r.Right}, {r.Top, r.Bottom}}; }
inline Box Bounds(int width, int height) { return {{0, width}, {0, height}}; }
inline Box Bounds(const QImage& image) { return Bounds(image.width(), image.height()); }

// The part of rect inside clip: every drawing clips with this once, and draws nothing when
// the part is empty.
inline Box Clip(const TRect& rect, const Box& clip) { return BoxOf(rect).Intersected(clip); }

// Where a copy between rectangles of one size can draw: inside the target, at places whose
// source pixel (dx, dy) away lies inside the source.
inline Box SameSizeClip(const Box& target, const Box& source, int64_t dx, int64_t dy)
{
    return target.Intersected(source.Moved(-dx, -dy));
}

const TRect NothingDrawn(0, 0, 0, 0);

constexpr QRgb BlackPixel = 0xFF000000;

bool Drawable(const QImage* image) { return image && !image->isNull() && image->depth() == 32; }

QRgb PixelOf(TColor color) { return qRgb(int(color & 0xFF), int((color >> 8) & 0xFF), int((color >> 16) & 0xFF)); }

QRgb* PixelRow(uchar* bits, qsizetype bytesPerLine, int64_t y)
{
    return reinterpret_cast<QRgb*>(bits + y * bytesPerLine);
}

const QRgb* PixelRow(const uchar* bits, qsizetype bytesPerLine, int64_t y)
{
    return reinterpret_cast<const QRgb*>(bits + y * bytesPerLine);
}

// Nearest neighbour along one axis, over the whole (unclipped) rectangles: destination
// position d takes source position srcStart + (d - destStart) * srcLength / destLength,
// rounded down. Both lengths are positive.
struct AxisMap {
    int64_t destStart;
    int64_t destLength;
    int64_t srcStart;
    int64_t srcLength;

    // For d >= destStart. Both factors are below 2^32, so the product fits 64 unsigned bits.
    int64_t SourceOf(int64_t d) const
    {
        return srcStart + int64_t(uint64_t(d - destStart) * uint64_t(srcLength) / uint64_t(destLength));
    }

    // The first d in `within` whose source position reaches bound, or within.last.
    int64_t FirstReaching(Span within, int64_t bound) const
    {
        while (within.first < within.last) {
            int64_t middle = within.first + (within.last - within.first) / 2;
            if (SourceOf(middle) >= bound)
                within.last = middle;
            else
                within.first = middle + 1;
        }
        return within.first;
    }

    // The positions of `within` whose source position lies inside the source's sourceSize.
    Span Inside(Span within, int64_t sourceSize) const
    {
        return {FirstReaching(within, 0), FirstReaching(within, sourceSize)};
    }

    // Drawing forward over the same pixels reads nothing already overwritten when every
    // position takes a source position at or after itself: a reduction or same size with
    // source at or after destination (each step advances the source by at least one).
    bool ReadsAheadFrom(int64_t first) const { return srcLength >= destLength && SourceOf(first) >= first; }
};

// Same size: row copies. Source and target may be one image, the rectangles overlapping.
TRect CopyRows(QImage& target, const QImage& source, const TRect& dest, const TRect& from)
{
    const int64_t dx = int64_t(from.Left) - dest.Left;
    const int64_t dy = int64_t(from.Top) - dest.Top;
    const Box drawn = Clip(dest, SameSizeClip(Bounds(target), Bounds(source), dx, dy));
    if (drawn.Empty())
        return NothingDrawn;
    const Span& columns = drawn.columns;
    const Span& rows = drawn.rows;

    uchar* targetBits = target.bits();  // first: when `source` is `target`, this may move its pixels
    const uchar* sourceBits = source.constBits();
    const qsizetype targetStride = target.bytesPerLine();
    const qsizetype sourceStride = source.bytesPerLine();
    const std::size_t rowBytes = std::size_t(columns.Length()) * sizeof(QRgb);
    // Copying down within one image, go bottom-up so that no source row is overwritten first.
    const bool bottomUp = targetBits == sourceBits && dy < 0;
    for (int64_t i = 0; i < rows.Length(); ++i) {
        const int64_t y = bottomUp ? rows.last - 1 - i : rows.first + i;
        std::memmove(PixelRow(targetBits, targetStride, y) + columns.first,
                     PixelRow(sourceBits, sourceStride, y + dy) + columns.first + dx, rowBytes);
    }
    return drawn.ToRect();
}

// Different sizes: rows and columns dropped or repeated, no smoothing.
TRect CopyScaled(QImage& target, const QImage& source, const TRect& dest, const TRect& from)
{
    const AxisMap columnMap{dest.Left, int64_t(dest.Right) - dest.Left, from.Left, int64_t(from.Right) - from.Left};
    const AxisMap rowMap{dest.Top, int64_t(dest.Bottom) - dest.Top, from.Top, int64_t(from.Bottom) - from.Top};
    // No rectangle of the source maps onto one of the target exactly: along each axis, the
    // places inside the target are cut to those whose source pixel exists.
    const Box inTarget = Clip(dest, Bounds(target));
    const Box drawn{columnMap.Inside(inTarget.columns, source.width()), rowMap.Inside(inTarget.rows, source.height())};
    if (drawn.Empty())
        return NothingDrawn;
    const Span& columns = drawn.columns;
    const Span& rows = drawn.rows;

    uchar* targetBits = target.bits();
    const QImage* input = &source;
    int64_t originX = 0;  // where `input` starts in source coordinates
    int64_t originY = 0;
    QImage snapshot;
    if (source.constBits() == targetBits &&
        !(columnMap.ReadsAheadFrom(columns.first) && rowMap.ReadsAheadFrom(rows.first))) {
        originX = columnMap.SourceOf(columns.first);
        originY = rowMap.SourceOf(rows.first);
        snapshot = source.copy(int(originX), int(originY), int(columnMap.SourceOf(columns.last - 1) - originX + 1),
                               int(rowMap.SourceOf(rows.last - 1) - originY + 1));
        input = &snapshot;
    }
    const uchar* inputBits = input->constBits();
    const qsizetype targetStride = target.bytesPerLine();
    const qsizetype inputStride = input->bytesPerLine();

    const uint64_t destWidth = uint64_t(columnMap.destLength);
    const uint64_t wholeStep = uint64_t(columnMap.srcLength) / destWidth;
    const uint64_t partStep = uint64_t(columnMap.srcLength) % destWidth;
    const uint64_t firstOffset = uint64_t(columns.first - columnMap.destStart) * uint64_t(columnMap.srcLength);
    const int64_t firstColumn = columnMap.srcStart + int64_t(firstOffset / destWidth) - originX;
    const uint64_t firstPart = firstOffset % destWidth;
    // A squeeze by one pixel (a tile at the view's edge at a fractional place) maps the
    // columns it keeps one to one: their rows are copied whole.
    if (columnMap.SourceOf(columns.last - 1) - columnMap.SourceOf(columns.first) == columns.Length() - 1) {
        for (int64_t y = rows.first; y < rows.last; ++y)
            std::memmove(PixelRow(targetBits, targetStride, y) + columns.first,
                         PixelRow(inputBits, inputStride, rowMap.SourceOf(y) - originY) + firstColumn,
                         std::size_t(columns.Length()) * sizeof(QRgb));
        return drawn.ToRect();
    }
    for (int64_t y = rows.first; y < rows.last; ++y) {
        const QRgb* in = PixelRow(inputBits, inputStride, rowMap.SourceOf(y) - originY);
        QRgb* out = PixelRow(targetBits, targetStride, y);
        int64_t sx = firstColumn;
        uint64_t part = firstPart;
        for (int64_t x = columns.first; x < columns.last; ++x) {
            out[x] = in[sx];
            sx += int64_t(wholeStep);
            part += partStep;
            if (part >= destWidth) {
                part -= destWidth;
                ++sx;
            }
        }
    }
    return drawn.ToRect();
}

// Copies ask for the rows this far ahead of the one copied, a cache line at a time.
constexpr int64_t RowsAhead = 6;
constexpr int64_t PixelsPerLine = 64 / sizeof(QRgb);

// One row of a few pixels without a call: two overlapping fixed-size moves cover any count
// from n to 2n, as memcpy does inside.
template <int N>
inline void CopyBlock(QRgb* out, const QRgb* in)
{
    std::memcpy(out, in, N * sizeof(QRgb));
}

inline void CopyPixels(QRgb* out, const QRgb* in, int64_t count)
{
    if (count >= 8 && count <= 16) {
        CopyBlock<8>(out, in);
        CopyBlock<8>(out + count - 8, in + count - 8);
    } else if (count >= 4 && count < 8) {
        CopyBlock<4>(out, in);
        CopyBlock<4>(out + count - 4, in + count - 4);
    } else if (count >= 2 && count < 4) {
        CopyBlock<2>(out, in);
        CopyBlock<2>(out + count - 2, in + count - 2);
    } else if (count == 1) {
        *out = *in;
    } else if (count > 16) {
        std::memcpy(out, in, size_t(count) * sizeof(QRgb));
    }
}

// A block of one colour: the first row pixel by pixel, the others copied from it, which
// is several times quicker than storing every pixel on its own.
inline void FillRows(QRgb* first, int64_t stride, int64_t count, int64_t rows, QRgb pixel)
{
    std::fill_n(first, count, pixel);
    for (int64_t y = 1; y < rows; ++y)
        CopyPixels(first + y * stride, first, count);
}

TRect Blit(QImage* target, const QImage* source, const TRect& dest, const TRect& from)
{
    if (!Drawable(target) || !Drawable(source))
        return NothingDrawn;
    const int64_t destWidth = int64_t(dest.Right) - dest.Left;
    const int64_t destHeight = int64_t(dest.Bottom) - dest.Top;
    const int64_t fromWidth = int64_t(from.Right) - from.Left;
    const int64_t fromHeight = int64_t(from.Bottom) - from.Top;
    if (destWidth <= 0 || destHeight <= 0 || fromWidth <= 0 || fromHeight <= 0)
        return NothingDrawn;
    if (destWidth == fromWidth && destHeight == fromHeight)
        return CopyRows(*target, *source, dest, from);
    return CopyScaled(*target, *source, dest, from);
}

}  // namespace

void TCanvas::FillRect(const TRect& rect)
{
    const Surface* to = Pixels(true);
    if (!to)
        return;
    const Box drawn = Clip(rect, Bounds(to->width, to->height));
    if (drawn.Empty())
        return;
    const QRgb pixel = PixelOf(Brush.Color);
    FillRows(to->pixels + drawn.rows.first * to->stride + drawn.columns.first, to->stride, drawn.columns.Length(),
             drawn.rows.Length(), pixel);
    blackCells_.Note(drawn.ToRect(), pixel == BlackPixel, to->width, to->height);
    Changed(drawn.ToRect(), true);
}

int TCanvas::TextWidth(const AnsiString& text) const
{
    return QFontMetrics(FormFont(Font.Name, Font.Height)).horizontalAdvance(DisplayName(text));
}

int TCanvas::TextHeight(const AnsiString&) const { return QFontMetrics(FormFont(Font.Name, Font.Height)).height(); }

// Drawn on a picture of its own and copied in: a painter on the target could give it new pixels
// behind the canvas's back.
void TCanvas::TextOut(int x, int y, const AnsiString& text)
{
    const Surface* to = Pixels(true);
    if (!to)
        return;
    const Box drawn = Clip(TRect(x, y, x + TextWidth(text), y + TextHeight(text)), Bounds(to->width, to->height));
    if (drawn.Empty())
        return;
    QImage box(int(drawn.columns.Length()), int(drawn.rows.Length()), QImage::Format_RGB32);
    box.fill(PixelOf(Brush.Color));
    {
        QPainter painter(&box);
        painter.setFont(FormFont(Font.Name, Font.Height));
        painter.setPen(QColor(PixelOf(Font.Color)));
        painter.drawText(
            QPoint(x - int(drawn.columns.first), y - int(drawn.rows.first) + painter.fontMetrics().ascent()),
            DisplayName(text));
    }
    for (int row = 0; row < box.height(); ++row)
        std::memcpy(to->pixels + (drawn.rows.first + row) * to->stride + drawn.columns.first, box.constScanLine(row),
                    std::size_t(box.width()) * sizeof(QRgb));
    blackCells_.Note(drawn.ToRect(), false, to->width, to->height);
    Changed(drawn.ToRect(), false);
}

const TCanvas::Surface* TCanvas::LookUpPixels(bool forWriting)
{
    if (!target_)
        return nullptr;
    const qint64 key = target_->cacheKey();
    if (key != 0 && key == surface_.key && (surface_.writable || !forWriting))
        return &surface_;
    blackCells_.Forget();
    if (!Drawable(target_)) {
        surface_ = {};
        return nullptr;
    }
    // Writing detaches a shared image first, which gives it a new key.
    uchar* bits = forWriting ? target_->bits() : const_cast<uchar*>(target_->constBits());
    surface_ = Surface{target_->cacheKey(), reinterpret_cast<QRgb*>(bits),
                       target_->bytesPerLine() / qsizetype(sizeof(QRgb)), target_->width(), target_->height(),
                       forWriting};
    return &surface_;
}

// The animation's hot path: equal sizes between two images, rows copied pixel by pixel
// (tiles are a few pixels wide, shorter than a call to memcpy).
void TCanvas::CopyRect(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    if (!source)
        return;
    const Surface* to = Pixels(true);
    if (to && Clip(dest, Bounds(to->width, to->height)).Empty())
        return;  // wholly outside: the usual case for tiles still beyond the edges
    const int64_t width = int64_t(dest.Right) - dest.Left;
    const int64_t height = int64_t(dest.Bottom) - dest.Top;
    const bool sameSize = width == int64_t(sourceRect.Right) - sourceRect.Left &&
                          height == int64_t(sourceRect.Bottom) - sourceRect.Top;
    if (sameSize && source != this && width > 0 && height > 0) {
        const Surface* from = source->Pixels(false);
        if (from && to && from->pixels != to->pixels) {
            const int64_t dx = int64_t(sourceRect.Left) - dest.Left;
            const int64_t dy = int64_t(sourceRect.Top) - dest.Top;
            const Box drawn =
                Clip(dest, SameSizeClip(Bounds(to->width, to->height), Bounds(from->width, from->height), dx, dy));
            if (drawn.Empty())
                return;
            const int64_t left = drawn.columns.first, right = drawn.columns.last;
            const int64_t top = drawn.rows.first, bottom = drawn.rows.last;
            const int64_t count = right - left;
            const bool black = source->blackCells_.Known(drawn.Moved(dx, dy).ToRect());
            if (black) {
                FillRows(to->pixels + top * to->stride + left, to->stride, count, bottom - top, BlackPixel);
            } else {
                // Rows of a tile lie a whole image row apart, which the processor does not
                // foresee: each row ahead is asked for, line by line, while this one is copied.
                const int64_t aheadUntil = bottom - RowsAhead;
                for (int64_t y = top; y < bottom; ++y) {
                    QRgb* out = to->pixels + y * to->stride + left;
                    const QRgb* in = from->pixels + (y + dy) * from->stride + left + dx;
                    if (y < aheadUntil) {
                        for (int64_t x = 0; x < count; x += PixelsPerLine) {
                            __builtin_prefetch(in + RowsAhead * from->stride + x);
                            __builtin_prefetch(out + RowsAhead * to->stride + x, 1);
                        }
                    }
                    CopyPixels(out, in, count);
                }
            }
            blackCells_.Note(drawn.ToRect(), black, to->width, to->height);
            Changed(drawn.ToRect(), dest.TopLeft() == sourceRect.TopLeft());
            return;
        }
    }
    const TRect drawn = Blit(target_, source->Target(), dest, sourceRect);
    ImageReplaced();  // the general path may have detached the image
    Changed(drawn, dest.TopLeft() == sourceRect.TopLeft());
}

// The pixels that CopyRect(dest, source, sourceRect) writes whatever the sizes: all of dest
// inside this image, once the source rectangle lies inside the source image. Empty when
// that cannot be told, or when the copy reads this very image.
TRect TCanvas::SurelyOverwritten(const TRect& dest, TCanvas* source, const TRect& sourceRect)
{
    const Surface* to = Pixels(true);
    const Surface* from = source && source != this ? source->Pixels(false) : nullptr;
    if (!to || !from || sourceRect.Left < 0 || sourceRect.Top < 0 || sourceRect.Right > from->width ||
        sourceRect.Bottom > from->height || sourceRect.Left >= sourceRect.Right ||
        sourceRect.Top >= sourceRect.Bottom)
        return NothingDrawn;
    return Clip(dest, Bounds(to->width, to->height)).ToRect();
}

void TCanvas::RestoreThenDraw(const TRect& spot, TCanvas* beneath, const TRect& dest, TCanvas* source,
                              const TRect& sourceRect)
{
    const TRect covered = SurelyOverwritten(dest, source, sourceRect);
    const Box overwritten = Clip(spot, BoxOf(covered));
    const std::size_t partsLogged = drawLog_ ? LogOldPlace(spot) : 0;
    if (overwritten.Empty()) {
        CopyRect(spot, beneath, spot);
    } else {
        const TRect hole = overwritten.ToRect();
        // Above the hole, below it, and beside it on either side.
        const TRect parts[] = {
            TRect(spot.Left, spot.Top, spot.Right, hole.Top),
            TRect(spot.Left, hole.Bottom, spot.Right, spot.Bottom),
            TRect(spot.Left, hole.Top, hole.Left, hole.Bottom),
            TRect(hole.Right, hole.Top, spot.Right, hole.Bottom),
        };
        for (const TRect& part : parts)
            if (part.Left < part.Right && part.Top < part.Bottom)
                CopyRect(part, beneath, part);
    }
    if (drawLog_)
        for (std::size_t i = partsLogged; i < drawLog_->size(); ++i)
            (*drawLog_)[i].kind = DrawnKind::oldPlacePart;
    CopyRect(dest, source, sourceRect);
}

// The old place inside the image, whole; where the log's entries for its parts will begin.
std::size_t TCanvas::LogOldPlace(const TRect& spot)
{
    if (tracking_ && Pixels(true)) {
        const Box place = Clip(spot, Bounds(*target_));
        if (!place.Empty())
            drawLog_->push_back(DrawnRect{place.ToRect(), DrawnKind::oldPlace});
    }
    return drawLog_->size();
}

void TCanvas::StretchDraw(const TRect& dest, TGraphic* graphic)
{
    if (!graphic)
        return;
    const TRect drawn = Blit(target_, &graphic->Image(), dest, TRect(0, 0, graphic->Width(), graphic->Height()));
    ImageReplaced();
    Changed(drawn, false);
}

void TCanvas::Changed(const TRect& drawn, bool restores)
{
    if (!tracking_ || drawn.Left >= drawn.Right || drawn.Top >= drawn.Bottom)
        return;
    if (drawLog_)
        drawLog_->push_back(DrawnRect{drawn, restores ? DrawnKind::restored : DrawnKind::copied});
    changes_.Add(drawn);
}

TBitmap::TBitmap() : canvas_(&image_, TCanvas::ownerNotifies) {}

void TBitmap::SetSize(int width, int height)
{
    width = std::max(width, 0);
    height = std::max(height, 0);
    if (width == image_.width() && height == image_.height())
        return;
    QImage resized;
    if (width > 0 && height > 0) {
        resized = NewPictureImage(width, height);  // in huge pages: the show copies out of it every step
        if (resized.isNull())
            throw Exception(FillIn(Tr("Graphics", "ビットマップのメモリを確保できません (%1 × %2 画素)"),
                                   {std::to_string(width), std::to_string(height)}));
        resized.fill(PixelOf(clBlack));
        const TRect old(0, 0, image_.width(), image_.height());
        Blit(&resized, &image_, old, old);
    }
    image_ = std::move(resized);
    canvas_.ImageReplaced();
    if (OnChange)
        OnChange();
}

void TBitmap::Assign(const TGraphic* source)
{
    if (source == this)
        return;
    Assign(source ? source->Image() : QImage());
}

void TBitmap::Assign(QImage image)
{
    if (!image.isNull() && image.format() != QImage::Format_RGB32) {
        image = image.convertToFormat(QImage::Format_RGB32);
        if (image.isNull())
            throw Exception(Tr("Graphics", "ビットマップのメモリを確保できません"));
    }
    image_ = std::move(image);
    canvas_.ImageReplaced();
    if (OnChange)
        OnChange();
}

TPicture::TPicture() = default;
TPicture::~TPicture() = default;

void TPicture::LoadFromFile(const AnsiString& fileName) { LoadFromFile(fileName, PictureRequest()); }

void TPicture::LoadFromFile(const AnsiString& fileName, const PictureRequest& request)
{
    DecodedPicture decoded = LoadPictureFile(fileName, request);  // before Bitmap(), which would make an empty one
    fullSize_ = decoded.fullSize;
    dateTaken_ = std::move(decoded.dateTaken);
    Bitmap()->Assign(std::move(decoded.image));
}

TBitmap* TPicture::Bitmap()
{
    if (!bitmap_) {
        bitmap_ = std::make_unique<TBitmap>();
        bitmap_->OnChange = [this] {
            if (OnChange)
                OnChange();
        };
    }
    return bitmap_.get();
}

void TPicture::Assign(TPicture* source)
{
    if (source == this)
        return;
    Bitmap()->Assign(source ? source->Graphic() : nullptr);
}
