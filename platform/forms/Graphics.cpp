#include "Graphics.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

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

Span Intersect(Span a, Span b) { return {std::max(a.first, b.first), std::min(a.last, b.last)}; }
Span Columns(const TRect& r) { return {r.Left, r.Right}; }
Span Rows(const TRect& r) { return {r.Top, r.Bottom}; }
Span Columns(const QImage& image) { return {0, image.width()}; }
Span Rows(const QImage& image) { return {0, image.height()}; }

TRect ToRect(Span columns, Span rows)
{
    return TRect(int(columns.first), int(rows.first), int(columns.last), int(rows.last));
}

const TRect NothingDrawn(0, 0, 0, 0);

int64_t Area(const TRect& r) { return int64_t(r.Width()) * r.Height(); }

// The bounding rectangle of both.
TRect Joined(const TRect& a, const TRect& b)
{
    return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                 std::max(a.Bottom, b.Bottom));
}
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
    const Span columns = Intersect(Intersect(Columns(dest), Columns(target)),
                                   {-dx, source.width() - dx});
    const Span rows = Intersect(Intersect(Rows(dest), Rows(target)), {-dy, source.height() - dy});
    if (columns.Empty() || rows.Empty())
        return NothingDrawn;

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
    return ToRect(columns, rows);
}

// Different sizes: rows and columns dropped or repeated, no smoothing.
TRect CopyScaled(QImage& target, const QImage& source, const TRect& dest, const TRect& from)
{
    const AxisMap columnMap{dest.Left, int64_t(dest.Right) - dest.Left, from.Left, int64_t(from.Right) - from.Left};
    const AxisMap rowMap{dest.Top, int64_t(dest.Bottom) - dest.Top, from.Top, int64_t(from.Bottom) - from.Top};
    const Span columns = columnMap.Inside(Intersect(Columns(dest), Columns(target)), source.width());
    const Span rows = rowMap.Inside(Intersect(Rows(dest), Rows(target)), source.height());
    if (columns.Empty() || rows.Empty())
        return NothingDrawn;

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
        return ToRect(columns, rows);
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
    return ToRect(columns, rows);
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
void FillRows(QRgb* first, int64_t stride, int64_t count, int64_t rows, QRgb pixel)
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
    const int64_t left = std::max<int64_t>(rect.Left, 0);
    const int64_t right = std::min<int64_t>(rect.Right, to->width);
    const int64_t top = std::max<int64_t>(rect.Top, 0);
    const int64_t bottom = std::min<int64_t>(rect.Bottom, to->height);
    if (left >= right || top >= bottom)
        return;
    const QRgb pixel = PixelOf(Brush.Color);
    FillRows(to->pixels + top * to->stride + left, to->stride, right - left, bottom - top, pixel);
    NoteDrawn(int(left), int(top), int(right), int(bottom), pixel == BlackPixel);
    Changed(int(left), int(top), int(right), int(bottom), true);
}

const TCanvas::Surface* TCanvas::LookUpPixels(bool forWriting)
{
    if (!target_)
        return nullptr;
    const qint64 key = target_->cacheKey();
    if (key != 0 && key == surface_.key && (surface_.writable || !forWriting))
        return &surface_;
    anyBlack_ = false;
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
    if (to && (dest.Right <= 0 || dest.Bottom <= 0 || dest.Left >= to->width || dest.Top >= to->height))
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
            const int64_t left = std::max({int64_t(dest.Left), int64_t(0), -dx});
            const int64_t right = std::min({int64_t(dest.Right), int64_t(to->width), from->width - dx});
            const int64_t top = std::max({int64_t(dest.Top), int64_t(0), -dy});
            const int64_t bottom = std::min({int64_t(dest.Bottom), int64_t(to->height), from->height - dy});
            if (left >= right || top >= bottom)
                return;
            const int64_t count = right - left;
            const bool black = source->KnownBlack(int(left + dx), int(top + dy), int(right + dx), int(bottom + dy));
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
            NoteDrawn(int(left), int(top), int(right), int(bottom), black);
            Changed(int(left), int(top), int(right), int(bottom), dest.TopLeft() == sourceRect.TopLeft());
            return;
        }
    }
    const TRect drawn = Blit(target_, source->Target(), dest, sourceRect);
    ImageReplaced();  // the general path may have detached the image
    Changed(drawn.Left, drawn.Top, drawn.Right, drawn.Bottom, dest.TopLeft() == sourceRect.TopLeft());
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
    return TRect(std::max(dest.Left, 0), std::max(dest.Top, 0), std::min(dest.Right, to->width),
                 std::min(dest.Bottom, to->height));
}

void TCanvas::RestoreThenDraw(const TRect& spot, TCanvas* beneath, const TRect& dest, TCanvas* source,
                              const TRect& sourceRect)
{
    const TRect covered = SurelyOverwritten(dest, source, sourceRect);
    const TRect hole(std::max(spot.Left, covered.Left), std::max(spot.Top, covered.Top),
                     std::min(spot.Right, covered.Right), std::min(spot.Bottom, covered.Bottom));
    const std::size_t partsLogged = drawLog_ ? LogOldPlace(spot) : 0;
    if (hole.Left >= hole.Right || hole.Top >= hole.Bottom) {
        CopyRect(spot, beneath, spot);
    } else {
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
        const Span columns = Intersect(Columns(spot), Columns(*target_));
        const Span rows = Intersect(Rows(spot), Rows(*target_));
        if (!columns.Empty() && !rows.Empty())
            drawLog_->push_back(DrawnRect{ToRect(columns, rows), DrawnKind::oldPlace});
    }
    return drawLog_->size();
}

void TCanvas::StretchDraw(const TRect& dest, TGraphic* graphic)
{
    if (!graphic)
        return;
    const TRect drawn = Blit(target_, &graphic->Image(), dest, TRect(0, 0, graphic->Width(), graphic->Height()));
    ImageReplaced();
    Changed(drawn.Left, drawn.Top, drawn.Right, drawn.Bottom, false);
}

// The rectangle lies inside the image, which was just looked up. Cells that it covers
// whole become known black or not; cells that it covers in part are no longer known
// black, unless black was drawn.
void TCanvas::NoteDrawn(int left, int top, int right, int bottom, bool black)
{
    const int shift = BlackCellShift, cell = 1 << shift;
    if (!anyBlack_) {
        if (!black || !notesBlack_)
            return;
        blackColumns_ = (surface_.width + cell - 1) >> shift;
        blackCells_.assign(std::size_t(blackColumns_) * ((surface_.height + cell - 1) >> shift), 0);
        anyBlack_ = true;
    }
    for (int row = top >> shift; row <= (bottom - 1) >> shift; ++row) {
        const bool wholeRow = row * cell >= top && std::min((row + 1) * cell, surface_.height) <= bottom;
        unsigned char* marks = &blackCells_[std::size_t(row) * blackColumns_];
        for (int column = left >> shift; column <= (right - 1) >> shift; ++column) {
            const bool whole =
                wholeRow && column * cell >= left && std::min((column + 1) * cell, surface_.width) <= right;
            if (!black)
                marks[column] = 0;
            else if (whole)
                marks[column] = 1;
        }
    }
}

// The rectangle lies inside the image as last looked up.
bool TCanvas::KnownBlack(int left, int top, int right, int bottom) const
{
    if (!anyBlack_)
        return false;
    const int shift = BlackCellShift;
    for (int row = top >> shift; row <= (bottom - 1) >> shift; ++row) {
        const unsigned char* marks = &blackCells_[std::size_t(row) * blackColumns_];
        for (int column = left >> shift; column <= (right - 1) >> shift; ++column)
            if (!marks[column])
                return false;
    }
    return true;
}

void TCanvas::Changed(int left, int top, int right, int bottom, bool restores)
{
    if (!tracking_ || left >= right || top >= bottom)
        return;
    if (drawLog_) {
        const DrawnKind kind = restores ? DrawnKind::restored : DrawnKind::copied;
        drawLog_->push_back(DrawnRect{TRect(left, top, right, bottom), kind});
    }
    const TRect drawn(left, top, right, bottom);
    changed_ = anyChange_ ? Joined(changed_, drawn) : drawn;
    anyChange_ = true;
    // Drawn rectangles lie inside the target, so every cell index is non-negative.
    const int shift = ChangeCellShift, cell = 1 << shift;
    const int firstColumn = left >> shift, lastColumn = (right - 1) >> shift;
    const int firstRow = top >> shift, lastRow = (bottom - 1) >> shift;
    if (lastColumn >= cellColumns_ || lastRow >= cellRows_)
        GrowCells(std::max(lastColumn + 1, cellColumns_), std::max(lastRow + 1, cellRows_));
    for (int row = firstRow; row <= lastRow; ++row) {
        const int rowTop = row << shift;
        const auto partTop = static_cast<unsigned char>(std::max(top - rowTop, 0));
        const auto partBottom = static_cast<unsigned char>(std::min(bottom - rowTop, cell));
        ChangedPart* parts = &cells_[size_t(row) * cellColumns_];
        for (int column = firstColumn; column <= lastColumn; ++column) {
            const int columnLeft = column << shift;
            const auto partLeft = static_cast<unsigned char>(std::max(left - columnLeft, 0));
            const auto partRight = static_cast<unsigned char>(std::min(right - columnLeft, cell));
            ChangedPart& part = parts[column];
            part.left = std::min(part.left, partLeft);
            part.top = std::min(part.top, partTop);
            part.right = std::max(part.right, partRight);
            part.bottom = std::max(part.bottom, partBottom);
        }
    }
}

void TCanvas::GrowCells(int columns, int rows)
{
    std::vector<ChangedPart> grown(size_t(columns) * rows);
    for (int row = 0; row < cellRows_; ++row)
        std::copy_n(&cells_[size_t(row) * cellColumns_], cellColumns_, &grown[size_t(row) * columns]);
    cells_ = std::move(grown);
    cellColumns_ = columns;
    cellRows_ = rows;
}

void TCanvas::ClearChanges()
{
    anyChange_ = false;
    std::fill(cells_.begin(), cells_.end(), ChangedPart{});
}

bool TCanvas::TakeChanged(TRect& changed)
{
    if (!anyChange_)
        return false;
    changed = changed_;
    ClearChanges();
    return true;
}

// A run goes into an area that reached the row above when that adds few unchanged pixels:
// each put also costs the server a request of its own.
void TCanvas::AddChangedRun(std::vector<TRect>& areas, const TRect& run)
{
    constexpr int64_t WasteShare = 8;  // at most an eighth of the run's own pixels
    for (std::size_t& index : openAreas_) {
        if (index == NoArea)
            continue;
        const TRect joined = Joined(areas[index], run);
        if (Area(joined) - Area(areas[index]) - Area(run) <= Area(run) / WasteShare) {
            areas[index] = joined;
            reachedAreas_.push_back(index);
            index = NoArea;
            return;
        }
    }
    areas.push_back(run);
    reachedAreas_.push_back(areas.size() - 1);
}

bool TCanvas::TakeChangedAreas(std::vector<TRect>& areas)
{
    areas.clear();
    if (!anyChange_)
        return false;
    const int shift = ChangeCellShift;
    openAreas_.clear();
    for (int row = changed_.Top >> shift; row <= (changed_.Bottom - 1) >> shift; ++row) {
        const ChangedPart* parts = &cells_[size_t(row) * cellColumns_];
        reachedAreas_.clear();
        for (int column = 0; column < cellColumns_;) {
            if (parts[column].right == 0) {
                ++column;
                continue;
            }
            int end = column;
            int top = parts[column].top;
            int bottom = parts[column].bottom;
            for (; end < cellColumns_ && parts[end].right != 0; ++end) {
                top = std::min<int>(top, parts[end].top);
                bottom = std::max<int>(bottom, parts[end].bottom);
            }
            AddChangedRun(areas, TRect((column << shift) + parts[column].left, (row << shift) + top,
                                       ((end - 1) << shift) + parts[end - 1].right, (row << shift) + bottom));
            column = end;
        }
        openAreas_.swap(reachedAreas_);
    }
    ClearChanges();
    return true;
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
