#include "app/tree_commands.h"

#include <cstring>

#include <QMenu>

#include "app/data_file_commands.h"
#include "app/device_dialogs.h"
#include "app/main_frame.h"
#include "app/message_box.h"
#include "app/shell_dialogs.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/worker_control.h"

namespace {

constexpr uint16_t kUnlockWord = 0x7683;
constexpr uint16_t kRelayLogoffWord = 0xFFFF;

// --- menus -------------------------------------------------------------------

TreeMenuEntry Item(const char* text, int id) { return TreeMenuEntry{QString::fromLatin1(text), id, {}}; }
TreeMenuEntry Separator() { return TreeMenuEntry{}; }

std::vector<TreeMenuEntry> MeterMenu(int sdSave, int whClear, int eventClear) {
  return {Item("&Connect", kCmdConnect),
          Item("&DisConnect", kCmdDisconnect),
          Separator(),
          Item("&Connect Setup", kCmdConnectSetup),
          Separator(),
          Item("Reset", kCmdReset7460),
          Item("RomSave", kCmdRomSave7460),
          Separator(),
          Item("SD Memory Read", kCmdSdRead7460),
          Item("SD Memory Save", sdSave),
          Separator(),
          Item("WH Clear", whClear),
          Item("Event Clear", eventClear),
          Item("DEMAND Clear", kCmdDemandClear),
          Separator(),
          TreeMenuEntry{QStringLiteral("DO Control"), 0,
                        {Item("DO ON", kCmdDoOn), Item("DO OFF", kCmdDoOff)}},
          Separator(),
          Item("Read Setting File (CSV)", kCmdReadCsv7460),
          Item("Write Setting File (CSV)", kCmdWriteCsv7460),
          Separator(),
          Item("Admin Login", kCmdAdminLogin)};
}

void AddEntries(QMenu* menu, const std::vector<TreeMenuEntry>& entries) {
  for (const TreeMenuEntry& e : entries) {
    if (e.IsSeparator()) {
      menu->addSeparator();
    } else if (e.id == 0) {
      AddEntries(menu->addMenu(e.text), e.children);
    } else {
      menu->addAction(e.text)->setData(e.id);
    }
  }
}

// --- prompts and link commands -----------------------------------------------

DeviceCommandPrompts& Prompts() {
  static DeviceCommandPrompts prompts;
  return prompts;
}

LinkCommands& Links() {
  static LinkCommands links;
  return links;
}

CommWorkerControl* FrameWorkers() {
  CMainFrame* frame = GetMainFrame();
  return frame ? frame->Workers() : nullptr;
}

// Connect and disconnect go to the main frame's workers unless other link
// commands were installed.
void Connect(int device) {
  if (Links().connect) {
    Links().connect(device);
  } else if (CommWorkerControl* workers = FrameWorkers()) {
    workers->ConnectSelectedDevice(device);
  }
}

void Disconnect(int device) {
  if (Links().disconnect) {
    Links().disconnect(device);
  } else if (CommWorkerControl* workers = FrameWorkers()) {
    workers->DisconnectSelectedDevice(device);
  }
}

bool AskPassword(const QString& caption, int& password, QWidget* owner) {
  password = 0;
  if (Prompts().password) return Prompts().password(caption, password, owner);
  CDlgPassword dialog(owner);
  dialog.password = 0;
  dialog.caption = caption;
  if (dialog.exec() != QDialog::Accepted) return false;
  password = dialog.password;
  return true;
}

bool AskAccessCode(QString& code, QWidget* owner) {
  code.clear();
  if (Prompts().accessCode) return Prompts().accessCode(code, owner);
  CDlgLoginAdmin dialog(owner);
  if (dialog.exec() != QDialog::Accepted) return false;
  code = dialog.Code;
  return true;
}

// --- requests ----------------------------------------------------------------

DeviceRequest Request(uint16_t kind, uint16_t address, uint16_t code, uint16_t tag) {
  DeviceRequest r;
  r.RequestKind = kind;
  r.address = address;
  r.count = 1;
  r.ReplyMessageCode = code;
  r.ReplyTag = tag;
  return r;
}

DeviceRequest WordRequest(uint16_t kind, uint16_t address, uint16_t code, uint16_t value) {
  DeviceRequest r = Request(kind, address, code, 0);
  r.data[0] = WireWord(value);
  return r;
}

// Pushes the requests of one command on the device's queue, all or none: an
// unlock without its command (or a command without its unlock) is never sent.
// A command the queue refuses (the device is not connected, or the queue is
// full) shows "Control Fail" at once.
void PushCommand(int device, std::initializer_list<DeviceRequest> requests, QWidget* owner) {
  if (!PushDeviceRequests(device, requests)) kdw::ShowMessage(QStringLiteral("Control Fail"), owner);
}

// A meter command of the context menus.
struct MeterCommand {
  int ids[2];               // menu ids (the 7472 menu has its own for some)
  const char* confirmText;  // null: sent at once
  const char* confirmTitle;
  bool accessCode;          // asks for an access code first
  bool unlock;              // the DB-write unlock goes first
  DeviceRequest request;
};

const std::vector<MeterCommand>& MeterCommands() {
  static const std::vector<MeterCommand> commands = {
      // 7460 and 7472.
      {{kCmdReset7460, 0}, "Are you sure want to Reset?", "Reset", false, true,
       WordRequest(kReqWriteMultiple, 1430, kResultControlSuccess, kUnlockWord)},
      {{kCmdRomSave7460, 0}, "Are you sure want to ROM Save?", "ROM Save", false, true,
       WordRequest(kReqWriteMultiple, 1320, kResultControlSuccess, kUnlockWord)},
      {{kCmdSdRead7460, 0}, "Are you sure want to SD Memory Read?", "SD Memory Read", false, true,
       WordRequest(kReqWriteMultiple, 169, kResultControlSuccess, kUnlockWord)},
      {{kCmdSdSave7460, kCmdSdSave7472}, "Are you sure want to SD Memory Save?", "SM Save", true,
       true, WordRequest(kReqWriteMultiple, 170, kResultControlSuccess, kUnlockWord)},
      {{kCmdWhClear7460, kCmdWhClear7472}, "Are you sure want to WH Clear?", "WH Clear", true, true,
       WordRequest(kReqWriteMultiple, 171, kResultControlSuccess, kUnlockWord)},
      {{kCmdEventClear7460, kCmdEventClear7472}, "Are you sure want to Event Reset?",
       "Event Reset", true, true, WordRequest(kReqWriteMultiple, 173, kResultControlSuccess, kUnlockWord)},
      {{kCmdDemandClear, 0}, "Are you sure want to Demand Clear?", "Demand Clear", false, true,
       WordRequest(kReqWriteMultiple, 120, kResultControlSuccess, kUnlockWord)},
      // Coil 0 on and off; the reply carries tag 0 (a device index would
      // reach past the 70 reply flags of devices 70..99).
      {{kCmdDoOn, 0}, "Are you sure want to Do On?", "DO ON", false, false,
       Request(kReqCoilOn, 0, kResultControlSuccess, 0)},
      {{kCmdDoOff, 0}, "Are you sure want to Do Off?", "DO OFF", false, false,
       Request(kReqCoilOff, 0, kResultControlSuccess, 0)},
      // 7240: RequestKind 119 sends addresses of 10000 and more less 10000.
      {{kCmdReset7240, 0}, "Are you sure want to Reset?", "Reset", false, false,
       WordRequest(kReqWriteMultiple10k, 24530, kResultControlSuccess, 0x0001)},
      {{kCmdRomSave7240, 0}, "Are you sure want to ROM Save?", "ROM Save", false, false,
       WordRequest(kReqWriteMultiple10k, 24531, kResultControlSuccess, 0x0001)},
      {{kCmdSdRead7240, 0}, "Are you sure want to SD Memory Read?", "SD Memory Read", false, false,
       WordRequest(kReqWriteMultiple10k, 20054, kResultControlSuccess, kUnlockWord)},
      {{kCmdSdSave7240, 0}, "Are you sure want to SD Memory Save?", "SM Save", true, false,
       WordRequest(kReqWriteMultiple10k, 20055, kResultControlSuccess, kUnlockWord)},
      {{kCmdWhClear7240, 0}, "Are you sure want to WH Clear?", "WH Clear", true, false,
       WordRequest(kReqWriteMultiple10k, 20060, kResultControlSuccess, kUnlockWord)},
      {{kCmdEventClear7240, 0}, "Are you sure want to Event Reset?", "Event Reset", true, false,
       WordRequest(kReqWriteMultiple10k, 20062, kResultControlSuccess, kUnlockWord)},
      {{kCmdLedOn, 0}, nullptr, nullptr, false, false,
       WordRequest(kReqWriteMultiple10k, 24529, kResultControlSuccess, 0x0001)},
      {{kCmdLedOff, 0}, nullptr, nullptr, false, false,
       WordRequest(kReqWriteMultiple10k, 24529, kResultControlSuccess, 0x0000)},
  };
  return commands;
}

const MeterCommand* FindMeterCommand(int id) {
  for (const MeterCommand& c : MeterCommands())
    if (c.ids[0] == id || (c.ids[1] != 0 && c.ids[1] == id)) return &c;
  return nullptr;
}

void RunMeterCommand(const MeterCommand& c, QWidget* owner) {
  const int device = Frame().SelectedDevice;
  if (c.accessCode) {
    QString code;
    if (!AskAccessCode(code, owner)) return;
    if (MatchAccessCode(code) == 0) {
      kdw::ShowMessage(QStringLiteral("Password Fail"), owner);
      return;
    }
  }
  if (c.confirmText &&
      !kdw::AskYesNo(QString::fromLatin1(c.confirmText), QString::fromLatin1(c.confirmTitle), owner))
    return;
  if (c.unlock)
    PushCommand(device, {MakeDbWriteUnlockRequest(), c.request}, owner);
  else
    PushCommand(device, {c.request}, owner);
}

// --- relay commands ----------------------------------------------------------

void RunRelayLogin(QWidget* owner) {
  int password = 0;
  if (!AskPassword(QStringLiteral("LogOn"), password, owner)) return;
  PushCommand(Frame().SelectedDevice,
              {WordRequest(kReqWriteSingle, 138, kResultLoginOk, uint16_t(password))}, owner);
}

void RunRelayLogoff(QWidget* owner) {
  if (!kdw::AskYesNo(QStringLiteral("Are you sure want to LogOff?"), QStringLiteral("LogOff"), owner))
    return;
  PushCommand(Frame().SelectedDevice, {WordRequest(kReqWriteSingle, 139, kResultLogoutOk, kRelayLogoffWord)}, owner);
}

void RunChangePassword(QWidget* owner) {
  int password = 0;
  if (!AskPassword(QStringLiteral("Password Write"), password, owner)) return;
  PushCommand(Frame().SelectedDevice, {WordRequest(kReqWriteSingle, 68, kResultPasswordChangeSuccess, uint16_t(password))}, owner);
}

}  // namespace

uint16_t WireWord(uint16_t value) {
  const uint8_t bytes[2] = {uint8_t(value >> 8), uint8_t(value & 0xFF)};
  uint16_t word;
  std::memcpy(&word, bytes, 2);
  return word;
}

DeviceRequest MakeDbWriteUnlockRequest() {
  return WordRequest(kReqWriteMultiple, 121, kResultQuiet, kUnlockWord);
}

int DeviceCommandMenuId(int deviceType) {
  switch (deviceType) {
    case 2: return 209;
    case 3: return 210;
    case 4: return 211;
    default: return 204;
  }
}

const std::vector<TreeMenuEntry>& DeviceCommandMenuEntries(int deviceType) {
  static const std::vector<TreeMenuEntry> relay = {
      Item("LOGIN", kCmdLogin),
      Item("LOGOFF", kCmdLogoff),
      Item("ChangePassword", kCmdChangePassword),
      Separator(),
      Item("System Info", kCmdSystemInfo),
      Separator(),
      Item("&Connect", kCmdConnect),
      Item("&DisConnect", kCmdDisconnect),
      Separator(),
      Item("Read Setting File", kCmdReadSettingFile),
      Item("Write Setting File", kCmdWriteSettingFile),
      Separator(),
      Item("Connect &Setup", kCmdConnectSetup)};
  static const std::vector<TreeMenuEntry> meter7460 =
      MeterMenu(kCmdSdSave7460, kCmdWhClear7460, kCmdEventClear7460);
  static const std::vector<TreeMenuEntry> meter7472 =
      MeterMenu(kCmdSdSave7472, kCmdWhClear7472, kCmdEventClear7472);
  static const std::vector<TreeMenuEntry> meter7240 = {
      Item("&Connect", kCmdConnect),
      Item("&DisConnect", kCmdDisconnect),
      Separator(),
      Item("&Connect Setup", kCmdConnectSetup),
      Separator(),
      Item("Reset", kCmdReset7240),
      Item("RomSave", kCmdRomSave7240),
      Separator(),
      Item("SD Memory Read", kCmdSdRead7240),
      Item("SD Memory Save", kCmdSdSave7240),
      Separator(),
      Item("WH Clear", kCmdWhClear7240),
      Item("Event Clear", kCmdEventClear7240),
      Separator(),
      Item("LED ON", kCmdLedOn),
      Item("LED OFF", kCmdLedOff),
      Separator(),
      Item("Read Setting File (CSV)", kCmdReadCsv7240),
      Item("Write Setting File (CSV)", kCmdWriteCsv7240),
      Separator(),
      Item("Admin Login", kCmdAdminLogin)};
  switch (deviceType) {
    case 2: return meter7460;
    case 3: return meter7240;
    case 4: return meter7472;
    default: return relay;
  }
}

QMenu* BuildDeviceCommandMenu(int deviceType, QWidget* parent) {
  auto* menu = new QMenu(parent);
  AddEntries(menu, DeviceCommandMenuEntries(deviceType));
  return menu;
}

int MatchAccessCode(const QString& entry) {
  const QString upper = entry.toUpper();
  if (upper == QLatin1String("QWPR5826")) return 1;
  if (upper == QLatin1String("MERIDOCTAVLUS38")) return 2;
  if (upper == QLatin1String("TOLVE1867")) return 3;
  return 0;
}

DeviceCommandPrompts SetDeviceCommandPrompts(DeviceCommandPrompts prompts) {
  DeviceCommandPrompts old = Prompts();
  Prompts() = std::move(prompts);
  return old;
}

LinkCommands SetLinkCommands(LinkCommands commands) {
  LinkCommands old = Links();
  Links() = std::move(commands);
  return old;
}

void RunAdminLogin(QWidget* owner) {
  QString code;
  if (!AskAccessCode(code, owner)) return;
  const int match = MatchAccessCode(code);
  if (match == 1 || match == 2) {
    Frame().AccessLevel = match;
    return;
  }
  Frame().AccessLevel = 0;
  kdw::ShowMessage(QStringLiteral("Login Password Fail"), owner);
}

bool RunDeviceCommand(int commandId, QWidget* owner) {
  if (const MeterCommand* c = FindMeterCommand(commandId)) {
    RunMeterCommand(*c, owner);
    return true;
  }
  const int device = Frame().SelectedDevice;
  switch (commandId) {
    case kCmdConnect:
      Disconnect(device);
      Connect(device);
      return true;
    case kCmdDisconnect:
      Disconnect(device);
      return true;
    case kCmdConnectSetup:
      if (device >= 0 && Links().connectSetup) Links().connectSetup(device, owner);
      return true;
    case kCmdLogin: RunRelayLogin(owner); return true;
    case kCmdLogoff: RunRelayLogoff(owner); return true;
    case kCmdChangePassword: RunChangePassword(owner); return true;
    case kCmdSystemInfo:
      if (Prompts().systemInfo) {
        Prompts().systemInfo(owner);
      } else {
        CDLG_ORVA_8620_SYSTEM_INFO dialog(owner);
        dialog.exec();
      }
      return true;
    case kCmdReadSettingFile: ReadMotorSettingFile(); return true;
    case kCmdWriteSettingFile: WriteMotorSettingFile(); return true;
    case kCmdReadCsv7460: OnReadSettingsCsv7460(); return true;
    case kCmdWriteCsv7460: OnWriteSettingsCsv7460(); return true;
    case kCmdReadCsv7240: OnReadSettingsCsv7240(); return true;
    case kCmdWriteCsv7240: OnWriteSettingsCsv7240(); return true;
    case kCmdAdminLogin: RunAdminLogin(owner); return true;
    default: return false;
  }
}
