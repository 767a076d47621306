#pragma once
// What a grid cuts: every cell's text (a heading or a value, and every
// option of a choice cell) against its column's width and its row's height
// in the cell's own font, margins included. A heading that wraps must show
// all of its lines; a heading under a column group's caption has the lower
// half of the row, and the caption the upper half over its columns. A fixed
// cell's raised edge takes a pixel of its column; `withButtons` counts the
// drop-down button a choice cell draws at its right edge (while its grid
// lets it be edited), a scroll bar's thickness. A device
// text holding bytes that are no text shows each such byte escaped ("\xFF",
// four characters for one), beyond any width made for the text: it is left
// out here (its cell's tip shows it whole).
#include <QFontMetrics>
#include <QStyle>
#include <QString>

#include <string>
#include <vector>

#include "controls/grid/GridCell.h"
#include "controls/grid/GridCellCombo.h"
#include "controls/grid/GridCtrl.h"

namespace kdw::test {

inline std::vector<std::string> GridCuts(const CGridCtrl& grid, bool withButtons = false) {
  std::vector<std::string> cuts;
  auto cut = [&](int r, int c, const QString& text, QSize need, QSize room) {
    if (const CGridCellBase* cell = grid.GetCell(r, c); cell && cell->IsFixed()) need.rwidth() += 1;
    if (const auto* combo = dynamic_cast<const CGridCellCombo*>(grid.GetCell(r, c));
        combo && withButtons && grid.IsEditable() && !combo->IsReadOnly())
      need.rwidth() += grid.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &grid);
    if (need.width() <= room.width() && need.height() <= room.height()) return;
    cuts.push_back("row " + std::to_string(r) + " column " + std::to_string(c) + " \"" + text.toStdString() +
                   "\" needs " + std::to_string(need.width()) + " x " + std::to_string(need.height()) +
                   ", has " + std::to_string(room.width()) + " x " + std::to_string(room.height()));
  };
  for (int r = 0; r < grid.GetRowCount(); ++r) {
    if (grid.GetRowHeight(r) == 0) continue;   // a hidden row
    for (int c = 0; c < grid.GetColumnCount(); ++c) {
      const CGridCellBase* cell = grid.GetCell(r, c);
      if (!cell || grid.GetColumnWidth(c) == 0) continue;
      // The row's last pixel, under the grid line, is the text box's own.
      QSize room(grid.GetColumnWidth(c), grid.GetRowHeight(r) + 1);
      int position = 0, first = -1, last = -1;
      QString caption;
      if (r == 0 && grid.FindColumnGroup(c, &position, &first, &last, &caption)) {
        room.setHeight(room.height() / 2);
        if (c == first && !caption.isEmpty()) {
          int across = 0;
          for (int g = first; g <= last; ++g) across += grid.GetColumnWidth(g);
          const QFontMetrics fm(cell->GetFontObject() ? *cell->GetFontObject() : grid.font());
          cut(r, c, caption, QSize(fm.horizontalAdvance(caption), fm.height()), QSize(across, room.height()));
        }
      }
      QStringList texts{cell->GetText()};
      if (auto* combo = dynamic_cast<const CGridCellCombo*>(cell)) texts << combo->GetOptions();
      for (const QString& text : texts) {
        if (text.isEmpty() || text.contains(QLatin1String("\\x"))) continue;
        const std::uint32_t format = cell->GetFormat();
        if ((format & kdw::DT_WORDBREAK) && !(format & kdw::DT_SINGLELINE)) {
          // Wrapped within the column, every line below the one before.
          const QFontMetrics fm(cell->GetFontObject() ? *cell->GetFontObject() : grid.font());
          const int margins = 2 * int(cell->GetMargin());
          const QRect wrapped = fm.boundingRect(QRect(0, 0, std::max(0, room.width() - margins), 0),
                                                Qt::TextWordWrap, text);
          cut(r, c, text, wrapped.size() + QSize(margins, margins), room);
        } else {
          // A text drawn from the left shows nothing of its trailing blanks.
          const bool fromLeft = !(format & (kdw::DT_CENTER | kdw::DT_RIGHT));
          cut(r, c, text, cell->GetTextExtent(fromLeft ? kdw::WithoutTrailingBlanks(text) : text, nullptr), room);
        }
      }
    }
  }
  return cuts;
}

}  // namespace kdw::test
