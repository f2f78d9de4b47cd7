/*
 * Keeps the drawn parts of an image as a grid of cells and turns them into rectangles when they
 * are taken. Add widens the cells, TakeAreas scans the rows of cells within the bounds while
 * AddRun joins their runs downwards, and TakeBounds gives the one rectangle around everything.
 * Either take empties the grid, so a given change is seen by one of them only.
 */
#include "ChangedCells.h"

#include <cstdint>

namespace {

std::int64_t Area(const TRect& r) { return std::int64_t(r.Width()) * r.Height(); }

}  // namespace

// Rows are copied one by one because a new column count moves where each row starts. Neither size
// may be below the current one.
void ChangedCells::Grow(int columns, int rows)
{
    std::vector<Part> grown(std::size_t(columns) * rows);
    for (int row = 0; row < rows_; ++row)
        std::copy_n(&cells_[std::size_t(row) * columns_], columns_, &grown[std::size_t(row) * columns]);
    cells_ = std::move(grown);
    columns_ = columns;
    rows_ = rows;
}

void ChangedCells::Clear()
{
    any_ = false;
    std::fill(cells_.begin(), cells_.end(), Part{});
}

bool ChangedCells::TakeBounds(TRect& changed)
{
    if (!any_)
        return false;
    changed = bounds_;
    Clear();
    return true;
}

// A run goes into an area that reached the row above when that adds few unchanged pixels:
// each put also costs the server a request of its own.
void ChangedCells::AddRun(std::vector<TRect>& areas, const TRect& run)
{
    constexpr std::int64_t WasteShare = 8;  // at most an eighth of the run's own pixels
    for (std::size_t& index : openAreas_) {
        if (index == NoArea)
            continue;
        const TRect joined = Joined(areas[index], run);
        // A run 30 wide and 32 high has 960 pixels, so 120 may be wasted: under a 32 by 32 area
        // that covers its columns it wastes 64 and joins.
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

bool ChangedCells::TakeAreas(std::vector<TRect>& areas)
{
    areas.clear();
    if (!any_)
        return false;
    const int shift = CellShift;
    openAreas_.clear();
    // Bottom is exclusive: a bottom of 64 ends in row 1, not 2.
    for (int row = bounds_.Top >> shift; row <= (bounds_.Bottom - 1) >> shift; ++row) {
        const Part* parts = &cells_[std::size_t(row) * columns_];
        reachedAreas_.clear();
        for (int column = 0; column < columns_;) {
            if (parts[column].right == 0) {
                ++column;
                continue;
            }
            int end = column;
            int top = parts[column].top;
            int bottom = parts[column].bottom;
            for (; end < columns_ && parts[end].right != 0; ++end) {
                top = std::min<int>(top, parts[end].top);
                bottom = std::max<int>(bottom, parts[end].bottom);
            }
            AddRun(areas,
                   TRect((column << shift) + parts[column].left, (row << shift) + top,
                         ((end - 1) << shift) + parts[end - 1].right, (row << shift) + bottom));
            column = end;
        }
        // An area that no run of this row reached drops out here, so nothing joins across an
        // untouched row.
        openAreas_.swap(reachedAreas_);
    }
    Clear();
    return true;
}
