// Cell operations of the settings pages on a real grid.
#include <gtest/gtest.h>

#include "commissioning/lock_grid_cell.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/qt_app.h"
#include "views/meter_settings/settings_grid_cells.h"

namespace {

TEST(SettingsGridCells, ComboOnALockedCellStaysGreyAndEditableUnlockOpensIt) {
  kdw::test::EnsureQApplication();
  CGridCtrl grid;
  grid.SetRowCount(3);
  grid.SetColumnCount(3);
  LockGridCell(grid, 1, 2);
  SetComboCell(grid, 2, 1, {"Not Used", "Used"}, 1, "1");
  const uint32_t state = grid.GetItemState(2, 1);
  EXPECT_EQ(state & kdw::GVIS_READONLY, 0u);
  EXPECT_EQ(state & 0x60u, 0x60u);
  EXPECT_EQ(grid.GetCell(2, 1)->GetBackColour(), kLockedCellBackColour);
  EXPECT_EQ(grid.GetItemText(2, 1), "Used");
  auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(2, 1));
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(combo->GetOptions(), QStringList({"Not Used", "Used"}));
  EXPECT_EQ(combo->GetStyle(), CBS_DROPDOWN);
  // A code no option names shows as its number, never as an option.
  SetComboCell(grid, 2, 1, {"Not Used", "Used"}, 5, "1");
  EXPECT_EQ(grid.GetItemText(2, 1), "5");
  SetComboCell(grid, 2, 1, {"Not Used", "Used"}, -1, "1");
  EXPECT_EQ(grid.GetItemText(2, 1), "-1");
  SetComboCellText(grid, 2, 1, {"Not Used", "Used"}, "7", "1");
  EXPECT_EQ(grid.GetItemText(2, 1), "7");
  EXPECT_NE(dynamic_cast<CGridCellCombo*>(grid.GetCell(2, 1)), nullptr);

  LockGridCell(grid, 0, 1);
  UnlockGridCell(grid, 0, 1);
  EXPECT_EQ(grid.GetItemState(1, 0) & kdw::GVIS_READONLY, 0u);
  EXPECT_EQ(grid.GetItemState(1, 0) & 0x60u, 0x60u);
  EXPECT_EQ(grid.GetCell(1, 0)->GetBackColour(), kdw::RGB(255, 255, 255));
}

}  // namespace
