#pragma once
// Makes one grid cell look and behave as a locked label: read-only, fixed row
// and fixed column state, grey background, default text colour.
//
// Note the argument order: column before row.
class CGridCtrl;

// State bits LockGridCell adds (read-only 0x08, fixed row 0x20, fixed column
// 0x40) and the background it gives the cell.
inline constexpr unsigned kLockedCellStateBits = 0x68;
inline constexpr unsigned kLockedCellBackColour = 0x808080;  // RGB(128, 128, 128)

// ORs the lock bits into the cell's state (so locking twice changes nothing),
// sets its background to grey and its text colour to the grid's default, then
// repaints the grid while its updates are enabled. A cell outside the grid is
// left alone.
void LockGridCell(CGridCtrl& grid, int column, int row);
