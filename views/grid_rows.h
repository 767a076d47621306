#pragma once
// Row heights that follow the grid's font: the pages draw their rows at a
// height chosen for the default font size, and a larger font size (File >
// Font Size Change) needs taller rows to show its text whole.
#include <algorithm>

#include <QFontMetrics>
#include <QString>

#include "controls/grid/GridCtrl.h"

namespace kdw {

// The height a row needs for one line of text in the fonts of the grid's
// cells, their margins included.
inline int GridLineHeight(const CGridCtrl& grid) {
  // A line with an ascender and a descender: the text's box is the font's
  // height whatever the cell holds.
  const QString line = QStringLiteral("Xg");
  int height = 0;
  for (int r = 0; r < grid.GetRowCount(); ++r)
    for (int c = 0; c < grid.GetColumnCount(); ++c)
      if (const CGridCellBase* cell = grid.GetCell(r, c))
        height = std::max(height, cell->GetTextExtent(line, nullptr).height());
  if (height == 0) height = QFontMetrics(grid.GetFont()).height();
  return height;
}

// `height`, or the height one line of the grid's font needs when that is more.
inline int RowHeightFor(const CGridCtrl& grid, int height) { return std::max(height, GridLineHeight(grid)); }

// Every row that shows made at least as high as one line of the grid's
// font needs (a hidden row, of height 0, stays hidden).
inline void FitRowsToFont(CGridCtrl& grid) {
  const int line = GridLineHeight(grid);
  for (int r = 0; r < grid.GetRowCount(); ++r)
    if (const int h = grid.GetRowHeight(r); h > 0 && h < line) grid.SetRowHeight(r, line);
  grid.UpdateScrollBars();
}

}  // namespace kdw
