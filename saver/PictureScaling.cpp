/*
 * Works out the size a picture is shown at and which part of it is seen, in whole pixels.
 * ScaledSize gives the size of the whole picture, ShownPart cuts the visible rectangle from that
 * size, and DecodedPart carries the rectangle back to the pixels of the decoded picture. The
 * fitted modes measure against the whole monitor first and then shrink by the view's share, so a
 * preview is a small copy of the full screen.
 */
#include "PictureScaling.h"

#include <algorithm>
#include <cstdint>
#include <limits>

int MulDivTrunc(std::int64_t a, std::int64_t b, std::int64_t c)
{
    const std::int64_t q = a * b / c;
    return static_cast<int>(
        std::clamp<std::int64_t>(q, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
}

namespace {

bool Positive(TSize size) { return size.cx > 0 && size.cy > 0; }

}  // namespace

bool TPictureScaling::Reduces(TSize picture) const
{
    return Preview || (Resize != 0 && (picture.cx > ImageSize || picture.cy > ImageSize));
}

TSize TPictureScaling::ScaledSize(TSize picture) const
{
    if (Fit == fmNone) {
        if (!Reduces(picture))
            return picture;
        TSize size = Resize != 0 ? BoxFitted(picture) : picture;
        size = ViewShare(size);
        // A thin picture may lose a side here: 4000x2 in a box of 1024 becomes 1024x0, and
        // DecodedPart is then empty.
        return {std::max(size.cx, 0), std::max(size.cy, 0)};
    }
    if (!Positive(picture))
        return picture;
    // With no monitor size known the view takes its place, and ViewShare then changes nothing.
    const TSize monitor = Positive(Screen) ? Screen : View;
    if (!Positive(monitor))
        return picture;
    // A 4000x3000 picture contained in 1920x1080 is 1440x1080; a 192x108 preview of that monitor
    // shows it at 144x108.
    return ViewShare(Fit == fmCover ? Covering(picture, monitor) : Contained(picture, monitor));
}

TRect TPictureScaling::ShownPart(TSize scaled) const
{
    if (Fit != fmCover)
        return TRect(0, 0, scaled.cx, scaled.cy);
    const int width = std::clamp(View.cx, 0, scaled.cx);
    const int height = std::clamp(View.cy, 0, scaled.cy);
    // A picture scaled to 1920x1440 in a 1920x1080 view loses 180 rows above and below.
    const int left = (scaled.cx - width) / 2;
    const int top = (scaled.cy - height) / 2;
    return TRect(left, top, left + width, top + height);
}

TRect TPictureScaling::DecodedPart(TSize decoded, TSize scaled) const
{
    const TRect shown = ShownPart(scaled);
    if (!Positive(decoded) || !Positive(scaled) || shown.Width() <= 0 || shown.Height() <= 0)
        return TRect(0, 0, 0, 0);
    const auto from = [](int start, int decodedSide, int scaledSide) {
        return std::min(MulDivTrunc(start, decodedSide, scaledSide), decodedSide - 1);
    };
    const auto to = [](int end, int from, int decodedSide, int scaledSide) {
        // A decoded side of one pixel enlarged to 4000 and shown from 1600 to 2400 gives 0 to 0,
        // raised here to 0 to 1. The start is at most decodedSide - 1, so the clamp's bounds stay
        // in order.
        return std::clamp(MulDivTrunc(end, decodedSide, scaledSide), from + 1, decodedSide);
    };
    const int left = from(shown.Left, decoded.cx, scaled.cx);
    const int top = from(shown.Top, decoded.cy, scaled.cy);
    return TRect(left, top, to(shown.Right, left, decoded.cx, scaled.cx), to(shown.Bottom, top, decoded.cy, scaled.cy));
}

// The longer side becomes ImageSize, the shorter keeps the aspect ratio, truncated.
TSize TPictureScaling::BoxFitted(TSize picture) const
{
    // Needed in preview, where Reduces holds for small pictures too: without it they would be
    // enlarged to the box.
    if (picture.cx <= ImageSize && picture.cy <= ImageSize)
        return picture;
    if (picture.cy > picture.cx)
        return {MulDivTrunc(picture.cx, ImageSize, picture.cy), ImageSize};
    return {ImageSize, MulDivTrunc(picture.cy, ImageSize, picture.cx)};
}

// Never enlarged; the side that meets the monitor's edge is exactly the monitor's, the other
// at least one pixel.
TSize TPictureScaling::Contained(TSize picture, TSize monitor) const
{
    if (picture.cx <= monitor.cx && picture.cy <= monitor.cy)
        return picture;
    // Compares the two aspect ratios by cross products, without rounding; the 64-bit products
    // cannot overflow.
    if (std::int64_t(picture.cx) * monitor.cy >= std::int64_t(picture.cy) * monitor.cx)
        return {monitor.cx, std::max(MulDivTrunc(picture.cy, monitor.cx, picture.cx), 1)};
    return {std::max(MulDivTrunc(picture.cx, monitor.cy, picture.cy), 1), monitor.cy};
}

// Enlarged or reduced until it fills the monitor both ways; one side overflows.
TSize TPictureScaling::Covering(TSize picture, TSize monitor) const
{
    // A picture wider in proportion than the monitor takes its height: 4000x2000 over 1920x1080
    // becomes 2160x1080.
    if (std::int64_t(picture.cx) * monitor.cy >= std::int64_t(picture.cy) * monitor.cx)
        return {std::max(MulDivTrunc(picture.cx, monitor.cy, picture.cy), monitor.cx), monitor.cy};
    return {monitor.cx, std::max(MulDivTrunc(picture.cy, monitor.cx, picture.cx), monitor.cy)};
}

// Each axis by the view's share of its monitor: nothing changes in full screen, where the view
// is the monitor.
TSize TPictureScaling::ViewShare(TSize size) const
{
    if (!Positive(Screen))
        return size;
    return {MulDivTrunc(View.cx, size.cx, Screen.cx), MulDivTrunc(View.cy, size.cy, Screen.cy)};
}
