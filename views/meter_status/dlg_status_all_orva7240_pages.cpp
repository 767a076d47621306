#include "views/meter_status/dlg_status_all_orva7240_pages.h"

#include <QTimer>

#include "app/device_page.h"
#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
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

  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(systemGrid_, kdw::BlockRole::Minor);
  blocks->AddBreak();
  blocks->AddBlock(feederGrid_, kdw::BlockRole::Main);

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
