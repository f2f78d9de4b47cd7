// Which cells of an image are known to be all black: a copy from them is a fill, which need
// not read them (the background that tiles fly over is black where no tile is home yet).
// Inline: the canvas asks with every rectangle it draws or copies.
#pragma once

#include <algorithm>
#include <cstddef>
#include <vector>

#include "Types.h"

class BlackCells {
public:
    // The image got new pixel data: nothing is known of it.
    void Forget() { any_ = false; }
    // Off for an image that nothing copies from (a form's): it spares noting, which only
    // makes copies from the image cheaper.
    void SetNoting(bool on)
    {
        noting_ = on;
        any_ = any_ && on;
    }

    // The rectangle, inside an image of that size, was just drawn, black or not. Cells that it
    // covers whole become known black or not; cells that it covers in part are no longer
    // known black, unless black was drawn.
    void Note(const TRect& drawn, bool black, int width, int height)
    {
        const int shift = CellShift, cell = 1 << shift;
        if (!any_) {
            if (!black || !noting_)
                return;
            columns_ = (width + cell - 1) >> shift;
            cells_.assign(std::size_t(columns_) * ((height + cell - 1) >> shift), 0);
            any_ = true;
        }
        for (int row = drawn.Top >> shift; row <= (drawn.Bottom - 1) >> shift; ++row) {
            const bool wholeRow = row * cell >= drawn.Top && std::min((row + 1) * cell, height) <= drawn.Bottom;
            unsigned char* marks = &cells_[std::size_t(row) * columns_];
            for (int column = drawn.Left >> shift; column <= (drawn.Right - 1) >> shift; ++column) {
                const bool whole =
                    wholeRow && column * cell >= drawn.Left && std::min((column + 1) * cell, width) <= drawn.Right;
                if (!black)
                    marks[column] = 0;
                else if (whole)
                    marks[column] = 1;
            }
        }
    }

    // Whether every pixel of the rectangle, inside the image as last noted, is known black.
    bool Known(const TRect& rect) const
    {
        if (!any_)
            return false;
        const int shift = CellShift;
        for (int row = rect.Top >> shift; row <= (rect.Bottom - 1) >> shift; ++row) {
            const unsigned char* marks = &cells_[std::size_t(row) * columns_];
            for (int column = rect.Left >> shift; column <= (rect.Right - 1) >> shift; ++column)
                if (!marks[column])
                    return false;
        }
        return true;
    }

private:
    static constexpr int CellShift = 4;
    std::vector<unsigned char> cells_;  // one byte per cell, row by row
    int columns_ = 0;
    bool any_ = false;
    bool noting_ = true;
};
