#include "views/motor/dlg_alarm_ltw.h"

#include <algorithm>

#include <QTimer>

#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_page_grids.h"

using namespace kdw::motor;

namespace {
constexpr int kRowHeight = 30;
constexpr const char* kExtendedTitle = "errExtended";

void SetUpGrid(CGridCtrl& grid, const QFont& font, int rows, int columns) {
  grid.SetFont(font);
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(rows);
  grid.SetColumnCount(columns);
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(false);
  grid.SetFixedBackColour(kLightBlue);
  SetAllRowHeights(grid, kRowHeight);
  SetAllReadOnly(grid);
}
}  // namespace

CDlgAlarmLTW::CDlgAlarmLTW(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgAlarmLTW::~CDlgAlarmLTW() = default;

bool CDlgAlarmLTW::OnCreatePage() {
  for (CGridCtrl*& g : lamps_) g = new CRelayGrid(this);
  currents_ = new CRelayGrid(this);
  extended_ = new CRelayGrid(this);
  timer_ = new QTimer(this);
  BuildAlarmGrids();
  for (CGridCtrl* g : lamps_) g->DisableSelection();
  currents_->DisableSelection();
  extended_->DisableSelection();
  LayOutGrids();
  created_ = true;
  Refresh();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
  return true;
}

void CDlgAlarmLTW::BuildAlarmGrids() {
  const QFont font = RelayGridFont(*this);
  for (int g = 0; g < kLampGrids; ++g) {
    const LampGridLayout& layout = AlarmLampLayout(kdw::motor::LampGrid(g));
    CGridCtrl& grid = *lamps_[size_t(g)];
    grid.SetDlgCtrlID(layout.id);
    SetUpGrid(grid, font, int(layout.captions.size()) + 1, 2);
    SetText(grid, 0, 1, layout.title);
    grid.SetItemBackColour(0, 0, kOrange);
    grid.SetItemBackColour(0, 1, kOrange);
    for (size_t i = 0; i < layout.captions.size(); ++i) SetText(grid, int(i) + 1, 1, layout.captions[i]);
    AutoSizeColumns(grid);
    // The lamps a fifth of the grid's width, the captions the rest.
    grid.SetColumnWidth(0, std::max(1, grid.GetColumnWidth(1) / 4));
  }

  currents_->SetDlgCtrlID(kCurrentsGridId);
  SetUpGrid(*currents_, font, 3, 2);
  SetText(*currents_, 0, 0, "Current");
  SetText(*currents_, 1, 0, "R");
  SetText(*currents_, 1, 1, "S");
  SetText(*currents_, 2, 0, "T");
  SetText(*currents_, 2, 1, "G");
  currents_->SetItemBackColour(0, 0, kOrange);
  currents_->SetItemBackColour(0, 1, kOrange);
  AutoSizeColumns(*currents_);

  extended_->SetDlgCtrlID(kExtendedGridId);
  SetUpGrid(*extended_, font, 2, 1);
  SetText(*extended_, 0, 0, kExtendedTitle);
  extended_->SetItemBackColour(0, 0, kOrange);
  SetText(*extended_, 1, 0, kExtendedTitle);
  AutoSizeColumns(*extended_);
}

void CDlgAlarmLTW::LayOutGrids() {
  // Four columns: the errors above the extended error code, the first
  // alarms, the second alarms above the warnings, the protection faults
  // above the currents. A column's grids show their rows first and share
  // the height left; width beyond a lamp grid's columns goes a fifth to its
  // lamps, the rest to its captions.
  using kdw::motor::LampGrid;
  for (CGridCtrl* g : lamps_) static_cast<CRelayGrid*>(g)->SetSpareShares({20});
  static_cast<CRelayGrid*>(currents_)->SetSpareShares({50});
  auto column = [this](CGridCtrl* upper, CGridCtrl* lower) {
    return kdw::StackedBlocks(this, {{upper, kdw::BlockRole::Main}, {lower, kdw::BlockRole::Main}});
  };
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(column(lamps_[size_t(LampGrid::Error)], extended_), kdw::BlockRole::Main);
  layout->AddBlock(lamps_[size_t(LampGrid::Alarm1)], kdw::BlockRole::Main);
  layout->AddBlock(column(lamps_[size_t(LampGrid::Alarm2)], lamps_[size_t(LampGrid::Warning)]), kdw::BlockRole::Main);
  layout->AddBlock(column(lamps_[size_t(LampGrid::FaultCode)], currents_), kdw::BlockRole::Main);
}

void CDlgAlarmLTW::OnTimer(int id) {
  if (id == kTimerId) Refresh();
}

void CDlgAlarmLTW::Refresh() {
  const int device = DeviceIndex();
  if (device < 0 || device >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device];
  measurement_ = DecodeMotorMeasurement(image);
  status_ = DecodeMotorStatus(image);
  const AlarmState state = ComputeAlarmState(measurement_, status_);

  for (int g = 0; g < kLampGrids; ++g) {
    const auto& lamps = state.lamps[size_t(g)];
    for (size_t i = 0; i < lamps.size(); ++i)
      lamps_[size_t(g)]->SetItemBackColour(int(i) + 1, 0, LampColour(lamps[i]));
  }
  SetText(*currents_, 1, 0, state.currents[0]);
  SetText(*currents_, 1, 1, state.currents[1]);
  SetText(*currents_, 2, 0, state.currents[2]);
  SetText(*currents_, 2, 1, state.currents[3]);
  SetText(*extended_, 1, 0, state.extendedError);

  for (CGridCtrl* g : lamps_) g->InvalidateGrid();
  currents_->InvalidateGrid();
  extended_->InvalidateGrid();
}
