#include <gtest/gtest.h>

#include "commissioning/lock_grid_cell.h"
#include "controls/grid/GridCtrl.h"
#include "tests/controls/grid_test_util.h"

namespace {

TEST(LockGridCell, GreysTheCellAndMakesItReadOnly) {
  auto grid = gridtest::MakeGrid(200, 100, 4, 3, 1, 1);
  grid->SetItemState(2, 1, kdw::GVIS_MODIFIED);
  grid->SetItemTextColour(2, 1, kdw::RGB(255, 0, 0));
  const QImage before = gridtest::Snap(*grid);

  LockGridCell(*grid, /*column=*/1, /*row=*/2);

  EXPECT_EQ(grid->GetItemState(2, 1), kdw::GVIS_MODIFIED | kdw::GVIS_READONLY | kdw::GVIS_FIXEDROW | kdw::GVIS_FIXEDCOL);
  const CGridCellBase* cell = grid->GetCell(2, 1);
  ASSERT_NE(cell, nullptr);
  EXPECT_EQ(cell->GetBackColour(), kdw::RGB(128, 128, 128));
  EXPECT_EQ(cell->GetTextColour(), kdw::CLR_DEFAULT);
  // Column before row: the transposed cell is untouched.
  EXPECT_EQ(grid->GetItemState(1, 2), 0u);

  // The grid repainted: the middle of the cell is grey now.
  const QImage after = gridtest::Snap(*grid);
  const QPoint mid(50 + 25, 40 + 10);
  EXPECT_FALSE(gridtest::Near(before.pixel(mid), qRgb(128, 128, 128), 10));
  EXPECT_TRUE(gridtest::Near(after.pixel(mid), qRgb(128, 128, 128), 10));
}

TEST(LockGridCell, LockingTwiceChangesNothingAndOutsideCellsAreSkipped) {
  auto grid = gridtest::MakeGrid(200, 100, 3, 3, 1, 1);
  LockGridCell(*grid, 2, 1);
  const auto state = grid->GetItemState(1, 2);
  LockGridCell(*grid, 2, 1);
  EXPECT_EQ(grid->GetItemState(1, 2), state);
  EXPECT_EQ(state, kLockedCellStateBits);

  LockGridCell(*grid, 3, 1);   // beyond the last column
  LockGridCell(*grid, 0, -1);  // above the first row
  LockGridCell(*grid, -1, 0);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      if (!(r == 1 && c == 2)) {
        EXPECT_EQ(grid->GetItemState(r, c) & kdw::GVIS_READONLY, 0u) << r << c;
      }
    }
  }
}

}  // namespace
