#include "views/meter_status/dlg_status_all_orva7240_pages.h"

#include <QTimer>

#include "app/device_page.h"
#include "comm/device_list.h"
#include "controls/grid/GridCtrl.h"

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
  // The dialog font at the grid font size of the device list.
  QFont f = font();
  f.setPointSize(std::max(1, Devices().FontSize));
  grid.SetFont(f);
  grid.AutoSize();

  grid.SetGridBackColour(kdw::RGB(255, 255, 255));
  grid.SetRowCount(layout.rows);
  grid.SetColumnCount(layout.Columns());
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(true);

  for (int col = 0; col < layout.Columns(); ++col) {
    grid.SetItemFormat(0, col, grid.GetItemFormat(0, col) | kdw::DT_CENTER);
    for (int row = 0; row < layout.rows; ++row)
      grid.SetItemState(row, col, grid.GetItemState(row, col) | kdw::GVIS_READONLY);
    grid.SetItemText(0, col, QString::fromUtf8(layout.headings[size_t(col)]));
    for (int row = 1; row < layout.rows; ++row)
      grid.SetItemBackColour(row, col, layout.colours[size_t(col)]);
  }
  if (feederGrid) {
    for (int row = 1; row < layout.rows; ++row) grid.SetItemText(row, 0, QStringLiteral("#%1").arg(row));
  } else {
    grid.SetItemText(1, 0, QStringLiteral("Input"));
  }

  const bool tall = Layout7240(kind_).tallHeading;
  if (tall) {
    for (const ColumnGroup& g : layout.groups) {
      std::vector<unsigned> columns;
      for (int c = g.first; c <= g.last; ++c) columns.push_back(unsigned(c));
      grid.AddColumnGroup(columns, int(columns.size()), QString::fromUtf8(g.caption));
    }
  }
  grid.AutoSize();
  if (tall) {
    grid.SetRowHeight(0, grid.GetRowHeight(0) * 2 + 5);
    grid.UpdateScrollBars();
  }
  if (feederGrid) gridReady_ = true;
  grid.InvalidateGrid();
}

void CDlgStatusAllORVA7240_Page::OnTimer(int id) {
  if (id == TimerId()) Refresh();
}

void CDlgStatusAllORVA7240_Page::Refresh() {
  const int device = device_ >= 0 && device_ < kMaxDevices ? device_ : 0;
  const RegisterImage& image = m_ORVA_Memory[device];

  auto setRow = [this](CGridCtrl& grid, int row) {
    // Column 0 holds the row's label, set once.
    for (size_t col = 1; col < row_.size(); ++col) {
      if (CGridCellBase* cell = grid.GetCell(row, int(col))) {
        cell->SetText(QString::fromLatin1(row_[col].data(), qsizetype(row_[col].size())));
        grid.MarkCellModified(row, int(col));
      }
    }
  };

  SystemRowTexts(kind_, ReadInput7240(image), row_);
  setRow(*systemGrid_, 1);
  systemGrid_->InvalidateGrid();
  for (int k = 0; k < kFeeders7240; ++k) {
    FeederRowTexts(kind_, image, k, row_);
    setRow(*feederGrid_, k + 1);
  }
  systemGrid_->InvalidateGrid();
  feederGrid_->InvalidateGrid();
}

void CDlgStatusAllORVA7240_Page::LayOutGrids(int width, int height) {
  if (!dialogInitialised_ || !gridReady_) return;
  const PageLayout7240& layout = Layout7240(kind_);
  const GridPlacement p = PlaceGrids(width, height, systemGrid_->GetRowHeight(1),
                                     layout.system.rows, layout.tallHeading);
  systemGrid_->setGeometry(p.system.x, p.system.y, p.system.width, p.system.height);
  feederGrid_->setGeometry(p.feeder.x, p.feeder.y, p.feeder.width, p.feeder.height);
}
