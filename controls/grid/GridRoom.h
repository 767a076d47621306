#pragma once
// The room a grid takes in its window: what its rows and columns need with
// its frame and the scroll bars it shows then.
#include <algorithm>

#include "controls/grid/GridCtrl.h"

namespace kdw {

// The height `grid` needs at `width` to show every row: its rows and frame,
// and its horizontal scroll bar when its columns are wider than that.
inline int HeightForAllRows(const CGridCtrl& grid, int width) {
  const int frame = 2 * grid.frameWidth();
  const bool columnsHidden = grid.GetVirtualWidth() > width - frame;
  return grid.GetVirtualHeight() + frame + (columnsHidden ? grid.GetScrollBarExtent() : 0);
}

// The height `grid` needs at `width` to show its heading rows and one row
// of values (every row when it has no more), frame and scroll bar included.
inline int HeightForFirstRow(const CGridCtrl& grid, int width) {
  const int frame = 2 * grid.frameWidth();
  const bool columnsHidden = grid.GetVirtualWidth() > width - frame;
  int rows = 0;
  for (int r = 0; r < std::min(grid.GetRowCount(), grid.GetFixedRowCount() + 1); ++r) rows += grid.GetRowHeight(r);
  return rows + frame + (columnsHidden ? grid.GetScrollBarExtent() : 0);
}

// The width `grid` needs at `height` to show every column: its columns and
// frame, and its vertical scroll bar when its rows are taller than that.
inline int WidthForAllColumns(const CGridCtrl& grid, int height) {
  const int frame = 2 * grid.frameWidth();
  const bool rowsHidden = grid.GetVirtualHeight() > height - frame;
  return grid.GetVirtualWidth() + frame + (rowsHidden ? grid.GetScrollBarExtent() : 0);
}

}  // namespace kdw
