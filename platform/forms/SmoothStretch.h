// Photographs fitted to a screen: Qt's smooth scaling, since dropped rows and columns
// (the classic stretch) leave a reduced photograph full of jagged edges and moiré.
#pragma once

#include "Graphics.h"
#include "Types.h"

// Replaces the bitmap's pixels by its part `source` (clipped to the bitmap) scaled to
// width × height: each new pixel averages the pixels it covers when reducing, bilinear when
// enlarging. An empty size or part leaves an empty bitmap.
void SmoothStretch(TBitmap* bitmap, const TRect& source, int width, int height);
