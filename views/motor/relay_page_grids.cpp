#include "views/motor/relay_page_grids.h"

#include <algorithm>
#include <cstdint>

#include <numeric>

#include <QResizeEvent>

#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"

namespace kdw::motor {

CRelayGrid::CRelayGrid(QWidget* parent) : CGridCtrl(parent) {}

void CRelayGrid::SetSpareShares(std::vector<int> percents) {
  shares_ = std::move(percents);
  ShareSpareWidth();
}

void CRelayGrid::SetLeastLastWidth(int width) {
  leastLast_ = width;
  updateGeometry();
}

std::vector<int> CRelayGrid::OwnWidths() const {
  std::vector<int> own(size_t(std::max(0, GetColumnCount())));
  for (size_t c = 0; c < own.size(); ++c) {
    const int now = GetColumnWidth(int(c));
    // A width the page set since the last sharing is the column's own.
    own[c] = c < given_.size() && c < own_.size() && now == given_[c] ? own_[c] : now;
  }
  if (!own.empty() && leastLast_ > 0 && own.back() > 0) own.back() = std::min(own.back(), std::max(1, leastLast_));
  return own;
}

int CRelayGrid::HandedOut() const {
  int now = 0;
  for (int c = 0; c < GetColumnCount(); ++c) now += GetColumnWidth(c);
  const std::vector<int> own = OwnWidths();
  return now - std::accumulate(own.begin(), own.end(), 0);
}

QSize CRelayGrid::sizeHint() const {
  QSize size = CGridCtrl::sizeHint();
  size.rwidth() -= HandedOut();
  // Where its place cuts its rows, the vertical bar stands beside the
  // columns, not over them.
  if (RowsCut()) size.rwidth() += GetScrollBarExtent();
  return size;
}

bool CRelayGrid::RowsCut() const {
  return height() > 0 && GetVirtualHeight() > contentsRect().height();
}

QSize CRelayGrid::minimumSizeHint() const {
  // The least size counts the fixed columns (the first one where there are
  // none) at their own widths.
  QSize size = CGridCtrl::minimumSizeHint();
  const std::vector<int> own = OwnWidths();
  const int counted = std::max(1, GetFixedColumnCount());
  for (int c = 0; c < std::min(counted, int(own.size())); ++c)
    size.rwidth() -= std::max(0, GetColumnWidth(c) - own[size_t(c)]);
  return size;
}

void CRelayGrid::resizeEvent(QResizeEvent* event) {
  CGridCtrl::resizeEvent(event);
  ShareSpareWidth();
  if (RowsCut() != rowsCut_) {
    rowsCut_ = RowsCut();
    updateGeometry();
  }
}

void CRelayGrid::ShareSpareWidth() {
  if (sharing_ || GetColumnCount() == 0) return;
  sharing_ = true;
  own_ = OwnWidths();
  std::vector<int> widths = own_;
  // The room beside the columns, inside the frame and beside the vertical
  // scroll bar where the rows do not fit.
  int spare = GetColumnArea() - std::accumulate(own_.begin(), own_.end(), 0);
  int last = int(widths.size()) - 1;
  while (last > 0 && widths[size_t(last)] == 0) --last;   // hidden columns get nothing
  if (spare > 0) {
    int left = spare;
    for (size_t c = 0; c < shares_.size() && int(c) < last; ++c) {
      if (widths[c] == 0) continue;
      const int more = spare * shares_[c] / 100;
      widths[c] += more;
      left -= more;
    }
    widths[size_t(last)] += std::max(0, left);
  }
  for (size_t c = 0; c < widths.size(); ++c) SetColumnWidth(int(c), widths[c]);
  given_ = widths;
  UpdateScrollBars();
  sharing_ = false;
}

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

void AutoSizeColumns(CGridCtrl& grid) {
  for (int c = 0; c < grid.GetColumnCount(); ++c) grid.AutoSizeColumn(c, 0, false);
  if (auto* relay = dynamic_cast<CRelayGrid*>(&grid); relay && grid.GetColumnCount() > 0)
    relay->SetLeastLastWidth(kdw::ColumnNeed(grid, grid.GetColumnCount() - 1));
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

CButtonQZ* MakeSettingsButton(QWidget* parent, const QString& caption, int width, int height) {
  auto* button = new CButtonQZ(parent);
  const QSize size(width, height);
  button->SetBitmaps(kdw::CaptionBitmap(caption, size, kdw::CaptionTone::DarkBlue),
                     kdw::CaptionBitmap(caption, size, kdw::CaptionTone::LightBlue));
  button->setAccessibleName(caption);
  button->setFixedSize(size);
  return button;
}

}  // namespace kdw::motor
