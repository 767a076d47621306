#include "views/motor/dlg_status_sheet_main.h"

#include <algorithm>

#include <QTimer>

#include "app/device_page.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_page_grids.h"
#include "views/motor/relay_status_model.h"

using namespace kdw::motor;

namespace {

constexpr int kRowHeight = 30;

// Writes the back colours of a status grid's caption cells.
template <size_t N>
void PaintCaptions(CGridCtrl& grid, const StatusGridLayout& layout,
                   const std::array<Colour, N>& colours) {
  for (size_t i = 0; i < N && int(i) < layout.count; ++i)
    grid.SetItemBackColour(layout.cells[i].row, layout.cells[i].col, colours[i]);
}

}  // namespace

CDlgStatusSheetMain::CDlgStatusSheetMain(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      measurements_(new CRelayGrid(this)),
      power_(new CRelayGrid(this)),
      mode_(new CRelayGrid(this)),
      deviceStatus_(new CRelayGrid(this)),
      motorStatus_(new CRelayGrid(this)),
      leakage_(new CRelayGrid(this)),
      information_(new CRelayGrid(this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  BuildGrids();
  for (CGridCtrl* g : {mode_, deviceStatus_, motorStatus_, leakage_}) g->DisableSelection();
  LayOutGrids();
  created_ = true;
  Refresh();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
}

CDlgStatusSheetMain::~CDlgStatusSheetMain() = default;

void CDlgStatusSheetMain::BuildValueGrid(CGridCtrl& grid, int rows, const char* sizingText) {
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(rows);
  grid.SetColumnCount(3);
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(true);
  grid.SetFixedBackColour(kOrange);
  const char* headings[3] = {"Name", "Value", "Unit"};
  for (int c = 0; c < 3; ++c) {
    SetText(grid, 0, c, headings[c]);
    AddFormat(grid, 0, c, kdw::DT_CENTER);
  }
  SetAllRowHeights(grid, kRowHeight);
  SetAllReadOnly(grid);
  for (int r = 1; r < rows; ++r) {
    grid.SetItemBackColour(r, 0, kLightBlue);
    AddFormat(grid, r, 1, kdw::DT_RIGHT);
  }
  SetText(grid, 1, 1, sizingText);
}

void CDlgStatusSheetMain::BuildStatusGrid(CGridCtrl& grid, const StatusGridLayout& layout) {
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(layout.rows);
  grid.SetColumnCount(2);
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(false);
  grid.SetFixedBackColour(kLightBlue);
  SetAllRowHeights(grid, kRowHeight);
  SetAllReadOnly(grid);
  // Both columns as wide as the longest caption of any status grid.
  for (int r = 0; r < layout.rows; ++r)
    for (int c = 0; c < 2; ++c) SetText(grid, r, c, kLongestStatusCaption);
  AutoSizeColumns(grid);
  for (int r = 0; r < layout.rows; ++r)
    for (int c = 0; c < 2; ++c) SetText(grid, r, c, "");
  SetText(grid, layout.title.row, layout.title.col, layout.title.text);
  for (int i = 0; i < layout.count; ++i)
    SetText(grid, layout.cells[size_t(i)].row, layout.cells[size_t(i)].col, layout.cells[size_t(i)].text);
  grid.SetItemBackColour(0, 0, kOrange);
  grid.SetItemBackColour(0, 1, kOrange);
}

void CDlgStatusSheetMain::BuildGrids() {
  const QFont font = RelayGridFont(*this);
  const std::pair<CGridCtrl*, int> ids[] = {
      {measurements_, kMeasurementGridId}, {power_, kPowerGridId},
      {mode_, kModeGridId},                {deviceStatus_, kDeviceStatusGridId},
      {motorStatus_, kMotorStatusGridId},  {leakage_, kLeakageGridId},
      {information_, kInformationGridId}};
  for (auto [grid, id] : ids) {
    grid->SetDlgCtrlID(id);
    grid->SetFont(font);
  }

  BuildValueGrid(*measurements_, kMeasurementRows + 1, kMeasurementSizingText);
  for (size_t i = 0; i < kMeasurementNames.size(); ++i) {
    SetText(*measurements_, int(i) + 1, 0, kMeasurementNames[i].name);
    SetText(*measurements_, int(i) + 1, 2, kMeasurementNames[i].unit);
  }
  AutoSizeColumns(*measurements_);

  BuildValueGrid(*power_, kPowerEnergyRows + 1, kPowerEnergySizingText);
  for (size_t i = 0; i < kPowerEnergyNames.size(); ++i) {
    SetText(*power_, int(i) + 1, 0, kPowerEnergyNames[i].name);
    SetText(*power_, int(i) + 1, 2, kPowerEnergyNames[i].unit);
  }
  AutoSizeColumns(*power_);

  BuildStatusGrid(*mode_, kModeGrid);
  BuildStatusGrid(*deviceStatus_, kDeviceStatusGrid);
  BuildStatusGrid(*motorStatus_, kMotorStatusGrid);
  BuildStatusGrid(*leakage_, kLeakageGrid);

  information_->SetGridBackColour(kWhite);
  information_->SetRowCount(6);
  information_->SetColumnCount(1);
  information_->SetFixedRowCount(1);
  information_->SetWholeRowSelection(true);
  information_->SetFixedBackColour(kOrange);
  SetText(*information_, 0, 0, "Information");
  AddFormat(*information_, 0, 0, kdw::DT_CENTER);
  for (int r = 0; r < 5; ++r) information_->SetRowHeight(r, kRowHeight);
  kdw::FitRowsToFont(*information_);
  SetAllReadOnly(*information_);
  for (size_t i = 0; i < kInitialInformation.size(); ++i)
    SetText(*information_, int(i) + 1, 0, kInitialInformation[i]);
  AutoSizeColumns(*information_);
  // Room for the widest information the relay can give.
  QStringList widest;
  for (const std::string& text : InformationWidestTexts()) widest << QString::fromStdString(text);
  kdw::FitColumnToTexts(*information_, 0, widest);
  static_cast<CRelayGrid*>(information_)->SetLeastLastWidth(information_->GetColumnWidth(0));
}

void CDlgStatusSheetMain::LayOutGrids() {
  // Three columns: the measurements with the information below them, the
  // power and energy values, and the four status grids one below the
  // other. Width beyond a grid's columns goes to its values.
  for (CGridCtrl* g : {measurements_, power_})
    static_cast<CRelayGrid*>(g)->SetSpareShares({0, 100});
  for (CGridCtrl* g : {mode_, deviceStatus_, motorStatus_, leakage_}) static_cast<CRelayGrid*>(g)->SetSpareShares({50});
  // The measurements show every row; the information below them yields
  // (scrolls itself) before they do.
  using kdw::BlockRole;
  using kdw::StackedBlocks;
  QWidget* first = StackedBlocks(this, {{measurements_, BlockRole::Fixed}, {information_, BlockRole::Minor}});
  QWidget* status = StackedBlocks(this, {{mode_, BlockRole::Fixed},
                                         {deviceStatus_, BlockRole::Fixed},
                                         {motorStatus_, BlockRole::Fixed},
                                         {leakage_, BlockRole::Fixed}});
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(first, BlockRole::Main);
  layout->AddBlock(power_, BlockRole::Main);
  layout->AddBlock(status, BlockRole::Fixed);
}

void CDlgStatusSheetMain::OnTimer(int id) {
  if (id == kTimerId) Refresh();
}

void CDlgStatusSheetMain::Refresh() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device_];
  measurement_ = DecodeMotorMeasurement(image);
  status_ = DecodeMotorStatus(image);

  const auto measurements = MeasurementTexts(measurement_);
  for (size_t i = 0; i < measurements.size(); ++i) SetText(*measurements_, int(i) + 1, 1, measurements[i]);
  const auto power = PowerEnergyTexts(measurement_);
  for (size_t i = 0; i < power.size(); ++i) SetText(*power_, int(i) + 1, 1, power[i]);

  PaintCaptions(*mode_, kModeGrid, ModeColours(status_));
  PaintCaptions(*motorStatus_, kMotorStatusGrid, MotorStatusColours(status_));
  PaintCaptions(*deviceStatus_, kDeviceStatusGrid, DeviceStatusColours(status_));
  PaintCaptions(*leakage_, kLeakageGrid, LeakageColours(measurement_));

  const auto info = InformationTexts(measurement_, status_, image.Get(121));
  for (size_t i = 0; i < info.size(); ++i) SetText(*information_, int(i) + 1, 0, info[i]);

  for (CGridCtrl* g : {measurements_, power_, mode_, deviceStatus_, motorStatus_, leakage_, information_})
    g->InvalidateGrid();
}
