#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"

#include <QTimer>

#include "app/device_page.h"
#include "commissioning/lock_grid_cell.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/meter_settings/settings_grid_cells.h"

using namespace kdw::meter_settings;

namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

}  // namespace

CDlgSettingORVA7240_Sheet_Feeder::CDlgSettingORVA7240_Sheet_Feeder(int device, QWidget* parent)
    : QWidget(parent), device_(device), grid_(new CGridCtrl(this)), redrawTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  grid_->SetDlgCtrlID(kGridId);
  // The grid takes the whole tab page.
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(grid_, kdw::BlockRole::Main);
  InitFeederGrid7240();
  RefreshFeederPage7240();
  initialised_ = true;
  connect(redrawTimer_, &QTimer::timeout, this, [this] { OnTimer(kRedrawTimerId); });
  redrawTimer_->start(kRedrawTimerMs);
}

CDlgSettingORVA7240_Sheet_Feeder::~CDlgSettingORVA7240_Sheet_Feeder() = default;

int CDlgSettingORVA7240_Sheet_Feeder::Device() const {
  return device_ >= 0 && device_ < kMaxDevices ? device_ : 0;
}

void CDlgSettingORVA7240_Sheet_Feeder::InitFeederGrid7240() {
  CGridCtrl& g = *grid_;
  QFont f = font();
  f.setPointSize(std::max(1, Devices().FontSize));
  g.SetFont(f);
  g.SetGridBackColour(kWhiteColour);
  g.SetRowCount(kFeederGridRows7240);
  g.SetColumnCount(kFeederColumns7240);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(1);
  for (int c = 0; c < kFeederColumns7240; ++c) g.SetItemText(0, c, QString::fromLatin1(FeederHeaders7240()[size_t(c)]));
  g.SetItemText(kInputRow7240, 0, QStringLiteral("INPUT"));
  for (int k = 0; k < kFeeders7240; ++k) g.SetItemText(k + 2, 0, Text(FeederLabel(k + 1)));
  for (int r = 0; r < kFeederGridRows7240; ++r)
    for (int c = 0; c < kFeederColumns7240; ++c) g.SetItemFormat(r, c, g.GetItemFormat(r, c) | kdw::DT_CENTER);

  const auto& sizing = FeederSizingTexts7240();
  for (int c = 1; c < kFeederColumns7240; ++c) g.SetItemText(1, c, Text(sizing[size_t(c)]));
  g.AddColumnGroup({2, 3, 4, 5, 6}, 5, QStringLiteral("CT"));
  g.AddColumnGroup({7, 8, 9}, 3, QStringLiteral("CH"));
  g.AutoSize();
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  for (int c = 0; c < kFeederColumns7240; ++c) g.SetColumnWidth(c, g.GetColumnWidth(c) + 30);
  g.UpdateScrollBars();

  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    // The begin of an edit is never refused.
    if (n.hdr.code == kdw::GVN_ENDLABELEDIT) return OnFeederGridEndEdit7240(n.iRow, n.iColumn);
    return 0;
  });
}

void CDlgSettingORVA7240_Sheet_Feeder::SetCellText(int row, int col, const std::string& text) {
  grid_->SetItemText(row, col, Text(text));
  grid_->MarkCellModified(row, col);
}

void CDlgSettingORVA7240_Sheet_Feeder::ApplyLock(int row, int col, CellLock lock) {
  if (lock == CellLock::Lock) LockGridCell(*grid_, col, row);
  if (lock == CellLock::Unlock) UnlockGridCell(*grid_, col, row);
}

void CDlgSettingORVA7240_Sheet_Feeder::DrawRow(int row, const FeederRowView7240& v, bool input) {
  CGridCtrl& g = *grid_;
  if (input) {
    SetComboCellText(g, row, kCol7240AlarmUse, FeederOptions(FeederList::AlarmUse),
                     v.choice[kCol7240AlarmUse], QStringLiteral("0"));
  } else {
    for (int c = 0; c < kFeederColumns7240; ++c) g.SetItemBackColour(row, c, kWhiteColour);
    for (const FeederComboColumn& combo : FeederComboColumns7240())
      SetComboCellText(g, row, combo.col, FeederOptions(combo.list), v.choice[size_t(combo.col)],
                       QString::fromLatin1(combo.placeholder));
  }
  if (input) {
    for (int c = 1; c < kFeederColumns7240; ++c)
      if (c != kCol7240AlarmUse) SetCellText(row, c, v.text[size_t(c)]);
  } else {
    for (int c : {kCol7240First, kCol7240Ch1, kCol7240Ch2, kCol7240Ch3, kCol7240StartingA, kCol7240OcLevel,
                  kCol7240DoId, kCol7240DoPoint, kCol7240LedX, kCol7240LedY})
      SetCellText(row, c, v.text[size_t(c)]);
  }
  for (int c = 1; c < kFeederColumns7240; ++c) ApplyLock(row, c, v.lock[size_t(c)]);
  if (v.grey)
    for (int c = 0; c < kFeederColumns7240; ++c) g.SetItemBackColour(row, c, kGreyColour);
}

void CDlgSettingORVA7240_Sheet_Feeder::RefreshFeederPage7240() {
  const RegisterImage& image = m_ORVA_Memory[Device()];
  const bool updates = grid_->updatesEnabled();
  grid_->setUpdatesEnabled(false);
  DrawRow(kInputRow7240, ViewInputRow7240(ReadInputRecord7240(image)), true);
  const int count = FeederCount7240(image);
  for (int k = 0; k < kFeeders7240; ++k)
    DrawRow(k + 2, ViewFeederRow7240(k, ReadFeederRecord7240(image, k), count), false);
  grid_->setUpdatesEnabled(updates);
  grid_->InvalidateGrid();
}

void CDlgSettingORVA7240_Sheet_Feeder::OnTimer(int id) {
  if (id != kRedrawTimerId) return;
  const int d = Device();
  if (GetReplyFlag(d, kFeederReplyTag7240) != 3) return;
  SetReplyFlag(d, kFeederReplyTag7240, 0);
  RefreshFeederPage7240();
  if (redrawHook_) redrawHook_();
}

long CDlgSettingORVA7240_Sheet_Feeder::OnFeederGridEndEdit7240(int row, int col) {
  if (row < kInputRow7240 || row >= kFeederGridRows7240 || col < 1 || col >= kFeederColumns7240) return 0;
  RegisterImage& image = m_ORVA_Memory[Device()];
  const std::string text = grid_->GetItemText(row, col).toStdString();
  FeederEditOutcome out;
  if (row == kInputRow7240) {
    const Meter7240InputSettingsRecord before = ReadInputRecord7240(image);
    Meter7240InputSettingsRecord host = before;
    out = StoreInputEntry7240(col, text, host);
    if (!out.accepted) return -1;
    StoreInputRecord7240(image, before, host);
  } else {
    const int feeder = row - 2;
    const Meter7240FeederSettingsRecord before = ReadFeederRecord7240(image, feeder);
    Meter7240FeederSettingsRecord host = before;
    out = StoreFeederEntry7240(col, text, host);
    if (!out.accepted) return -1;
    StoreFeederRecord7240(image, feeder, before, host);
  }
  if (out.cellText) SetCellText(row, col, *out.cellText);
  for (const FeederCellChange& change : out.cells) {
    ApplyLock(row, change.col, change.lock);
    if (change.text) SetCellText(row, change.col, *change.text);
  }
  grid_->InvalidateGrid();
  return 0;
}
