// What was drawn on an image since it was last presented, kept per cell of a 32-pixel grid:
// presenting only the changes needs them as a handful of rectangles, found without walking
// every drawn one again.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Types.h"

class ChangedCells {
public:
    static constexpr int CellShift = 5;

    // A drawn rectangle: not empty, inside the image (no coordinate below 0). Inline: it
    // comes with every drawn rectangle.
    void Add(const TRect& drawn)
    {
        bounds_ = any_ ? Joined(bounds_, drawn) : drawn;
        any_ = true;
        const int shift = CellShift, cell = 1 << shift;
        const int firstColumn = drawn.Left >> shift, lastColumn = (drawn.Right - 1) >> shift;
        const int firstRow = drawn.Top >> shift, lastRow = (drawn.Bottom - 1) >> shift;
        if (lastColumn >= columns_ || lastRow >= rows_)
            Grow(std::max(lastColumn + 1, columns_), std::max(lastRow + 1, rows_));
        for (int row = firstRow; row <= lastRow; ++row) {
            const int rowTop = row << shift;
            const auto partTop = static_cast<unsigned char>(std::max(drawn.Top - rowTop, 0));
            const auto partBottom = static_cast<unsigned char>(std::min(drawn.Bottom - rowTop, cell));
            Part* parts = &cells_[std::size_t(row) * columns_];
            for (int column = firstColumn; column <= lastColumn; ++column) {
                const int columnLeft = column << shift;
                const auto partLeft = static_cast<unsigned char>(std::max(drawn.Left - columnLeft, 0));
                const auto partRight = static_cast<unsigned char>(std::min(drawn.Right - columnLeft, cell));
                Part& part = parts[column];
                part.left = std::min(part.left, partLeft);
                part.top = std::min(part.top, partTop);
                part.right = std::max(part.right, partRight);
                part.bottom = std::max(part.bottom, partBottom);
            }
        }
    }

    // The bounding rectangle of the changes, which are then forgotten. False when nothing
    // was added since the last take.
    bool TakeBounds(TRect& changed);
    // The changes as a handful of rectangles, which are then forgotten: the touched cells
    // joined along each row of cells, each run cut to the drawn part at its ends, top and
    // bottom (the X server copies every pixel put), and runs of rows one below the other
    // joined where that adds few pixels (each rectangle is one request to the server).
    bool TakeAreas(std::vector<TRect>& areas);

private:
    static TRect Joined(const TRect& a, const TRect& b)
    {
        return TRect(std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
                     std::max(a.Bottom, b.Bottom));
    }
    void Grow(int columns, int rows);
    void Clear();
    void AddRun(std::vector<TRect>& areas, const TRect& run);

    bool any_ = false;
    TRect bounds_{0, 0, 0, 0};
    // What changed inside one cell, in pixels from its corner; nothing while right is 0 (the
    // empty part is inside out, so that a drawing widens it with min and max alone).
    struct Part {
        unsigned char left = 1 << CellShift;
        unsigned char top = 1 << CellShift;
        unsigned char right = 0;
        unsigned char bottom = 0;
    };
    std::vector<Part> cells_;  // row by row
    int columns_ = 0;
    int rows_ = 0;
    // While the areas are taken: those that reached the row of cells above (NoArea once a
    // run of this row went into it), and those that reach this one.
    static constexpr std::size_t NoArea = std::size_t(-1);
    std::vector<std::size_t> openAreas_;
    std::vector<std::size_t> reachedAreas_;
};
