#include "views/motor_dormant/dlg_status_zhv.h"

#include <algorithm>

#include <QTimer>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_page_grids.h"
#include "views/motor_dormant/dormant_pages.h"
#include "views/motor_dormant/status_zhv_model.h"

using namespace kdw::motor;
using namespace kdw::dormant;

CDlgStatusZHV::CDlgStatusZHV(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgStatusZHV::~CDlgStatusZHV() = default;

bool CDlgStatusZHV::OnCreatePage() {
  kdw::PaintWhite(this);
  measurements_ = new CRelayGrid(this);
  condition_ = new CRelayGrid(this);
  timer_ = new QTimer(this);
  BuildGrids();
  connect(condition_, &CGridCtrl::clicked, this, [this] {
    const auto cell = condition_->GetFocusCell();
    OnConditionGridClick(cell.row, cell.col);
  });
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
  // The two grids side by side where both fit.
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(measurements_, kdw::BlockRole::Main);
  layout->AddBlock(condition_, kdw::BlockRole::Main);
  return true;
}

void CDlgStatusZHV::BuildGrids() {
  // Both grids take the relay pages' grid font.
  measurements_->SetDlgCtrlID(kMeasurementGridId);
  measurements_->SetFont(RelayGridFont(*this));
  measurements_->SetGridBackColour(kWhite);
  measurements_->SetRowCount(kZhvMeasurementRows + 1);
  measurements_->SetColumnCount(3);
  measurements_->SetFixedRowCount(1);
  measurements_->SetWholeRowSelection(true);
  const char* headings[3] = {"Name", "Value", "Unit"};
  for (int c = 0; c < 3; ++c) SetText(*measurements_, 0, c, headings[c]);
  for (int r = 1; r <= kZhvMeasurementRows; ++r) {
    SetText(*measurements_, r, 0, kZhvMeasurementNames[size_t(r - 1)].name);
    SetText(*measurements_, r, 2, kZhvMeasurementNames[size_t(r - 1)].unit);
  }
  SetAllReadOnly(*measurements_);

  condition_->SetDlgCtrlID(kConditionGridId);
  condition_->SetFont(RelayGridFont(*this));
  condition_->SetGridBackColour(kWhite);
  condition_->SetRowCount(kZhvConditionRows + 1);
  condition_->SetColumnCount(2);
  condition_->SetFixedRowCount(1);
  condition_->SetWholeRowSelection(false);
  SetText(*condition_, 0, 0, "Name");
  SetText(*condition_, 0, 1, "Status");
  condition_->SetColumnWidth(0, 50);
  condition_->SetColumnWidth(1, 120);
  for (int r = 1; r <= kZhvConditionRows; ++r) SetText(*condition_, r, 0, kZhvConditionNames[size_t(r - 1)]);
  SetAllReadOnly(*condition_);

  // The least width of each column: its heading, its names and units, and
  // the widest value it can show (a running time, a signed counter, a
  // reading with one decimal; a condition's words).
  const QStringList values{QString::fromStdString(ZhvRunningTimeText(0xFFFFFFFFu)), QStringLiteral("-0000000000"),
                           QStringLiteral("-000000.0")};
  for (int c = 0; c < 3; ++c)
    measurements_->SetColumnWidth(c, kdw::ColumnNeed(*measurements_, c, c == 1 ? values : QStringList()));
  kdw::FitRowsToFont(*measurements_);
  kdw::FitRowsToFont(*condition_);
  const QStringList conditions{QStringLiteral("Alarm"), QStringLiteral("Warning"), QStringLiteral("OK")};
  for (int c = 0; c < 2; ++c)
    condition_->SetColumnWidth(c, kdw::ColumnNeed(*condition_, c, c == 1 ? conditions : QStringList()));
  // Width beyond what the columns need is shared out: 50, 30 and 20 % of it
  // to the measurements' columns, 70 and 30 % to the conditions'.
  static_cast<CRelayGrid*>(measurements_)->SetSpareShares({50, 30});
  static_cast<CRelayGrid*>(condition_)->SetSpareShares({70});
}

void CDlgStatusZHV::OnTimer(int id) {
  if (id == kTimerId) Refresh();
}

void CDlgStatusZHV::Refresh() {
  const int device = DeviceIndex();
  if (device < 0 || device >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device];
  measurement_ = DecodeMotorMeasurement(image);
  const auto texts = ZhvMeasurementTexts(measurement_);
  for (size_t i = 0; i < texts.size(); ++i) SetText(*measurements_, int(i) + 1, 1, texts[i]);

  for (int k = 0; k < kZhvConditionWords; ++k) conditionWords_[size_t(k)] = image.Get(kZhvConditionFirst + k);
  for (int r = 1; r <= kZhvConditionRows; ++r) {
    const auto cell = ZhvConditionCell(r, conditionWords_);
    if (!cell) continue;   // the cell stays as it was
    SetText(*condition_, r, 1, cell->text);
    condition_->SetItemBackColour(r, 1, cell->colour);
  }
  measurements_->InvalidateGrid();
  condition_->InvalidateGrid();
}

void CDlgStatusZHV::OnConditionGridClick(int row, int col) {
  const int device = DeviceIndex();
  if (col != 1 || row < 1 || row > kZhvConditionRows || device < 0 || device >= kMaxDevices) return;
  Frame().SelectedAlarmItem[device] = row - 1;
  OpenPageForDevice(kAlarmChartViewType, device);
}
