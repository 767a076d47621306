#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"

#include <QTimer>

#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/reduced_settings_model.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/meter_settings/settings_page_widgets.h"

using namespace kdw::meter_settings;

namespace {

const ReducedField* CloudField(int row) {
  for (const ReducedField& f : CloudFields())
    if (f.row == row) return &f;
  return nullptr;
}

}  // namespace

CDlgSettingORVA7460_Sheet_Dovanet::CDlgSettingORVA7460_Sheet_Dovanet(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      grid_(new CGridCtrl(this)),
      statusGrid_(new CGridCtrl(this)),
      readButton_(MakeSettingsButton(this, QStringLiteral("Read"), SettingsDialogRect(28, 2, 45, 19))),
      writeButton_(MakeSettingsButton(this, QStringLiteral("Write"), SettingsDialogRect(80, 2, 45, 19))),
      readTimer_(new QTimer(this)),
      statusTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  grid_->SetDlgCtrlID(kSettingsGridId);
  statusGrid_->SetDlgCtrlID(kStatusGridId);
  connect(readButton_, &QPushButton::clicked, this, [this] { OnCloudPageRead(); });
  connect(writeButton_, &QPushButton::clicked, this, [this] { OnCloudPageWrite(); });

  InitCloudGrids();
  SetCloudDefaults();
  grid_->SetItemText(0, 1, QStringLiteral("Value"));
  RefreshCloudPage();
  PollStatusGrid();

  // The buttons, the status grid and the settings grid, which gets the room
  // first.
  auto* buttons = new kdw::ControlRows(this);
  for (CButtonQZ* b : {readButton_, writeButton_}) buttons->Add(b);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  layout->AddBlock(statusGrid_, kdw::BlockRole::Minor);
  layout->AddBlock(grid_, kdw::BlockRole::Main);

  connect(readTimer_, &QTimer::timeout, this, [this] { OnTimer(kReadTimerId); });
  connect(statusTimer_, &QTimer::timeout, this, [this] { OnTimer(kStatusTimerId); });
  readTimer_->start(1000);
  statusTimer_->start(300);
}

CDlgSettingORVA7460_Sheet_Dovanet::~CDlgSettingORVA7460_Sheet_Dovanet() = default;

int CDlgSettingORVA7460_Sheet_Dovanet::Device() const {
  return device_ >= 0 && device_ < kMaxDevices ? device_ : 0;
}

void CDlgSettingORVA7460_Sheet_Dovanet::InitCloudGrids() {
  const QFont f = SettingsGridFont(*this);
  CGridCtrl& g = *grid_;
  g.SetFont(f);
  g.SetGridBackColour(kWhiteColour);
  g.SetRowCount(kCloudRows);
  g.SetColumnCount(2);
  g.SetFixedRowCount(1);
  for (int c = 0; c < 2; ++c) g.SetItemFormat(0, c, g.GetItemFormat(0, c) | kdw::DT_CENTER);
  const QString blanks(14, QLatin1Char(' '));
  g.SetItemText(0, 0, QStringLiteral("Name"));
  g.SetItemText(0, 1, blanks + QStringLiteral("Value") + blanks);
  for (int r = 1; r < kCloudRows; ++r) {
    g.SetItemText(r, 0, QString::fromLatin1(CloudNames()[size_t(r)]));
    g.SetItemBackColour(r, 0, kNameColour);
    g.SetItemState(r, 0, g.GetItemState(r, 0) | kdw::GVIS_READONLY);
  }
  g.SetItemText(1, 1, QString(18, QLatin1Char(' ')));
  g.SetFixedBackColour(kHeaderColour);
  for (const ReducedField& field : CloudFields())
    if (field.readOnly) g.SetItemState(field.row, 1, g.GetItemState(field.row, 1) | kdw::GVIS_READONLY);
  g.AutoSize();
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    return n.hdr.code == kdw::GVN_ENDLABELEDIT ? OnCloudGridEdit(n.iRow, n.iColumn) : 0;
  });

  InitStatusCaptionGrid(*statusGrid_, f, {"Temp", "DI #1", "Frequency", "Program Ver."});
  FitStatusValues(*statusGrid_,
                  [](const RegisterImage& image) { return StatusTexts(MeterModel::M7460, image); });
}

void CDlgSettingORVA7460_Sheet_Dovanet::SetCloudDefaults() {
  for (int r = 1; r < kCloudRows; ++r) {
    const ReducedField* field = CloudField(r);
    if (field && field->list)
      SetComboCell(*grid_, r, 1, *field->list, 0, QStringLiteral("1"));
    else
      SetCellText(r, 1, CloudDefaults()[size_t(r)]);
  }
  grid_->AutoSize();
  grid_->SetRowHeight(0, grid_->GetRowHeight(0) * 2 + 5);
  grid_->UpdateScrollBars();
  grid_->InvalidateGrid();
}

void CDlgSettingORVA7460_Sheet_Dovanet::SetCellText(int row, int col, const std::string& text) {
  SetModifiedCellText(*grid_, row, col, text);
}

void CDlgSettingORVA7460_Sheet_Dovanet::SetCloudAddressLock(int dhcp) {
  ApplyCellLooks(*grid_, CloudAddressLooks(dhcp));
  grid_->InvalidateGrid();
}

void CDlgSettingORVA7460_Sheet_Dovanet::RefreshCloudPage() {
  const int d = Device();
  const bool read = m_ORVA_Memory[d].Held(kMainSettingsBase, kMainSettingsWords);
  MainSettingsBlock registers{};
  m_ORVA_Memory[d].CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
  const MainSettingsBlock host = kdw::UnpackMainBlockWords(registers);
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache[d]);
  Frame().MainSettingsCacheRead[d] = read;
  for (const ReducedField& f : CloudFields()) {
    if (f.list)
      SetComboCellText(*grid_, f.row, 1, *f.list, ReducedText(f, host), QStringLiteral("1"));
    else
      SetCellText(f.row, 1, ReducedText(f, host));
    shownTexts_.Set(f.row, 1, grid_->GetItemText(f.row, 1).toStdString());
  }
  SetCloudAddressLock(host[119]);
  grid_->InvalidateGrid();
}

void CDlgSettingORVA7460_Sheet_Dovanet::PollStatusGrid() {
  const std::vector<std::string> texts = StatusTexts(MeterModel::M7460, m_ORVA_Memory[Device()]);
  ShowStatusTexts(*statusGrid_, texts);
}

void CDlgSettingORVA7460_Sheet_Dovanet::OnTimer(int id) {
  if (id == kReadTimerId) {
    const int d = Device();
    if (GetReplyFlag(d, 32) == 3) {
      SetReplyFlag(d, 32, 0);
      SetReplyFlag(d, 18, 3);
      RefreshCloudPage();
    }
  } else if (id == kStatusTimerId) {
    PollStatusGrid();
  }
}

long CDlgSettingORVA7460_Sheet_Dovanet::OnCloudGridEdit(int row, int col) {
  const ReducedField* field = col == 1 ? CloudField(row) : nullptr;
  if (!field || field->readOnly) return 0;
  const int d = Device();
  MainSettingsBlock host;
  std::copy_n(Frame().MainSettingsCache[d], kMainSettingsWords, host.begin());
  const EditOutcome out = StoreReducedEntry(*field, grid_->GetItemText(row, col).toStdString(), host);
  if (!out.accepted) return -1;
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache[d]);
  if (field->word == 119) SetCloudAddressLock(out.code);
  return 0;
}

void CDlgSettingORVA7460_Sheet_Dovanet::OnCloudPageRead() {
  if (!PushDeviceRequests(Device(), {CloudReadRequest()})) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgSettingORVA7460_Sheet_Dovanet::OnCloudPageWrite() {
  // The block as the image holds it, with only the cells the operator edited
  // stored onto it; an edited entry that does not fit sends nothing.
  if (!kdw::SettingsWereRead(Device(), {{kMainSettingsBase, kMainSettingsWords}}, this)) return;
  MainSettingsBlock registers{};
  m_ORVA_Memory[Device()].CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
  MainSettingsBlock host = kdw::UnpackMainBlockWords(registers);
  for (const ReducedField& f : CloudFields()) {
    if (f.readOnly) continue;
    const std::optional<std::string> text =
        shownTexts_.Edited(f.row, 1, grid_->GetItemText(f.row, 1).toStdString());
    if (text && !StoreReducedEntry(f, *text, host).accepted) {
      kdw::ShowMessage(QStringLiteral("Control Fail"), this);
      return;
    }
  }
  const std::vector<DeviceRequest> requests = CloudWriteRequests(host);
  if (!PushDeviceRequests(Device(), requests)) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}
