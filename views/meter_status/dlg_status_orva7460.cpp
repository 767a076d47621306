#include "views/meter_status/dlg_status_orva7460.h"

#include <QResizeEvent>
#include <QTimer>

#include <algorithm>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/chart.h"
#include "views/meter_status/status_view_form.h"

using namespace kdw::meter_status;

namespace {
constexpr int kMainGridId = 1166;
constexpr int kPhaseGridId = 1229;
constexpr int kLeakageGridId = 1231;

int Bounded(int device) { return device >= 0 && device < kMaxDevices ? device : 0; }
}  // namespace

CDlgStatusORVA7460::CDlgStatusORVA7460(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgStatusORVA7460::~CDlgStatusORVA7460() = default;

QWidget* CDlgStatusORVA7460::Form() const { return area_ ? area_->Form() : nullptr; }

bool CDlgStatusORVA7460::OnCreatePage() {
  area_ = new StatusViewForm(this);
  area_->setGeometry(rect());
  QWidget* form = area_->Form();
  main_ = new CGridCtrl(form);
  main_->SetDlgCtrlID(kMainGridId);
  phase_ = new CGridCtrl(form);
  phase_->SetDlgCtrlID(kPhaseGridId);
  leakage_ = new CGridCtrl(form);
  leakage_->SetDlgCtrlID(kLeakageGridId);
  phasorChart_ = new CChart(form);
  leakageChart_ = new CChart(form);

  InitViewGrids7460();
  CreateViewCharts7460();
  RefreshView7460();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kStatusViewRefreshMs);
  return true;
}

void CDlgStatusORVA7460::InitViewGrids7460() {
  SetUpViewGrid(*main_, StatusMainGrid7460(), font());
  SetUpViewGrid(*leakage_, StatusLeakageGrid7460(), font());
  SetUpViewGrid(*phase_, StatusPhaseGrid7460(), font());
  main_->move(0, 0);
  leakage_->move(0, 0);
  ready_ = true;
  LayoutView7460();
}

void CDlgStatusORVA7460::CreateViewCharts7460() {
  for (auto [chart, id] : {std::pair{phasorChart_, kPhasorChartId}, {leakageChart_, kLeakageChartId}}) {
    chart->m_nStyle = 0;
    chart->CreateChartWindow(area_->Form(), kdw::phasor::Rect{0, 0, kChartSide, kChartSide}, id);
    std::fill(std::begin(chart->m_fVoltage), std::end(chart->m_fVoltage), 0.0f);
    std::fill(std::begin(chart->m_fCurrent), std::end(chart->m_fCurrent), 0.0f);
    std::fill(std::begin(chart->m_fAngle), std::end(chart->m_fAngle), 0.0f);
  }
  LayoutView7460();
}

void CDlgStatusORVA7460::OnTimer(int id) {
  if (id == kTimerId) RefreshView7460();
}

void CDlgStatusORVA7460::RefreshView7460() {
  const int device = Bounded(DeviceIndex());
  const StatusView7460 v = ReadStatusView7460(
      m_ORVA_Memory[device], Devices().Rows[device].DeviceType, Feeder());

  const bool wasZct = leakage_->isVisibleTo(area_->Form());
  main_->setVisible(!v.zct);
  phase_->setVisible(!v.zct);
  phasorChart_->setVisible(!v.zct);
  leakage_->setVisible(v.zct);
  leakageChart_->setVisible(v.zct);

  WriteGridTexts(*main_, v.main);
  // Once the feeder's leakage alarm has been seen its value stays red.
  if (v.leakageAlarm) main_->SetItemTextColour(3, 1, kAlarmText);
  WriteGridTexts(*leakage_, v.leakage);
  WriteGridTexts(*phase_, v.phase);
  SetChartInputs(*phasorChart_, v.phasor);
  SetChartInputs(*leakageChart_, v.leakageChart);
  main_->InvalidateGrid();
  phase_->InvalidateGrid();
  leakage_->InvalidateGrid();
  if (wasZct != v.zct) area_->FitForm();
}

void CDlgStatusORVA7460::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  if (area_) area_->setGeometry(rect());
  LayoutView7460();
}

void CDlgStatusORVA7460::LayoutView7460() {
  if (!ready_ || !area_) return;
  const int mainRight = main_->GetColumnWidth(0) + main_->GetColumnWidth(1) + 5;
  const int mainBottom = ViewGridBottom(*main_);
  main_->setGeometry(main_->x(), main_->y(), std::max(0, mainRight - main_->x()),
                     std::max(0, mainBottom - main_->y()));
  const int leakageRight = ViewGridWidth(*leakage_) + 5;
  leakage_->setGeometry(main_->x(), main_->y(), std::max(0, leakageRight - main_->x()),
                        std::max(0, ViewGridBottom(*leakage_) - main_->y()));
  const int phaseBottom = ViewGridBottom(*phase_);
  const int formHeight = std::max({mainBottom, phaseBottom + 2 + kChartSide});
  const int cx = area_->ClientWidth(formHeight);
  phase_->setGeometry(mainRight, 0, std::max(0, cx - mainRight), phaseBottom);
  phasorChart_->setGeometry(mainRight, phaseBottom + 2, kChartSide, kChartSide);
  // The leakage chart stands beside the leakage grid, which it would cover
  // where that grid is wider than the main grid.
  leakageChart_->setGeometry(std::max(mainRight, leakageRight) + 5, 0, kChartSide, kChartSide);
  area_->FitForm();
}
