#include "views/meter_settings/dlg_setting_demand_orva7460.h"

#include <QTimer>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "commissioning/demand_grids.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/reduced_settings_model.h"
#include "views/meter_settings/settings_grid_cells.h"

using namespace kdw::meter_settings;
using namespace kdw::commissioning;

namespace {

template <size_t N>
std::vector<std::string> ToList(const std::array<const char*, N>& list) {
  return std::vector<std::string>(list.begin(), list.end());
}

const std::vector<std::string>& ResetList() {
  static const std::vector<std::string> l = ToList(kMaxResetList);
  return l;
}
const std::vector<std::string>& UseList() {
  static const std::vector<std::string> l = ToList(kDoUseList);
  return l;
}

}  // namespace

CDlgSettingDEMAND_ORVA7460::CDlgSettingDEMAND_ORVA7460(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgSettingDEMAND_ORVA7460::~CDlgSettingDEMAND_ORVA7460() = default;

int CDlgSettingDEMAND_ORVA7460::Device() const {
  const int d = DeviceIndex();
  return d >= 0 && d < kMaxDevices ? d : 0;
}

bool CDlgSettingDEMAND_ORVA7460::OnCreatePage() {
  demand_ = new CGridCtrl(this);
  feeders_ = new CGridCtrl(this);
  demand_->SetDlgCtrlID(kDemandGridId);
  feeders_->SetDlgCtrlID(kFeederGridId);
  demand_->SetNotifyHandler([this](const GridNotify& n) {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnDemandGridEndEdit(n.iRow, n.iColumn) : 0L;
  });
  feeders_->SetNotifyHandler([this](const GridNotify& n) {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnFeederDemandGridEndEdit(n.iRow, n.iColumn) : 0L;
  });
  InitGrids();
  RefreshDemandGrids();
  // The demand settings above the feeders' demand grid, which gets the room.
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(demand_, kdw::BlockRole::Minor);
  layout->AddBreak();
  layout->AddBlock(feeders_, kdw::BlockRole::Main);
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kRedrawTimerId); });
  timer_->start(1000);
  return true;
}

void CDlgSettingDEMAND_ORVA7460::InitGrids() {
  QFont f = font();
  f.setPointSize(std::max(1, Devices().FontSize));
  InitDemandGrids(*demand_, *feeders_, f, [this](CGridCtrl& grid, int row, int column) {
    if (&grid == demand_)
      SetComboCell(grid, row, column, ResetList(), 0, QStringLiteral("N"));
    else
      SetComboCell(grid, row, column, UseList(), 0, QStringLiteral("0:not used"));
  });
}

void CDlgSettingDEMAND_ORVA7460::RefreshDemandGrids() {
  // The grids show a reset word other than the request as "N" and a use code
  // beyond the list as its number; the image keeps what was read until the
  // operator edits the cell.
  const RegisterImage& image = m_ORVA_Memory[Device()];
  DemandArea area = ReadDemandArea(image);
  NormaliseDemandView(area);
  for (int c = 0; c < 4; ++c) demand_->SetItemText(1, c, QString::number(area[size_t(c)]));
  SetComboCell(*demand_, 1, 4, ResetList(), area[4] == kDemandResetRequest ? 1 : 0, QStringLiteral("N"));
  for (int k = 0; k < kDemandFeeders; ++k) {
    SetComboCell(*feeders_, k + 1, 1, UseList(), area[size_t(DemandUseWord(k))], QStringLiteral("0:not used"));
    feeders_->SetItemText(k + 1, 2, QString::number(area[size_t(DemandTargetWord(k))]));
  }
  demand_->InvalidateGrid();
  feeders_->InvalidateGrid();
}

void CDlgSettingDEMAND_ORVA7460::OnTimer(int id) {
  if (id != kRedrawTimerId) return;
  const int d = Device();
  if (GetReplyFlag(d, 21) != 3) return;
  SetReplyFlag(d, 21, 0);
  RefreshDemandGrids();
}

long CDlgSettingDEMAND_ORVA7460::OnDemandGridEndEdit(int row, int col) {
  if (row != 1 || col < 0 || col > 4) return 0;
  RegisterImage& image = m_ORVA_Memory[Device()];
  const std::string text = demand_->GetItemText(row, col).toStdString();
  if (col < 4) {
    const std::optional<uint16_t> value = ParseDemandNumber(text);
    if (!value) return -1;
    if (image.Get(kDemandAddress + col) != *value) image.Set(kDemandAddress + col, *value);
    return 0;
  }
  // A text that is no option means "N", and the cell says so.
  const bool yes = ListIndex(kMaxResetList, text) == 1;
  const uint16_t word = yes ? kDemandResetRequest : 0;
  if (image.Get(kDemandAddress + 4) != word) image.Set(kDemandAddress + 4, word);
  if (!yes) demand_->SetItemText(row, col, QString::fromLatin1(kMaxResetList[0]));
  return 0;
}

long CDlgSettingDEMAND_ORVA7460::OnFeederDemandGridEndEdit(int row, int col) {
  if (row < 1 || row > kDemandFeeders) return 0;
  const int feeder = row - 1;
  RegisterImage& image = m_ORVA_Memory[Device()];
  const std::string text = feeders_->GetItemText(row, col).toStdString();
  if (col == 1) {
    const int reg = kDemandAddress + DemandUseWord(feeder);
    // A cell still showing the number of a code the list lacks was not edited.
    if (ListIndex(kDoUseList, text) < 0 && text == DoUseText(image.Get(reg))) return 0;
    const int index = std::max(0, ListIndex(kDoUseList, text));
    if (image.Get(reg) != index) image.Set(reg, uint16_t(index));
    if (text != kDoUseList[size_t(index)]) feeders_->SetItemText(row, col, QString::fromLatin1(kDoUseList[size_t(index)]));
  } else if (col == 2) {
    const std::optional<uint16_t> value = ParseDemandNumber(text);
    if (!value) return -1;
    const int reg = kDemandAddress + DemandTargetWord(feeder);
    if (image.Get(reg) != *value) image.Set(reg, *value);
  }
  return 0;
}
