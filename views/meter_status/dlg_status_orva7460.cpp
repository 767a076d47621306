#include "views/meter_status/dlg_status_orva7460.h"

#include <QTimer>

#include <algorithm>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/chart.h"
#include "controls/widgets/page_layout.h"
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

bool CDlgStatusORVA7460::OnCreatePage() {
  main_ = new CGridCtrl(this);
  main_->SetDlgCtrlID(kMainGridId);
  phase_ = new CGridCtrl(this);
  phase_->SetDlgCtrlID(kPhaseGridId);
  leakage_ = new CGridCtrl(this);
  leakage_->SetDlgCtrlID(kLeakageGridId);
  phasorChart_ = new CChart(this);
  leakageChart_ = new CChart(this);

  InitViewGrids7460();
  CreateViewCharts7460();
  // The main grid, and beside it where the page holds them (else below it)
  // the phase grid over the phasor diagram; a feeder on a zero-sequence
  // transformer shows the leakage grid and its diagram in their place (the
  // hidden ones take no room). Where the page is lower or narrower than
  // the phase grid's rows and columns, the phase grid scrolls itself.
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(main_, kdw::BlockRole::Main);
  blocks->AddBlock(leakage_, kdw::BlockRole::Main);
  blocks->AddBlock(kdw::StackedBlocks(this, {{phase_, kdw::BlockRole::Minor}, {phasorChart_, kdw::BlockRole::Fixed}},
                                      kPhaseToDiagram),
                   kdw::BlockRole::Minor);
  blocks->AddBlock(leakageChart_, kdw::BlockRole::Fixed);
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
  ready_ = true;
}

void CDlgStatusORVA7460::CreateViewCharts7460() {
  for (auto [chart, id] : {std::pair{phasorChart_, kPhasorChartId}, {leakageChart_, kLeakageChartId}}) {
    chart->m_nStyle = 0;
    chart->CreateChartWindow(this, kdw::phasor::Rect{0, 0, kChartSide, kChartSide}, id);
    // The diagram is drawn for its one size.
    chart->setFixedSize(chart->size());
    std::fill(std::begin(chart->m_fVoltage), std::end(chart->m_fVoltage), 0.0f);
    std::fill(std::begin(chart->m_fCurrent), std::end(chart->m_fCurrent), 0.0f);
    std::fill(std::begin(chart->m_fAngle), std::end(chart->m_fAngle), 0.0f);
  }
}

void CDlgStatusORVA7460::OnTimer(int id) {
  if (id == kTimerId) RefreshView7460();
}

void CDlgStatusORVA7460::RefreshView7460() {
  const int device = Bounded(DeviceIndex());
  const StatusView7460 v = ReadStatusView7460(
      m_ORVA_Memory[device], Devices().Rows[device].DeviceType, Feeder());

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
}
