#include "views/motor/dlg_alarm_ltw.h"

#include <algorithm>

#include <QResizeEvent>
#include <QTimer>

#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridRoom.h"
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
  for (CGridCtrl*& g : lamps_) g = new CGridCtrl(this);
  currents_ = new CGridCtrl(this);
  extended_ = new CGridCtrl(this);
  timer_ = new QTimer(this);
  BuildAlarmGrids();
  for (CGridCtrl* g : lamps_) g->DisableSelection();
  currents_->DisableSelection();
  extended_->DisableSelection();
  created_ = true;
  Refresh();
  LayOut(width(), height());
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

QSize CDlgAlarmLTW::DesignedSize() const {
  // The captions take 80 % of a lamp grid's columns (see LayOut); a grid
  // takes a quarter of the view less its left edge.
  int grid = 0;
  for (const CGridCtrl* g : lamps_) {
    const int captions = (g->GetColumnTextWidth(1) * 100 + 79) / 80;
    grid = std::max(grid, captions + 2 * g->frameWidth() + g->GetScrollBarExtent());
  }
  const CGridCtrl* error = lamps_[size_t(kdw::motor::LampGrid::Error)];
  const int left = std::max({0, error->x(), extended_->x()});
  // The grids below take a sixth of the height (the warnings a third): tall
  // enough for their heading and a row at the grids' font.
  auto firstRow = [](const CGridCtrl* g) { return kdw::HeightForFirstRow(*g, g->GetVirtualWidth() + 2 * g->frameWidth()); };
  const int height = std::max({6 * firstRow(extended_), 6 * firstRow(currents_),
                               3 * firstRow(lamps_[size_t(kdw::motor::LampGrid::Warning)])});
  return QSize(4 * (grid + left), height > DefaultPageSize().height() ? height : 0);
}

void CDlgAlarmLTW::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayOut(event->size().width(), event->size().height());
}

void CDlgAlarmLTW::LayOut(int width, int height) {
  if (!created_) return;
  CGridCtrl* error = lamps_[size_t(kdw::motor::LampGrid::Error)];
  const AlarmPlacement p = PlaceAlarmGrids(width, height, error->x(), extended_->x());
  auto place = [](CGridCtrl* g, const kdw::motor::Rect& r) {
    g->setGeometry(r.x, r.y, std::max(0, r.width), std::max(0, r.height));
  };
  place(error, p.error);
  place(extended_, p.extended);
  place(lamps_[size_t(kdw::motor::LampGrid::Alarm1)], p.alarm1);
  place(lamps_[size_t(kdw::motor::LampGrid::Alarm2)], p.alarm2);
  place(lamps_[size_t(kdw::motor::LampGrid::Warning)], p.warning);
  place(lamps_[size_t(kdw::motor::LampGrid::FaultCode)], p.fault);
  place(currents_, p.currents);

  // Shares of the width inside the grid's frame, so no column runs under it.
  auto inner = [](const CGridCtrl* g) { return g->GetColumnArea(); };
  for (CGridCtrl* g : lamps_) {
    const int lamp = inner(g) * 20 / 100;
    g->SetColumnWidth(0, lamp);
    g->SetColumnWidth(1, inner(g) - lamp);
    g->UpdateScrollBars();
  }
  const int half = inner(currents_) * 50 / 100;
  currents_->SetColumnWidth(0, half);
  currents_->SetColumnWidth(1, inner(currents_) - half);
  currents_->UpdateScrollBars();
  extended_->SetColumnWidth(0, inner(extended_));
  extended_->UpdateScrollBars();
}
