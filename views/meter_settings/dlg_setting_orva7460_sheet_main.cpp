#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

#include <QPainter>
#include <QTimer>

#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/page_layout.h"
#include "views/meter_settings/firmware_upload.h"
#include "views/meter_settings/settings_grid_cells.h"
#include "views/meter_settings/settings_page_widgets.h"

using namespace kdw::meter_settings;

namespace {

const QString kComboPlaceholder = QStringLiteral("1");

// Room of the PF sign picture's titles.
constexpr int kTitleRoom = 18;

// The PF sign help picture: the four quadrants of the IEC and the IEEE
// convention with the signs of watts, vars and the power factor.
class PfSignPicture : public QWidget {
 public:
  using QWidget::QWidget;

  // As drawn on the page; at least two boxes of a title line and two rows
  // of quadrants of three lines.
  QSize sizeHint() const override { return SettingsDialogRect(0, 0, 143, 242).size().expandedTo(minimumSizeHint()); }
  QSize minimumSizeHint() const override {
    return QSize(SettingsDialogRect(0, 0, 143, 0).width(), 2 * (kTitleRoom + 8 + 2 * 3 * fontMetrics().lineSpacing() + 2));
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.setPen(Qt::black);
    const int half = height() / 2;
    // Quadrants I to IV: watts, vars, load, PF sign (IEC, IEEE).
    struct Quadrant {
      const char* w;
      const char* var;
      const char* load;
      const char* iec;
      const char* ieee;
    };
    const Quadrant q[4] = {{"+W", "+var", "coil", "PF +", "PF -"},
                           {"-W", "+var", "capacitor", "PF -", "PF +"},
                           {"-W", "-var", "coil", "PF -", "PF -"},
                           {"+W", "-var", "capacitor", "PF +", "PF +"}};
    for (int k = 0; k < 2; ++k) {
      const QRect box(4, k * half + 4, width() - 8, half - 8);
      p.drawText(box.adjusted(0, 0, 0, -box.height() + 16), Qt::AlignCenter,
                 k == 0 ? QStringLiteral("IEC") : QStringLiteral("IEEE"));
      const QRect area = box.adjusted(0, kTitleRoom, 0, 0);
      const QPoint c = area.center();
      p.drawLine(area.left(), c.y(), area.right(), c.y());
      p.drawLine(c.x(), area.top(), c.x(), area.bottom());
      const QRect cells[4] = {QRect(c.x(), area.top(), area.right() - c.x(), c.y() - area.top()),
                              QRect(area.left(), area.top(), c.x() - area.left(), c.y() - area.top()),
                              QRect(area.left(), c.y(), c.x() - area.left(), area.bottom() - c.y()),
                              QRect(c.x(), c.y(), area.right() - c.x(), area.bottom() - c.y())};
      for (int i = 0; i < 4; ++i) {
        const QString text = QStringLiteral("%1 %2\n%3\n%4")
                                 .arg(QLatin1String(q[i].w), QLatin1String(q[i].var),
                                      QLatin1String(q[i].load),
                                      QLatin1String(k == 0 ? q[i].iec : q[i].ieee));
        p.drawText(cells[i], Qt::AlignCenter, text);
      }
    }
  }
};

struct Sample {
  int row, col;
  const char* text;
};

// Width samples of the value cells, replaced by the first refresh.
const std::vector<Sample>& Samples(MeterModel model) {
  static const std::vector<Sample> s7460 = {
      {0, 1, "1111111111111111111"}, {1, 1, "54"}, {9, 1, "0"}, {11, 1, "0"}, {12, 1, "0"},
      {1, 3, "45.0"}, {2, 3, "0.0"}, {3, 3, "220"}, {4, 3, "220"}, {5, 3, "180"}, {6, 3, "240"},
      {7, 3, "120"}, {8, 3, "120"}, {9, 3, "5"}, {11, 3, "80"}, {12, 3, "90"}, {13, 3, "100"},
      {2, 6, "1"}, {5, 6, "502"}, {6, 6, "192.168.  7. 74"}, {7, 6, "192.168.  7.  1"},
      {8, 6, "255.255.255.  0"}, {9, 6, " 15.  2.  5.  1"}, {10, 6, "127.0.0.1"},
      {11, 6, "127.0.0.1"}, {13, 6, "127.0.0.1             "}};
  static const std::vector<Sample> s7472 = {
      {0, 1, "1111111111111111111"}, {1, 1, "54"}, {6, 1, "0"}, {1, 3, "0.0"}, {2, 3, "220"},
      {3, 3, "220"}, {4, 3, "180"}, {5, 3, "240"}, {6, 3, "120"}, {7, 3, "120"}, {8, 3, "5"},
      {10, 3, "80"}, {11, 3, "90"}, {12, 3, "100"}, {2, 6, "1"}, {5, 6, "502"},
      {6, 6, "192.168.  7. 74"}, {7, 6, "192.168.  7.  1"}, {8, 6, "255.255.255.  0"},
      {9, 6, " 15.  2.  5.  1"}, {10, 6, "127.0.0.1"}, {11, 6, "127.0.0.1"},
      {13, 6, "127.0.0.1             "}, {3, 8, "0"}, {4, 8, "0"}, {5, 8, "1"}, {6, 8, "0"},
      {9, 8, "127.0.0.1"}, {10, 8, "502"}, {12, 8, "0"}, {13, 8, "0"}, {14, 8, "0"},
      {5, 10, "127.0.0.1"}, {6, 10, "127.0.0.1"}, {7, 10, "255.255.255.  0"},
      {8, 10, "127.0.0.1"}};
  return model == MeterModel::M7460 ? s7460 : s7472;
}

}  // namespace

CMainSettingsPage::CMainSettingsPage(MeterModel model, int device, QWidget* parent)
    : QWidget(parent),
      model_(model),
      device_(device),
      mainGrid_(new CGridCtrl(this)),
      statusGrid_(new CGridCtrl(this)),
      readButton_(MakeSettingsButton(this, QStringLiteral("Read"), SettingsDialogRect(7, 2, 45, 19))),
      writeButton_(MakeSettingsButton(this, QStringLiteral("Write"), SettingsDialogRect(58, 2, 45, 19))),
      firmwareButton_(MakeSettingsButton(this, QStringLiteral("Firmware\nUpdate"), SettingsDialogRect(108, 2, 45, 19))),
      firmwareUpload_(new CFirmwareUpload(this)),
      pfPicture_(new PfSignPicture(this)),
      readTimer_(new QTimer(this)),
      statusTimer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  MatchCaptionSizes({readButton_, writeButton_, firmwareButton_});
  mainGrid_->SetDlgCtrlID(kMainGridId);
  statusGrid_->SetDlgCtrlID(kStatusGridId);
  pfPicture_->hide();
  connect(readButton_, &QPushButton::clicked, this, [this] { OnMeterSettingsRead(); });
  connect(writeButton_, &QPushButton::clicked, this, [this] { OnMainSettingsWrite(); });
  connect(firmwareButton_, &QPushButton::clicked, this, [this] { OnFirmwareUpload(); });
  connect(firmwareUpload_, &CFirmwareUpload::runningChanged, firmwareButton_,
          [this](bool running) { firmwareButton_->setEnabled(!running); });

  InitMainGrid();
  InitStatusGrid();
  SetSamples();
  mainGrid_->SetItemText(0, 1, QStringLiteral("Value"));
  RefreshMainSettingsGrid();
  PollStatusGrid();
  initialised_ = true;

  // The buttons, the PF sign picture while it shows, the status grid and the
  // settings grid, which gets the room first.
  auto* buttons = new kdw::ControlRows(this);
  for (CButtonQZ* b : {readButton_, writeButton_, firmwareButton_}) buttons->Add(b);
  auto* layout = new kdw::PageLayout(this);
  layout->AddBlock(buttons, kdw::BlockRole::Fixed);
  layout->AddBlock(pfPicture_, kdw::BlockRole::Minor);
  layout->AddBlock(statusGrid_, kdw::BlockRole::Minor);
  layout->AddBlock(mainGrid_, kdw::BlockRole::Main);

  connect(readTimer_, &QTimer::timeout, this, [this] { OnTimer(kReadTimerId); });
  connect(statusTimer_, &QTimer::timeout, this, [this] { OnTimer(kStatusTimerId); });
  readTimer_->start(kReadTimerMs);
  statusTimer_->start(kStatusTimerMs);
}

CMainSettingsPage::~CMainSettingsPage() = default;

int CMainSettingsPage::Device() const { return device_ >= 0 && device_ < kMaxDevices ? device_ : 0; }

bool CMainSettingsPage::IsPfPictureShown() const { return !pfPicture_->isHidden(); }

void CMainSettingsPage::InitMainGrid() {
  const MainGridLayout& l = Layout(model_);
  CGridCtrl& g = *mainGrid_;
  InitMainSettingsHeadings(g, l, SettingsGridFont(*this));
  if (model_ == MeterModel::M7472) g.SetItemText(1, 6, QString(35, QLatin1Char(' ')));
  ApplyLooks(l.looks);
  for (const ColumnGroup& group : l.groups)
    g.AddColumnGroup(group.columns, int(group.columns.size()), QString::fromLatin1(group.caption));
  g.SetNotifyHandler([this](const GridNotify& n) -> long {
    const int row = n.iRow, col = n.iColumn;
    switch (n.hdr.code) {
      case kdw::GVN_BEGINLABELEDIT:
      case kdw::GVN_ENDLABELEDIT: return OnMainGridEdit(row, col, n.hdr.code);
      case kdw::GVN_CLICK: OnMainGridClick(row, col); return 0;
      default: return 0;
    }
  });
}

void CMainSettingsPage::InitStatusGrid() {
  InitStatusCaptionGrid(*statusGrid_, SettingsGridFont(*this), Layout(model_).statusCaptions);
  FitStatusValues(*statusGrid_, [this](const RegisterImage& image) { return StatusTexts(model_, image); });
  statusGrid_->InvalidateGrid();
}

void CMainSettingsPage::SetSamples() {
  CGridCtrl& g = *mainGrid_;
  auto combos = [this] {
    for (const MainField& f : Layout(model_).fields)
      if (IsCombo(f.kind)) SetComboCell(*mainGrid_, f.row, f.col, Options(f.options), 0, kComboPlaceholder);
  };
  combos();
  SizeMainSettingsColumns(
      g, model_, *this,
      [&] {
        for (const Sample& s : Samples(model_)) SetCellText(s.row, s.col, s.text);
        combos();
      },
      // The names were drawn with room for twice their width.
      [&] { g.SetColumnWidth(0, g.GetColumnWidth(0) * 2 + 5); });
  g.SetRowHeight(0, g.GetRowHeight(0) * 2 + 5);
  g.UpdateScrollBars();
  g.InvalidateGrid();
}

void CMainSettingsPage::SetCellText(int row, int col, const std::string& text) {
  SetModifiedCellText(*mainGrid_, row, col, text);
}

void CMainSettingsPage::SetField(const MainField& f, const MainSettingsBlock& host) {
  if (IsCombo(f.kind))
    SetComboCellText(*mainGrid_, f.row, f.col, Options(f.options), FieldText(f, host), kComboPlaceholder);
  else
    SetCellText(f.row, f.col, FieldText(f, host));
  shownTexts_.Set(f.row, f.col, mainGrid_->GetItemText(f.row, f.col).toStdString());
}

void CMainSettingsPage::ApplyLooks(const std::vector<CellLook>& looks) {
  ApplyCellLooks(*mainGrid_, looks);
  mainGrid_->InvalidateGrid();
}

int CMainSettingsPage::CodeOfCell(int row, int col, OptionList list) const {
  const int p = OptionPosition(list, mainGrid_->GetItemText(row, col).toStdString());
  return p < 0 ? 0 : p;
}

void CMainSettingsPage::ApplyRule(Rule rule, int code) {
  int dependent = 0;
  if (rule == Rule::Cloud) dependent = CodeOfCell(2, 8, OptionList::DhcpUse);
  if (rule == Rule::Wifi) dependent = CodeOfCell(2, 10, OptionList::WifiDhcp);
  ApplyLooks(RuleLooks(rule, code, dependent));
}

void CMainSettingsPage::RefreshMainSettingsGrid() {
  const int d = Device();
  // Asked before the copy: a copy of registers never stored holds zeros, and
  // one of registers loaded but not read (the defaults of a missing settings
  // file) is shown but does not count as read.
  const bool read = kdw::ImageHolds(d, {{kMainSettingsBase, kMainSettingsWords}});
  const bool filled = read || kdw::ImageFilled(d, {{kMainSettingsBase, kMainSettingsWords}});
  MainSettingsBlock registers{};
  m_ORVA_Memory[d].CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
  const MainSettingsBlock host = kdw::UnpackMainBlock(registers);
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache[d]);
  Frame().MainSettingsCacheRead[d] = read;
  shownBlock_ = host;
  shownRead_ = read;
  shownFilled_ = filled;
  if (!filled) {
    // Nothing read yet: the cells say so by showing nothing.
    for (const MainField& f : Layout(model_).fields) {
      SetCellText(f.row, f.col, std::string());
      shownTexts_.Set(f.row, f.col, std::string());
    }
    mainGrid_->InvalidateGrid();
    return;
  }

  for (const MainField& f : Layout(model_).fields) SetField(f, host);
  if (model_ == MeterModel::M7460) {
    ApplyRule(Rule::DoReset, host[5]);
    ApplyRule(Rule::TempRange, host[31]);
    ApplyRule(Rule::Sntp, host[68]);
  } else {
    ApplyRule(Rule::Sntp, host[68]);
    ApplyRule(Rule::LanDhcp, host[119]);
    ApplyRule(Rule::Cloud, host[118]);
    ApplyRule(Rule::Wifi, host[82]);
  }
  mainGrid_->InvalidateGrid();
}

void CMainSettingsPage::PollStatusGrid() {
  ShowStatusTexts(*statusGrid_, StatusTexts(model_, m_ORVA_Memory[Device()]));
}

void CMainSettingsPage::OnTimer(int id) {
  if (id == kReadTimerId) {
    const int d = Device();
    if (GetReplyFlag(d, 32) == 3) {
      SetReplyFlag(d, 32, 0);
      SetReplyFlag(d, 18, 3);
      RefreshMainSettingsGrid();
    } else if ((!shownRead_ && kdw::ImageHolds(d, {{kMainSettingsBase, kMainSettingsWords}})) ||
               (!shownFilled_ && kdw::ImageFilled(d, {{kMainSettingsBase, kMainSettingsWords}}))) {
      // Opened before the meter's first reply: its settings, once read.
      RefreshMainSettingsGrid();
    }
  } else if (id == kStatusTimerId) {
    PollStatusGrid();
  }
}

long CMainSettingsPage::OnMainGridEdit(int row, int col, int code) {
  // Opening a cell is no edit: nothing is stored and no rule runs.
  if (code != kdw::GVN_ENDLABELEDIT) return 0;
  const MainField* field = FindField(model_, row, col);
  if (!field) return 0;
  const int d = Device();
  const std::string text = mainGrid_->GetItemText(row, col).toStdString();
  MainSettingsBlock host;
  std::copy_n(Frame().MainSettingsCache[d], kMainSettingsWords, host.begin());
  const EditOutcome out = StoreEntry(model_, *field, text, host);
  if (!out.accepted) return -1;
  if (!shownTexts_.Edited(row, col, out.cellText.value_or(text))) {
    // Back to what the refresh showed: the words as read, which that text
    // may not hold exactly.
    std::copy_n(shownBlock_.begin() + field->word, FieldWordCount(*field), host.begin() + field->word);
  }
  std::copy(host.begin(), host.end(), Frame().MainSettingsCache[d]);
  if (out.cellText) SetCellText(row, col, *out.cellText);
  switch (field->rule) {
    case Rule::None: break;
    case Rule::FeederPage: SetReplyFlag(d, 33, 3); break;
    case Rule::VoltageType:
      if (out.code == 1) {   // "3P3w"
        ApplyThreePhaseThreeWire(m_ORVA_Memory[d]);
        SetReplyFlag(d, 33, 3);
      }
      break;
    default: ApplyRule(field->rule, out.code); break;
  }
  return 0;
}

void CMainSettingsPage::OnMainGridClick(int row, int col) {
  switch (ClickAction(model_, row, col)) {
    case PictureAction::ShowPf: pfPicture_->show(); break;
    case PictureAction::HidePf:
    case PictureAction::HideBoth: pfPicture_->hide(); break;
    default: break;   // the notice picture is never shown
  }
  // The picture takes its room from the other controls while it shows: the
  // page's layout places them again.
}

void CMainSettingsPage::OnFirmwareUpload() {
  firmwareUpload_->Run(Device(), statusGrid_->GetItemText(FirmwareVersionRow(model_), 1));
}

void CMainSettingsPage::OnMeterSettingsRead() {
  const std::vector<DeviceRequest> requests = MainSettingsReadRequests();
  if (!PushDeviceRequests(Device(), requests)) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CMainSettingsPage::OnMainSettingsWrite() {
  // The block as the image holds it, with only the cells the operator edited
  // stored onto it.
  const int d = Device();
  if (!kdw::SettingsWereRead(d, {{kMainSettingsBase, kMainSettingsWords},
                                 {kFeederSettingsBase, kFeederSettingsRegisters}}, this))
    return;
  MainSettingsBlock registers{};
  m_ORVA_Memory[d].CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
  const std::optional<MainSettingsBlock> block =
      BuildWriteBlock(model_, kdw::UnpackMainBlock(registers), [this](int row, int col) {
        return shownTexts_.Edited(row, col, mainGrid_->GetItemText(row, col).toStdString());
      });
  if (!block) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  if (model_ == MeterModel::M7472) ApplyRule(Rule::Sntp, (*block)[68]);
  const MainSettingsBlock wire =
      model_ == MeterModel::M7460 ? kdw::PackMainBlock7460(*block) : kdw::PackMainBlock7472(*block);
  std::vector<uint16_t> feeders(kFeederSettingsRegisters);
  m_ORVA_Memory[d].CopyOut(kFeederSettingsBase, feeders.data(), kFeederSettingsRegisters);
  const std::vector<DeviceRequest> requests = MainSettingsWriteRequests(wire, feeders, Frame().AccessLevel);
  if (!PushDeviceRequests(d, requests)) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}
