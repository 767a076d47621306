#pragma once
// Cell operations shared by the settings pages of the meters: a cell made a
// drop-down choice over an option list, a locked cell opened again, and a
// control fitted to its page.
#include <string>
#include <vector>

#include <QString>

class CGridCtrl;
class QWidget;

// Makes (row, column) a combo cell over `options` showing option `code`
// with the drop-down style, so the operator may pick an option or type a
// text. A code that no option names (beyond the list, or negative) shows as
// its number, never as an option it is not; picking any option then changes
// the cell's text, so it is an edit. The cell keeps its colours and its
// fixed-row and fixed-column bits but always ends editable. When the grid
// refuses the combo cell the cell stays a plain cell showing `placeholder`.
void SetComboCell(CGridCtrl& grid, int row, int column, const std::vector<std::string>& options,
                  int code, const QString& placeholder);
// The same showing `text` (kdw::ChoiceText of the code): an option, or the number of a stored code that
// the list lacks.
void SetComboCellText(CGridCtrl& grid, int row, int column, const std::vector<std::string>& options,
                      const std::string& text, const QString& placeholder);

// Undoes LockGridCell as far as editing goes: clears the read-only bit (the
// fixed-row and fixed-column bits stay), white background, default text
// colour, then repaints.
void UnlockGridCell(CGridCtrl& grid, int column, int row);

