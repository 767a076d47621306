#include "views/motor/relay_page_grids.h"

#include <algorithm>
#include <cstdint>

#include <QRect>
#include <QSize>
#include <QVariant>

#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/grid/GridRoom.h"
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

namespace {
// What the texts of a grid's last column needed when its columns were sized
// to them, remembered on the grid (see LeastLastWidth).
constexpr char kLastTextsWidth[] = "kdwLastColumnTextsWidth";
}  // namespace

void AutoSizeColumns(CGridCtrl& grid) {
  for (int c = 0; c < grid.GetColumnCount(); ++c) grid.AutoSizeColumn(c, 0, false);
  if (grid.GetColumnCount() > 0) grid.setProperty(kLastTextsWidth, kdw::ColumnNeed(grid, grid.GetColumnCount() - 1));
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

namespace {

// The width a grid's last column keeps of its own (before a layout widened
// it to the grid's width), remembered on the grid.
constexpr char kOwnLastWidth[] = "kdwOwnLastColumnWidth";

int OwnLastWidth(CGridCtrl& grid) {
  const int last = grid.GetColumnCount() - 1;
  if (last < 0) return 0;
  const QVariant own = grid.property(kOwnLastWidth);
  if (own.isValid()) return own.toInt();
  grid.setProperty(kOwnLastWidth, grid.GetColumnWidth(last));
  return grid.GetColumnWidth(last);
}

// A grid hidden on purpose (another mode's grid); before its page first
// shows, every control counts as hidden.
bool HiddenOnPurpose(const CGridCtrl* grid) {
  return !grid || (grid->isHidden() && grid->testAttribute(Qt::WA_WState_ExplicitShowHide));
}

// The least width a grid's last column keeps: its own width, less the blank
// its empty cells took when its columns were sized (an empty cell counts as
// wide as the grid's default cell) beyond what its texts need, those it
// held then (a sizing text standing for its widest value) and those it
// holds now.
int LeastLastWidth(CGridCtrl& grid) {
  const int last = grid.GetColumnCount() - 1;
  const int own = OwnLastWidth(grid);
  const QVariant texts = grid.property(kLastTextsWidth);
  if (last < 0 || !texts.isValid()) return own;
  return std::min(own, std::max(texts.toInt(), kdw::ColumnNeed(grid, last)));
}

// The grid's last column as wide as fills the grid's viewport at `width` x
// `height` beside the other columns, at least its least width (see
// LeastLastWidth): where the room is short, the column gives up its blank
// before the grid scrolls sideways.
void StretchLastColumn(CGridCtrl& grid, int width, int height) {
  const int last = grid.GetColumnCount() - 1;
  if (last < 0) return;
  grid.SetColumnWidth(last, OwnLastWidth(grid));
  const int fill = OwnLastWidth(grid) + width - kdw::WidthForAllColumns(grid, height);
  grid.SetColumnWidth(last, std::max(LeastLastWidth(grid), fill));
  grid.UpdateScrollBars();
}

}  // namespace

QSize GridsBesideSize(const std::vector<CGridCtrl*>& grids) {
  QSize size;
  for (CGridCtrl* grid : grids) {
    if (HiddenOnPurpose(grid)) continue;
    const int last = grid->GetColumnCount() - 1;
    const int stretched = last >= 0 ? grid->GetColumnWidth(last) - OwnLastWidth(*grid) : 0;
    const int frame = 2 * grid->frameWidth();
    size.rwidth() += grid->GetVirtualWidth() - stretched + frame;
    size.setHeight(std::max(size.height(), grid->GetVirtualHeight() + frame));
  }
  return size;
}

int PlaceGridsBesideOrBelow(const std::vector<CGridCtrl*>& all, const QRect& room) {
  std::vector<CGridCtrl*> grids;
  for (CGridCtrl* grid : all)
    if (!HiddenOnPurpose(grid)) grids.push_back(grid);
  if (grids.empty()) return room.top();
  // Each grid's last column at its least width.
  for (CGridCtrl* grid : grids) StretchLastColumn(*grid, 0, 0);
  // Side by side: every column of each, its vertical bar beside them where
  // the room's height cuts its rows.
  std::vector<int> needs;
  int beside = 0;
  for (CGridCtrl* grid : grids) {
    needs.push_back(kdw::WidthForAllColumns(*grid, room.height()));
    beside += needs.back();
  }
  if (beside <= room.width()) {
    int x = room.left(), spare = room.width() - beside;
    for (size_t i = 0; i < grids.size(); ++i) {
      // The width left over shared out by the grids' own widths.
      const int more = i + 1 == grids.size() ? spare : int(int64_t(spare) * needs[i] / std::max(1, beside));
      const int width = needs[i] + more;
      spare -= more;
      beside -= needs[i];
      grids[i]->setGeometry(x, room.top(), width, room.height());
      StretchLastColumn(*grids[i], width, room.height());
      x += width;
    }
    return room.top() + room.height();
  }
  // One below the other: the height shared by what each needs for all of
  // its rows, each at least its heading and a row.
  std::vector<int> least, want;
  int leastSum = 0, wantSum = 0;
  for (CGridCtrl* grid : grids) {
    least.push_back(kdw::HeightForFirstRow(*grid, room.width()));
    want.push_back(std::max(least.back(), kdw::HeightForAllRows(*grid, room.width())));
    leastSum += least.back();
    wantSum += want.back();
  }
  int y = room.top();
  int spare = std::max(0, room.height() - leastSum);
  int above = std::max(1, wantSum - leastSum);
  for (size_t i = 0; i < grids.size(); ++i) {
    int height = least[i];
    if (i + 1 == grids.size()) {
      height += spare;
    } else {
      const int more = int(int64_t(spare) * (want[i] - least[i]) / above);
      height += more;
      spare -= more;
      above = std::max(1, above - (want[i] - least[i]));
    }
    grids[i]->setGeometry(room.left(), y, room.width(), height);
    StretchLastColumn(*grids[i], room.width(), height);
    y += height;
  }
  return y;
}

int ButtonRowsHeight(const std::vector<QWidget*>& buttons, int width) {
  int x = 10, rows = buttons.empty() ? 0 : 1, tallest = 0, height = 0;
  for (QWidget* b : buttons) {
    if (x > 10 && x + b->width() > width) {
      height += tallest + 8;
      tallest = 0;
      x = 10;
      ++rows;
    }
    tallest = std::max(tallest, b->height());
    x += b->width() + 10;
  }
  return rows ? height + tallest : 0;
}

int PlaceButtonRows(const std::vector<QWidget*>& buttons, int width, int top) {
  int x = 10, y = top, tallest = 0;
  for (QWidget* b : buttons) {
    if (x > 10 && x + b->width() > width) {
      y += tallest + 8;
      tallest = 0;
      x = 10;
    }
    b->move(x, y);
    tallest = std::max(tallest, b->height());
    x += b->width() + 10;
  }
  return buttons.empty() ? 0 : y + tallest - top;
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
