#pragma once
// Grid set-up steps that every relay page repeats: the grid font, read-only
// cells, row heights, texts from the page models, and a grid's size from its
// rows and columns.
#include <string>
#include <vector>

#include <QFont>

#include "controls/grid/GridFontFit.h"
#include "views/motor/relay_status_model.h"

class CButtonQZ;
class CGridCtrl;
class QRect;
class QSize;
class QString;
class QWidget;

namespace kdw::motor {

// The page's font at the grid font size of the device list plus 2 points.
QFont RelayGridFont(const QWidget& page);
// A grid of `rows` rows under one orange header row, `columns` wide, in the
// page's grid font on white; cells are selected one at a time.
void SetUpHeaderedGrid(CGridCtrl& grid, const QWidget& page, int id, int rows, int columns);
// Every cell of the grid read-only.
void SetAllReadOnly(CGridCtrl& grid);
// Every row of the grid `height` pixels high (higher when its font needs).
void SetAllRowHeights(CGridCtrl& grid, int height);
// The grid's columns sized to their contents (row heights stay); what the
// last column's texts need is remembered for PlaceGridsBesideOrBelow.
void AutoSizeColumns(CGridCtrl& grid);
// Adds a format bit (DT_CENTER, DT_RIGHT) to a cell.
void AddFormat(CGridCtrl& grid, int row, int col, unsigned format);
// A cell's text from a model string.
void SetText(CGridCtrl& grid, int row, int col, const std::string& text);
void SetText(CGridCtrl& grid, int row, int col, const char* text);
// The sum of the column widths plus 5, and of the row heights plus 5. With a
// height, the width also holds the vertical scroll bar when the rows are
// taller than that height.
int ColumnsWidth(const CGridCtrl& grid, int height = -1);
int RowsHeight(const CGridCtrl& grid);
// Lays `grids` out in `room`, in their order: side by side where the room is
// as wide as all of their columns (each shows every column, the width left
// over going to their last columns), otherwise one below the other across
// the whole width, sharing the height by the rows they hold. A last column
// sized by AutoSizeColumns gives up the blank its empty cells took (beyond
// what its texts need) before its grid scrolls sideways, and the grids stand
// side by side wherever they fit without that blank. A grid never
// gets less than its heading and a row: where the room's height does not
// hold that, the grids reach below it. A grid hidden on purpose (another
// mode's) is left out. Returns the bottom of the lowest grid.
int PlaceGridsBesideOrBelow(const std::vector<CGridCtrl*>& grids, const QRect& room);
// The size `grids` need to show every row and column side by side.
QSize GridsBesideSize(const std::vector<CGridCtrl*>& grids);
// Places `buttons` in rows of `width` from the left, in their order, 10
// pixels apart and as many to a row as fit (at least one): the rows' top at
// `top`. Returns the height of the rows.
int PlaceButtonRows(const std::vector<QWidget*>& buttons, int width, int top);
// The height PlaceButtonRows takes for `buttons` in rows of `width`.
int ButtonRowsHeight(const std::vector<QWidget*>& buttons, int width);
// A button of the settings pages: its caption drawn on a light blue plate,
// darker blue while the pointer is over it or it is pressed.
CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, int width, int height);

}  // namespace kdw::motor
