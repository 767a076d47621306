#pragma once
// The "COM SETTING" dialogs of a device's link and scan settings, one
// variant per kind of device, and the tree's Connect Setup command that runs
// them. OK copies the settings into the device list and saves it; a running
// worker keeps its settings until the device is next connected.
#include <functional>
#include <vector>

#include "controls/widgets/screen_fit.h"
#include <QString>

#include "platform/serial_port_list.h"

class QButtonGroup;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace kdw {

// What the three variants share: the controls and the rules of Serial, LAN,
// Default and OK. The variants differ in the Modbus Mode and View Mode
// combos they show.
class LinkSettingsDialog : public CScreenDialog {
  Q_OBJECT

 public:
  enum Variant { kPlain, kMeter7460, kMeter7240 };
  // Baud combo entries: the first 14 baud indexes.
  static constexpr int kBaudEntries = 14;

  // The settings, shown in and read back from the controls.
  int UnitId = 1;
  int LinkType = 0;       // 0 Serial, 1 LAN
  int ComPort = 0;        // n of "COM n"; the caller sets it
  int BaudIndex = 9;      // 38400
  int DataBits = 1;       // 0 seven, 1 eight
  int Parity = 0;         // 0 none, 1 even, 2 odd
  int StopBits = 0;       // 0 one, 1 two
  QString IpAddress = QStringLiteral("127.0.0.1");
  int TcpPort = 502;
  int ModbusMode = 0;     // 7460 and 7240 variants
  int ViewMode = 0;       // 7240 variant
  int PresentPorts[100] = {};
  int ScanPeriod = 0;     // seconds; the caller sets it
  int ScanDelay = 0;      // milliseconds; the caller sets it

  Variant DialogVariant() const { return variant_; }

  // Where the port list comes from (tests point these at folders of their
  // own); "" and "/dev" by default.
  void SetPortFolders(const std::string& portsDir, const std::string& devDir);

  // Lists the ports: PresentPorts and the port combo's entries.
  void EnumSerialPorts();
  // The dialog's initialisation (run when it is first shown).
  void OnInitDialog();
  void OnSerial();
  void OnLan();
  void OnDefault();
  // Takes the port, checks and reads the controls; ends with OK when they hold
  // valid numbers.
  void OnOK();
  void OnCancel() { reject(); }

  // Members into the controls, and back (false with a message when an entry
  // is not valid; `quiet` reads what is valid and says nothing).
  void ShowMembers();
  bool ReadControls(bool quiet = false);

  // Controls, for the caller and tests.
  QLineEdit* UnitIdEdit() const { return unitId_; }
  QRadioButton* SerialRadio() const { return serial_; }
  QRadioButton* LanRadio() const { return lan_; }
  QComboBox* PortCombo() const { return portCombo_; }
  QComboBox* BaudCombo() const { return baudCombo_; }
  QLineEdit* IpEdit() const { return ip_; }
  QLineEdit* TcpPortEdit() const { return tcpPort_; }
  QComboBox* ModbusModeCombo() const { return modbusMode_; }  // null in the plain variant
  QComboBox* ViewModeCombo() const { return viewMode_; }      // null unless 7240
  QLineEdit* ScanPeriodEdit() const { return scanPeriod_; }
  QLineEdit* ScanDelayEdit() const { return scanDelay_; }
  QRadioButton* DataBitsRadio(int i) const { return dataBits_[i]; }
  QRadioButton* ParityRadio(int i) const { return parity_[i]; }
  QRadioButton* StopBitsRadio(int i) const { return stopBits_[i]; }
  QPushButton* DefaultButton() const { return default_; }
  QPushButton* OkButton() const { return ok_; }
  QPushButton* CancelButton() const { return cancel_; }

 protected:
  explicit LinkSettingsDialog(Variant variant, QWidget* parent);
  void showEvent(QShowEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void EnableForLinkType();

  Variant variant_;
  bool initialised_ = false;
  std::string portsDir_;
  std::string devDir_ = "/dev";
  std::vector<SerialPortEntry> ports_;

  QLineEdit* unitId_;
  QRadioButton* serial_;
  QRadioButton* lan_;
  QComboBox* portCombo_;
  QComboBox* baudCombo_;
  QRadioButton* dataBits_[2];
  QRadioButton* parity_[3];
  QRadioButton* stopBits_[2];
  QLineEdit* ip_;
  QLineEdit* tcpPort_;
  QComboBox* modbusMode_ = nullptr;
  QComboBox* viewMode_ = nullptr;
  QLineEdit* scanPeriod_;
  QLineEdit* scanDelay_;
  QPushButton* default_;
  QPushButton* ok_;
  QPushButton* cancel_;
};

}  // namespace kdw

// Relays (DeviceType 0, 1) and any other type.
class CDlgSingleComSetting : public kdw::LinkSettingsDialog {
  Q_OBJECT
 public:
  explicit CDlgSingleComSetting(QWidget* parent = nullptr) : LinkSettingsDialog(kPlain, parent) {}
};

// The 7460 and 7472 meters (DeviceType 2, 4): with Modbus Mode.
class CDlgSingleComSetting_7460 : public kdw::LinkSettingsDialog {
  Q_OBJECT
 public:
  explicit CDlgSingleComSetting_7460(QWidget* parent = nullptr) : LinkSettingsDialog(kMeter7460, parent) {}
};

// The 7240 meter (DeviceType 3): with Modbus Mode and View Mode.
class CDlgSingleComSetting_7240 : public kdw::LinkSettingsDialog {
  Q_OBJECT
 public:
  explicit CDlgSingleComSetting_7240(QWidget* parent = nullptr) : LinkSettingsDialog(kMeter7240, parent) {}
};

namespace kdw {

// Runs a link dialog and returns its result (QDialog::Accepted or Rejected).
// By default exec(); tests install their own to work the controls.
using LinkDialogRunner = std::function<int(LinkSettingsDialog& dialog)>;
LinkDialogRunner SetLinkDialogRunner(LinkDialogRunner runner);

}  // namespace kdw

// Connect Setup for a device (0..99): the variant of its DeviceType, filled
// from its DeviceConfig row; OK copies the settings back and saves the list.
// Settings that point the device at another link (link type, COM port, IP
// address and TCP port, unit id) make it another device for the program:
// the main frame forgets what was read over the old link (see
// CMainFrame::FollowLinkChange) and the workers restart on the new link.
void OnConnectSetup(int device, QWidget* owner);
