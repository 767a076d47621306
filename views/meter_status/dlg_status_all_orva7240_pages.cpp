#include "views/meter_status/dlg_status_all_orva7240_pages.h"

#include <algorithm>

#include <QTimer>

#include "app/device_page.h"
#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridRoom.h"
#include "views/meter_status/status_grid.h"

using namespace kdw::meter_status;

CDlgStatusAllORVA7240_Page::CDlgStatusAllORVA7240_Page(Page7240 page, int device, QWidget* parent)
    : QWidget(parent),
      kind_(page),
      device_(device),
      feederGrid_(new CGridCtrl(this)),
      systemGrid_(new CGridCtrl(this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  feederGrid_->SetDlgCtrlID(kFeederGridId);
  systemGrid_->SetDlgCtrlID(kSystemGridId);

  const PageLayout7240& layout = Layout7240(kind_);
  SetUpGrid(*feederGrid_, layout.feeder, true);
  SetUpGrid(*systemGrid_, layout.system, false);
  Refresh();

  dialogInitialised_ = true;
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(TimerId()); });
  timer_->start(kRefreshMs);
}

CDlgStatusAllORVA7240_Page::~CDlgStatusAllORVA7240_Page() = default;

int CDlgStatusAllORVA7240_Page::TimerId() const { return Layout7240(kind_).timerId; }

void CDlgStatusAllORVA7240_Page::SetUpGrid(CGridCtrl& grid, const GridLayout& layout,
                                           bool feederGrid) {
  BeginStatusGrid(grid, layout, font());
  if (feederGrid) {
    for (int row = 1; row < layout.rows; ++row) grid.SetItemText(row, 0, QStringLiteral("#%1").arg(row));
  } else {
    grid.SetItemText(1, 0, QStringLiteral("Input"));
  }
  FinishStatusGrid(grid, layout);
  if (feederGrid) gridReady_ = true;
}

void CDlgStatusAllORVA7240_Page::OnTimer(int id) {
  if (id == TimerId()) Refresh();
}

void CDlgStatusAllORVA7240_Page::Refresh() {
  const int device = device_ >= 0 && device_ < kMaxDevices ? device_ : 0;
  const RegisterImage& image = m_ORVA_Memory[device];

  SystemRowTexts(kind_, ReadInput7240(image), row_);
  WriteRowTexts(*systemGrid_, 1, row_);
  systemGrid_->InvalidateGrid();
  for (int k = 0; k < kFeeders7240; ++k) {
    FeederRowTexts(kind_, image, k, row_);
    WriteRowTexts(*feederGrid_, k + 1, row_);
  }
  systemGrid_->InvalidateGrid();
  feederGrid_->InvalidateGrid();
}

void CDlgStatusAllORVA7240_Page::LayOutGrids(int width, int height) {
  if (!dialogInitialised_ || !gridReady_) return;
  const PageLayout7240& layout = Layout7240(kind_);
  const GridPlacement p = PlaceGrids(width, height, systemGrid_->GetRowHeight(1),
                                     layout.system.rows, layout.tallHeading);
  // The input's grid shows its heading and values whole at any font size,
  // and no more; the feeder grid takes the rest of the page below it, with
  // at least its heading and a row.
  const int system = kdw::HeightForAllRows(*systemGrid_, p.system.width);
  systemGrid_->setGeometry(p.system.x, p.system.y, p.system.width, system);
  const int below = p.system.y + system;
  feederGrid_->setGeometry(p.feeder.x, below, p.feeder.width, std::max(p.feeder.y + p.feeder.height - below, kdw::HeightForFirstRow(*feederGrid_, p.feeder.width)));
}

QSize CDlgStatusAllORVA7240_Page::WantedSize() const {
  // Both grids show every row and column (the vertical bar's room kept).
  const int width = std::max(kdw::WidthForAllColumns(*systemGrid_, 0), kdw::WidthForAllColumns(*feederGrid_, 0));
  return QSize(width, kdw::HeightForAllRows(*systemGrid_, width) + kdw::HeightForAllRows(*feederGrid_, width));
}
