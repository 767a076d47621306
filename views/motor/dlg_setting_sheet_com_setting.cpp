#include "views/motor/dlg_setting_sheet_com_setting.h"

#include <algorithm>

#include <QHBoxLayout>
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
constexpr kdw::COLORREF kNameColour = 0xF5DCDA;
// Width placeholders of the value columns.
constexpr const char* kAddressSizingText = "127.  0.  0.  1       ";
const std::string kDomainSizingText(39, ' ');
}  // namespace

CDlgSettingSheetComSetting::CDlgSettingSheetComSetting(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      com_(new CRelayGrid(this)),
      server_(new CRelayGrid(this)),
      read_(MakeSettingsButton(this, QStringLiteral("READ"), kButtonWidth, kButtonHeight)),
      write_(MakeSettingsButton(this, QStringLiteral("WRITE"), kButtonWidth, kButtonHeight)),
      timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  connect(read_, &QPushButton::clicked, this, [this] { OnComSettingRead(); });
  connect(write_, &QPushButton::clicked, this, [this] { OnComSettingWrite(); });
  BuildGrid(*com_, kComGridId, false);
  BuildGrid(*server_, kServerGridId, true);
  // The two grids side by side where they fit; READ and WRITE below them at
  // the right.
  auto* buttonRow = new QHBoxLayout;
  buttonRow->setSpacing(30);
  buttonRow->addStretch(1);
  buttonRow->addWidget(read_);
  buttonRow->addWidget(write_);
  buttonRow->addSpacing(100);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(com_, kdw::BlockRole::Main);
  layout->AddBlock(server_, kdw::BlockRole::Main);
  layout->AddBreak();
  layout->AddBlock(buttonRow, kdw::BlockRole::Fixed);
  created_ = true;
  Refresh();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerId); });
  timer_->start(kRefreshMs);
}

CDlgSettingSheetComSetting::~CDlgSettingSheetComSetting() = default;

void CDlgSettingSheetComSetting::BuildGrid(CGridCtrl& grid, int id, bool serverGrid) {
  const int rows = serverGrid ? kServerRows : kComRows;
  SetUpHeaderedGrid(grid, *this, id, rows, 3);
  SetText(grid, 0, 0, "Group");
  SetText(grid, 0, 1, "Name");
  SetText(grid, 0, 2, "Value");
  grid.SetColumnWidth(0, 50);
  grid.SetColumnWidth(1, 50);
  grid.SetColumnWidth(2, 120);
  SetAllRowHeights(grid, kRowHeight);
  for (int r = 0; r <= rows; ++r) {
    grid.SetItemState(r, 0, grid.GetItemState(r, 0) | kdw::GVIS_READONLY);
    grid.SetItemState(r, 1, grid.GetItemState(r, 1) | kdw::GVIS_READONLY);
  }
  for (int r = 1; r <= rows; ++r) {
    const ComRow& row = serverGrid ? kServerGridRows[size_t(r - 1)] : kComGridRows[size_t(r - 1)];
    SetText(grid, r, 0, row.group);
    SetText(grid, r, 1, row.name);
    grid.SetItemBackColour(r, 0, kLightBlue);
    grid.SetItemBackColour(r, 1, kNameColour);
    AddFormat(grid, r, 2, kdw::DT_CENTER);
  }
  if (serverGrid)
    SetText(grid, 1, 2, kDomainSizingText);
  else
    SetText(grid, 4, 2, kAddressSizingText);
  AutoSizeColumns(grid);
  grid.SetNotifyHandler([this, serverGrid](const GridNotify& n) -> long {
    if (n.hdr.code != kdw::GVN_ENDLABELEDIT) return 0;
    const bool accepted =
        serverGrid ? OnServerCellEdit(n.iRow, n.iColumn) : OnComSettingCellEdit(n.iRow, n.iColumn);
    return accepted ? 0 : -1;
  });
  grid.InvalidateGrid();
}

void CDlgSettingSheetComSetting::Refresh() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  registers_ = LoadComRegisters(m_ORVA_Memory[device_]);
  const auto comTexts = ComTexts(registers_);
  comShown_ = comTexts;
  for (int r = 1; r <= kComRows; ++r) {
    const std::string& text = comTexts[size_t(r - 1)];
    if (const auto* options = ComRowOptions(r))
      SetComboCellText(*com_, r, 2, *options, text, QStringLiteral("1"));
    else
      SetText(*com_, r, 2, text);
  }
  com_->InvalidateGrid();
  const auto serverTexts = ServerTexts(registers_);
  serverShown_ = serverTexts;
  for (int r = 1; r <= kServerRows; ++r) {
    const std::string& text = serverTexts[size_t(r - 1)];
    if (const auto* options = ServerRowOptions(r))
      SetComboCellText(*server_, r, 2, *options, text, QStringLiteral("1"));
    else
      SetText(*server_, r, 2, text);
  }
  server_->InvalidateGrid();
}

void CDlgSettingSheetComSetting::OnTimer(int id) {
  if (id != kTimerId || device_ < 0 || device_ >= kMaxDevices) return;
  if (GetReplyFlag(device_, kReplyTag) != 3) return;
  SetReplyFlag(device_, kReplyTag, 0);
  Refresh();
}

void CDlgSettingSheetComSetting::OnComSettingRead() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  if (!PushDeviceRequests(device_, ComSettingReadRequests()))
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CDlgSettingSheetComSetting::OnComSettingWrite() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  if (!kdw::SettingsWereRead(device_, {{114, 18}, {142, 4}, {388, 1}, {390, 28}}, this,
                             kdw::ReadFirstDevice::Relay))
    return;
  // Only the rows whose text differs from the one the refresh wrote are
  // entries; the others send their registers as they stand.
  ComEntries comEntries;
  for (int r = 1; r <= kComRows; ++r) {
    const std::string text = com_->GetItemText(r, 2).toStdString();
    if (text != comShown_[size_t(r - 1)]) comEntries[size_t(r - 1)] = text;
  }
  ServerEntries serverEntries;
  for (int r = 1; r <= kServerRows; ++r) {
    const std::string text = server_->GetItemText(r, 2).toStdString();
    if (text != serverShown_[size_t(r - 1)]) serverEntries[size_t(r - 1)] = text;
  }
  const ComWrite write =
      ComSettingWriteRequests(comEntries, serverEntries, LoadComRegisters(m_ORVA_Memory[device_]));
  if (write.nameTooLong) kdw::ShowMessage(QStringLiteral("Max Length 32!!"), this);
  if (!PushDeviceRequests(device_, write.requests))
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

bool CDlgSettingSheetComSetting::OnComSettingCellEdit(int row, int column) {
  if (row < 1 || row > kComRows || column != 2) return true;
  // The zone as read, left at its text, stays as read even beyond +-12.
  const std::string text = com_->GetItemText(row, column).toStdString();
  if (row == kTimeZoneRow && text != comShown_[size_t(row - 1)]) {
    if (const auto clamped = ClampTimeZoneText(text)) {
      SetText(*com_, row, column, *clamped);
      com_->InvalidateGrid();
    }
  }
  return ComEntryFits(row, com_->GetItemText(row, column).toStdString());
}

bool CDlgSettingSheetComSetting::OnServerCellEdit(int row, int column) {
  if (row < 1 || row > kServerRows || column != 2) return true;
  return ServerEntryFits(row, server_->GetItemText(row, column).toStdString());
}
