// The form library's geometry records: signed 32-bit pixels, right and bottom exclusive.
#pragma once

struct TPoint {
    int x;
    int y;
};

struct TSize {
    int cx;
    int cy;
};

struct TRect {
    TRect() {}  // sets nothing, as the form library's record
    TRect(int left, int top, int right, int bottom) : Left(left), Top(top), Right(right), Bottom(bottom) {}
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }

    int Left;
    int Top;
    int Right;
    int Bottom;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect(left, top, right, bottom); }
