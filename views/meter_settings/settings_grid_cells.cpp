#include "views/meter_settings/settings_grid_cells.h"

#include <QStringList>
#include <QWidget>

#include "controls/grid/GridCtrl.h"
#include "datafiles/entry_text.h"

void SetComboCell(CGridCtrl& grid, int row, int column, const std::vector<std::string>& options,
                  int code, const QString& placeholder) {
  SetComboCellText(grid, row, column, options, kdw::ChoiceText(code, options), placeholder);
}

void SetComboCellText(CGridCtrl& grid, int row, int column, const std::vector<std::string>& options,
                      const std::string& text, const QString& placeholder) {
  if (!grid.IsValid(row, column) || options.empty()) return;
  grid.SetCellClass(GridCellClassOf<CGridCell>(), row, column);
  grid.SetItemText(row, column, placeholder);
  grid.MarkCellModified(row, column);
  grid.SetItemState(row, column, grid.GetItemState(row, column) & ~kdw::GVIS_READONLY);
  grid.InvalidateGrid();
  if (!grid.SetCellClass(GridCellClassOf<CGridCellCombo>(), row, column)) return;
  grid.SetItemText(row, column, QString::fromStdString(text));
  grid.MarkCellModified(row, column);
  QStringList list;
  for (const std::string& o : options) list << QString::fromStdString(o);
  CGridCellBase* cell = grid.GetCell(row, column);
  SetComboOptions(list, cell);
  if (auto* combo = dynamic_cast<CGridCellCombo*>(cell)) combo->SetStyle(CBS_DROPDOWN);
}

void UnlockGridCell(CGridCtrl& grid, int column, int row) {
  if (!grid.IsValid(row, column)) return;
  grid.SetItemState(row, column, grid.GetItemState(row, column) & ~kdw::GVIS_READONLY);
  grid.SetItemBackColour(row, column, kdw::RGB(255, 255, 255));
  grid.SetItemTextColour(row, column, kdw::CLR_DEFAULT);
  if (grid.updatesEnabled()) grid.InvalidateGrid();
}
