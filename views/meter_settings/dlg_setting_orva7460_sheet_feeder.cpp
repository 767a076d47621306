#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"

#include <QTimer>

#include "app/device_page.h"
#include "commissioning/lock_grid_cell.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/settings_grid_cells.h"

using namespace kdw::meter_settings;

namespace {

QString Text(const std::string& s) { return QString::fromUtf8(s.data(), qsizetype(s.size())); }

// The marked channel lists set the cell up showing "1" on the 7460 and "0" on
// the 7472 while the combo cell is being made.
QString MarkedPlaceholder(MeterModel model) {
  return model == MeterModel::M7460 ? QStringLiteral("1") : QStringLiteral("0");
}

}  // namespace

CFeederSettingsPage::CFeederSettingsPage(MeterModel model, int device, QWidget* parent)
    : QWidget(parent),
      model_(model),
      device_(device),
      grid_(new CGridCtrl(this)),
      redrawTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  grid_->SetDlgCtrlID(kGridId);
  // The grid takes the whole tab page.
  auto* layout = new kdw::PageLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->AddBlock(grid_, kdw::BlockRole::Main);
  InitFeederGrid();
  RefreshFeederPage();
  initialised_ = true;
  connect(redrawTimer_, &QTimer::timeout, this, [this] { OnTimer(kRedrawTimerId); });
  redrawTimer_->start(kRedrawTimerMs);
}

CFeederSettingsPage::~CFeederSettingsPage() = default;

int CFeederSettingsPage::Device() const { return device_ >= 0 && device_ < kMaxDevices ? device_ : 0; }

uint16_t CFeederSettingsPage::VoltageType() const { return Frame().MainSettingsCache[Device()][4]; }

void CFeederSettingsPage::InitFeederGrid() {
  CGridCtrl& g = *grid_;
  QFont f = font();
  f.setPointSize(std::max(1, Devices().FontSize));
  g.SetFont(f);
  g.SetGridBackColour(kWhiteColour);
  const int rows = FeederRows(model_) + 1;
  g.SetRowCount(rows);
  g.SetColumnCount(kFeederColumns);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(1);
  for (int c = 0; c < kFeederColumns; ++c) g.SetItemText(0, c, QString::fromLatin1(FeederHeaders()[size_t(c)]));
  for (int r = 1; r < rows; ++r) g.SetItemText(r, 0, Text(FeederLabel(r)));
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < kFeederColumns; ++c) g.SetItemFormat(r, c, g.GetItemFormat(r, c) | kdw::DT_CENTER);

  const auto& sizing = FeederSizingTexts(model_);
  for (int c = 1; c < kFeederColumns; ++c) g.SetItemText(1, c, Text(sizing[size_t(c)]));
  g.AddColumnGroup({2, 3, 4, 5, 6}, 5, QStringLiteral("CT"));
  g.AddColumnGroup({7, 8, 9}, 3, QStringLiteral("CH"));
  g.AutoSize();
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  for (int c = 0; c < kFeederColumns; ++c) g.SetColumnWidth(c, g.GetColumnWidth(c) + 30);
  g.UpdateScrollBars();

  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    // The begin of an edit is never refused.
    if (n.hdr.code == kdw::GVN_ENDLABELEDIT) return OnFeederPageEdit(n.iRow, n.iColumn);
    return 0;
  });
}

void CFeederSettingsPage::SetCellText(int row, int col, const std::string& text) {
  grid_->SetItemText(row, col, Text(text));
  grid_->MarkCellModified(row, col);
}

void CFeederSettingsPage::ApplyLock(int row, int col, CellLock lock) {
  if (lock == CellLock::Lock) LockGridCell(*grid_, col, row);
  if (lock == CellLock::Unlock) UnlockGridCell(*grid_, col, row);
}

void CFeederSettingsPage::SetChannelCell(int row, int col, int channel) {
  SetComboCell(*grid_, row, col, PlainChannelList(model_), channel, QStringLiteral("0"));
}

void CFeederSettingsPage::DrawRow(int row, const FeederSettingsRecord& host, uint16_t voltageType) {
  const FeederRowView v = ViewFeederRow(model_, row - 1, host, voltageType);
  for (int c : {kColFirst, kColStartingA, kColOcLevel, kColTargetDemand, kColDoId, kColDoPoint})
    SetCellText(row, c, v.text[size_t(c)]);
  for (int c : {kColFirst, kColCt1, kColCt2, kColCt3, kColDoId, kColDoPoint}) ApplyLock(row, c, v.lock[size_t(c)]);
  for (const FeederComboColumn& combo : FeederComboColumns())
    SetComboCellText(*grid_, row, combo.col, FeederOptions(combo.list), v.choice[size_t(combo.col)],
                     QString::fromLatin1(combo.placeholder));
}

void CFeederSettingsPage::RefreshFeederPage() {
  const RegisterImage& image = m_ORVA_Memory[Device()];
  const uint16_t voltageType = VoltageType();
  const bool updates = grid_->updatesEnabled();
  grid_->setUpdatesEnabled(false);
  for (int f = 0; f < FeederRows(model_); ++f) DrawRow(f + 1, ReadFeederRecord(image, f), voltageType);
  RefreshChannelChoices();
  grid_->setUpdatesEnabled(updates);
  grid_->InvalidateGrid();
}

void CFeederSettingsPage::RefreshChannelChoices() {
  const RegisterImage& image = m_ORVA_Memory[Device()];
  // Nothing changes the records while the lists are rebuilt, so the table of
  // used channels serves every cell.
  const ChannelUse used = UsedChannels(image, model_);
  const QString placeholder = MarkedPlaceholder(model_);
  for (int f = 0; f < FeederRows(model_); ++f) {
    for (int i = 0; i < 3; ++i) {
      const int channel = image.Get(FeederSettingsRegister(f) + kWordCt1 + i);
      // A channel beyond the meter's shows as its number.
      SetComboCell(*grid_, f + 1, kColCt1 + i, MarkedChannelList(used, model_, channel), channel,
                   placeholder);
    }
  }
  grid_->InvalidateGrid();
}

void CFeederSettingsPage::OnTimer(int id) {
  if (id != kRedrawTimerId) return;
  const int d = Device();
  if (GetReplyFlag(d, 33) != 3) return;
  SetReplyFlag(d, 33, 0);
  RefreshFeederPage();
}

long CFeederSettingsPage::OnFeederPageEdit(int row, int col) {
  if (row < 1 || row > FeederRows(model_)) return 0;
  const int feeder = row - 1;
  RegisterImage& image = m_ORVA_Memory[Device()];
  const FeederSettingsRecord before = ReadFeederRecord(image, feeder);
  FeederSettingsRecord host = before;
  const std::string text = grid_->GetItemText(row, col).toStdString();
  // A channel cell still showing the number of a channel its list lacks was
  // not edited: the word stays as it is.
  if (col >= kColCt1 && col <= kColCt3) {
    const int channel = before[size_t(kWordCt1 + col - kColCt1)];
    if (size_t(channel) >= PlainChannelList(model_).size() && text == std::to_string(channel)) return 0;
  }
  const FeederEditOutcome out = StoreFeederEntry(model_, feeder, col, text, host, image, VoltageType());
  if (!out.accepted) return -1;
  StoreFeederRecord(image, feeder, before, host);

  if (out.cellText) SetCellText(row, col, *out.cellText);
  if (out.cellChannel) SetChannelCell(row, col, *out.cellChannel);
  for (const FeederCellChange& change : out.cells) {
    ApplyLock(row, change.col, change.lock);
    if (change.text) SetCellText(row, change.col, *change.text);
    if (change.channel) SetChannelCell(row, change.col, *change.channel);
    if (change.readOnly)
      grid_->SetItemState(row, change.col, grid_->GetItemState(row, change.col) | kdw::GVIS_READONLY);
  }
  if (out.refreshChannels) RefreshChannelChoices();
  grid_->InvalidateGrid();
  return 0;
}
