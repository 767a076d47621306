#pragma once
// Rows and columns that follow the grid's font: the pages draw their grids
// at sizes chosen for the default font size, and a larger font size (File >
// Font Size Change) needs taller rows and wider columns to show every
// heading and value whole. A page sizes its grids when it lays them out (its
// font is fixed from then on), never when it refreshes their values.
#include <QFont>
#include <QFontMetrics>
#include <QString>
#include <QStringList>

class CGridCtrl;
class CGridCellBase;

namespace kdw {

// The grids' font at the operator's size (File > Font Size Change): `base`
// at `fontSize` points, `extraPoints` more (the relay pages' grids take two
// more), at least 1 point.
QFont OperatorGridFont(const QFont& base, int fontSize, int extraPoints = 0);

// The height a row needs for one line of text in the fonts of the grid's
// cells, their margins included.
int GridLineHeight(const CGridCtrl& grid);

// `height`, or the height one line of the grid's font needs when that is more.
int RowHeightFor(const CGridCtrl& grid, int height);

// Whether a cell's text wraps at blanks onto more lines.
bool WrapsLines(const CGridCellBase& cell);

// The metrics of the font a cell draws in.
QFontMetrics CellFontMetrics(const CGridCtrl& grid, const CGridCellBase& cell);

// The width a cell needs to show `text` whole, its margins included: the
// whole line, or for a cell that wraps at blanks its longest word (the row
// then grows to the lines; see FitRowsToFont). A fixed cell's raised edge
// takes a pixel more, as the grid's own auto-sizing counts it.
int CellTextWidth(const CGridCtrl& grid, const CGridCellBase& cell, const QString& text);

// The height a cell needs for its text at its column's width: every line
// of a text that wraps, one line otherwise.
int CellTextHeight(const CGridCtrl& grid, const CGridCellBase& cell, int width);

// `pattern` with every digit turned into the font's widest digit: the
// widest text of that form ("0000-00-00" stands for every date).
QString WidestDigits(const QFontMetrics& fm, QString pattern);

// The width column `col` needs, whatever its width now: the widest of what
// its cells show now, the options of its choice cells beside the drop-down
// button such a cell draws (see ChoiceButtonWidth), and `widest` (the
// widest values the column can show, measured in the font of its last row,
// every digit in them standing for any digit); at least 1. 0 for a hidden
// column or one the grid does not have.
int ColumnNeed(const CGridCtrl& grid, int col, const QStringList& widest = {});

// The width of the widest drop-down button the choice cells of column `col`
// draw beside their texts (0 where none draws one); ColumnNeed counts it.
int ChoiceButtonWidth(const CGridCtrl& grid, int col);

// Widens column `col` to what it needs (see ColumnNeed); never narrows it,
// and a hidden column stays hidden.
void FitColumnToTexts(CGridCtrl& grid, int col, const QStringList& widest = {});

// Every column widened to what its cells show now (see FitColumnToTexts).
void FitColumnsToTexts(CGridCtrl& grid);

// The width of a grid that shows every column, its frame and a vertical
// scroll bar beside them.
int WidthForColumns(const CGridCtrl& grid);

// Every row that shows made at least as high as one line of the grid's
// font needs, and a row whose texts wrap as high as their lines at their
// columns' widths (a hidden row, of height 0, stays hidden).
void FitRowsToFont(CGridCtrl& grid);

}  // namespace kdw
