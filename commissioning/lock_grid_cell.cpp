#include "commissioning/lock_grid_cell.h"

#include "controls/grid/GridCtrl.h"

void LockGridCell(CGridCtrl& grid, int column, int row) {
  if (!grid.IsValid(row, column)) return;
  grid.SetItemState(row, column, grid.GetItemState(row, column) | kLockedCellStateBits);
  grid.SetItemBackColour(row, column, kLockedCellBackColour);
  grid.SetItemTextColour(row, column, kdw::CLR_DEFAULT);
  if (grid.updatesEnabled()) grid.InvalidateGrid();
}
