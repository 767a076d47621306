#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include "app/desktop_opener.h"
#include "app/device_page.h"
#include "app/message_box.h"
#include "app/read_first.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal_report.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"
#include "controls/widgets/button_qz.h"
#include "controls/widgets/caption_bitmap.h"
#include "controls/widgets/page_layout.h"
#include "controls/widgets/text_field.h"

using namespace kdw::commissioning;

namespace {

struct FieldSpec {
  CCalibrationBenchPage::Field field;
  const char* label;
  const char* text;
};

// The set-up edits in two columns of four, with their labels and the texts
// they start with.
constexpr FieldSpec kSetupFields[] = {
    {CCalibrationBenchPage::Field::StartFeeder, "Start Feeder Number", "0"},
    {CCalibrationBenchPage::Field::EndFeeder, "End Feeder Number", "0"},
    {CCalibrationBenchPage::Field::Volt, "Volt", "220"},
    {CCalibrationBenchPage::Field::Amps, "A", "5.0"},
    {CCalibrationBenchPage::Field::ErrorRate, "Error Rate", "0.5"},
    {CCalibrationBenchPage::Field::Phase, "Phase", "0"},
    {CCalibrationBenchPage::Field::Temp1, "Temp #1", "25"},
    {CCalibrationBenchPage::Field::Temp2, "Temp #2", "25"},
};

constexpr const char* kStatusLabels[8] = {"Temp", "Freq", "Ver.", "LeakCur",
                                          "DI 1", "DI 2", "DI 3", "DI 4"};

constexpr const char* kHeadings[7] = {"Number", "V", "I", "W", "Var", "VA", "Phase"};

// The small command buttons in their order, each Cali before its Init.
constexpr BenchCommand kSmallButtonOrder[] = {
    BenchCommand::VCali,     BenchCommand::VInit,     BenchCommand::ACali,   BenchCommand::AInit,
    BenchCommand::PCali,     BenchCommand::PInit,     BenchCommand::QCali,   BenchCommand::QInit,
    BenchCommand::SCali,     BenchCommand::SInit,     BenchCommand::PhaseCali, BenchCommand::PhaseInit,
    BenchCommand::Ai1Cali,   BenchCommand::Ai1Init,   BenchCommand::Ai2Cali, BenchCommand::Ai2Init,
    BenchCommand::SdSave,    BenchCommand::SdLoad,
};

CButtonQZ* MakePictureButton(QWidget* parent, const char* caption, QSize size) {
  auto* b = new CButtonQZ(parent);
  const QString text = QString::fromLatin1(caption);
  b->SetBitmaps(kdw::CaptionBitmap(text, size, kdw::CaptionTone::Orange),
                kdw::CaptionBitmap(text, size, kdw::CaptionTone::Dark));
  b->setFixedSize(size);
  b->setAccessibleName(text);
  return b;
}

std::string Text(const QLineEdit* edit) { return edit ? edit->text().toStdString() : std::string(); }

// The 7240's status texts in the order of the fields (kStatusLabels).
std::array<QString, 8> StatusTexts(const Status7240& s) {
  return {QString::fromStdString(s.temp),    QString::fromStdString(s.freq),  QString::fromStdString(s.version),
          QString::fromStdString(s.leakage), QString::fromStdString(s.di[0]), QString::fromStdString(s.di[1]),
          QString::fromStdString(s.di[2]),   QString::fromStdString(s.di[3])};
}

}  // namespace

CCalibrationBenchPage::CCalibrationBenchPage(BenchModel model, int device, QWidget* parent)
    : QWidget(parent), model_(model), device_(device), timer_(new QTimer(this)) {
  kdw::PaintWhite(this);
  BuildControls();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(TimerId()); });
  timer_->start(kRefreshMs);
  InitCalibrationGrid();
  if (model_ == BenchModel::k7460) ShowMacSerial();
  initialised_ = true;
}

CCalibrationBenchPage::~CCalibrationBenchPage() {
  // A report being written is finished (it never outlives its page); what it
  // posts back is dropped with the page.
  if (reportThread_.joinable()) reportThread_.join();
}

void CCalibrationBenchPage::BuildControls() {
  // Set-up: two columns of four labelled edits.
  auto* setup = new QGridLayout;
  setup->setHorizontalSpacing(4);
  for (size_t i = 0; i < std::size(kSetupFields); ++i) {
    const int column = int(i) / 4, row = int(i) % 4;
    const char* text = kSetupFields[i].label;
    // The stand-alone bench numbers chips, not feeders.
    if (model_ == BenchModel::k7460Phases && kSetupFields[i].field == Field::StartFeeder) text = "Start Chip Number";
    if (model_ == BenchModel::k7460Phases && kSetupFields[i].field == Field::EndFeeder) text = "End Chip Number";
    auto* label = new QLabel(QString::fromLatin1(text), this);
    auto* edit = new QLineEdit(QString::fromLatin1(kSetupFields[i].text), this);
    edit->setFixedWidth(60);
    setup->addWidget(label, row, 2 * column);
    setup->addWidget(edit, row, 2 * column + 1);
    edits_[kSetupFields[i].field] = edit;
  }
  setup->setColumnMinimumWidth(2, 10);
  auto* left = new QVBoxLayout;
  left->addLayout(setup);

  if (model_ == BenchModel::k7460) {
    auto* macLabel = new QLabel(QStringLiteral("MacAddress"), this);
    auto* mac = new QLineEdit(QStringLiteral("0.0.0.0"), this);
    mac->setFixedWidth(130);
    auto* serialLabel = new QLabel(QStringLiteral("SerialNumber"), this);
    auto* serial = new QLineEdit(this);
    serial->setFixedWidth(130);
    edits_[Field::Mac] = mac;
    edits_[Field::Serial] = serial;
    setting_ = new QPushButton(QStringLiteral("Setting"), this);
    setting_->setMinimumSize(70, 46);
    connect(setting_, &QPushButton::clicked, this, [this] { OnWriteMacSerial(); });
    auto* macSerial = new QGridLayout;
    macSerial->addWidget(macLabel, 0, 0);
    macSerial->addWidget(mac, 0, 1);
    macSerial->addWidget(serialLabel, 1, 0);
    macSerial->addWidget(serial, 1, 1);
    macSerial->addWidget(setting_, 0, 2, 2, 1);
    macSerial->setColumnStretch(3, 1);
    left->addLayout(macSerial);
  } else {
    left->addLayout(BuildStatusFields());
  }

  // WRITE, REPORT, ALL CLEAR and SAVE are the large buttons.
  write_ = MakePictureButton(this, "WRITE", QSize(70, 70));
  connect(write_, &QPushButton::clicked, this, [this] { OnCalibrationWrite(); });
  auto* large = new QGridLayout;
  large->addWidget(write_, 0, 0);
  auto addLarge = [&](BenchCommand c, int row, int column) {
    CButtonQZ* b = MakePictureButton(this, CommandInfo(c).caption, QSize(70, 70));
    large->addWidget(b, row, column);
    commands_[c] = b;
    connect(b, &QPushButton::clicked, this, [this, c] { OnCalibrationCommand(c); });
  };
  addLarge(BenchCommand::AllClear, 1, 0);
  addLarge(BenchCommand::Save, 1, 1);
  if (model_ != BenchModel::k7460Phases) {
    report_ = new QPushButton(QStringLiteral("REPORT"), this);
    report_->setFixedSize(70, 70);
    large->addWidget(report_, 0, 1);
    connect(report_, &QPushButton::clicked, this, [this] { OnCalibrationReport(); });
  }

  // The small ones in rows, as many to a row as the page holds.
  auto* small = new kdw::ControlRows(this);
  for (size_t i = 0; i < std::size(kSmallButtonOrder); ++i) {
    const BenchCommand c = kSmallButtonOrder[i];
    CButtonQZ* b = MakePictureButton(this, CommandInfo(c).caption, QSize(90, 32));
    small->Add(b);
    commands_[c] = b;
    connect(b, &QPushButton::clicked, this, [this, c] { OnCalibrationCommand(c); });
  }

  grid_ = new CGridCtrl(this);
  grid_->SetDlgCtrlID(kGridId);

  // The set-up, the large buttons and the small ones side by side where the
  // page holds them; the live values' grid below them takes the rest.
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(left, kdw::BlockRole::Fixed);
  blocks->AddBlock(large, kdw::BlockRole::Fixed);
  blocks->AddBlock(small, kdw::BlockRole::Fixed);
  blocks->AddBreak();
  blocks->AddBlock(grid_, kdw::BlockRole::Main);
}

// The 7240's status fields in two rows under the set-up: Temp, Freq and
// Ver. above, LeakCur and the four inputs below. Each label is as wide as
// its caption and each field as wide as the widest text its register can
// give, so that no value loses its first digits.
QLayout* CCalibrationBenchPage::BuildStatusFields() {
  std::array<QString, 8> widestTexts;
  for (const Status7240& s : Status7240Extremes()) {
    const std::array<QString, 8> texts = StatusTexts(s);
    for (int i = 0; i < 8; ++i)
      if (fontMetrics().horizontalAdvance(texts[i]) > fontMetrics().horizontalAdvance(widestTexts[i]))
        widestTexts[i] = texts[i];
  }
  constexpr int kRows[2][5] = {{0, 1, 2, -1, -1}, {3, 4, 5, 6, 7}};
  constexpr int kLabelGap = 4, kFieldGap = 8;
  auto* rows = new QVBoxLayout;
  for (const auto& indices : kRows) {
    auto* line = new QHBoxLayout;
    line->setSpacing(0);
    for (int i : indices) {
      if (i < 0) continue;
      auto* label = new QLabel(QString::fromLatin1(kStatusLabels[i]), this);
      line->addWidget(label);
      line->addSpacing(kLabelGap);
      status_[i] = new QLineEdit(this);
      status_[i]->setReadOnly(true);
      status_[i]->setFixedWidth(kdw::LineEditWidthFor(*status_[i], widestTexts[i]));
      line->addWidget(status_[i]);
      line->addSpacing(kFieldGap);
    }
    line->addStretch(1);
    rows->addLayout(line);
  }
  return rows;
}

QLineEdit* CCalibrationBenchPage::Edit(Field field) const {
  const auto it = edits_.find(field);
  return it == edits_.end() ? nullptr : it->second;
}

CButtonQZ* CCalibrationBenchPage::CommandButton(BenchCommand command) const {
  const auto it = commands_.find(command);
  return it == commands_.end() ? nullptr : it->second;
}

QLineEdit* CCalibrationBenchPage::StatusEdit(int index) const {
  return index >= 0 && index < 8 ? status_[index] : nullptr;
}

void CCalibrationBenchPage::InitCalibrationGrid() {
  const BenchTraits& t = Traits(model_);
  CGridCtrl& g = *grid_;
  g.SetFont(kdw::OperatorGridFont(font(), Devices().FontSize));
  g.AutoSize();
  g.SetGridBackColour(kInsideColour);
  g.SetRowCount(t.dataRows + 1);
  g.SetColumnCount(7);
  g.SetFixedRowCount(1);
  g.SetFixedColumnCount(1);
  g.SetEditable(false);   // the values are the meter's, rewritten every second
  g.SetRowHeight(0, 32);
  for (int c = 0; c < 7; ++c) {
    g.SetItemText(0, c, QString::fromLatin1(kHeadings[c]));
    g.SetColumnWidth(c, c == 0 ? 120 : t.valueColumnWidth);
    g.SetItemFormat(0, c, g.GetItemFormat(0, c) | kdw::DT_CENTER);
  }
  const uint32_t labelFormat = g.GetItemFormat(0, 0) | kdw::DT_CENTER;
  for (int r = 1; r <= t.dataRows; ++r) {
    g.SetItemText(r, 0, QString::fromStdString(RowLabel(model_, r - 1)));
    g.SetItemFormat(r, 0, labelFormat);
    g.SetRowHeight(r, 32);
  }
  g.AutoSize();
  for (int c = 0; c < 7; ++c) g.SetColumnWidth(c, g.GetColumnWidth(c) + t.widening);
  g.UpdateScrollBars();
  g.InvalidateGrid();
}

void CCalibrationBenchPage::OnTimer(int id) {
  if (id != TimerId()) return;
  UpdateLiveValues();
  if (model_ == BenchModel::k7460 && GetReplyFlag(device_, kMacSerialFlag) == 3) {
    SetReplyFlag(device_, kMacSerialFlag, 0);
    ShowMacSerial();
  }
}

void CCalibrationBenchPage::FillLinkDown() {
  const int rows = Traits(model_).dataRows;
  const QString dashes = QStringLiteral("---");
  for (int r = 1; r <= rows; ++r) {
    for (int c = 1; c <= 6; ++c) {
      grid_->SetItemBackColour(r, c, kOutsideColour);
      grid_->SetItemText(r, c, dashes);
    }
  }
}

void CCalibrationBenchPage::CheckRow(int row, const ToleranceWindows& windows) {
  for (int c = 1; c <= 5; ++c) {
    const bool inside = CellInsideWindow(windows, c, grid_->GetItemText(row, c).toStdString());
    grid_->SetItemBackColour(row, c, inside ? kInsideColour : kOutsideColour);
  }
  // The phase has no window: it only loses the link-down colour.
  grid_->SetItemBackColour(row, 6, kInsideColour);
}

void CCalibrationBenchPage::UpdateLiveValues() {
  if (device_ < 0 || device_ >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device_];

  if (model_ == BenchModel::k7240) {
    const std::array<QString, 8> texts = StatusTexts(ReadStatus7240(image));
    for (int i = 0; i < 8; ++i)
      if (status_[i]->text() != texts[i]) status_[i]->setText(texts[i]);
  }

  if (DeviceLinkState[device_].load() == 2) {
    FillLinkDown();
  } else {
    const ToleranceWindows windows =
        ToleranceWindowsFromTexts(Text(Edit(Field::Volt)), Text(Edit(Field::Amps)),
                                  Text(Edit(Field::ErrorRate)), Text(Edit(Field::Phase)));
    const int rows = Traits(model_).dataRows;
    for (int r = 1; r <= rows; ++r) {
      const LiveRow row = LiveRowOf(model_, image, r - 1);
      for (int c = 1; c <= 6; ++c) grid_->SetItemText(r, c, QString::fromStdString(row[size_t(c - 1)]));
      CheckRow(r, windows);
    }
  }
  grid_->InvalidateGrid();
}

void CCalibrationBenchPage::ShowMacSerial() {
  if (device_ < 0 || device_ >= kMaxDevices || model_ != BenchModel::k7460) return;
  macHeld_ = kdw::ImageHolds(device_, {{kMacFirst, 2}});   // before the copy
  serialHeld_ = kdw::ImageHolds(device_, {{kSerialFirst, 2}});
  const MacSerialTexts t = ReadMacSerial(m_ORVA_Memory[device_]);
  macShown_ = QString::fromStdString(t.mac);
  serialShown_ = QString::fromStdString(t.serial);
  Edit(Field::Mac)->setText(macShown_);
  Edit(Field::Serial)->setText(serialShown_);
}

void CCalibrationBenchPage::Push(const DeviceRequest& request) {
  if (!PushDeviceRequests(device_, {request})) kdw::ShowMessage(QStringLiteral("Control Fail"), this);
}

void CCalibrationBenchPage::OnCalibrationWrite() {
  CalibrationSetupTexts t;
  t.startFeeder = Text(Edit(Field::StartFeeder));
  t.endFeeder = Text(Edit(Field::EndFeeder));
  t.volt = Text(Edit(Field::Volt));
  t.amps = Text(Edit(Field::Amps));
  t.temp1 = Text(Edit(Field::Temp1));
  t.temp2 = Text(Edit(Field::Temp2));
  // A value that its field cannot hold is never sent cut to fit; the texts
  // stay for the operator to correct.
  SetupField refused = SetupField::StartFeeder;
  const std::optional<std::array<uint16_t, 8>> block = CalibrationSetupBlock(t, &refused);
  if (!block) {
    QString label = QString::fromLatin1(SetupFieldLabel(refused));
    if (model_ == BenchModel::k7460Phases) label.replace(QStringLiteral("Feeder"), QStringLiteral("Chip"));
    kdw::ShowMessage(QStringLiteral("\"%1\" does not fit its field: nothing was written.").arg(label), this);
    return;
  }
  Push(CalibrationWriteRequest(model_, *block));
}

void CCalibrationBenchPage::OnCalibrationCommand(BenchCommand command) {
  Push(CalibrationCommandRequest(model_, command));
}

// The test report: the header values and the row count come from this page's
// own device (its settings caches), the rows from this page's grid. The
// workbook is a copy of the template in the current folder; once written it
// goes to the desktop to be opened.
void CCalibrationBenchPage::OnCalibrationReport() {
  // One report at a time from a page: REPORT waits for the one being written.
  if (device_ < 0 || device_ >= kMaxDevices || reportThread_.joinable()) return;
  std::error_code ec;
  const std::string folder = std::filesystem::current_path(ec).string();
  const bool is7240 = model_ == BenchModel::k7240;
  const FrameState& frame = Frame();

  ReportJob job;
  job.model = model_;
  job.date = FormatReportDate(kdw::GetLocalTime());
  const ReportValues defaults = is7240 ? ReportDefaults7240(frame.MainSettingsCache7240[device_], folder)
                                       : ReportDefaults7460(frame.MainSettingsCache[device_], folder);
  std::unique_ptr<CCalibrationReportDialog> dialog;
  if (is7240)
    dialog = std::make_unique<CDlgSettingORVA7240_BRAL_Sheet_CAL_REPORT>(defaults, this);
  else
    dialog = std::make_unique<CDlgSettingORVA7460_BRAL_Sheet_CAL_REPORT>(defaults, this);
  if (kdw::RunReportDialog(*dialog) != QDialog::Accepted) return;
  job.values = dialog->Values();
  dialog.reset();

  job.rows = is7240 ? ReportRowCount7240(frame.MainSettingsCache7240[device_][0])
                    : ReportRowCount7460(frame.MainSettingsCache[device_][2]);
  // The grid as it shows now: the writing runs on its own thread and never
  // touches a widget.
  auto rows = std::make_shared<std::vector<std::array<std::string, 7>>>(size_t(std::max(job.rows, 0)));
  for (int gridRow = 1; gridRow <= job.rows && gridRow < grid_->GetRowCount(); ++gridRow)
    for (int c = 0; c < 7; ++c) (*rows)[size_t(gridRow - 1)][size_t(c)] = grid_->GetItemText(gridRow, c).toStdString();
  job.rowTexts = [rows](int gridRow) {
    return gridRow >= 1 && gridRow <= int(rows->size()) ? (*rows)[size_t(gridRow - 1)] : std::array<std::string, 7>{};
  };

  if (report_) report_->setEnabled(false);
  reportThread_ = std::thread([this, job = std::move(job)] {
    std::string error;
    const ReportOutcome outcome = WriteCalibrationReport(job, &error);
    // Back on the window's thread; dropped if the page is gone by then.
    QMetaObject::invokeMethod(
        this, [this, outcome, error, newFile = job.values.newFile] { FinishReport(int(outcome), error, newFile); },
        Qt::QueuedConnection);
  });
}

void CCalibrationBenchPage::FinishReport(int outcome, const std::string& error, const std::string& newFile) {
  if (reportThread_.joinable()) reportThread_.join();
  if (report_) report_->setEnabled(true);
  // The fixed text, then which file and why.
  switch (ReportOutcome(outcome)) {
    case ReportOutcome::CopyFailed:
      kdw::ShowMessage(QString::fromUtf8(kReportCopyFailed) + u'\n' + QString::fromStdString(error), this);
      return;
    case ReportOutcome::OpenFailed:
      kdw::ShowMessage(QString::fromUtf8(kReportOpenFailed) + u'\n' + QString::fromStdString(error), this);
      return;
    case ReportOutcome::Written:
      break;
  }
  if (!kdw::OpenWithDesktop(QString::fromStdString(newFile)))
    kdw::ShowMessage(QString::fromUtf8(kReportOpenFailed) + u'\n' + QString::fromStdString(newFile) +
                         QStringLiteral(": the desktop could not open it; the report is saved"),
                     this);
}

void CCalibrationBenchPage::OnWriteMacSerial() {
  if (model_ != BenchModel::k7460) return;
  // A field left as shown sends the copy it shows.
  if (Edit(Field::Mac)->text() == macShown_ && !kdw::CopyWasRead(macHeld_, device_, {{kMacFirst, 2}}, this)) return;
  if (Edit(Field::Serial)->text() == serialShown_ &&
      !kdw::CopyWasRead(serialHeld_, device_, {{kSerialFirst, 2}}, this))
    return;
  const auto words = ParseMacSerial(Text(Edit(Field::Mac)), Text(Edit(Field::Serial)));
  // A MAC address that is not four numbers 0..255, or a serial number that is
  // not a 32-bit hexadecimal number, is never written.
  if (!words) {
    kdw::ShowMessage(QStringLiteral("Control Fail"), this);
    return;
  }
  Push(MacSerialRequest(*words));
}
