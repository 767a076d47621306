#include "controls/grid/GridFontFit.h"

#include <algorithm>

#include "controls/grid/GridCell.h"
#include "controls/grid/GridCellCombo.h"
#include "controls/grid/GridCtrl.h"

namespace kdw {

namespace {

// A line with an ascender and a descender: the text's box is the font's
// height whatever the cell holds.
const QString& LineSample() {
  static const QString line = QStringLiteral("Xg");
  return line;
}

// The widest of the words of `text` (runs of characters between blanks).
int WidestWord(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  qsizetype start = -1;
  for (qsizetype i = 0; i <= text.size(); ++i) {
    const bool blank = i == text.size() || text.at(i).isSpace();
    if (!blank && start < 0) start = i;
    if (blank && start >= 0) {
      widest = std::max(widest, fm.horizontalAdvance(text.mid(start, i - start)));
      start = -1;
    }
  }
  return widest;
}

}  // namespace

QFont OperatorGridFont(const QFont& base, int fontSize, int extraPoints) {
  QFont f = base;
  f.setPointSize(std::max(1, fontSize + extraPoints));
  return f;
}

int GridLineHeight(const CGridCtrl& grid) {
  int height = 0;
  for (int r = 0; r < grid.GetRowCount(); ++r)
    for (int c = 0; c < grid.GetColumnCount(); ++c)
      if (const CGridCellBase* cell = grid.GetCell(r, c))
        height = std::max(height, cell->GetTextExtent(LineSample(), nullptr).height());
  if (height == 0) height = QFontMetrics(grid.GetFont()).height();
  return height;
}

int RowHeightFor(const CGridCtrl& grid, int height) { return std::max(height, GridLineHeight(grid)); }

bool WrapsLines(const CGridCellBase& cell) {
  return (cell.GetFormat() & kdw::DT_WORDBREAK) && !(cell.GetFormat() & kdw::DT_SINGLELINE);
}

QFontMetrics CellFontMetrics(const CGridCtrl& grid, const CGridCellBase& cell) {
  return QFontMetrics(cell.GetFontObject() ? *cell.GetFontObject() : grid.GetFont());
}

int CellTextWidth(const CGridCtrl& grid, const CGridCellBase& cell, const QString& text) {
  if (text.isEmpty()) return 0;
  const int edges = 1 + (cell.IsFixed() ? 1 : 0);
  if (!WrapsLines(cell)) {
    // Blanks after a text drawn from the left show nothing (the cell drops
    // them, see DrawCellText).
    const bool fromLeft = !(cell.GetFormat() & (DT_CENTER | DT_RIGHT));
    return cell.GetTextExtent(fromLeft ? WithoutTrailingBlanks(text) : text, nullptr).width() + edges;
  }
  return WidestWord(CellFontMetrics(grid, cell), text) + 2 * int(cell.GetMargin()) + edges;
}

int CellTextHeight(const CGridCtrl& grid, const CGridCellBase& cell, int width) {
  const QString text = cell.GetText();
  if (text.isEmpty() || !WrapsLines(cell)) return cell.GetTextExtent(LineSample(), nullptr).height();
  const int margins = 2 * int(cell.GetMargin());
  const QRect wrapped = CellFontMetrics(grid, cell).boundingRect(QRect(0, 0, std::max(1, width - margins), 0),
                                                                  Qt::TextWordWrap, text);
  return wrapped.height() + margins;
}

QString WidestDigits(const QFontMetrics& fm, QString pattern) {
  QChar widest = QLatin1Char('0');
  for (char d = '1'; d <= '9'; ++d)
    if (fm.horizontalAdvance(QLatin1Char(d)) > fm.horizontalAdvance(widest)) widest = QLatin1Char(d);
  for (QChar& ch : pattern)
    if (ch.isDigit()) ch = widest;
  return pattern;
}

int ColumnNeed(const CGridCtrl& grid, int col, const QStringList& widest) {
  if (col < 0 || col >= grid.GetColumnCount() || grid.GetColumnWidth(col) <= 0) return 0;
  int need = 1;
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    const CGridCellBase* cell = grid.GetCell(r, col);
    if (!cell) continue;
    auto* combo = dynamic_cast<const CGridCellCombo*>(cell);
    // A choice's text sits beside the drop-down button its cell draws.
    const int button = combo ? combo->ButtonWidth() : 0;
    if (!cell->GetText().isEmpty()) need = std::max(need, CellTextWidth(grid, *cell, cell->GetText()) + button);
    if (combo)
      for (const QString& option : combo->GetOptions())
        if (!option.isEmpty()) need = std::max(need, CellTextWidth(grid, *cell, option) + button);
  }
  if (const CGridCellBase* last = grid.GetCell(grid.GetRowCount() - 1, col)) {
    const QFontMetrics fm = CellFontMetrics(grid, *last);
    for (const QString& text : widest) need = std::max(need, CellTextWidth(grid, *last, WidestDigits(fm, text)));
  }
  return need;
}

int ChoiceButtonWidth(const CGridCtrl& grid, int col) {
  int widest = 0;
  for (int r = 0; r < grid.GetRowCount(); ++r)
    if (auto* combo = dynamic_cast<const CGridCellCombo*>(grid.GetCell(r, col)))
      widest = std::max(widest, combo->ButtonWidth());
  return widest;
}

void FitColumnToTexts(CGridCtrl& grid, int col, const QStringList& widest) {
  const int need = ColumnNeed(grid, col, widest);
  if (need > grid.GetColumnWidth(col)) grid.SetColumnWidth(col, need);
}

void FitColumnsToTexts(CGridCtrl& grid) {
  for (int c = 0; c < grid.GetColumnCount(); ++c) FitColumnToTexts(grid, c);
  grid.UpdateScrollBars();
}

int WidthForColumns(const CGridCtrl& grid) {
  return grid.GetVirtualWidth() + grid.GetScrollBarExtent() + 2 * grid.frameWidth();
}

void FitRowsToFont(CGridCtrl& grid) {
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
