#include "views/motor_dormant/dlg_status_zhv.h"

#include <QResizeEvent>
#include <QTimer>

#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "views/motor/relay_page_grids.h"
#include "views/motor_dormant/dormant_pages.h"
#include "views/motor_dormant/status_zhv_model.h"

using namespace kdw::motor;
using namespace kdw::dormant;

CDlgStatusZHV::CDlgStatusZHV(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgStatusZHV::~CDlgStatusZHV() = default;

bool CDlgStatusZHV::OnCreatePage() {
  kdw::PaintWhite(this);
  measurements_ = new CGridCtrl(this);
  condition_ = new CGridCtrl(this);
  timer_ = new QTimer(this);
  BuildGrids();
  connect(condition_, &CGridCtrl::clicked, this, [this] {
    const auto cell = condition_->GetFocusCell();
    OnConditionGridClick(cell.row, cell.col);
  });
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
  created_ = true;
  LayOut(width(), height());
  return true;
}

void CDlgStatusZHV::BuildGrids() {
  // Both grids take the form's own font.
  measurements_->SetDlgCtrlID(kMeasurementGridId);
  measurements_->SetFont(font());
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
  condition_->SetFont(font());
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

void CDlgStatusZHV::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgStatusZHV::LayOut(int width, int height) {
  if (!created_) return;
  const int half = width / 2;
  const int left = measurements_->x();
  measurements_->setGeometry(left, 0, std::max(0, half - left), std::max(0, height));
  condition_->setGeometry(half, 0, std::max(0, width - half), std::max(0, height));
  auto inner = [](const CGridCtrl* g) { return std::max(0, g->width() - 2 * g->frameWidth()); };
  const int w1 = inner(measurements_);
  measurements_->SetColumnWidth(0, w1 * 50 / 100);
  measurements_->SetColumnWidth(1, w1 * 30 / 100);
  measurements_->SetColumnWidth(2, w1 - w1 * 50 / 100 - w1 * 30 / 100);
  const int w2 = inner(condition_);
  condition_->SetColumnWidth(0, w2 * 70 / 100);
  condition_->SetColumnWidth(1, w2 - w2 * 70 / 100);
  measurements_->UpdateScrollBars();
  condition_->UpdateScrollBars();
}
