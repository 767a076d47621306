#include "app/link_dialogs.h"

#include <climits>
#include <memory>

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include "app/device_list_file.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "comm/device_list.h"

namespace kdw {
namespace {

const char* const kBaudTexts[LinkSettingsDialog::kBaudEntries] = {
    "110", "300", "600", "1200", "2400", "4800", "9600",
    "14400", "19200", "38400", "56000", "57600", "115200", "128000"};

LinkDialogRunner& Runner() {
  static LinkDialogRunner runner;
  return runner;
}

// A whole number in [low, high] from an edit, or a message and false.
bool ReadInt(QLineEdit* edit, int low, int high, int& value, bool quiet, QWidget* owner) {
  bool ok = false;
  const qlonglong n = edit->text().trimmed().toLongLong(&ok);
  if (ok && n >= low && n <= high) {
    value = static_cast<int>(n);
    return true;
  }
  if (!quiet) {
    ShowMessage(ok ? QStringLiteral("Please enter an integer between %1 and %2.").arg(low).arg(high)
                   : QStringLiteral("Please enter an integer."),
                owner);
    edit->setFocus();
    edit->selectAll();
  }
  return false;
}

// Four numbers 0..255 separated by full stops.
bool IsDottedAddress(const QString& text) {
  const QStringList parts = text.trimmed().split(QLatin1Char('.'));
  if (parts.size() != 4) return false;
  for (const QString& part : parts) {
    bool ok = false;
    const int n = part.trimmed().toInt(&ok);
    if (!ok || n < 0 || n > 255 || part.trimmed().isEmpty()) return false;
  }
  return true;
}

QString NormalisedAddress(const QString& text) {
  QStringList parts = text.trimmed().split(QLatin1Char('.'));
  for (QString& part : parts) part = QString::number(part.trimmed().toInt());
  return parts.join(QLatin1Char('.'));
}

}  // namespace

LinkSettingsDialog::LinkSettingsDialog(Variant variant, QWidget* parent)
    : CScreenDialog(parent), variant_(variant) {
  setWindowTitle(QStringLiteral("COM SETTING"));

  unitId_ = new QLineEdit(this);
  serial_ = new QRadioButton(QStringLiteral("Serial"), this);
  lan_ = new QRadioButton(QStringLiteral("LAN"), this);
  auto* linkGroup = new QButtonGroup(this);
  linkGroup->addButton(serial_, 0);
  linkGroup->addButton(lan_, 1);
  connect(serial_, &QRadioButton::clicked, this, &LinkSettingsDialog::OnSerial);
  connect(lan_, &QRadioButton::clicked, this, &LinkSettingsDialog::OnLan);

  portCombo_ = new QComboBox(this);
  baudCombo_ = new QComboBox(this);
  for (const char* text : kBaudTexts) baudCombo_->addItem(QString::fromLatin1(text));

  // Data bits, parity and stop bits are shown but cannot be changed here.
  auto makeGroup = [this](std::initializer_list<const char*> texts, QRadioButton** buttons) {
    auto* group = new QButtonGroup(this);
    int i = 0;
    for (const char* text : texts) {
      buttons[i] = new QRadioButton(QString::fromLatin1(text), this);
      buttons[i]->setEnabled(false);
      group->addButton(buttons[i], i);
      ++i;
    }
  };
  makeGroup({"7 Bits", "8 Bits"}, dataBits_);
  makeGroup({"None", "Even", "Odd"}, parity_);
  makeGroup({"1 Stop Bit", "2 Stop Bits"}, stopBits_);

  ip_ = new QLineEdit(this);
  tcpPort_ = new QLineEdit(this);
  scanPeriod_ = new QLineEdit(this);
  scanDelay_ = new QLineEdit(this);
  if (variant_ != kPlain) {
    modbusMode_ = new QComboBox(this);
    modbusMode_->addItems({QStringLiteral("Standard"), QStringLiteral("NonStandard")});
  }
  if (variant_ == kMeter7240) {
    viewMode_ = new QComboBox(this);
    viewMode_->addItems({QStringLiteral("Full"), QStringLiteral("Simple")});
  }

  default_ = new QPushButton(QStringLiteral("Default"), this);
  ok_ = new QPushButton(QStringLiteral("OK"), this);
  cancel_ = new QPushButton(QStringLiteral("CANCEL"), this);
  for (QPushButton* b : {default_, ok_, cancel_}) {
    b->setAutoDefault(false);
    b->setDefault(false);
  }
  connect(default_, &QPushButton::clicked, this, &LinkSettingsDialog::OnDefault);
  connect(ok_, &QPushButton::clicked, this, &LinkSettingsDialog::OnOK);
  connect(cancel_, &QPushButton::clicked, this, &LinkSettingsDialog::OnCancel);

  // Layout.
  auto* top = new QGridLayout;
  int row = 0;
  top->addWidget(new QLabel(QStringLiteral("ModBus ID"), this), row, 0);
  top->addWidget(unitId_, row++, 1);
  auto* linkRow = new QHBoxLayout;
  linkRow->addWidget(serial_);
  linkRow->addWidget(lan_);
  top->addLayout(linkRow, row++, 0, 1, 2);
  if (modbusMode_) {
    top->addWidget(new QLabel(QStringLiteral("Modbus Mode"), this), row, 0);
    top->addWidget(modbusMode_, row++, 1);
  }
  if (viewMode_) {
    top->addWidget(new QLabel(QStringLiteral("View Mode"), this), row, 0);
    top->addWidget(viewMode_, row++, 1);
  }

  auto* serialBox = new QGroupBox(QStringLiteral("Serial"), this);
  auto* serialGrid = new QGridLayout(serialBox);
  serialGrid->addWidget(new QLabel(QStringLiteral("Port"), serialBox), 0, 0);
  serialGrid->addWidget(portCombo_, 0, 1, 1, 3);
  serialGrid->addWidget(new QLabel(QStringLiteral("Baudrate"), serialBox), 1, 0);
  serialGrid->addWidget(baudCombo_, 1, 1, 1, 3);
  serialGrid->addWidget(dataBits_[0], 2, 1);
  serialGrid->addWidget(dataBits_[1], 2, 2);
  serialGrid->addWidget(parity_[0], 3, 1);
  serialGrid->addWidget(parity_[1], 3, 2);
  serialGrid->addWidget(parity_[2], 3, 3);
  serialGrid->addWidget(stopBits_[0], 4, 1);
  serialGrid->addWidget(stopBits_[1], 4, 2);

  auto* lanBox = new QGroupBox(QStringLiteral("LAN"), this);
  auto* lanGrid = new QGridLayout(lanBox);
  lanGrid->addWidget(new QLabel(QStringLiteral("IP Address"), lanBox), 0, 0);
  lanGrid->addWidget(ip_, 0, 1);
  lanGrid->addWidget(new QLabel(QStringLiteral("Port"), lanBox), 1, 0);
  lanGrid->addWidget(tcpPort_, 1, 1);

  auto* scan = new QGridLayout;
  scan->addWidget(new QLabel(QStringLiteral("Scan Period"), this), 0, 0);
  scan->addWidget(scanPeriod_, 0, 1);
  scan->addWidget(new QLabel(QStringLiteral("sec"), this), 0, 2);
  scan->addWidget(new QLabel(QStringLiteral("Scan Delay"), this), 1, 0);
  scan->addWidget(scanDelay_, 1, 1);
  scan->addWidget(new QLabel(QStringLiteral("ms"), this), 1, 2);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(default_);
  buttons->addStretch(1);
  buttons->addWidget(ok_);
  buttons->addWidget(cancel_);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(serialBox);
  layout->addWidget(lanBox);
  layout->addLayout(scan);
  layout->addLayout(buttons);
}

void LinkSettingsDialog::SetPortFolders(const std::string& portsDir, const std::string& devDir) {
  portsDir_ = portsDir;
  devDir_ = devDir;
}

void LinkSettingsDialog::EnumSerialPorts() {
  for (int& present : PresentPorts) present = 0;
  ports_ = ListSerialPorts(portsDir_, devDir_);
  for (const SerialPortEntry& port : ports_)
    if (port.number >= 0 && port.number < 100) PresentPorts[port.number] = 1;
}

void LinkSettingsDialog::OnInitDialog() {
  initialised_ = true;
  EnumSerialPorts();
  portCombo_->clear();
  auto* model = qobject_cast<QStandardItemModel*>(portCombo_->model());
  int first = -1;
  int chosen = -1;
  for (const SerialPortEntry& port : ports_) {
    const QString path = QString::fromStdString(port.path);
    if (port.number >= 0) {
      portCombo_->addItem(QStringLiteral("COM%1").arg(port.number), port.number);
      portCombo_->setItemData(portCombo_->count() - 1, path, Qt::ToolTipRole);
      if (first < 0) first = portCombo_->count() - 1;
      if (port.number == ComPort && chosen < 0) chosen = portCombo_->count() - 1;
    } else {
      // Usable once a COM link in the ports folder points to it.
      portCombo_->addItem(QStringLiteral("%1 (no COM link)").arg(path), -1);
      if (model) model->item(portCombo_->count() - 1)->setEnabled(false);
    }
  }
  portCombo_->setCurrentIndex(chosen >= 0 ? chosen : first);
  ShowMembers();
  EnableForLinkType();
}

void LinkSettingsDialog::showEvent(QShowEvent* event) {
  if (!initialised_) OnInitDialog();
  QDialog::showEvent(event);
}

// Enter does not press OK; Esc cancels as in every dialog.
void LinkSettingsDialog::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
    event->accept();
    return;
  }
  QDialog::keyPressEvent(event);
}

void LinkSettingsDialog::EnableForLinkType() {
  const bool lan = LinkType == 1;
  ip_->setEnabled(lan);
  tcpPort_->setEnabled(lan);
  portCombo_->setEnabled(!lan);
  baudCombo_->setEnabled(!lan);
}

void LinkSettingsDialog::ShowMembers() {
  unitId_->setText(QString::number(UnitId));
  serial_->setChecked(LinkType != 1);
  lan_->setChecked(LinkType == 1);
  baudCombo_->setCurrentIndex(BaudIndex >= 0 && BaudIndex < kBaudEntries ? BaudIndex : -1);
  if (DataBits >= 0 && DataBits < 2) dataBits_[DataBits]->setChecked(true);
  if (Parity >= 0 && Parity < 3) parity_[Parity]->setChecked(true);
  if (StopBits >= 0 && StopBits < 2) stopBits_[StopBits]->setChecked(true);
  ip_->setText(IpAddress);
  tcpPort_->setText(QString::number(TcpPort));
  if (modbusMode_) modbusMode_->setCurrentIndex(ModbusMode == 0 || ModbusMode == 1 ? ModbusMode : -1);
  if (viewMode_) viewMode_->setCurrentIndex(ViewMode == 0 || ViewMode == 1 ? ViewMode : -1);
  scanPeriod_->setText(QString::number(ScanPeriod));
  scanDelay_->setText(QString::number(ScanDelay));
}

bool LinkSettingsDialog::ReadControls(bool quiet) {
  // Entries are checked in the order of the dialog; the first that is not
  // valid stops the reading with a message (quiet: it keeps its member and
  // the rest is read).
  bool ok = true;
  auto readInt = [&](QLineEdit* edit, int low, int high, int& member) {
    int value = 0;
    if (ReadInt(edit, low, high, value, quiet, this)) {
      member = value;
      return true;
    }
    ok = false;
    return quiet;
  };
  if (!readInt(unitId_, 0, 255, UnitId)) return false;
  LinkType = lan_->isChecked() ? 1 : 0;
  if (baudCombo_->currentIndex() >= 0) BaudIndex = baudCombo_->currentIndex();
  for (int i = 0; i < 2; ++i)
    if (dataBits_[i]->isChecked()) DataBits = i;
  for (int i = 0; i < 3; ++i)
    if (parity_[i]->isChecked()) Parity = i;
  for (int i = 0; i < 2; ++i)
    if (stopBits_[i]->isChecked()) StopBits = i;
  if (IsDottedAddress(ip_->text())) {
    IpAddress = NormalisedAddress(ip_->text());
  } else {
    ok = false;
    if (!quiet) {
      ShowMessage(QStringLiteral("Please enter an IP address of four numbers 0..255."), this);
      ip_->setFocus();
      return false;
    }
  }
  if (!readInt(tcpPort_, 0, 65535, TcpPort)) return false;
  if (modbusMode_ && modbusMode_->currentIndex() >= 0) ModbusMode = modbusMode_->currentIndex();
  if (viewMode_ && viewMode_->currentIndex() >= 0) ViewMode = viewMode_->currentIndex();
  if (!readInt(scanPeriod_, 0, INT_MAX, ScanPeriod)) return false;
  if (!readInt(scanDelay_, 0, INT_MAX, ScanDelay)) return false;
  return ok;
}

void LinkSettingsDialog::OnSerial() {
  LinkType = 0;
  EnableForLinkType();
}

void LinkSettingsDialog::OnLan() {
  ReadControls(true);
  LinkType = 1;
  EnableForLinkType();
  ShowMembers();
}

void LinkSettingsDialog::OnDefault() {
  ReadControls(true);  // what Default leaves alone keeps what was typed
  UnitId = 0;
  BaudIndex = 9;
  DataBits = 1;
  Parity = 0;
  StopBits = 0;
  IpAddress = QStringLiteral("127.0.0.1");
  TcpPort = 502;
  if (variant_ != kPlain) ModbusMode = 0;
  if (variant_ == kMeter7240) ViewMode = 0;
  ShowMembers();
  EnableForLinkType();
}

void LinkSettingsDialog::OnOK() {
  const int number = portCombo_->currentIndex() >= 0 ? portCombo_->currentData().toInt() : -1;
  ComPort = number >= 0 ? number : 1;
  if (!ReadControls(false)) return;
  accept();
}

LinkDialogRunner SetLinkDialogRunner(LinkDialogRunner runner) {
  LinkDialogRunner previous = Runner();
  Runner() = std::move(runner);
  return previous;
}

}  // namespace kdw

void OnConnectSetup(int device, QWidget* owner) {
  if (device < 0 || device >= kDeviceRows) return;
  DeviceList& list = Devices();
  DeviceConfig& row = list.Rows[device];

  std::unique_ptr<kdw::LinkSettingsDialog> dialog;
  switch (row.DeviceType) {
    case 3: dialog = std::make_unique<CDlgSingleComSetting_7240>(owner); break;
    case 2:
    case 4: dialog = std::make_unique<CDlgSingleComSetting_7460>(owner); break;
    default: dialog = std::make_unique<CDlgSingleComSetting>(owner); break;
  }
  kdw::LinkSettingsDialog& d = *dialog;
  d.UnitId = row.UnitId;
  d.LinkType = row.LinkType;
  d.ComPort = row.ComPort;
  d.BaudIndex = row.BaudIndex;
  d.DataBits = row.DataBits;
  d.Parity = row.Parity;
  d.StopBits = row.StopBits;
  d.IpAddress = QString::fromStdString(row.IpAddress);
  d.TcpPort = row.TcpPort;
  d.ScanPeriod = row.ScanPeriod;
  d.ScanDelay = row.ScanDelay;
  d.ModbusMode = row.ModbusMode;
  d.ViewMode = row.ViewMode;

  const kdw::LinkDialogRunner& run = kdw::Runner();
  const int result = run ? run(d) : d.exec();
  if (result != QDialog::Accepted) return;
  KeyDevices(list);   // each device known by its key while its row changes
  const DeviceList before = list;

  row.UnitId = d.UnitId;
  row.LinkType = d.LinkType;
  row.ComPort = d.ComPort;
  row.BaudIndex = d.BaudIndex;
  row.DataBits = d.DataBits;
  row.Parity = d.Parity;
  row.StopBits = d.StopBits;
  // The address keeps its bytes as read unless the operator changed it.
  if (d.IpAddress != QString::fromStdString(row.IpAddress)) row.IpAddress = d.IpAddress.toStdString();
  row.TcpPort = d.TcpPort;
  row.ScanPeriod = d.ScanPeriod;
  row.ScanDelay = d.ScanDelay;
  switch (d.DialogVariant()) {
    case kdw::LinkSettingsDialog::kMeter7240:
      row.ModbusMode = d.ModbusMode;
      row.ViewMode = d.ViewMode;
      break;
    case kdw::LinkSettingsDialog::kMeter7460:
      row.ModbusMode = d.ModbusMode;
      row.ViewMode = 0;
      break;
    case kdw::LinkSettingsDialog::kPlain:
      row.ModbusMode = 0;
      row.ViewMode = 0;
      break;
  }
  kdw::SaveDevicesAndTell(owner);
  // Another link is another device: nothing read over the old one counts.
  if (device < list.RowsInUse() && !SameDevice(before.Rows[device], row))
    if (CMainFrame* frame = GetMainFrame()) frame->FollowLinkChange(device, before);
}
