#pragma once
// Grid set-up steps that every relay page repeats: the grid font, read-only
// cells, row heights, texts from the page models, and a grid's size from its
// rows and columns.
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

#include <QFont>

#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"

#include "controls/grid/GridFontFit.h"
#include "views/motor/relay_status_model.h"

class CButtonQZ;
class QString;
class QWidget;

namespace kdw::motor {

// A grid of the relay pages whose columns share out the width its place
// gives it beyond what they need: each column its share of the spare width
// in percent (SetSpareShares), the last one the rest; without shares the
// last column takes all of it. Where its place is narrower than its
// columns, a last column sized by AutoSizeColumns first gives up the blank
// its empty cells took (down to what its texts need), then the grid
// scrolls. It asks (sizeHint) for the width its columns need, never for
// the widths it handed out, so its place can shrink again.
class CRelayGrid : public CGridCtrl {
 public:
  explicit CRelayGrid(QWidget* parent = nullptr);
  // Percent of the spare width for the columns from the first; the last
  // column takes what they leave.
  void SetSpareShares(std::vector<int> percents);
  // The least width of the last column: what its texts need.
  void SetLeastLastWidth(int width);
  // Shares out the spare width again (after the page rebuilt the grid's
  // columns).
  void ShareSpareWidth();
  // The widths the page gave the columns (the last at its least width).
  std::vector<int> OwnWidths() const;

  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // How much wider the columns are now than their own widths.
  int HandedOut() const;
  // Its height shows fewer than all of its rows.
  bool RowsCut() const;

  std::vector<int> shares_;
  std::vector<int> own_;     // the widths the page set, column by column
  std::vector<int> given_;   // the widths the last sharing set
  int leastLast_ = -1;
  bool sharing_ = false;
  bool rowsCut_ = false;
};

// The page's font at the grid font size of the device list plus 2 points.
QFont RelayGridFont(const QWidget& page);
// A grid of `rows` rows under one orange header row, `columns` wide, in the
// page's grid font on white; cells are selected one at a time.
void SetUpHeaderedGrid(CGridCtrl& grid, const QWidget& page, int id, int rows, int columns);
// Every cell of the grid read-only.
void SetAllReadOnly(CGridCtrl& grid);
// Every row of the grid `height` pixels high (higher when its font needs).
void SetAllRowHeights(CGridCtrl& grid, int height);
// The grid's columns sized to their contents (row heights stay); a
// CRelayGrid remembers what its last column's texts need (its least width).
void AutoSizeColumns(CGridCtrl& grid);
// Adds a format bit (DT_CENTER, DT_RIGHT) to a cell.
void AddFormat(CGridCtrl& grid, int row, int col, unsigned format);
// A cell's text from a model string.
void SetText(CGridCtrl& grid, int row, int col, const std::string& text);
void SetText(CGridCtrl& grid, int row, int col, const char* text);
// A button of the settings pages: its caption drawn on a light blue plate,
// darker blue while the pointer is over it or it is pressed.
CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, int width, int height);

}  // namespace kdw::motor
