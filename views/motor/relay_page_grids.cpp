#include "views/motor/relay_page_grids.h"

#include <algorithm>

#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"

namespace kdw::motor {

QFont RelayGridFont(const QWidget& page) {
  return kdw::OperatorGridFont(page.font(), Devices().FontSize, 2);
}

void SetUpHeaderedGrid(CGridCtrl& grid, const QWidget& page, int id, int rows, int columns) {
  grid.SetDlgCtrlID(id);
  grid.SetFont(RelayGridFont(page));
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(rows + 1);
  grid.SetColumnCount(columns);
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(false);
  grid.SetFixedBackColour(kOrange);
}

void SetAllReadOnly(CGridCtrl& grid) {
  for (int r = 0; r < grid.GetRowCount(); ++r)
    for (int c = 0; c < grid.GetColumnCount(); ++c)
      grid.SetItemState(r, c, grid.GetItemState(r, c) | kdw::GVIS_READONLY);
}

void SetAllRowHeights(CGridCtrl& grid, int height) {
  height = RowHeightFor(grid, height);
  for (int r = 0; r < grid.GetRowCount(); ++r) grid.SetRowHeight(r, height);
  grid.UpdateScrollBars();
}

void AutoSizeColumns(CGridCtrl& grid) {
  for (int c = 0; c < grid.GetColumnCount(); ++c) grid.AutoSizeColumn(c, 0, false);
  grid.UpdateScrollBars();
}

void AddFormat(CGridCtrl& grid, int row, int col, unsigned format) {
  grid.SetItemFormat(row, col, grid.GetItemFormat(row, col) | format);
}

void SetText(CGridCtrl& grid, int row, int col, const std::string& text) {
  grid.SetItemText(row, col, QString::fromStdString(text));
}

void SetText(CGridCtrl& grid, int row, int col, const char* text) {
  grid.SetItemText(row, col, QString::fromUtf8(text));
}

int ColumnsWidth(const CGridCtrl& grid, int height) {
  int w = 0;
  for (int c = 0; c < grid.GetColumnCount(); ++c) w += grid.GetColumnWidth(c);
  // Room for the vertical scroll bar, so it never covers the last column.
  const bool rowsFit = height < 0 || grid.GetVirtualHeight() <= height - 2 * grid.frameWidth();
  return w + 5 + (rowsFit ? 0 : grid.GetScrollBarExtent());
}

int RowsHeight(const CGridCtrl& grid) {
  int h = 0;
  for (int r = 0; r < grid.GetRowCount(); ++r) h += grid.GetRowHeight(r);
  return h + 5;
}

void PlaceGridPair(CGridCtrl& first, CGridCtrl& second, int pageHeight) {
  const int gridHeight = std::max(0, pageHeight - 50);
  const int left = first.x();
  const int right = ColumnsWidth(first, gridHeight);
  first.setGeometry(left, 0, std::max(0, right - left), gridHeight);
  second.setGeometry(right, 0, ColumnsWidth(second, gridHeight), gridHeight);
}

CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, int width, int height) {
  auto* button = new CButtonQZ(parent);
  const QSize size(width, height);
  button->SetBitmaps(kdw::CaptionBitmap(caption, size, kdw::CaptionTone::DarkBlue),
                     kdw::CaptionBitmap(caption, size, kdw::CaptionTone::LightBlue));
  button->setAccessibleName(caption);
  button->resize(size);
  return button;
}

}  // namespace kdw::motor
