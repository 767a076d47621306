#include "commissioning/dlg_setting_orva7460_bral_sheet_demand.h"

#include <algorithm>

#include <QBoxLayout>
#include <QPushButton>
#include <QTimer>

#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "commissioning/demand_grids.h"
#include "commissioning/demand_model.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/page_layout.h"

using namespace kdw::commissioning;

namespace {

template <size_t N>
QStringList ToList(const std::array<const char*, N>& list) {
  QStringList out;
  for (const char* s : list) out << QString::fromLatin1(s);
  return out;
}

}  // namespace

CDlgSettingORVA7460_BRAL_Sheet_Demand::CDlgSettingORVA7460_BRAL_Sheet_Demand(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      settings_(new CGridCtrl(this)),
      feeders_(new CGridCtrl(this)),
      get_(new QPushButton(QStringLiteral("GET"), this)),
      set_(new QPushButton(QStringLiteral("SET"), this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  settings_->SetDlgCtrlID(kSettingsGridId);
  feeders_->SetDlgCtrlID(kFeederGridId);
  // GET over SET and the settings grid beside them; the feeders' grid below
  // takes the rest of the page.
  auto* buttons = new QVBoxLayout;
  for (QPushButton* b : {get_, set_}) {
    b->setMinimumSize(50, 45);
    buttons->addWidget(b);
  }
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(buttons, kdw::BlockRole::Fixed);
  blocks->AddBlock(settings_, kdw::BlockRole::Minor);
  blocks->AddBreak();
  blocks->AddBlock(feeders_, kdw::BlockRole::Main);
  connect(get_, &QPushButton::clicked, this, [this] { OnDemandGet(); });
  connect(set_, &QPushButton::clicked, this, [this] { OnDemandSet(); });
  settings_->SetNotifyHandler([this](const GridNotify& n) {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnDemandSettingsEndEdit(n.iRow, n.iColumn) : 0L;
  });
  feeders_->SetNotifyHandler([this](const GridNotify& n) {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnFeederDemandEndEdit(n.iRow, n.iColumn) : 0L;
  });

  InitDemandGrids();
  RefreshDemandPage();
  initialised_ = true;
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
}

CDlgSettingORVA7460_BRAL_Sheet_Demand::~CDlgSettingORVA7460_BRAL_Sheet_Demand() = default;

void CDlgSettingORVA7460_BRAL_Sheet_Demand::MakeCombo(CGridCtrl& grid, int row, int column,
                                                      const QStringList& options, const QString& text) {
  if (!dynamic_cast<CGridCellCombo*>(grid.GetCell(row, column)))
    grid.SetCellClass(GridCellClassOf<CGridCellCombo>(), row, column);
  auto* combo = dynamic_cast<CGridCellCombo*>(grid.GetCell(row, column));
  if (!combo) return;
  grid.SetItemState(row, column, grid.GetItemState(row, column) & ~uint32_t(kdw::GVIS_READONLY));
  combo->SetOptions(options);
  combo->SetStyle(CBS_DROPDOWN);
  grid.SetItemText(row, column, text);
}

void CDlgSettingORVA7460_BRAL_Sheet_Demand::InitDemandGrids() {
  const QFont f = kdw::OperatorGridFont(font(), Devices().FontSize);
  const QStringList reset = ToList(kMaxResetList);
  const QStringList doUse = ToList(kDoUseList);
  ::InitDemandGrids(*settings_, *feeders_, f, [&](CGridCtrl& grid, int row, int column) {
    const QStringList& options = &grid == settings_ ? reset : doUse;
    MakeCombo(grid, row, column, options, options.value(0));
  });
  settings_->InvalidateGrid();
  feeders_->InvalidateGrid();
}

void CDlgSettingORVA7460_BRAL_Sheet_Demand::RefreshDemandPage() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  RegisterImage& image = m_ORVA_Memory[device_];
  const DemandArea read = ReadDemandArea(image);
  DemandArea area = read;
  NormaliseDemandArea(area);
  for (int c = 0; c < 4; ++c) settings_->SetItemText(1, c, QString::number(area[size_t(c)]));
  const QStringList reset = ToList(kMaxResetList);
  MakeCombo(*settings_, 1, 4, reset, reset.value(area[4] == kDemandMaxResetYes ? 1 : 0));
  const QStringList doUse = ToList(kDoUseList);
  for (int k = 0; k < kDemandFeeders; ++k) {
    MakeCombo(*feeders_, k + 1, 1, doUse, QString::fromStdString(DoUseText(area[size_t(DemandUseWord(k))])));
    feeders_->SetItemText(k + 1, 2, QString::number(area[size_t(DemandTargetWord(k))]));
  }
  // Only the corrected words go back: the worker may be storing a reply into
  // the same area meanwhile.
  WriteChangedDemandWords(image, read, area);
  settings_->InvalidateGrid();
  feeders_->InvalidateGrid();
}

void CDlgSettingORVA7460_BRAL_Sheet_Demand::OnTimer(int id) {
  if (id != kTimerId) return;
  if (GetReplyFlag(device_, kDemandReplyTag) == 3) {
    SetReplyFlag(device_, kDemandReplyTag, 0);
    RefreshDemandPage();
  }
}

void CDlgSettingORVA7460_BRAL_Sheet_Demand::OnDemandGet() {
  if (!PushDeviceRequests(device_, {DemandGetRequest()}))
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgSettingORVA7460_BRAL_Sheet_Demand::OnDemandSet() {
  if (!kdw::SettingsWereRead(device_, {{kDemandAddress, kDemandTransferWords}}, this)) return;
  const std::vector<DeviceRequest> requests = DemandSetRequests(ReadDemandArea(m_ORVA_Memory[device_]));
  if (!PushDeviceRequests(device_, std::span<const DeviceRequest>(requests)))
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

long CDlgSettingORVA7460_BRAL_Sheet_Demand::OnDemandSettingsEndEdit(int row, int column) {
  if (row != 1 || column < 0 || column > 4 || device_ < 0 || device_ >= kMaxDevices) return 0;
  RegisterImage& image = m_ORVA_Memory[device_];
  const std::string text = settings_->GetItemText(row, column).toStdString();
  if (column < 4) {
    // A number that does not fit its register is refused, never cut.
    const auto value = ParseDemandNumber(text);
    if (!value) return -1;
    image.Set(kDemandAddress + DemandSettingsWord(column), *value);
    return 0;
  }
  // A text that is not one of the entries means "N", and the cell says so.
  const bool yes = ListIndex(kMaxResetList, text) == 1;
  image.Set(kDemandAddress + 4, yes ? kDemandMaxResetYes : 0);
  if (!yes) settings_->SetItemText(row, column, QString::fromLatin1(kMaxResetList[0]));
  return 0;
}

long CDlgSettingORVA7460_BRAL_Sheet_Demand::OnFeederDemandEndEdit(int row, int column) {
  if (row < 1 || row > kDemandFeeders || device_ < 0 || device_ >= kMaxDevices) return 0;
  const int feeder = row - 1;
  RegisterImage& image = m_ORVA_Memory[device_];
  const std::string text = feeders_->GetItemText(row, column).toStdString();
  if (column == 1) {
    // A cell still showing the number of a code the list lacks was not edited.
    if (ListIndex(kDoUseList, text) < 0 && text == DoUseText(image.Get(kDemandAddress + DemandUseWord(feeder))))
      return 0;
    const int index = std::max(0, ListIndex(kDoUseList, text));
    image.Set(kDemandAddress + DemandUseWord(feeder), uint16_t(index));
    if (text != kDoUseList[size_t(index)])
      feeders_->SetItemText(row, column, QString::fromLatin1(kDoUseList[size_t(index)]));
  } else if (column == 2) {
    const auto value = ParseDemandNumber(text);
    if (!value) return -1;
    image.Set(kDemandAddress + DemandTargetWord(feeder), *value);
  }
  return 0;
}
