#include "views/meter_status/status_grid.h"

#include <algorithm>

#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"

namespace kdw::meter_status {

void BeginStatusGrid(CGridCtrl& grid, const GridLayout& layout, const QFont& pageFont) {
  QFont f = pageFont;
  f.setPointSize(std::max(1, Devices().FontSize));
  grid.SetFont(f);
  grid.AutoSize();

  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(layout.rows);
  grid.SetColumnCount(layout.Columns());
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(layout.wholeRowSelection);
  if (layout.ownFixedColour) grid.SetFixedBackColour(layout.fixedColour);

  for (int col = 0; col < layout.Columns(); ++col) {
    grid.SetItemFormat(0, col, grid.GetItemFormat(0, col) | kdw::DT_CENTER);
    for (int row = 0; row < layout.rows; ++row)
      grid.SetItemState(row, col, grid.GetItemState(row, col) | kdw::GVIS_READONLY);
    grid.SetItemText(0, col, QString::fromUtf8(layout.headings[size_t(col)]));
    for (int row = 1; row < layout.rows; ++row)
      grid.SetItemBackColour(row, col, layout.colours[size_t(col)]);
  }
  if (layout.rows > 1) {
    for (size_t col = 0; col < layout.sample.size(); ++col)
      if (layout.sample[col] != nullptr)
        grid.SetItemText(1, int(col), QString::fromLatin1(layout.sample[col]));
  }
}

void FinishStatusGrid(CGridCtrl& grid, const GridLayout& layout) {
  for (const ColumnGroup& g : layout.groups) {
    std::vector<unsigned> columns;
    for (int c = g.first; c <= g.last; ++c) columns.push_back(unsigned(c));
    grid.AddColumnGroup(columns, int(columns.size()), QString::fromUtf8(g.caption));
  }
  grid.AutoSize();
  if (layout.TallHeading()) {
    grid.SetRowHeight(0, grid.GetRowHeight(0) * 2 + 5);
    grid.UpdateScrollBars();
  }
  grid.InvalidateGrid();
}

void WriteRowTexts(CGridCtrl& grid, int row, const RowTexts& texts, size_t first) {
  for (size_t col = first; col < texts.size(); ++col) {
    if (CGridCellBase* cell = grid.GetCell(row, int(col))) {
      cell->SetText(QString::fromLatin1(texts[col].data(), qsizetype(texts[col].size())));
      grid.MarkCellModified(row, int(col));
    }
  }
}

}  // namespace kdw::meter_status
