#pragma once
// Rows and columns that follow the grid's font: the pages draw their grids
// at sizes chosen for the default font size, and a larger font size (File >
// Font Size Change) needs taller rows and wider columns to show every
// heading and value whole. A page sizes its grids when it lays them out (its
// font is fixed from then on), never when it refreshes their values.
#include <algorithm>

#include <QFontMetrics>
#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include "controls/grid/GridCell.h"
#include "controls/grid/GridCellCombo.h"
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

// Whether a cell's text wraps at blanks onto more lines.
inline bool WrapsLines(const CGridCellBase& cell) {
  return (cell.GetFormat() & kdw::DT_WORDBREAK) && !(cell.GetFormat() & kdw::DT_SINGLELINE);
}

inline QFontMetrics CellFontMetrics(const CGridCtrl& grid, const CGridCellBase& cell) {
  return QFontMetrics(cell.GetFontObject() ? *cell.GetFontObject() : grid.GetFont());
}

// The width a cell needs to show `text` whole, its margins included: the
// whole line, or for a cell that wraps at blanks its longest word (the row
// then grows to the lines; see FitRowsToFont). A fixed cell's raised edge
// takes a pixel more, as the grid's own auto-sizing counts it.
inline int CellTextWidth(const CGridCtrl& grid, const CGridCellBase& cell, const QString& text) {
  if (text.isEmpty()) return 0;
  const int edges = 1 + (cell.IsFixed() ? 1 : 0);
  if (!WrapsLines(cell)) return cell.GetTextExtent(text, nullptr).width() + edges;
  const QFontMetrics fm = CellFontMetrics(grid, cell);
  int widest = 0;
  for (const QString& word : text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
    widest = std::max(widest, fm.horizontalAdvance(word));
  return widest + 2 * int(cell.GetMargin()) + edges;
}

// The height a cell needs for its text at its column's width: every line
// of a text that wraps, one line otherwise.
inline int CellTextHeight(const CGridCtrl& grid, const CGridCellBase& cell, int width) {
  const QString text = cell.GetText();
  if (text.isEmpty() || !WrapsLines(cell)) return cell.GetTextExtent(QStringLiteral("Xg"), nullptr).height();
  const int margins = 2 * int(cell.GetMargin());
  const QRect wrapped = CellFontMetrics(grid, cell).boundingRect(QRect(0, 0, std::max(1, width - margins), 0),
                                                                  Qt::TextWordWrap, text);
  return wrapped.height() + margins;
}

// `pattern` with every digit turned into the font's widest digit: the
// widest text of that form ("0000-00-00" stands for every date).
inline QString WidestDigits(const QFontMetrics& fm, QString pattern) {
  QChar widest = QLatin1Char('0');
  for (char d = '1'; d <= '9'; ++d)
    if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest)) widest = QLatin1Char(d);
  for (QChar& ch : pattern)
    if (ch.isDigit()) ch = widest;
  return pattern;
}

// Widens column `col` (never narrows it; a hidden column stays hidden) to
// the widest of what its cells show now, the options of its choice cells,
// and `widest`: the widest values the column can show, measured in the font
// of its last row, every digit in them standing for any digit.
inline void FitColumnToTexts(CGridCtrl& grid, int col, const QStringList& widest = {}) {
  if (col < 0 || col >= grid.GetColumnCount() || grid.GetColumnWidth(col) == 0) return;
  int width = grid.GetColumnWidth(col);
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    const CGridCellBase* cell = grid.GetCell(r, col);
    if (!cell) continue;
    width = std::max(width, CellTextWidth(grid, *cell, cell->GetText()));
    if (auto* combo = dynamic_cast<const CGridCellCombo*>(cell))
      for (const QString& option : combo->GetOptions()) width = std::max(width, CellTextWidth(grid, *cell, option));
  }
  if (const CGridCellBase* last = grid.GetCell(grid.GetRowCount() - 1, col))
    for (const QString& text : widest)
      width = std::max(width, CellTextWidth(grid, *last, WidestDigits(CellFontMetrics(grid, *last), text)));
  grid.SetColumnWidth(col, width);
}

// The width column `col` needs (see FitColumnToTexts), whatever its width
// now; 0 for a hidden column.
inline int ColumnNeed(CGridCtrl& grid, int col, const QStringList& widest = {}) {
  const int width = grid.GetColumnWidth(col);
  if (width <= 0) return 0;
  grid.SetColumnWidth(col, 1);
  FitColumnToTexts(grid, col, widest);
  const int need = grid.GetColumnWidth(col);
  grid.SetColumnWidth(col, width);
  return need;
}

// Every column widened to what its cells show now (see FitColumnToTexts).
inline void FitColumnsToTexts(CGridCtrl& grid) {
  for (int c = 0; c < grid.GetColumnCount(); ++c) FitColumnToTexts(grid, c);
  grid.UpdateScrollBars();
}

// Every row that shows made at least as high as one line of the grid's
// font needs, and a row whose texts wrap as high as their lines at their
// columns' widths (a hidden row, of height 0, stays hidden).
inline void FitRowsToFont(CGridCtrl& grid) {
  const int line = GridLineHeight(grid);
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    const int h = grid.GetRowHeight(r);
    if (h <= 0) continue;
    int need = line;
    for (int c = 0; c < grid.GetColumnCount(); ++c)
      if (const CGridCellBase* cell = grid.GetCell(r, c); cell && WrapsLines(*cell) && grid.GetColumnWidth(c) > 0)
        need = std::max(need, CellTextHeight(grid, *cell, grid.GetColumnWidth(c)));
    if (h < need) grid.SetRowHeight(r, need);
  }
  grid.UpdateScrollBars();
}

}  // namespace kdw
