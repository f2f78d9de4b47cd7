// The form library's geometry records: signed 32-bit pixels, right and bottom exclusive.
#pragma once

struct TPoint {
    int x;
    int y;

    bool operator==(const TPoint&) const = default;
};

struct TSize {
    int cx;
    int cy;

    bool operator==(const TSize&) const = default;
};

struct TRect {
    TRect() {}  // sets nothing, as the form library's record
    TRect(int left, int top, int right, int bottom) : Left(left), Top(top), Right(right), Bottom(bottom) {}
    int Width() const { return Right - Left; }
    int Height() const { return Bottom - Top; }
    TPoint TopLeft() const { return TPoint{Left, Top}; }
    bool operator==(const TRect&) const = default;

    int Left;
    int Top;
    int Right;
    int Bottom;
};

inline TRect Rect(int left, int top, int right, int bottom) { return TRect(left, top, right, bottom); }
