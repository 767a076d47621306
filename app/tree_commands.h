#pragma once
// The device tree's per-device commands: the context menu of each model and
// what each command does on the SelectedDevice (link, settings files, relay
// log-on, meter commands, administrator login).
#include <cstdint>
#include <functional>
#include <vector>

#include <QString>

#include "comm/request_queue.h"

class QMenu;
class QWidget;

// Command ids of the context menus.
enum TreeCommandId : int {
  kCmdConnect = 32777,
  kCmdDisconnect = 32778,
  kCmdConnectSetup = 32779,
  kCmdReset7460 = 32790,
  kCmdRomSave7460 = 32791,
  kCmdLogin = 32794,
  kCmdLogoff = 32795,
  kCmdChangePassword = 32796,
  kCmdSystemInfo = 32801,
  kCmdSdRead7460 = 32805,
  kCmdDemandClear = 32809,
  kCmdDoOn = 32811,
  kCmdDoOff = 32812,
  kCmdAdminLogin = 32813,
  kCmdWriteCsv7460 = 32821,
  kCmdReadCsv7460 = 32822,
  kCmdReadSettingFile = 32823,
  kCmdWriteSettingFile = 32824,
  kCmdReset7240 = 32826,
  kCmdRomSave7240 = 32827,
  kCmdSdSave7240 = 32828,
  kCmdSdRead7240 = 32829,
  kCmdWhClear7240 = 32830,
  kCmdEventClear7240 = 32831,
  kCmdLedOn = 32838,
  kCmdLedOff = 32839,
  kCmdReadCsv7240 = 32840,
  kCmdWriteCsv7240 = 32841,
  kCmdSdSave7460 = 32844,
  kCmdSdSave7472 = 32845,
  kCmdWhClear7472 = 32846,
  kCmdWhClear7460 = 32847,
  kCmdEventClear7460 = 32848,
  kCmdEventClear7472 = 32849,
};

// Context menu resources: 204 relays (and unknown types), 209 7460, 210 7240,
// 211 7472.
int DeviceCommandMenuId(int deviceType);

// One line of a context menu: a command, a separator (id 0, no text) or a
// submenu (id 0, text, children).
struct TreeMenuEntry {
  QString text;
  int id = 0;
  std::vector<TreeMenuEntry> children;
  bool IsSeparator() const { return id == 0 && text.isEmpty(); }
};
// The entries of the menu of a DeviceType, in order.
const std::vector<TreeMenuEntry>& DeviceCommandMenuEntries(int deviceType);
// A QMenu with those entries; each action's data() is its command id.
QMenu* BuildDeviceCommandMenu(int deviceType, QWidget* parent);

// Access codes of the protected commands and the administrator login.
// 0 no match, 1 "QWPR5826", 2 "MERIDOCTAVLUS38", 3 "TOLVE1867"; the entry is
// compared after conversion to upper case, whole string.
int MatchAccessCode(const QString& entry);

// The DB-write unlock that every meter-changing 7460/7472 command sends first.
DeviceRequest MakeDbWriteUnlockRequest();
// A data word in wire order (high byte first in memory).
uint16_t WireWord(uint16_t value);

// How the commands ask the operator for values. By default the dialogs run
// modally; tests install their own answers. Each returns false for Cancel.
struct DeviceCommandPrompts {
  // CDlgPassword with the given caption; `password` is 0 on entry.
  std::function<bool(const QString& caption, int& password, QWidget* owner)> password;
  // CDlgLoginAdmin; `code` is empty on entry.
  std::function<bool(QString& code, QWidget* owner)> accessCode;
  // The 8620 system information box.
  std::function<void(QWidget* owner)> systemInfo;
};
// Replaces the prompts (an empty member keeps the default); returns the old.
DeviceCommandPrompts SetDeviceCommandPrompts(DeviceCommandPrompts prompts);

// Connect and DisConnect go to the main frame's device workers, Connect
// Setup to the link-settings dialog that its owner installs here (until then
// it does nothing). Tests install their own.
struct LinkCommands {
  std::function<void(int device)> connect;
  std::function<void(int device)> disconnect;
  std::function<void(int device, QWidget* owner)> connectSetup;
};
LinkCommands SetLinkCommands(LinkCommands commands);

// Runs a command of the context menus on the SelectedDevice. False when the
// id is not a tree command.
bool RunDeviceCommand(int commandId, QWidget* owner);

// The administrator login: AccessLevel 1 or 2 for the two admin codes, 0 and
// "Login Password Fail" for anything else, nothing on Cancel.
void RunAdminLogin(QWidget* owner);
