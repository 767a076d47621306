#include "app/shell_dialogs.h"

#include <algorithm>
#include <climits>

#include <QApplication>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>

#include "app/device_dialogs.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "controls/grid/GridFontFit.h"

namespace {

// Newest first: month / day / year, the version in brackets, the note.
const char* const kChangeHistory[] = {
    "12/01/2026 [1.0.3] Device status view follows the grid font size.\r\n",
    "11/14/2026 [1.0.2] Alarm banner stays on top of the pages.\r\n",
    "10/20/2026 [1.0.1] 7472 meter: SD memory save, WH clear and event clear.\r\n",
    "09/02/2026 [1.0.0] First release: 7240, 7460, 7472 meters, 8600 and 8620 relays.\r\n",
};

QHBoxLayout* ButtonRow(std::initializer_list<QPushButton*> buttons) {
  auto* row = new QHBoxLayout;
  row->addStretch();
  for (QPushButton* b : buttons) row->addWidget(b);
  return row;
}

}  // namespace

// --- About -------------------------------------------------------------------

CAboutHistory::CAboutHistory(QWidget* parent)
    : CScreenDialog(parent),
      version_(new QLabel(QStringLiteral("Vanto KDW Dedodud, Version 1.0.3"), this)),
      build_(new QLabel(this)),
      compatible_(new QLabel(this)),
      history_(new QPlainTextEdit(this)) {
  setWindowTitle(QStringLiteral("About Dedodud"));
  auto* icon = new QLabel(this);
  icon->setPixmap(style()->standardIcon(QStyle::SP_ComputerIcon).pixmap(32, 32));
  build_->setText(QStringLiteral("Compile Date & Time : %1 %2")
                      .arg(QLatin1String(__DATE__), QLatin1String(__TIME__)));
  build_->setTextFormat(Qt::PlainText);
  compatible_->setText(QString());
  history_->setReadOnly(true);
  history_->clear();
  QString history;
  for (const char* line : kChangeHistory) history += QString::fromLatin1(line);
  history_->setPlainText(history);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);

  auto* top = new QHBoxLayout;
  top->addWidget(icon, 0, Qt::AlignTop);
  auto* lines = new QVBoxLayout;
  lines->addWidget(version_);
  lines->addWidget(build_);
  top->addLayout(lines, 1);
  top->addWidget(ok, 0, Qt::AlignTop);
  auto* compatible = new QHBoxLayout;
  compatible->addWidget(new QLabel(QStringLiteral("Compatible Version"), this));
  compatible->addWidget(compatible_, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(history_, 1);
  layout->addLayout(compatible);
  resize(480, 320);
}

QString CAboutHistory::VersionLine() const { return version_->text(); }
QString CAboutHistory::BuildLine() const { return build_->text(); }
QString CAboutHistory::CompatibleVersion() const { return compatible_->text(); }
QString CAboutHistory::History() const { return history_->toPlainText(); }

// --- Device status overview --------------------------------------------------

CDlgORVA_Device_Status::CDlgORVA_Device_Status(QWidget* parent)
    : CScreenDialog(parent),
      grid_(new CGridCtrl(this)),
      fontModel_(new QPushButton(this)),
      timer_(new QTimer(this)) {
  setWindowTitle(QStringLiteral("Device Status View"));
  setModal(false);
  setAttribute(Qt::WA_QuitOnClose, false);
  fontModel_->hide();

  grid_->SetRowCount(101);
  grid_->SetColumnCount(5);
  grid_->SetFixedRowCount(1);
  grid_->SetFixedColumnCount(1);
  grid_->SetWholeRowSelection(false);
  grid_->SetFixedBackColour(kdw::RGB(255, 201, 14));
  static const char* const kHeaders[] = {"DeviceName", "DeviceStatus", "Alarm", "DiagnosisStatus",
                                         "Login"};
  for (int c = 0; c < 5; ++c) grid_->SetItemText(0, c, QString::fromLatin1(kHeaders[c]));
  for (int r = 1; r <= 100; ++r)
    for (int c = 0; c < 5; ++c) grid_->SetItemState(r, c, grid_->GetItemState(r, c) | kdw::GVIS_READONLY);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(grid_);
  FollowDeviceList();

  ApplyColours();
  connect(timer_, &QTimer::timeout, this, [this] { OnTimer(kTimerColours); });
  timer_->start(1000);
}

void CDlgORVA_Device_Status::FollowDeviceList() {
  // The grid's font: the hidden button's font at the frame's font size.
  const DeviceList& list = Devices();
  QFont font = fontModel_->font();
  font.setPointSize(list.FontSize > 0 ? list.FontSize : 8);
  grid_->SetFont(font);
  for (int r = 1; r <= 100; ++r) {
    const std::string& name = list.Rows[r - 1].Name;
    grid_->SetItemText(r, 0, name.empty() ? QStringLiteral("Not Allocation") : QString::fromStdString(name));
  }
  // Every column 100 pixels, or as wide as its heading and the longest name
  // in the grid's font; rows as tall as a line of it. The names stay fixed
  // at the left as the grid scrolls sideways: they take at most half the
  // screen's width, a longer name showing whole in its cell's tip.
  grid_->AutoSize();
  for (int c = 0; c < 5; ++c) {
    grid_->SetColumnWidth(c, 100);
    kdw::FitColumnToTexts(*grid_, c);
  }
  if (const QScreen* s = screen()) {
    const int heading = kdw::CellTextWidth(*grid_, *grid_->GetCell(0, 0), grid_->GetItemText(0, 0));
    const int names = std::max(heading, s->availableGeometry().width() / 2);
    grid_->SetColumnWidth(0, std::min(grid_->GetColumnWidth(0), names));
  }
  kdw::FitRowsToFont(*grid_);
  grid_->UpdateScrollBars();
  grid_->InvalidateGrid();
  // Wide enough for every column where the screen allows (the dialog keeps
  // within the screen; the grid scrolls the rest).
  resize(std::max(520, kdw::WidthForColumns(*grid_)), 420);
}

void CDlgORVA_Device_Status::setVisible(bool visible) {
  // Opened again: the font size and the names the list has now (a font
  // size change, a device renamed while it was hidden).
  if (visible && isHidden() && testAttribute(Qt::WA_WState_ExplicitShowHide)) FollowDeviceList();
  CScreenDialog::setVisible(visible);
}

void CDlgORVA_Device_Status::OnTimer(int id) {
  if (id == kTimerColours) ApplyColours();
}

void CDlgORVA_Device_Status::ApplyColours() {
  constexpr kdw::COLORREF kGreen = kdw::RGB(0, 255, 0);
  constexpr kdw::COLORREF kRed = kdw::RGB(255, 0, 0);
  constexpr kdw::COLORREF kWhite = kdw::RGB(255, 255, 255);
  const DeviceList& list = Devices();
  const FrameState& state = Frame();
  for (int r = 1; r <= 100; ++r) {
    const int d = r - 1;
    const DeviceConfig& row = list.Rows[d];
    const bool relay = !row.Name.empty() && row.DeviceType != 2 && row.DeviceType != 3 &&
                       row.DeviceType != 4;
    kdw::COLORREF colours[4] = {kWhite, kWhite, kWhite, kWhite};
    if (relay) {
      colours[0] = DeviceLinkState[d].load() == 1 ? kGreen : kRed;
      colours[1] = state.MotorAlarmFlag[d] == 1 ? kRed : kGreen;
      colours[2] = state.MotorDiagnosisFlag[d] == 1 ? kGreen : kRed;
      colours[3] = state.MotorLoginFlag[d] == 1 ? kGreen : kRed;
    }
    for (int c = 1; c <= 4; ++c) grid_->SetItemBackColour(r, c, colours[c - 1]);
  }
  // The cells are drawn on the grid's viewport: updating the grid widget
  // itself would only redraw its frame.
  grid_->InvalidateGrid();
}

void CDlgORVA_Device_Status::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter ||
      event->key() == Qt::Key_Escape) {
    event->accept();   // swallowed
    return;
  }
  CScreenDialog::keyPressEvent(event);
}

void CDlgORVA_Device_Status::accept() { hide(); }
void CDlgORVA_Device_Status::reject() { hide(); }

// --- 8620 system information -------------------------------------------------

CDLG_ORVA_8620_SYSTEM_INFO::CDLG_ORVA_8620_SYSTEM_INFO(QWidget* parent) : CScreenDialog(parent) {
  setWindowTitle(QStringLiteral("System Info"));
  static const char* const kTexts[] = {"LTW HW Info", "LTW FW Info", "Product Info",
                                       "Version Info"};
  auto* grid = new QGridLayout;
  for (int i = 0; i < 4; ++i) {
    grid->addWidget(new QLabel(QString::fromLatin1(kTexts[i]), this), i, 0);
    info_[i] = new QLabel(QString::fromLatin1(kTexts[i]), this);
    grid->addWidget(info_[i], i, 1);
  }
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(grid);
  layout->addLayout(ButtonRow({ok}));
}

QStringList CDLG_ORVA_8620_SYSTEM_INFO::InfoTexts() const {
  QStringList texts;
  for (QLabel* label : info_) texts << label->text();
  return texts;
}

// --- Font size ---------------------------------------------------------------

CDlgFontSize::CDlgFontSize(QWidget* parent) : CScreenDialog(parent), edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Font Size"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgFontSize::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("FontSize"), this));
  row->addWidget(edit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(ButtonRow({ok, cancel}));
}

void CDlgFontSize::showEvent(QShowEvent* event) {
  edit_->setText(QString::number(Value));
  CScreenDialog::showEvent(event);
}

void CDlgFontSize::accept() {
  // The sizes the grids are made in; any other entry is refused with the
  // range, as the settings dialogs refuse theirs.
  if (!kdw::ExchangeIntFromEdit(edit_, Value, kMinFontSize, kMaxFontSize, this)) return;
  CScreenDialog::accept();
}

// --- Firmware upload port ----------------------------------------------------

CDlgFirmwareUpdatePort::CDlgFirmwareUpdatePort(QWidget* parent)
    : CScreenDialog(parent), edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Frimware Update"));
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancle"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgFirmwareUpdatePort::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Frimware Update Port"), this));
  row->addWidget(edit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(ButtonRow({ok, cancel}));
}

void CDlgFirmwareUpdatePort::showEvent(QShowEvent* event) {
  edit_->setText(QString::number(Port));
  CScreenDialog::showEvent(event);
}

void CDlgFirmwareUpdatePort::accept() {
  if (!kdw::ExchangeIntFromEdit(edit_, Port, INT_MIN, INT_MAX, this)) return;
  CScreenDialog::accept();
}

// --- Administrator access code -----------------------------------------------

CDlgLoginAdmin::CDlgLoginAdmin(QWidget* parent) : CScreenDialog(parent), edit_(new QLineEdit(this)) {
  setWindowTitle(QStringLiteral("Admin Login"));
  auto* ok = new QPushButton(QStringLiteral("Ok"), this);
  auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
  ok->setDefault(true);
  connect(ok, &QPushButton::clicked, this, &CDlgLoginAdmin::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
  auto* row = new QHBoxLayout;
  row->addWidget(new QLabel(QStringLiteral("Password :"), this));
  row->addWidget(edit_);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(row);
  layout->addLayout(ButtonRow({ok, cancel}));
}

void CDlgLoginAdmin::showEvent(QShowEvent* event) {
  edit_->setText(Code);
  edit_->setFocus();
  CScreenDialog::showEvent(event);
}

void CDlgLoginAdmin::accept() {
  Code = edit_->text();
  CScreenDialog::accept();
}
