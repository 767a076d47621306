#pragma once
// The grid work every "Status All" page does: setting a read-only status grid
// up from its layout (status_all_common.h) and writing a row's texts into it.
#include <QFont>

#include "views/meter_status/status_all_common.h"

class CGridCtrl;

namespace kdw::meter_status {

// The first part of a grid's set-up: the font (the page's font at the device
// list's font size), a white background, the rows and columns, one fixed row,
// the selection mode, the heading row's colour when the layout has its own,
// centred headings, every cell read-only, the data cells' back colours and
// the sizing sample of row 1. The page then writes its row labels.
void BeginStatusGrid(CGridCtrl& grid, const GridLayout& layout, const QFont& pageFont);

// The rest: the column groups, every column and row fitted to its texts, a
// grouped heading row made twice as high plus 5 pixels, and a repaint. Column
// widths are not changed again afterwards.
void FinishStatusGrid(CGridCtrl& grid, const GridLayout& layout);

// Sets the cells of a row from column `first` on to the texts, each marked
// modified; cells the grid does not have are skipped.
void WriteRowTexts(CGridCtrl& grid, int row, const RowTexts& texts, size_t first = 1);

}  // namespace kdw::meter_status
