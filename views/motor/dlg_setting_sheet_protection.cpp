#include "views/motor/dlg_setting_sheet_protection.h"

#include <algorithm>

#include <QTimer>

#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/motor/relay_page_grids.h"

using namespace kdw::motor;

namespace {
constexpr int kRowHeight = 32;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 32;
constexpr kdw::COLORREF kSwitchGreen = 0x4CB122;
constexpr kdw::COLORREF kSwitchYellow = 0x00FFFF;
constexpr kdw::COLORREF kLocked = 0x808080;
constexpr kdw::COLORREF kWhiteCell = 0xFFFFFF;

const ProtectionGridRow& RowOf(bool functionGrid, int row) {
  return functionGrid ? kFunctionGridRows[size_t(row - 1)] : kGeneralGridRows[size_t(row - 1)];
}
}  // namespace

const char* const CDlgSettingSheetProtection::kButtonCaptions[kButtons] = {
    "TEST RELAY", "REBOOT DEVICE", "RESET RELAY",  "TIMESET",
    "WRITE CONFIG", "READ CONFIG", "CLEAR ENERGY", "CLEAR RunHour"};

CDlgSettingSheetProtection::CDlgSettingSheetProtection(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      general_(new CRelayGrid(this)),
      function_(new CRelayGrid(this)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  for (int b = 0; b < kButtons; ++b) {
    buttons_[b] = MakeSettingsButton(this, QString::fromLatin1(kButtonCaptions[b]), kButtonWidth,
                                     kButtonHeight);
  }
  connect(buttons_[TestRelay], &QPushButton::clicked, this, [this] { OnTestRelay(); });
  connect(buttons_[RebootDevice], &QPushButton::clicked, this, [this] { OnRebootDevice(); });
  connect(buttons_[ResetRelay], &QPushButton::clicked, this, [this] { OnResetRelay(); });
  connect(buttons_[TimeSet], &QPushButton::clicked, this, [this] { OnTimeSet(); });
  connect(buttons_[WriteConfig], &QPushButton::clicked, this, [this] { OnProtectionWrite(); });
  connect(buttons_[ReadConfig], &QPushButton::clicked, this, [this] { OnProtectionRead(); });
  connect(buttons_[ClearEnergy], &QPushButton::clicked, this, [this] { OnClearEnergy(); });
  connect(buttons_[ClearRunHour], &QPushButton::clicked, this, [this] { OnClearRunHour(); });

  BuildGrid(*general_, kGeneralGridId, false);
  BuildGrid(*function_, kFunctionGridId, true);
  // The general grid, the function grid beside it where both fit, and the
  // rows of buttons below them.
  auto* buttons = new kdw::ControlRows(this);
  for (CButtonQZ* b : buttons_) buttons->Add(b);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(general_, kdw::BlockRole::Main);
  layout->AddBlock(function_, kdw::BlockRole::Main);
  layout->AddBreak();
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  created_ = true;
  Refresh();

  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
}

CDlgSettingSheetProtection::~CDlgSettingSheetProtection() = default;

void CDlgSettingSheetProtection::BuildGrid(CGridCtrl& grid, int id, bool functionGrid) {
  const int rows = functionGrid ? kFunctionRows : kGeneralRows;
  SetUpHeaderedGrid(grid, *this, id, rows, 3);
  SetText(grid, 0, 0, "Name");
  SetText(grid, 0, 1, "Value");
  SetText(grid, 0, 2, "Unit");
  grid.SetColumnWidth(0, 50);
  grid.SetColumnWidth(1, 120);
  grid.SetColumnWidth(2, 80);
  SetAllRowHeights(grid, kRowHeight);
  for (int r = 0; r <= rows; ++r) {
    grid.SetItemState(r, 0, grid.GetItemState(r, 0) | kdw::GVIS_READONLY);
    grid.SetItemState(r, 2, grid.GetItemState(r, 2) | kdw::GVIS_READONLY);
  }
  for (int r = 1; r <= rows; ++r) {
    const ProtectionGridRow& row = RowOf(functionGrid, r);
    SetText(grid, r, 0, row.caption);
    SetText(grid, r, 2, row.unit);
    grid.SetItemBackColour(r, 0, kLightBlue);
    AddFormat(grid, r, 1, kdw::DT_CENTER);
  }
  SetText(grid, 1, 1, kProtectionSizingText);
  AutoSizeColumns(grid);
  grid.SetNotifyHandler([this, functionGrid](const GridNotify& n) -> long {
    if (n.hdr.code == kdw::GVN_ENDLABELEDIT && !OnProtectionCellEdit(functionGrid, n.iRow)) return -1;
    return 0;
  });
  grid.InvalidateGrid();
}

void CDlgSettingSheetProtection::FillValueCell(CGridCtrl& grid, int row, ProtField field,
                                               bool newLayout) {
  const std::string text = ProtectionValueText(field, record_, newLayout);
  ShownText(&grid == function_, row) = text;
  if (KindOf(field) == CellKind::Text) {
    SetText(grid, row, 1, text);
    return;
  }
  const std::vector<std::string>& options = OptionsOf(field);
  SetComboCellText(grid, row, 1, options, text, QStringLiteral("1"));
  if (KindOf(field) == CellKind::Switch) ColourSwitch(grid, row);
}

void CDlgSettingSheetProtection::ColourSwitch(CGridCtrl& grid, int row) {
  const bool enabled = OptionIndex(grid.GetItemText(row, 1).toStdString(), kSwitchOptions) == 1;
  grid.SetItemBackColour(row, 1, enabled ? kSwitchGreen : kSwitchYellow);
}

void CDlgSettingSheetProtection::ApplyDependents(int row) {
  const ProtectionGridRow& rowInfo = kFunctionGridRows[size_t(row - 1)];
  const bool enabled =
      OptionIndex(function_->GetItemText(row, 1).toStdString(), kSwitchOptions) == 1;
  for (int dependent : rowInfo.controls) {
    if (dependent == 0) break;
    const uint32_t state = function_->GetItemState(dependent, 1);
    if (enabled) {
      function_->SetItemState(dependent, 1, state & ~uint32_t(kdw::GVIS_READONLY));
      function_->SetItemBackColour(dependent, 1, kWhiteCell);
    } else {
      function_->SetItemState(dependent, 1, state | kdw::GVIS_READONLY | kdw::GVIS_FIXEDROW |
                                                kdw::GVIS_FIXEDCOL);
      function_->SetItemBackColour(dependent, 1, kLocked);
    }
    function_->SetItemTextColour(dependent, 1, kdw::CLR_DEFAULT);
  }
}

void CDlgSettingSheetProtection::Refresh() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device_];
  // Asked before the copy: a copy of registers never read holds zeros, which
  // no Write may send.
  blockHeld_ = kdw::ImageHolds(device_, {{kProtectionWriteFirst, kProtectionWriteCount}});
  image.CopyOut(ProtectionSettingsRecord::kFirstRegister, block_.data(), int(block_.size()));
  record_ = DecodeProtectionSettings(block_);
  const bool newLayout = UsesNewDurationLayout(DecodeMotorMeasurement(image).firmwareVersion);
  newLayout_ = newLayout;
  for (int r = 1; r <= kGeneralRows; ++r)
    FillValueCell(*general_, r, kGeneralGridRows[size_t(r - 1)].field, newLayout);
  for (int r = 1; r <= kFunctionRows; ++r)
    FillValueCell(*function_, r, kFunctionGridRows[size_t(r - 1)].field, newLayout);
  for (int r = 1; r <= kFunctionRows; ++r)
    if (KindOf(kFunctionGridRows[size_t(r - 1)].field) == CellKind::Switch) ApplyDependents(r);
  if (!blockHeld_) {
    // Nothing read yet: the value cells show nothing rather than the zeros of
    // registers never read (the timer fills them once the relay answers).
    for (bool functionGrid : {false, true}) {
      CGridCtrl& grid = functionGrid ? *function_ : *general_;
      for (int r = 1; r <= (functionGrid ? kFunctionRows : kGeneralRows); ++r) {
        SetText(grid, r, 1, std::string());
        ShownText(functionGrid, r).clear();
      }
    }
  }
  general_->InvalidateGrid();
  function_->InvalidateGrid();
}

void CDlgSettingSheetProtection::OnTimer(int id) {
  if (id != kTimerId || device_ < 0 || device_ >= kMaxDevices) return;
  if (GetReplyFlag(device_, kReplyTag) != 3) {
    // Opened before the relay's first reply: its settings, once read.
    if (!blockHeld_ && kdw::ImageHolds(device_, {{kProtectionWriteFirst, kProtectionWriteCount}})) Refresh();
    return;
  }
  SetReplyFlag(device_, kReplyTag, 0);
  Refresh();
}

void CDlgSettingSheetProtection::Push(const DeviceRequest& request) {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  if (PushDeviceRequest(device_, request) < 0) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgSettingSheetProtection::OnProtectionRead() { Push(ProtectionReadRequest()); }

std::string& CDlgSettingSheetProtection::ShownText(bool functionGrid, int row) {
  return functionGrid ? functionShown_[size_t(row - 1)] : generalShown_[size_t(row - 1)];
}

bool CDlgSettingSheetProtection::IsEdited(bool functionGrid, int row) const {
  const CGridCtrl& grid = functionGrid ? *function_ : *general_;
  const std::string& shown =
      functionGrid ? functionShown_[size_t(row - 1)] : generalShown_[size_t(row - 1)];
  return grid.GetItemText(row, 1).toStdString() != shown;
}

void CDlgSettingSheetProtection::OnProtectionWrite() {
  // The block as the grids were filled; only the cells the operator changed
  // are read back from their texts. That copy is what must have been read.
  if (!kdw::CopyWasRead(blockHeld_, device_, {{kProtectionWriteFirst, kProtectionWriteCount}}, this,
                        kdw::ReadFirstDevice::Relay))
    return;
  ProtectionBlock block = block_;
  for (bool functionGrid : {false, true}) {
    const int rows = functionGrid ? kFunctionRows : kGeneralRows;
    const CGridCtrl& grid = functionGrid ? *function_ : *general_;
    for (int r = 1; r <= rows; ++r) {
      if (IsEdited(functionGrid, r))
        ApplyProtectionText(RowOf(functionGrid, r).field, grid.GetItemText(r, 1).toStdString(), block,
                            newLayout_);
    }
  }
  Push(ProtectionWriteRequest(block));
}

void CDlgSettingSheetProtection::OnTestRelay() { Push(CoilRequest(0)); }
void CDlgSettingSheetProtection::OnRebootDevice() { Push(CoilRequest(1)); }
void CDlgSettingSheetProtection::OnResetRelay() { Push(CoilRequest(2)); }
void CDlgSettingSheetProtection::OnTimeSet() { Push(TimeSetRequest()); }

void CDlgSettingSheetProtection::OnClearEnergy() {
  if (kdw::AskYesNo(QStringLiteral("Are you sure want to Clear Energy?"), QStringLiteral("Clear Energy"), this))
    Push(CoilRequest(5));
}

void CDlgSettingSheetProtection::OnClearRunHour() {
  if (kdw::AskYesNo(QStringLiteral("Are you sure want to Clear Run Hour?"),
                    QStringLiteral("Clear Run Hour"), this))
    Push(CoilRequest(6));
}

bool CDlgSettingSheetProtection::OnProtectionCellEdit(bool functionGrid, int row) {
  const int rows = functionGrid ? kFunctionRows : kGeneralRows;
  if (row < 1 || row > rows || device_ < 0 || device_ >= kMaxDevices) return true;
  CGridCtrl& grid = functionGrid ? *function_ : *general_;
  const ProtectionGridRow& rowInfo = RowOf(functionGrid, row);
  RegisterImage& image = m_ORVA_Memory[device_];
  constexpr int first = ProtectionSettingsRecord::kFirstRegister;
  ProtectionBlock block;
  image.CopyOut(first, block.data(), int(block.size()));
  // A cell back at the text it was filled with holds the registers it was
  // filled from (nothing, when they were never read); any other text is the
  // operator's entry.
  bool store = true;
  if (!IsEdited(functionGrid, row)) {
    store = blockHeld_;
    for (int reg : ProtectionFieldRegisters(rowInfo.field)) block[size_t(reg - first)] = block_[size_t(reg - first)];
  } else if (!ApplyProtectionText(rowInfo.field, grid.GetItemText(row, 1).toStdString(), block,
                                  newLayout_)) {
    return false;
  }
  if (KindOf(rowInfo.field) == CellKind::Switch) {
    ColourSwitch(grid, row);
    if (functionGrid) ApplyDependents(row);
    grid.InvalidateGrid();
  }
  if (store)
    for (int reg : ProtectionFieldRegisters(rowInfo.field)) image.Set(reg, block[size_t(reg - first)]);
  return true;
}
