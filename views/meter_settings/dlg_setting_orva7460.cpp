#include "views/meter_settings/dlg_setting_orva7460.h"

#include <QLabel>
#include <QTimer>

#include "app/message_box.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/page_layout.h"
#include "controls/grid/GridFontFit.h"
#include "views/meter_settings/reduced_settings_model.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/meter_settings/settings_page_widgets.h"

using namespace kdw::meter_settings;

namespace {

const ReducedField* FindOlderField(int row, int col) {
  for (const ReducedField& f : OlderMainFields())
    if (f.row == row && f.col == col) return &f;
  return nullptr;
}

const QString kComboPlaceholder = QStringLiteral("1");

}  // namespace

CDlgSettingORVA7460::CDlgSettingORVA7460(QWidget* parent) : CDevicePage(kViewType, parent) {}

CDlgSettingORVA7460::~CDlgSettingORVA7460() = default;

int CDlgSettingORVA7460::Device() const {
  const int d = DeviceIndex();
  return d >= 0 && d < kMaxDevices ? d : 0;
}

bool CDlgSettingORVA7460::IsPfPictureShown() const { return pfPicture_ && !pfPicture_->isHidden(); }

bool CDlgSettingORVA7460::OnCreatePage() {
  grid_ = new CGridCtrl(this);
  statusGrid_ = new CGridCtrl(this);
  grid_->SetDlgCtrlID(kSettingsGridId);
  statusGrid_->SetDlgCtrlID(kStatusGridId);
  getButton_ = MakeSettingsButton(this, QStringLiteral("Get Settings"), SettingsDialogRect(12, 11, 45, 19));
  setButton_ = MakeSettingsButton(this, QStringLiteral("Set"), SettingsDialogRect(63, 11, 45, 19));
  defaultButton_ = MakeSettingsButton(this, QStringLiteral("Default"), SettingsDialogRect(116, 11, 45, 19));
  MatchCaptionSizes({getButton_, setButton_, defaultButton_});
  connect(getButton_, &QPushButton::clicked, this, [this] { OnViewSettingsGet7460(); });
  connect(setButton_, &QPushButton::clicked, this, [this] { OnViewSettingsSet7460(); });
  connect(defaultButton_, &QPushButton::clicked, this, [this] { LoadDefaultSettings7460(); });

  // The power-factor sign conventions, shown while the PF Sign row is clicked.
  pfPicture_ = new QLabel(this);
  pfPicture_->setAlignment(Qt::AlignCenter);
  pfPicture_->setText(QStringLiteral(
      "IEC\nI: +W +var PF +\nII: -W +var PF -\nIII: -W -var PF -\nIV: +W -var PF +\n\n"
      "IEEE\nI: +W +var PF -\nII: -W +var PF +\nIII: -W -var PF -\nIV: +W -var PF +"));
  pfPicture_->hide();

  InitGrids();
  LoadDefaultSettings7460();
  RefreshViewSettings7460();
  PollViewStatusGrid7460();

  // The buttons, the picture while it shows, the status grid and the
  // settings grid, which gets the room first.
  auto* buttons = new kdw::ControlRows(this);
  for (CButtonQZ* b : {getButton_, setButton_, defaultButton_}) buttons->Add(b);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  layout->AddBlock(pfPicture_, kdw::BlockRole::Minor);
  layout->AddBlock(statusGrid_, kdw::BlockRole::Minor);
  layout->AddBlock(grid_, kdw::BlockRole::Main);

  readTimer_ = new QTimer(this);
  statusTimer_ = new QTimer(this);
  connect(readTimer_, &QTimer::timeout, this, [this] { OnTimer(kReadTimerId); });
  connect(statusTimer_, &QTimer::timeout, this, [this] { OnTimer(kStatusTimerId); });
  readTimer_->start(1000);
  statusTimer_->start(300);
  return true;
}

void CDlgSettingORVA7460::InitGrids() {
  const QFont f = SettingsGridFont(*this);
  CGridCtrl& g = *grid_;
  g.SetFont(f);
  g.SetGridBackColour(kWhiteColour);
  g.SetRowCount(kOlderMainRows);
  g.SetColumnCount(kOlderMainCols);
  g.SetFixedRowCount(1);
  g.SetFixedBackColour(kNameColour);
  for (int c = 0; c < kOlderMainCols; ++c) g.SetItemFormat(0, c, g.GetItemFormat(0, c) | kdw::DT_CENTER);
  for (const CellText& t : OlderMainCaptions()) g.SetItemText(t.row, t.col, QString::fromLatin1(t.text));
  ApplyCellLooks(g, OlderMainLooks());
  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    switch (n.hdr.code) {
      case kdw::GVN_BEGINLABELEDIT:
      case kdw::GVN_ENDLABELEDIT: return OnViewSettingsEdit7460(n.iRow, n.iColumn, n.hdr.code);
      case kdw::GVN_CLICK: OnViewSettingsClick7460(n.iRow, n.iColumn); return 0;
      default: return 0;
    }
  });

  InitStatusCaptionGrid(*statusGrid_, f, {"Temp", "DI #1", "Frequency", "Program Ver."});
  FitStatusValues(*statusGrid_, [](const RegisterImage& image) { return OlderStatusTexts(image); });
}

void CDlgSettingORVA7460::SetCellText(int row, int col, const std::string& text) {
  SetModifiedCellText(*grid_, row, col, text);
}

void CDlgSettingORVA7460::LoadDefaultSettings7460() {
  for (const ReducedField& f : OlderMainFields())
    if (f.list) SetComboCell(*grid_, f.row, f.col, *f.list, 0, kComboPlaceholder);
  for (const CellText& t : OlderMainDefaults()) SetCellText(t.row, t.col, t.text);
  grid_->AutoSize();
  // Every column as wide as its options and the widest value of its fields
  // (their registers at the ends of their ranges).
  kdw::FitColumnsToTexts(*grid_);
  MainSettingsBlock host{};
  for (uint16_t fill : {uint16_t(0), uint16_t(0x7FFF), uint16_t(0x8000), uint16_t(0xFFFF)}) {
    host.fill(fill);
    for (const ReducedField& f : OlderMainFields())
      if (!f.list && f.kind != FieldKind::Text)
        kdw::FitColumnToTexts(*grid_, f.col, {QString::fromStdString(ReducedText(f, host))});
  }
  grid_->UpdateScrollBars();
  grid_->InvalidateGrid();
}

void CDlgSettingORVA7460::RefreshViewSettings7460() {
  const int d = Device();
  const bool read = m_ORVA_Memory[d].Held(kMainSettingsBase, kMainSettingsWords);
  MainSettingsBlock registers{};
  m_ORVA_Memory[d].CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
  const MainSettingsBlock host = kdw::UnpackMainBlock(registers);
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache[d]);
  Frame().MainSettingsCacheRead[d] = read;
  for (const ReducedField& f : OlderMainFields()) {
    if (f.list)
      SetComboCellText(*grid_, f.row, f.col, *f.list, ReducedText(f, host), kComboPlaceholder);
    else
      SetCellText(f.row, f.col, ReducedText(f, host));
  }
  grid_->InvalidateGrid();
}

void CDlgSettingORVA7460::PollViewStatusGrid7460() {
  const std::vector<std::string> texts = OlderStatusTexts(m_ORVA_Memory[Device()]);
  ShowStatusTexts(*statusGrid_, texts);
}

void CDlgSettingORVA7460::OnTimer(int id) {
  if (id == kReadTimerId) {
    const int d = Device();
    if (GetReplyFlag(d, 19) == 3) {
      SetReplyFlag(d, 19, 0);
      RefreshViewSettings7460();
    }
  } else if (id == kStatusTimerId) {
    PollViewStatusGrid7460();
  }
}

long CDlgSettingORVA7460::OnViewSettingsEdit7460(int row, int col, int code) {
  // Opening a cell is no edit: the cache keeps the words as read.
  if (code != kdw::GVN_ENDLABELEDIT) return 0;
  const ReducedField* field = FindOlderField(row, col);
  if (!field) return 0;
  const int d = Device();
  MainSettingsBlock host;
  std::copy_n(Frame().MainSettingsCache[d], kMainSettingsWords, host.begin());
  const EditOutcome out = StoreReducedEntry(*field, grid_->GetItemText(row, col).toStdString(), host);
  if (!out.accepted) return -1;
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache[d]);
  return 0;
}

void CDlgSettingORVA7460::OnViewSettingsClick7460(int row, int col) {
  pfPicture_->setVisible(row == kOlderPfRow && (col == 0 || col == 1));
}

void CDlgSettingORVA7460::OnViewSettingsGet7460() {
  const std::vector<DeviceRequest> requests = OlderMainReadRequests();
  if (!PushDeviceRequests(Device(), requests)) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgSettingORVA7460::OnViewSettingsSet7460() {
  // Writing the block is the settings sheet's Write; this view sends nothing.
}
