#include "views/motor_dormant/dlg_setting_zhv.h"

#include <QHBoxLayout>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/page_layout.h"
#include "controls/widgets/button_qz.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/motor/relay_page_grids.h"
#include "views/motor_dormant/setting_zhv_model.h"

using namespace kdw::motor;
using namespace kdw::dormant;

namespace {

constexpr int kRowHeight = 32;
bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }

// A grid of the three pages: white, one fixed row, every row 32 high, the
// caption column read-only.
void SetUpGrid(CGridCtrl& grid, int id, const QFont& font, int rows, std::initializer_list<std::pair<const char*, int>> columns) {
  grid.SetDlgCtrlID(id);
  grid.SetFont(font);
  grid.SetGridBackColour(kWhite);
  grid.SetRowCount(rows);
  grid.SetColumnCount(int(columns.size()));
  grid.SetFixedRowCount(1);
  grid.SetWholeRowSelection(false);
  int c = 0;
  for (auto [heading, width] : columns) {
    SetText(grid, 0, c, heading);
    AddFormat(grid, 0, c, kdw::DT_CENTER);
    grid.SetColumnWidth(c++, width);
  }
  SetAllRowHeights(grid, kRowHeight);
  for (int r = 0; r < rows; ++r) grid.SetItemState(r, 0, grid.GetItemState(r, 0) | kdw::GVIS_READONLY);
}

// The value texts of rows 1..N that differ from the texts the grid was
// filled with: the operator's entries.
template <size_t N>
std::array<std::optional<std::string>, N> Entries(const CGridCtrl& grid,
                                                  const std::array<std::string, N>& shown) {
  std::array<std::optional<std::string>, N> entries;
  for (size_t r = 0; r < N; ++r) {
    std::string text = grid.GetItemText(int(r) + 1, 1).toStdString();
    if (text != shown[r]) entries[r] = std::move(text);
  }
  return entries;
}

// Applies the entries onto a block; an entry that does not fit leaves its
// registers as they are.
template <class Block, size_t N>
Block Applied(Block block, const std::array<std::optional<std::string>, N>& entries,
              bool (*apply)(int, const std::string&, Block&)) {
  for (size_t r = 0; r < N; ++r)
    if (entries[r]) apply(int(r) + 1, *entries[r], block);
  return block;
}

// A refused push shows "Control Fail" at once; a rejected request shows it
// from the main frame.
void Push(int device, const DeviceRequest& r, QWidget* page) {
  if (ValidDevice(device) && !PushDeviceRequests(device, {r})) kdw::ShowMessage(QStringLiteral("Control Fail"), page);
}

}  // namespace

// --- measurement page ----------------------------------------------------------

CDlgSettingSheetDiagnosticMeasurement::CDlgSettingSheetDiagnosticMeasurement(int device, QWidget* parent)
    : QWidget(parent), device_(device), first_(new CRelayGrid(this)), second_(new CRelayGrid(this)), timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  const auto* rows = &kDiagnosisMeasurementRows1;
  for (CGridCtrl* g : {first_, second_}) {
    SetUpGrid(*g, g == first_ ? 1128 : 1129, RelayGridFont(*this), kMeasurementRowsPerGrid + 1, {{"Name", 50}, {"Value", 120}, {"Unit", 80}});
    for (int r = 0; r < kMeasurementRowsPerGrid; ++r) {
      SetText(*g, r + 1, 0, (*rows)[size_t(r)].name);
      SetText(*g, r + 1, 2, (*rows)[size_t(r)].unit);
    }
    SetAllReadOnly(*g);
    // Each column as wide as its texts and values; width beyond them goes
    // half to the names and three tenths to the values.
    const QStringList widest{QStringLiteral("-2147483648"), QStringLiteral("-0000000.0")};
    for (int c = 0; c < 3; ++c) kdw::FitColumnToTexts(*g, c, c == 1 ? widest : QStringList());
    static_cast<CRelayGrid*>(g)->SetSpareShares({50, 30});
    rows = &kDiagnosisMeasurementRows2;
  }
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(first_, kdw::BlockRole::Main);
  layout->AddBlock(second_, kdw::BlockRole::Main);
  RefreshDiagnosisMeasurementGrid();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(1000);
}

void CDlgSettingSheetDiagnosticMeasurement::OnTimer(int id) {
  if (id == kTimerId) RefreshDiagnosisMeasurementGrid();
}

void CDlgSettingSheetDiagnosticMeasurement::RefreshDiagnosisMeasurementGrid() {
  if (!ValidDevice(device_)) return;
  const DiagnosisMeasurementTexts t = DiagnosisMeasurementValues(m_ORVA_Memory[device_]);
  for (int r = 0; r < kMeasurementRowsPerGrid; ++r) {
    SetText(*first_, r + 1, 1, t.first[size_t(r)]);
    SetText(*second_, r + 1, 1, t.second[size_t(r)]);
  }
  first_->InvalidateGrid();
  second_->InvalidateGrid();
}

// --- motor and alarm page --------------------------------------------------------

CDlgSettingSheetMotorAndAlarm::CDlgSettingSheetMotorAndAlarm(int device, QWidget* parent)
    : QWidget(parent), device_(device), motor_(new CRelayGrid(this)), alarm_(new CRelayGrid(this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  const char* captions[4] = {"MOTOR READ", "MOTOR WRITE", "ALARM READ", "ALARM WRITE"};
  for (int i = 0; i < 4; ++i) buttons_[i] = MakeSettingsButton(this, QString::fromLatin1(captions[i]), 64, 32);
  // The grids are filled when the page opens and again when a READ's reply
  // has arrived: each WRITE sends what its READ read (the relay's poll does
  // not cover these registers).
  connect(buttons_[0], &QPushButton::clicked, this, [this] { OnMotorRead(); });
  connect(buttons_[1], &QPushButton::clicked, this, [this] { OnMotorWrite(); });
  connect(buttons_[2], &QPushButton::clicked, this, [this] { OnAlarmRead(); });
  connect(buttons_[3], &QPushButton::clicked, this, [this] { OnAlarmWrite(); });
  SetUpGrid(*motor_, 1128, RelayGridFont(*this), kMotorRows + 1, {{"Name", 50}, {"Value", 120}});
  SetUpGrid(*alarm_, 1129, RelayGridFont(*this), kAlarmRows + 1, {{"Name", 50}, {"Value", 120}});
  for (int r = 0; r < kMotorRows; ++r) SetText(*motor_, r + 1, 0, kMotorCaptions[size_t(r)]);
  for (int r = 0; r < kAlarmRows; ++r) SetText(*alarm_, r + 1, 0, kAlarmCaptions[size_t(r)]);
  SetText(*motor_, 2, 1, kBearingLoading);
  SetText(*motor_, 9, 1, kBearingLoading);
  FillMotorGrid();
  FillAlarmGrid();
  // Each grid with its READ and WRITE below its right end, side by side
  // where both fit. The columns as wide as their texts; width beyond them
  // goes two fifths (motor) or seven tenths (alarm) to the names.
  kdw::FitColumnsToTexts(*motor_);
  kdw::FitColumnsToTexts(*alarm_);
  static_cast<CRelayGrid*>(motor_)->SetSpareShares({40});
  static_cast<CRelayGrid*>(alarm_)->SetSpareShares({70});
  auto* layout = new kdw::PageLayout(this);
  for (int k = 0; k < 2; ++k) {
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(buttons_[2 * k]);
    buttons->addSpacing(16);
    buttons->addWidget(buttons_[2 * k + 1]);
    auto* block = new QVBoxLayout;
    block->setSpacing(8);
    block->addWidget(k == 0 ? motor_ : alarm_, 1);
    block->addLayout(buttons);
    layout->AddBlock(block, kdw::BlockRole::Main);
  }
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(); });
  timer_->start(500);
  // An entry that does not fit its field is refused: the previous text comes
  // back and nothing is stored.
  motor_->SetNotifyHandler([this](const GridNotify& n) -> long {
    if (n.hdr.code != kdw::GVN_ENDLABELEDIT || n.iColumn != 1) return 0;
    MotorRegisters scratch{};
    return ApplyMotorText(n.iRow, motor_->GetItemText(n.iRow, 1).toStdString(), scratch) ? 0 : -1;
  });
  alarm_->SetNotifyHandler([this](const GridNotify& n) -> long {
    if (n.hdr.code != kdw::GVN_ENDLABELEDIT || n.iColumn != 1) return 0;
    AlarmRegisters scratch{};
    return ApplyAlarmText(n.iRow, alarm_->GetItemText(n.iRow, 1).toStdString(), scratch) ? 0 : -1;
  });
}

void CDlgSettingSheetMotorAndAlarm::FillMotorGrid() {
  if (!ValidDevice(device_)) return;
  const RegisterImage& image = m_ORVA_Memory[device_];
  motorHeld_ = kdw::ImageHolds(device_, {{350, kMotorShownRegisters}});   // before the copy
  motorShown_ = MotorValueTexts(image);
  motorRead_ = LoadMotorRegisters(image);
  for (int r = 0; r < kMotorRows; ++r) SetText(*motor_, r + 1, 1, motorShown_[size_t(r)]);
  motor_->InvalidateGrid();
}

void CDlgSettingSheetMotorAndAlarm::FillAlarmGrid() {
  if (!ValidDevice(device_)) return;
  const RegisterImage& image = m_ORVA_Memory[device_];
  alarmHeld_ = kdw::ImageHolds(device_, {{400, kAlarmRows}});   // before the copy
  alarmShown_ = AlarmValueTexts(image);
  alarmRead_ = LoadAlarmRegisters(image);
  for (int r = 0; r < kAlarmRows; ++r) SetText(*alarm_, r + 1, 1, alarmShown_[size_t(r)]);
  alarm_->InvalidateGrid();
}

void CDlgSettingSheetMotorAndAlarm::OnMotorRead() { Push(device_, ZhvMotorReadRequest(), this); }
void CDlgSettingSheetMotorAndAlarm::OnAlarmRead() { Push(device_, ZhvAlarmReadRequest(), this); }

void CDlgSettingSheetMotorAndAlarm::OnTimer() {
  if (!ValidDevice(device_)) return;
  if (GetReplyFlag(device_, kMotorReplyTag) == 3) {
    SetReplyFlag(device_, kMotorReplyTag, 0);
    FillMotorGrid();
  }
  if (GetReplyFlag(device_, kAlarmReplyTag) == 3) {
    SetReplyFlag(device_, kAlarmReplyTag, 0);
    FillAlarmGrid();
  }
}

void CDlgSettingSheetMotorAndAlarm::OnMotorWrite() {
  if (!kdw::CopyWasRead(motorHeld_, device_, {{350, kMotorShownRegisters}}, this, kdw::ReadFirstDevice::Relay))
    return;
  const auto block = Applied(motorRead_, Entries(*motor_, motorShown_), &ApplyMotorText);
  Push(device_, ZhvWriteRequest(350, block.data(), int(block.size())), this);
}

void CDlgSettingSheetMotorAndAlarm::OnAlarmWrite() {
  if (!kdw::CopyWasRead(alarmHeld_, device_, {{400, kAlarmRows}}, this, kdw::ReadFirstDevice::Relay)) return;
  const auto block = Applied(alarmRead_, Entries(*alarm_, alarmShown_), &ApplyAlarmText);
  Push(device_, ZhvWriteRequest(400, block.data(), int(block.size())), this);
}

// --- phase order page ------------------------------------------------------------

CDlgSettingSheetPhaseOrder::CDlgSettingSheetPhaseOrder(int device, QWidget* parent)
    : QWidget(parent), device_(device), grid_(new CRelayGrid(this)) {
  kdw::PaintWhite(this);
  refresh_ = MakeSettingsButton(this, QStringLiteral("REFRESH"), 70, 32);
  write_ = MakeSettingsButton(this, QStringLiteral("WRITE"), 70, 32);
  connect(refresh_, &QPushButton::clicked, this, [this] { RefreshPhaseOrderGrid(); });
  connect(write_, &QPushButton::clicked, this, [this] { OnPhaseOrderWrite(); });
  SetUpGrid(*grid_, 1130, RelayGridFont(*this), kPhaseOrderRows + 1, {{"Name", 50}, {"Value", 120}});
  grid_->SetFixedBackColour(kOrange);
  for (int r = 1; r <= kPhaseOrderRows; ++r) {
    SetText(*grid_, r, 0, kPhaseOrderCaptions[size_t(r - 1)]);
    grid_->SetItemBackColour(r, 0, kLightBlue);
  }
  SetText(*grid_, 1, 1, std::string(28, ' '));
  AutoSizeColumns(*grid_);
  RefreshPhaseOrderGrid();
  // The grid, REFRESH and WRITE below it at the right.
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(refresh_);
  buttons->addSpacing(30);
  buttons->addWidget(write_);
  buttons->addSpacing(30);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(grid_, kdw::BlockRole::Main);
  layout->AddBreak();
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
}

void CDlgSettingSheetPhaseOrder::RefreshPhaseOrderGrid() {
  if (!ValidDevice(device_)) return;
  const RegisterImage& image = m_ORVA_Memory[device_];
  readHeld_ = kdw::ImageHolds(device_, {{146, kPhaseOrderRows}});   // before the copy
  image.CopyOut(146, read_.data(), int(read_.size()));
  for (int r = 1; r <= kPhaseOrderRows; ++r) {
    const auto& options = r <= 3 ? kVoltageChannels : kCurrentChannels;
    shown_[size_t(r - 1)] = PhaseOrderText(r, image.Get(PhaseOrderRegister(r)));
    SetComboCellText(*grid_, r, 1, std::vector<std::string>(options.begin(), options.end()),
                     shown_[size_t(r - 1)], QString());
  }
  grid_->InvalidateGrid();
}

void CDlgSettingSheetPhaseOrder::OnPhaseOrderWrite() {
  // A row left as the refresh showed it sends its code as read, even one that
  // is not in the row's set.
  if (!kdw::CopyWasRead(readHeld_, device_, {{146, kPhaseOrderRows}}, this, kdw::ReadFirstDevice::Relay)) return;
  const auto block = PhaseOrderBlock(Entries(*grid_, shown_), read_);
  Push(device_, ZhvWriteRequest(146, block.data(), int(block.size())), this);
}

// --- the view --------------------------------------------------------------------

const char* const CDlgSettingZHV::kCaptions[5] = {"PROTECTION SETUP", "COM SETUP", "DiagnosticMeasurement",
                                                  "Motor And Alarm Setting", "PHASE ORDER"};

CDlgSettingZHV::CDlgSettingZHV(QWidget* parent) : CRelayTabView(kViewType, parent) {}

CDlgSettingZHV::~CDlgSettingZHV() = default;

void CDlgSettingZHV::CreatePages(int device, QTabWidget* tabs) {
  kdw::PaintWhite(this);
  protection_ = new CDlgSettingSheetProtection(device, tabs);
  com_ = new CDlgSettingSheetComSetting(device, tabs);
  measurement_ = new CDlgSettingSheetDiagnosticMeasurement(device, tabs);
  motor_ = new CDlgSettingSheetMotorAndAlarm(device, tabs);
  phase_ = new CDlgSettingSheetPhaseOrder(device, tabs);
  QWidget* pages[5] = {protection_, com_, measurement_, motor_, phase_};
  for (int i = 0; i < 5; ++i) tabs->addTab(pages[i], QString::fromLatin1(kCaptions[i]));
}

