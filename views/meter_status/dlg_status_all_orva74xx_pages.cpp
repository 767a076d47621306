#include "views/meter_status/dlg_status_all_orva74xx_pages.h"

#include <QTimer>

#include "app/device_page.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_status/status_grid.h"

using namespace kdw::meter_status;

CDlgStatusAllORVA74xx_Page::CDlgStatusAllORVA74xx_Page(MeterModel model, Page7460 page,
                                                       int device, QWidget* parent)
    : QWidget(parent),
      model_(model),
      kind_(page),
      device_(device),
      grid_(new CGridCtrl(this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  grid_->SetDlgCtrlID(kGridId);

  const PageLayout7460& layout = Layout();
  BeginStatusGrid(*grid_, layout.grid, font());
  if (kind_ == Page7460::MinMax) {
    static const MinMaxRecord kNone{};
    for (int row = 1; row < kMinMaxRows; ++row) {
      MinMaxRowTexts(kNone, row, row_);
      for (int col = 0; col < kMinMaxColumns; ++col)
        if (!IsMinMaxValueCell(row, col) && !row_[size_t(col)].empty())
          grid_->SetItemText(row, col, QString::fromLatin1(row_[size_t(col)].c_str()));
    }
  } else {
    for (int row = 1; row < layout.grid.rows; ++row)
      grid_->SetItemText(row, 0, QStringLiteral("#%1").arg(row));
  }
  FinishStatusGrid(*grid_, layout.grid);
  Refresh();
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(grid_, kdw::BlockRole::Main);

  dialogInitialised_ = true;
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(TimerId()); });
  timer_->start(kRefreshMs);
}

CDlgStatusAllORVA74xx_Page::~CDlgStatusAllORVA74xx_Page() = default;

const PageLayout7460& CDlgStatusAllORVA74xx_Page::Layout() const { return Layout7460(model_, kind_); }

int CDlgStatusAllORVA74xx_Page::TimerId() const { return Layout().timerId; }

void CDlgStatusAllORVA74xx_Page::OnTimer(int id) {
  if (id == TimerId()) Refresh();
}

void CDlgStatusAllORVA74xx_Page::Refresh() {
  if (device_ < 0) device_ = 0;
  if (kind_ == Page7460::MinMax)
    RefreshMinMax();
  else
    RefreshFeeders();
  grid_->InvalidateGrid();
}

void CDlgStatusAllORVA74xx_Page::RefreshFeeders() {
  const int device = device_ < kMaxDevices ? device_ : 0;
  const RegisterImage& image = m_ORVA_Memory[device];
  const PageLayout7460& layout = Layout();
  const FeederStateWords states =
      layout.readsStateWords ? ReadFeederStateWords(image) : FeederStateWords{};
  for (int k = 0; k < layout.Feeders(); ++k) {
    const bool alarm = FeederRowTexts(layout, image, states, k, row_);
    WriteRowTexts(*grid_, k + 1, row_);
    // Once a feeder's leakage alarm has been seen its "In" stays red.
    if (alarm) grid_->SetItemTextColour(k + 1, layout.alarmColumn, kAlarmText);
  }
}

void CDlgStatusAllORVA74xx_Page::RefreshMinMax() {
  const int device = device_ < kMaxDevices ? device_ : 0;
  const MinMaxRecord record = DecodeMinMaxBlock(m_ORVA_Memory[device]);
  for (int row = 1; row < kMinMaxRows; ++row) {
    MinMaxRowTexts(record, row, row_);
    for (int col = 0; col < kMinMaxColumns; ++col) {
      if (!IsMinMaxValueCell(row, col)) continue;
      if (CGridCellBase* cell = grid_->GetCell(row, col)) {
        cell->SetText(QString::fromLatin1(row_[size_t(col)].c_str()));
        grid_->MarkCellModified(row, col);
      }
    }
  }
}

CDlgStatusAllORVA74xx_Page* MakeStatusAllPage74xx(MeterModel model, Page7460 page, int device,
                                                 QWidget* parent) {
  const bool m7460 = model == MeterModel::M7460;
  switch (page) {
    case Page7460::All:
      if (m7460) return new CDlgStatusAllORVA7460_SheetAll(device, parent);
      return new CDlgStatusAllORVA7472_SheetAll(device, parent);
    case Page7460::Simple:
      if (m7460) return new CDlgStatusAllORVA7460_SheetSimple(device, parent);
      return new CDlgStatusAllORVA7472_SheetSimple(device, parent);
    case Page7460::Total:
      if (m7460) return new CDlgStatusAllORVA7460_SheetTotal(device, parent);
      return new CDlgStatusAllORVA7472_SheetTotal(device, parent);
    case Page7460::R:
      if (m7460) return new CDlgStatusAllORVA7460_SheetR(device, parent);
      return new CDlgStatusAllORVA7472_SheetR(device, parent);
    case Page7460::S:
      if (m7460) return new CDlgStatusAllORVA7460_SheetS(device, parent);
      return new CDlgStatusAllORVA7472_SheetS(device, parent);
    case Page7460::T:
      if (m7460) return new CDlgStatusAllORVA7460_SheetT(device, parent);
      return new CDlgStatusAllORVA7472_SheetT(device, parent);
    case Page7460::MinMax:
      return new CDlgStatusAllORVA7460_SheetMinMax(device, parent);
  }
  return nullptr;
}
