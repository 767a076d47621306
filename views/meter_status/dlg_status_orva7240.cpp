#include "views/meter_status/dlg_status_orva7240.h"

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

int Bounded(int device) { return device >= 0 && device < kMaxDevices ? device : 0; }
}  // namespace

CDlgStatusORVA7240::CDlgStatusORVA7240(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgStatusORVA7240::~CDlgStatusORVA7240() = default;

QWidget* CDlgStatusORVA7240::Form() const { return area_ ? area_->Form() : nullptr; }

int CDlgStatusORVA7240::CurrentViewMode() const {
  return Devices().Rows[Bounded(DeviceIndex())].ViewMode;
}

int CDlgStatusORVA7240::CurrentSelectedFeeder() const {
  return Feeder();
}

bool CDlgStatusORVA7240::OnCreatePage() {
  area_ = new StatusViewForm(this);
  area_->setGeometry(rect());
  QWidget* form = area_->Form();
  main_ = new CGridCtrl(form);
  main_->SetDlgCtrlID(kMainGridId);
  phase_ = new CGridCtrl(form);
  phase_->SetDlgCtrlID(kPhaseGridId);
  chart_ = new CChart(form);

  CreateViewChart7240();
  viewMode_ = CurrentViewMode();
  shownFeeder_ = CurrentSelectedFeeder();
  BuildLayout(SelectLayout7240(viewMode_, shownFeeder_));
  Fill(shownFeeder_);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kStatusViewRefreshMs);
  return true;
}

void CDlgStatusORVA7240::CreateViewChart7240() {
  chart_->m_nStyle = 0;
  chart_->CreateChartWindow(area_->Form(), kdw::phasor::Rect{0, 0, kChartSide, kChartSide},
                            kPhasorChartId);
  std::fill(std::begin(chart_->m_fVoltage), std::end(chart_->m_fVoltage), 0.0f);
  std::fill(std::begin(chart_->m_fCurrent), std::end(chart_->m_fCurrent), 0.0f);
  std::fill(std::begin(chart_->m_fAngle), std::end(chart_->m_fAngle), 0.0f);
}

void CDlgStatusORVA7240::OnTimer(int id) {
  if (id != kTimerId) return;
  const int m = CurrentViewMode();
  const int s = CurrentSelectedFeeder();
  const Layout7240View wanted = SelectLayout7240(m, s);
  if (wanted != SelectLayout7240(viewMode_, shownFeeder_)) {
    BuildLayout(wanted);
    Fill(s);
    LayoutView7240();
  } else {
    Fill(s);
  }
  viewMode_ = m;
  shownFeeder_ = s;
}

void CDlgStatusORVA7240::BuildLayout(Layout7240View layout) {
  SetUpViewGrid(*main_, StatusMainGrid7240(layout), font());
  SetUpViewGrid(*phase_, StatusPhaseGrid7240(layout), font());
  main_->move(0, 0);
  built_ = layout;
  ++builds_;
  ready_ = true;
  LayoutView7240();
}

void CDlgStatusORVA7240::Fill(int selectedFeeder) {
  // A fill only ever writes into the grids of its own layout.
  if (main_->GetRowCount() != StatusMainGrid7240(built_).grid.rows ||
      phase_->GetRowCount() != StatusPhaseGrid7240(built_).grid.rows)
    return;
  const StatusView7240 v =
      ReadStatusView7240(m_ORVA_Memory[Bounded(DeviceIndex())], built_, selectedFeeder);
  WriteGridTexts(*main_, v.main);
  WriteGridTexts(*phase_, v.phase);
  main_->InvalidateGrid();
  SetChartInputs(*chart_, v.chart);
  phase_->InvalidateGrid();
}

void CDlgStatusORVA7240::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  if (area_) area_->setGeometry(rect());
  LayoutView7240();
}

void CDlgStatusORVA7240::LayoutView7240() {
  if (!ready_ || !area_) return;
  const int mainRight = main_->GetColumnWidth(0) + main_->GetColumnWidth(1) + 5;
  main_->setGeometry(main_->x(), main_->y(), std::max(0, mainRight - main_->x()),
                     std::max(0, ViewGridBottom(*main_) - main_->y()));
  const int phaseBottom = ViewGridBottom(*phase_);
  phase_->setGeometry(mainRight, 0, ViewGridWidth(*phase_) + 5, phaseBottom);
  chart_->setGeometry(mainRight, phaseBottom + 2, kChartSide, kChartSide);
  area_->FitForm();
}
