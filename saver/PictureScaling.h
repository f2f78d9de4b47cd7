// How large a picture is shown: the classic reduction (into the ImageSize box when Resize is
// on, then by the preview's share of the screen) or, with Fit, fitted to the monitor. The
// engine prepares its pictures by these rules, and the loader decodes no more than they need.
#pragma once

#include <cstdint>

#include "SettingsFile.h"
#include "Types.h"

// a * b / c, truncated, as the 32-bit formula gives it whenever that one does not overflow:
// formed in 64 bits and kept inside the int range, so that large pictures cannot overflow.
int MulDivTrunc(std::int64_t a, std::int64_t b, std::int64_t c);

struct TPictureScaling {
    TFitMode Fit = fmNone;
    int Resize = 0;
    int ImageSize = 0;
    bool Preview = false;
    TSize View{0, 0};    // the view's size
    TSize Screen{0, 0};  // the size of the view's monitor

    // Without Fit: whether the picture is reduced at all (in preview always; with Resize when
    // it is larger than the box).
    bool Reduces(TSize picture) const;
    // The whole picture's size once reduced or fitted. Fitted to cover the monitor, it
    // overflows the view on one side.
    TSize ScaledSize(TSize picture) const;
    // The part of the scaled picture that is shown: all of it, except when it covers the
    // monitor, where it is the centred part the size of the view.
    TRect ShownPart(TSize scaled) const;
    // The part of the decoded picture (decoded at the full size or smaller, in proportion) that
    // the shown part of the scaled one is cut from: at least one pixel each way, since a picture
    // enlarged many times over may have its whole shown part inside one decoded pixel. Empty
    // only when nothing is shown.
    TRect DecodedPart(TSize decoded, TSize scaled) const;

private:
    TSize BoxFitted(TSize picture) const;
    TSize Contained(TSize picture, TSize monitor) const;
    TSize Covering(TSize picture, TSize monitor) const;
    TSize ViewShare(TSize size) const;
};
