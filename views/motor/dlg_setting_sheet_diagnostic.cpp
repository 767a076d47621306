#include "views/motor/dlg_setting_sheet_diagnostic.h"

#include <algorithm>

#include <QTimer>

#include "app/device_dialogs.h"
#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "app/shell_dialogs.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"
#include "controls/widgets/page_layout.h"
#include "views/motor/relay_page_grids.h"

using namespace kdw::motor;

namespace {
constexpr int kRowHeight = 30;
constexpr int kButtonWidth = 70;
constexpr int kCommisionWidth = 84;
constexpr int kButtonHeight = 32;
constexpr const char* kButtonCaptions[CDlgSettingSheetDiagnostic::kButtons] = {
    "DETAIL MODE", "CLEAR LEARN", "REBOOT", "RESET FACTORY", "GET SETTING",
    "Commision",   "GO IDLE",     "CHECK",  "RESUME",        "UPDATE"};
// Coils of the confirmed buttons, with the caption of their confirmation.
struct CoilButton {
  CDlgSettingSheetDiagnostic::Button button;
  int coil;
  const char* title;
};
constexpr CoilButton kCoilButtons[] = {
    {CDlgSettingSheetDiagnostic::ClearLearn, 19, "ClearLearn"},
    {CDlgSettingSheetDiagnostic::Reboot, 20, "Reboot"},
    {CDlgSettingSheetDiagnostic::ResetFactory, 18, "ResetTofactory"},
    {CDlgSettingSheetDiagnostic::GoIdle, 25, "GoIdle"},
    {CDlgSettingSheetDiagnostic::Check, 26, "Check"},
    {CDlgSettingSheetDiagnostic::Resume, 28, "Resume"},
    {CDlgSettingSheetDiagnostic::Update, 14, "Update"},
};
constexpr const char* kHeaders[CDlgSettingSheetDiagnostic::kGrids] = {
    "   Value   ", "   Value   ", "    Value       ", "    Value       "};

CDlgSettingSheetDiagnostic::DialogRunner& Runner() {
  static CDlgSettingSheetDiagnostic::DialogRunner runner;
  return runner;
}

int RunDialog(QDialog& dialog) { return Runner() ? Runner()(dialog) : dialog.exec(); }

template <size_t N>
const DiagnosisRow* At(const std::array<DiagnosisRow, N>& rows, int row) {
  return row >= 1 && size_t(row) <= N ? &rows[size_t(row - 1)] : nullptr;
}
}  // namespace

CDlgSettingSheetDiagnostic::DialogRunner CDlgSettingSheetDiagnostic::SetDialogRunner(DialogRunner runner) {
  DialogRunner previous = std::move(Runner());
  Runner() = std::move(runner);
  return previous;
}

CDlgSettingSheetDiagnostic::CDlgSettingSheetDiagnostic(int device, QWidget* parent)
    : QWidget(parent), device_(device), timer_(new QTimer(this)), readTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  for (int g = 0; g < kGrids; ++g) grids_[g] = new CRelayGrid(this);
  for (int b = 0; b < kButtons; ++b) {
    buttons_[b] = MakeSettingsButton(this, QString::fromLatin1(kButtonCaptions[b]),
                                     b == Commision ? kCommisionWidth : kButtonWidth, kButtonHeight);
  }
  connect(buttons_[Mode], &QPushButton::clicked, this, [this] { OnToggleExpertMode(); });
  connect(buttons_[GetSetting], &QPushButton::clicked, this, [this] { OnDiagnosisRead(); });
  connect(buttons_[Commision], &QPushButton::clicked, this, [this] { OnCommissioning(); });
  for (const CoilButton& c : kCoilButtons) {
    const int coil = c.coil;
    connect(buttons_[c.button], &QPushButton::clicked, this, [this, coil] { OnDiagnosisCommand(coil); });
  }
  for (int g = 0; g < kGrids; ++g) BuildGrid(Grid(g));
  // The grids of the mode shown side by side where they fit (the other
  // mode's are hidden and take no room), the rows of buttons below them.
  auto* buttons = new kdw::ControlRows(this);
  for (CButtonQZ* b : buttons_) buttons->Add(b);
  auto* layout = new kdw::PageLayout(this);
  for (CGridCtrl* grid : grids_) layout->AddBlock(grid, kdw::BlockRole::Main);
  layout->AddBreak();
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  created_ = true;
  Refresh();
  ShowMode();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
  readTimer_->setSingleShot(true);
  connect(readTimer_, &QTimer::timeout, this, [this] { OnTimer(kReadTimerId); });
}

CDlgSettingSheetDiagnostic::~CDlgSettingSheetDiagnostic() = default;

const DiagnosisRow* CDlgSettingSheetDiagnostic::RowOf(Grid g, int row) const {
  switch (g) {
    case Left: return At(kLeftGridRows, row);
    case Middle: return At(kMiddleGridRows, row);
    case Right: return At(kRightGridRows, row);
    case Basic: return At(kBasicGridRows, row);
    default: return nullptr;
  }
}

void CDlgSettingSheetDiagnostic::BuildGrid(Grid g) {
  static constexpr int kRows[kGrids] = {kLeftRows, kMiddleRows, kRightRows, kBasicRows};
  CGridCtrl& grid = *grids_[g];
  const int rows = kRows[g];
  SetUpHeaderedGrid(grid, *this, kGridIds[g], rows, 2);
  SetAllRowHeights(grid, kRowHeight);
  SetAllReadOnly(grid);
  SetText(grid, 0, 0, "Name");
  SetText(grid, 0, 1, kHeaders[g]);
  AddFormat(grid, 0, 0, kdw::DT_CENTER);
  AddFormat(grid, 0, 1, kdw::DT_CENTER);
  for (int r = 1; r <= rows; ++r) {
    SetText(grid, r, 0, RowOf(g, r)->caption);
    grid.SetItemBackColour(r, 0, kLightBlue);
    AddFormat(grid, r, 1, kdw::DT_CENTER);
    SetText(grid, r, 1, g == Basic ? kBasicInitialTexts[size_t(r - 1)] : "0.0");
  }
  if (g != Basic) SetText(grid, rows, 1, "00000.00");
  AutoSizeColumns(grid);
  if (g != Basic) SetText(grid, rows, 1, "0.0");
  grid.SetNotifyHandler([this, g](const GridNotify& n) -> long {
    if (n.hdr.code == kdw::GVN_DBLCLK) OnDiagnosisCellDblClk(g, n.iRow, n.iColumn);
    return 0;
  });
  grid.InvalidateGrid();
}

void CDlgSettingSheetDiagnostic::Refresh() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  record_ = DecodeMotorSettings(m_ORVA_Memory[device_]);
  for (int g = 0; g < kGrids; ++g) {
    CGridCtrl& grid = *grids_[g];
    for (int r = 1; r < grid.GetRowCount(); ++r)
      SetText(grid, r, 1, DiagnosisValueText(record_, *RowOf(Grid(g), r)));
    grid.InvalidateGrid();
  }
}

void CDlgSettingSheetDiagnostic::OnTimer(int id) {
  if (id == kReadTimerId) {
    readTimer_->stop();
    if (device_ >= 0 && device_ < kMaxDevices && PushDeviceRequest(device_, DiagnosisReadRequest()) < 0)
      kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  if (id != kTimerId || device_ < 0 || device_ >= kMaxDevices) return;
  if (GetReplyFlag(device_, kReplyTag) != 3) return;
  SetReplyFlag(device_, kReplyTag, 0);
  Refresh();
}

void CDlgSettingSheetDiagnostic::OnDiagnosisRead() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  if (PushDeviceRequest(device_, CoilRequest(11)) < 0) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  readTimer_->start(kReadDelayMs);
}

void CDlgSettingSheetDiagnostic::OnDiagnosisCommand(int coil) {
  const RelayCoil* c = FindRelayCoil(coil);
  const char* title = "";
  for (const CoilButton& b : kCoilButtons)
    if (b.coil == coil) title = b.title;
  if (!c || !c->confirmation || device_ < 0 || device_ >= kMaxDevices) return;
  if (!kdw::AskYesNo(QString::fromLatin1(c->confirmation), QString::fromLatin1(title), this)) return;
  if (PushDeviceRequest(device_, CoilRequest(coil)) < 0)
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgSettingSheetDiagnostic::OnDiagnosisCellDblClk(Grid g, int row, int column) {
  const DiagnosisRow* rowInfo = RowOf(g, row);
  if (!rowInfo || column != 1 || device_ < 0 || device_ >= kMaxDevices) return;
  CGridCtrl& grid = *grids_[g];
  CDlgKDW_ConfigWrite dialog(this);
  dialog.label = grid.GetItemText(row, 0);
  dialog.value = grid.GetItemText(row, 1);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  RegisterImage& image = m_ORVA_Memory[device_];
  // The shown text left as it was sends the pair as it stands, so a value the
  // shown format rounds is never rewritten; an entry that does not fit sends
  // nothing and the cell keeps its text.
  std::optional<DiagnosisEdit> edit;
  if (dialog.value == grid.GetItemText(row, 1)) {
    if (!kdw::SettingsWereRead(device_, {{rowInfo->firstRegister, 2}}, this, kdw::ReadFirstDevice::Relay)) return;
    edit = DiagnosisPairRequest(*rowInfo, {image.Get(rowInfo->firstRegister),
                                           image.Get(rowInfo->firstRegister + 1)});
  } else {
    edit = DiagnosisEditRequest(*rowInfo, dialog.value.toStdString());
  }
  if (!edit) return;
  grid.SetItemText(row, 1, dialog.value);
  grid.InvalidateGrid();
  if (PushDeviceRequest(device_, edit->request) < 0) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  // Every edit is echoed, so a later redraw (a mode switch) shows what was sent.
  image.CopyIn(rowInfo->firstRegister, edit->registers.data(), 2);
}

void CDlgSettingSheetDiagnostic::OnCommissioning() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  // Values the operator leaves as shown go out as their registers stand.
  if (!kdw::SettingsWereRead(device_, {{kCommissioningFirst, kCommissioningWords}}, this,
                             kdw::ReadFirstDevice::Relay))
    return;
  record_ = DecodeMotorSettings(m_ORVA_Memory[device_]);
  const CommissioningTexts start = CommissioningDialogTexts(record_);
  CDlgCommision dialog(this);
  dialog.voltage = QString::fromStdString(start.voltage);
  dialog.current = QString::fromStdString(start.current);
  dialog.frequency = QString::fromStdString(start.frequency);
  dialog.speed = QString::fromStdString(start.speed);
  dialog.vtRatio = QString::fromStdString(start.vtRatio);
  dialog.ctRatio = QString::fromStdString(start.ctRatio);
  dialog.motorConnection = start.connection;
  // The dialog refuses OK until a connection is chosen.
  if (RunDialog(dialog) != QDialog::Accepted) return;
  CommissioningTexts entered;
  entered.voltage = dialog.voltage.toStdString();
  entered.current = dialog.current.toStdString();
  entered.frequency = dialog.frequency.toStdString();
  entered.speed = dialog.speed.toStdString();
  entered.vtRatio = dialog.vtRatio.toStdString();
  entered.ctRatio = dialog.ctRatio.toStdString();
  entered.connection = dialog.motorConnection;
  std::array<uint16_t, 14> registers;
  m_ORVA_Memory[device_].CopyOut(kCommissioningFirst, registers.data(), int(registers.size()));
  const auto write = CommissioningRequest(entered, start, registers);
  if (!write) return;   // a value that is not a finite number: nothing is sent
  if (PushDeviceRequest(device_, write->request) < 0) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  m_ORVA_Memory[device_].CopyIn(kCommissioningFirst, write->registers.data(), int(write->registers.size()));
}

void CDlgSettingSheetDiagnostic::OnToggleExpertMode() {
  CDlgLoginAdmin dialog(this);
  if (RunDialog(dialog) != QDialog::Accepted) return;
  if (!IsDiagnosisAccessCode(dialog.Code.toStdString())) {
    kdw::ShowMessage(QStringLiteral("Password Fail"), this);
    return;
  }
  detail_ = !detail_;
  // The other mode's grids take the room.
  ShowMode();
  Refresh();
}

void CDlgSettingSheetDiagnostic::ShowMode() {
  const QString caption = detail_ ? QStringLiteral("BASIC MODE") : QStringLiteral("DETAIL MODE");
  const QSize size(kButtonWidth, kButtonHeight);
  buttons_[Mode]->SetBitmaps(kdw::CaptionBitmap(caption, size, kdw::CaptionTone::DarkBlue),
                             kdw::CaptionBitmap(caption, size, kdw::CaptionTone::LightBlue));
  buttons_[Mode]->setAccessibleName(caption);
  grids_[Left]->setVisible(detail_);
  grids_[Middle]->setVisible(detail_);
  grids_[Right]->setVisible(detail_);
  grids_[Basic]->setVisible(!detail_);
}
