#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"

#include <QTimer>

#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/meter_settings/settings_page_widgets.h"

using namespace kdw::meter_settings;

namespace {

constexpr MeterModel kModel = MeterModel::M7240;

const QString kComboPlaceholder = QStringLiteral("1");

// This page's buttons also carry their caption as the accessible name.
CButtonQZ* MakeButton(QWidget* parent, const QString& caption, const QRect& place) {
  CButtonQZ* b = MakeSettingsButton(parent, caption, place);
  b->setAccessibleName(caption);
  return b;
}

struct Sample {
  int row, col;
  const char* text;
};

// Width samples of the value cells, replaced by the first refresh.
constexpr Sample kSamples[] = {
    {0, 1, "1111111111111111111"}, {2, 1, "99"}, {5, 1, "0"}, {6, 1, "0"}, {7, 1, "0"},
    {8, 1, "0"}, {2, 3, "0"}, {3, 3, "0"}, {5, 3, "0"}, {6, 3, "0"}, {7, 3, "45"}, {8, 3, "220"},
    {9, 3, "5"}, {10, 3, "220"}, {1, 6, "180.0"}, {2, 6, "120"}, {3, 6, "240.0"}, {4, 6, "120"},
    {5, 6, "0.1"}, {6, 6, "0.0"}, {7, 6, "5"}, {8, 6, "0"}, {10, 6, "80"}, {11, 6, "90"},
    {12, 6, "100"}, {2, 9, "1"}, {5, 9, "502"}, {6, 9, "192.168.  7. 74"},
    {7, 9, "192.168.  7.  1"}, {8, 9, "255.255.255.  0"}, {9, 9, " 13. 11.  6.  0"}};

}  // namespace

CDlgSettingORVA7240_Sheet_Main::CDlgSettingORVA7240_Sheet_Main(int device, QWidget* parent)
    : QWidget(parent),
      device_(device),
      mainGrid_(new CGridCtrl(this)),
      statusGrid_(new CGridCtrl(this)),
      readButton_(MakeButton(this, QStringLiteral("Read"), SettingsDialogRect(28, 2, 45, 19))),
      writeButton_(MakeButton(this, QStringLiteral("Write"), SettingsDialogRect(80, 2, 45, 19))),
      readTimer_(new QTimer(this)),
      statusTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  mainGrid_->SetDlgCtrlID(kMainGridId);
  statusGrid_->SetDlgCtrlID(kStatusGridId);
  connect(readButton_, &QPushButton::clicked, this, [this] { OnMainSettingsGet7240(); });
  connect(writeButton_, &QPushButton::clicked, this, [this] { OnMainSettingsSet7240(); });

  InitMainSettingsGrid7240();
  InitStatusGrid();
  FillMainSettingsSamples7240();
  mainGrid_->SetItemText(0, 1, QStringLiteral("Value"));
  RefreshMainSettingsGrid7240();
  UpdateMeterStatusGrid7240();
  initialised_ = true;

  // The buttons, the status grid and the settings grid, which gets the room
  // first.
  auto* buttons = new kdw::ControlRows(this);
  for (CButtonQZ* b : {readButton_, writeButton_}) buttons->Add(b);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  layout->AddBlock(statusGrid_, kdw::BlockRole::Minor);
  layout->AddBlock(mainGrid_, kdw::BlockRole::Main);

  connect(readTimer_, &QTimer::timeout, this, [this] { OnTimer(kReadTimerId); });
  connect(statusTimer_, &QTimer::timeout, this, [this] { OnTimer(kStatusTimerId); });
  readTimer_->start(kReadTimerMs);
  statusTimer_->start(kStatusTimerMs);
}

CDlgSettingORVA7240_Sheet_Main::~CDlgSettingORVA7240_Sheet_Main() = default;

int CDlgSettingORVA7240_Sheet_Main::Device() const {
  return device_ >= 0 && device_ < kMaxDevices ? device_ : 0;
}

void CDlgSettingORVA7240_Sheet_Main::InitMainSettingsGrid7240() {
  const MainGridLayout& l = Layout(kModel);
  CGridCtrl& g = *mainGrid_;
  InitMainSettingsHeadings(g, l, SettingsGridFont(*this));
  ApplyCellLooks(g, l.looks);
  for (const ColumnGroup& group : l.groups)
    g.AddColumnGroup(group.columns, int(group.columns.size()), QString::fromLatin1(group.caption));
  g.AutoSize();
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  g.InvalidateGrid();
  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    switch (n.hdr.code) {
      case kdw::GVN_BEGINLABELEDIT:
      case kdw::GVN_ENDLABELEDIT: return OnMainGridEdit7240(n.iRow, n.iColumn, n.hdr.code);
      default: return 0;
    }
  });
}

void CDlgSettingORVA7240_Sheet_Main::InitStatusGrid() {
  CGridCtrl& g = *statusGrid_;
  g.SetGridLineColour(kWhiteColour);
  g.SetFixedColumnCount(0);
  InitStatusCaptionGrid(g, SettingsGridFont(*this), Layout(kModel).statusCaptions);
  FitStatusValues(g, [](const RegisterImage& image) { return StatusTexts(kModel, image); });
  g.InvalidateGrid();
}

void CDlgSettingORVA7240_Sheet_Main::FillMainSettingsSamples7240() {
  CGridCtrl& g = *mainGrid_;
  auto combos = [this] {
    for (const MainField& f : Layout(kModel).fields)
      if (IsCombo(f.kind)) SetComboCell(*mainGrid_, f.row, f.col, Options(f.options), 0, kComboPlaceholder);
  };
  combos();
  SizeMainSettingsColumns(
      g, kModel, *this,
      [&] {
        for (const Sample& s : kSamples) SetCellText(s.row, s.col, s.text);
        combos();
      },
      [] {});
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  g.UpdateScrollBars();
  g.InvalidateGrid();
}

void CDlgSettingORVA7240_Sheet_Main::SetCellText(int row, int col, const std::string& text) {
  SetModifiedCellText(*mainGrid_, row, col, text);
}

void CDlgSettingORVA7240_Sheet_Main::RefreshMainSettingsGrid7240() {
  const int d = Device();
  // Asked before the copy: a copy of registers never stored holds zeros, and
  // one of registers loaded but not read (the defaults of a missing settings
  // file) is shown but does not count as read.
  const bool read = kdw::ImageHolds(d, {{kMeter7240MainBase, kMeter7240MainWords}});
  const bool filled = read || kdw::ImageFilled(d, {{kMeter7240MainBase, kMeter7240MainWords}});
  Meter7240MainSettingsRecord registers{};
  m_ORVA_Memory[d].CopyOut(kMeter7240MainBase, registers.data(), kMeter7240MainWords);
  const Meter7240MainSettingsRecord host = DecodeMeter7240MainSettings(registers);
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache7240[d]);
  shownBlock_ = host;
  shownRead_ = read;
  shownFilled_ = filled;
  for (const MainField& f : Layout(kModel).fields) {
    if (!filled)
      SetCellText(f.row, f.col, std::string());   // nothing read yet: nothing shown
    else if (IsCombo(f.kind))
      SetComboCellText(*mainGrid_, f.row, f.col, Options(f.options), FieldText(f, host), kComboPlaceholder);
    else
      SetCellText(f.row, f.col, FieldText(f, host));
    shownTexts_.Set(f.row, f.col, mainGrid_->GetItemText(f.row, f.col).toStdString());
  }
  mainGrid_->InvalidateGrid();
}

void CDlgSettingORVA7240_Sheet_Main::UpdateMeterStatusGrid7240() {
  ShowStatusTexts(*statusGrid_, StatusTexts(kModel, m_ORVA_Memory[Device()]));
}

void CDlgSettingORVA7240_Sheet_Main::OnTimer(int id) {
  if (id == kReadTimerId) {
    const int d = Device();
    if (GetReplyFlag(d, kMainReplyTag7240) == 3) {
      SetReplyFlag(d, kMainReplyTag7240, 0);
      RefreshMainSettingsGrid7240();
    } else if ((!shownRead_ && kdw::ImageHolds(d, {{kMeter7240MainBase, kMeter7240MainWords}})) ||
               (!shownFilled_ && kdw::ImageFilled(d, {{kMeter7240MainBase, kMeter7240MainWords}}))) {
      RefreshMainSettingsGrid7240();   // opened before the meter's first reply
    }
  } else if (id == kStatusTimerId) {
    UpdateMeterStatusGrid7240();
  }
}

void CDlgSettingORVA7240_Sheet_Main::OnLastReadArrived() {
  // Only a Read's last piece: the Write's last chunk raises the same flag,
  // but a Write stores nothing in the image, so a redraw then would put the
  // old values over the ones just written.
  if (!readPending_) return;
  readPending_ = false;
  RefreshMainSettingsGrid7240();
}

long CDlgSettingORVA7240_Sheet_Main::OnMainGridEdit7240(int row, int col, int code) {
  // Opening a cell is no edit.
  if (code != kdw::GVN_ENDLABELEDIT) return 0;
  const MainField* field = FindField(kModel, row, col);
  if (!field) return 0;
  const int d = Device();
  const std::string text = mainGrid_->GetItemText(row, col).toStdString();
  Meter7240MainSettingsRecord host;
  std::copy_n(Frame().MainSettingsCache7240[d], kMeter7240MainWords, host.begin());
  const EditOutcome out = StoreEntry(kModel, *field, text, host);
  if (!out.accepted) return -1;
  if (!shownTexts_.Edited(row, col, out.cellText.value_or(text)))
    std::copy_n(shownBlock_.begin() + field->word, FieldWordCount(*field), host.begin() + field->word);
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache7240[d]);
  if (out.cellText) SetCellText(row, col, *out.cellText);
  return 0;
}

void CDlgSettingORVA7240_Sheet_Main::OnMainSettingsGet7240() {
  if (!PushDeviceRequests(Device(), MainSettingsReadRequests7240())) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  readPending_ = true;
}

void CDlgSettingORVA7240_Sheet_Main::OnMainSettingsSet7240() {
  // The block as the image holds it, with only the cells the operator edited
  // stored onto it.
  const int d = Device();
  if (!kdw::SettingsWereRead(d, {{kMeter7240MainBase, kMeter7240MainWords},
                                 {kMeter7240InputBase, kMeter7240InputWords},
                                 {kMeter7240FeederBase, kFeederRegisters7240}}, this))
    return;
  Meter7240MainSettingsRecord registers{};
  m_ORVA_Memory[d].CopyOut(kMeter7240MainBase, registers.data(), kMeter7240MainWords);
  const std::optional<Meter7240MainSettingsRecord> block =
      BuildWriteBlock7240(DecodeMeter7240MainSettings(registers), [this](int row, int col) {
        return shownTexts_.Edited(row, col, mainGrid_->GetItemText(row, col).toStdString());
      });
  if (!block) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  const Meter7240MainSettingsRecord wire = kdw::PackMainSettings7240(*block);
  std::vector<uint16_t> input(kMeter7240InputWords);
  m_ORVA_Memory[d].CopyOut(kMeter7240InputBase, input.data(), kMeter7240InputWords);
  std::vector<uint16_t> feeders(kFeederRegisters7240);
  m_ORVA_Memory[d].CopyOut(kMeter7240FeederBase, feeders.data(), kFeederRegisters7240);
  const std::vector<DeviceRequest> requests =
      MainSettingsWriteRequests7240(wire, input, feeders, Frame().AccessLevel);
  if (!PushDeviceRequests(d, requests)) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}
