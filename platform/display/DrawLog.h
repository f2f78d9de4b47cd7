// What a canvas drew, rectangle by rectangle, and how each came to be drawn: for recording
// what a view draws, so that a measuring program can do the same work in the simplest way.
#pragma once

#include "Types.h"

enum class DrawnKind : unsigned char {
    restored,  // put back what lies beneath: a fill, or a copy from the same place of another image
    copied,    // any other drawing
    // By RestoreThenDraw: a moving tile's whole old place, not drawn as such (the simplest
    // way clears it whole), and each part of it that was put back.
    oldPlace,
    oldPlacePart,
};

struct DrawnRect {
    TRect rect;
    DrawnKind kind;
};
