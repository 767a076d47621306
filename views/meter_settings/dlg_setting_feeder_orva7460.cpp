#include "views/meter_settings/dlg_setting_feeder_orva7460.h"

#include <QTimer>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "commissioning/lock_grid_cell.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/reduced_settings_model.h"
#include "views/meter_settings/settings_grid_cells.h"

using namespace kdw::meter_settings;

namespace {

constexpr int kRows = 55;

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

void ApplyLock(CGridCtrl& g, int row, int col, CellLock lock) {
  if (lock == CellLock::Lock) LockGridCell(g, col, row);
  if (lock == CellLock::Unlock) UnlockGridCell(g, col, row);
}

}  // namespace

CDlgSettingFeederORVA7460::CDlgSettingFeederORVA7460(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgSettingFeederORVA7460::~CDlgSettingFeederORVA7460() = default;

int CDlgSettingFeederORVA7460::Device() const {
  const int d = DeviceIndex();
  return d >= 0 && d < kMaxDevices ? d : 0;
}

bool CDlgSettingFeederORVA7460::OnCreatePage() {
  grid_ = new CGridCtrl(this);
  grid_->SetDlgCtrlID(kGridId);
  // The grid takes the page.
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(grid_, kdw::BlockRole::Main);
  InitGrid();
  RefreshFeederView7460();
  timer_ = new QTimer(this);
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kRedrawTimerId); });
  timer_->start(1000);
  return true;
}

void CDlgSettingFeederORVA7460::InitGrid() {
  CGridCtrl& g = *grid_;
  QFont f = font();
  f.setPointSize(std::max(1, Devices().FontSize));
  g.SetFont(f);
  g.SetGridBackColour(kWhiteColour);
  g.SetRowCount(kRows);
  g.SetColumnCount(kFeederColumns);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(1);
  for (int c = 0; c < kColStartingA; ++c) g.SetItemText(0, c, QString::fromLatin1(FeederHeaders()[size_t(c)]));
  for (int r = 1; r < kRows; ++r) g.SetItemText(r, 0, Text(FeederLabel(r)));
  for (int r = 0; r < kRows; ++r)
    for (int c = 0; c < kFeederColumns; ++c) g.SetItemFormat(r, c, g.GetItemFormat(r, c) | kdw::DT_CENTER);
  const auto& sizing = OlderFeederSizingTexts();
  for (int c = 1; c < kFeederColumns; ++c) g.SetItemText(1, c, Text(sizing[size_t(c)]));
  g.AddColumnGroup({2, 3, 4, 5, 6}, 5, QStringLiteral("CT"));
  g.AddColumnGroup({7, 8, 9}, 3, QStringLiteral("CH"));
  for (int i = 0; i < 6; ++i)
    g.AddColumnGroup({unsigned(kColStartingA + i)}, 1, QString::fromLatin1(OlderFeederGroupCaptions()[size_t(i)]));
  g.AutoSize();
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  for (int c = 0; c < kFeederColumns; ++c) g.SetColumnWidth(c, g.GetColumnWidth(c) + 30);
  g.UpdateScrollBars();
  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnFeederViewEdit7460(n.iRow, n.iColumn) : 0;
  });
}

void CDlgSettingFeederORVA7460::SetCellText(int row, int col, const std::string& text) {
  grid_->SetItemText(row, col, Text(text));
  grid_->MarkCellModified(row, col);
}

void CDlgSettingFeederORVA7460::RefreshFeederView7460() {
  const RegisterImage& image = m_ORVA_Memory[Device()];
  CGridCtrl& g = *grid_;
  for (int f = 0; f < kRows - 1; ++f) {
    const int row = f + 1;
    const FeederRowView v = ViewOlderFeederRow(ReadFeederRecord(image, f));
    for (int c : {kColFirst, kColCt1, kColCt2, kColCt3, kColStartingA, kColOcLevel, kColTargetDemand,
                  kColDoId, kColDoPoint})
      SetCellText(row, c, v.text[size_t(c)]);
    for (int c : {kColCt1, kColCt2, kColCt3, kColDoId, kColDoPoint}) ApplyLock(g, row, c, v.lock[size_t(c)]);
    for (const FeederComboColumn& combo : FeederComboColumns()) {
      const auto& list = combo.col == kColWire ? OlderWiringList() : FeederOptions(combo.list);
      SetComboCellText(g, row, combo.col, list, v.choice[size_t(combo.col)], QString::fromLatin1(combo.placeholder));
    }
  }
  g.InvalidateGrid();
}

void CDlgSettingFeederORVA7460::OnTimer(int id) {
  if (id != kRedrawTimerId) return;
  const int d = Device();
  if (GetReplyFlag(d, 20) != 3) return;
  SetReplyFlag(d, 20, 0);
  RefreshFeederView7460();
}

long CDlgSettingFeederORVA7460::OnFeederViewEdit7460(int row, int col) {
  if (row < 1 || row >= kRows) return 0;
  const int feeder = row - 1;
  RegisterImage& image = m_ORVA_Memory[Device()];
  const FeederSettingsRecord before = ReadFeederRecord(image, feeder);
  FeederSettingsRecord host = before;
  const FeederEditOutcome out =
      StoreOlderFeederEntry(feeder, col, grid_->GetItemText(row, col).toStdString(), host, image);
  if (!out.accepted) return -1;
  StoreFeederRecord(image, feeder, before, host);
  if (out.cellText) SetCellText(row, col, *out.cellText);
  for (const FeederCellChange& change : out.cells) ApplyLock(*grid_, row, change.col, change.lock);
  grid_->InvalidateGrid();
  return 0;
}
