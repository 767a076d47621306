// The device tree's context menus and the requests each command queues.
#include <QMenu>

#include <cstring>
#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "app/tree_commands.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/queue_takes_any_time.h"

namespace {

// What a request must hold; value < 0: no data word expected.
struct Expected {
  uint16_t kind, address, count, code, tag;
  long value;
};

const Expected kUnlock{110, 121, 1, 11, 0, 0x7683};

// The value of a wire-order data word.
uint16_t FromWire(uint16_t word) {
  uint8_t b[2];
  std::memcpy(b, &word, 2);
  return uint16_t(b[0] << 8 | b[1]);
}

std::vector<DeviceRequest> Drain(int device) {
  std::vector<DeviceRequest> out;
  DeviceRequest r;
  for (int i = 0; i < 200 && PopDeviceRequest(device, r) == 1; ++i) out.push_back(r);
  return out;
}

void ExpectRequests(const std::vector<DeviceRequest>& got, const std::vector<Expected>& want,
                    const std::string& what) {
  ASSERT_EQ(got.size(), want.size()) << what;
  for (size_t i = 0; i < want.size(); ++i) {
    SCOPED_TRACE(what + " request " + std::to_string(i));
    EXPECT_EQ(got[i].RequestKind, want[i].kind);
    EXPECT_EQ(got[i].address, want[i].address);
    EXPECT_EQ(got[i].count, want[i].count);
    EXPECT_EQ(got[i].ReplyMessageCode, want[i].code);
    EXPECT_EQ(got[i].ReplyTag, want[i].tag);
    if (want[i].value >= 0) {
      EXPECT_EQ(FromWire(got[i].data[0]), uint16_t(want[i].value));
      // High byte first in memory.
      const auto* bytes = reinterpret_cast<const uint8_t*>(got[i].data);
      EXPECT_EQ(bytes[0], uint8_t(want[i].value >> 8));
    } else {
      EXPECT_EQ(got[i].data[0], 0);
    }
  }
}

class TreeCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    InitAllQueuesAndRings();
    Frame().Reset();
    Devices().Reset();
    // Devices 0..4 of types 0..4; device 80 a 7460 (beyond the reply flags).
    Devices().DeviceCount = 5;
    for (int i = 0; i < 5; ++i) {
      Devices().Rows[i].Name = "Dev" + std::to_string(i + 1);
      Devices().Rows[i].DeviceType = i;
    }
    Devices().Rows[80].DeviceType = 2;
    oldPrompts = SetDeviceCommandPrompts(DeviceCommandPrompts{
        [this](const QString& caption, int& password, QWidget*) {
          passwordCaptions.push_back(caption);
          if (!passwordAnswer) return false;
          password = *passwordAnswer;
          return true;
        },
        [this](QString& code, QWidget*) {
          ++codeDialogs;
          if (!codeAnswer) return false;
          code = *codeAnswer;
          return true;
        },
        [this](QWidget*) { ++systemInfoShown; }});
  }
  void TearDown() override {
    SetDeviceCommandPrompts(oldPrompts);
    InitAllQueuesAndRings();
    Frame().Reset();
    Devices().Reset();
  }
  std::vector<DeviceRequest> Run(int device, int id) {
    Frame().SelectedDevice = device;
    EXPECT_TRUE(RunDeviceCommand(id, nullptr));
    return Drain(device);
  }

  // No worker holds a link and no device stands in the list: the commands'
  // requests are queued to be read back.
  kdw::test::QueueTakesAnyTime anyTime{true};
  kdw::test::MessageRecorder messages;
  DeviceCommandPrompts oldPrompts;
  std::optional<int> passwordAnswer = 1234;
  std::optional<QString> codeAnswer = QStringLiteral("QWPR5826");
  std::vector<QString> passwordCaptions;
  int codeDialogs = 0;
  int systemInfoShown = 0;
};

struct MeterCase {
  int device;               // 2 7460, 3 7240, 4 7472
  int id;
  const char* confirmText;  // null: no confirmation
  const char* confirmTitle;
  bool accessCode;
  std::vector<Expected> requests;
};

const std::vector<MeterCase>& MeterCases() {
  static const std::vector<MeterCase> cases = [] {
    std::vector<MeterCase> c;
    // The 7460 and 7472 commands: the unlock, then the command word.
    struct Cmd {
      int id7460, id7472;
      const char *text, *title;
      bool code;
      uint16_t address;
    };
    const Cmd meter[] = {
        {32790, 32790, "Are you sure want to Reset?", "Reset", false, 1430},
        {32791, 32791, "Are you sure want to ROM Save?", "ROM Save", false, 1320},
        {32805, 32805, "Are you sure want to SD Memory Read?", "SD Memory Read", false, 169},
        {32844, 32845, "Are you sure want to SD Memory Save?", "SM Save", true, 170},
        {32847, 32846, "Are you sure want to WH Clear?", "WH Clear", true, 171},
        {32848, 32849, "Are you sure want to Event Reset?", "Event Reset", true, 173},
        {32809, 32809, "Are you sure want to Demand Clear?", "Demand Clear", false, 120},
    };
    for (const Cmd& m : meter) {
      const Expected command{110, m.address, 1, 2, 0, 0x7683};
      c.push_back({2, m.id7460, m.text, m.title, m.code, {kUnlock, command}});
      c.push_back({4, m.id7472, m.text, m.title, m.code, {kUnlock, command}});
    }
    // DO ON / DO OFF: coil 0, no data, ReplyTag 0 (also for device 80).
    for (int device : {2, 4, 80}) {
      c.push_back({device, 32811, "Are you sure want to Do On?", "DO ON", false, {{111, 0, 1, 2, 0, -1}}});
      c.push_back({device, 32812, "Are you sure want to Do Off?", "DO OFF", false, {{120, 0, 1, 2, 0, -1}}});
    }
    // 7240: kind 119, no unlock.
    c.push_back({3, 32826, "Are you sure want to Reset?", "Reset", false, {{119, 24530, 1, 2, 0, 1}}});
    c.push_back({3, 32827, "Are you sure want to ROM Save?", "ROM Save", false, {{119, 24531, 1, 2, 0, 1}}});
    c.push_back({3, 32829, "Are you sure want to SD Memory Read?", "SD Memory Read", false, {{119, 20054, 1, 2, 0, 0x7683}}});
    c.push_back({3, 32828, "Are you sure want to SD Memory Save?", "SM Save", true, {{119, 20055, 1, 2, 0, 0x7683}}});
    c.push_back({3, 32830, "Are you sure want to WH Clear?", "WH Clear", true, {{119, 20060, 1, 2, 0, 0x7683}}});
    c.push_back({3, 32831, "Are you sure want to Event Reset?", "Event Reset", true, {{119, 20062, 1, 2, 0, 0x7683}}});
    c.push_back({3, 32838, nullptr, nullptr, false, {{119, 24529, 1, 2, 0, 1}}});
    c.push_back({3, 32839, nullptr, nullptr, false, {{119, 24529, 1, 2, 0, 0}}});
    return c;
  }();
  return cases;
}

std::string Name(const MeterCase& c) {
  return "device " + std::to_string(c.device) + " command " + std::to_string(c.id);
}

TEST_F(TreeCommandsTest, EveryMeterCommandQueuesItsRequestsAfterItsQuestions) {
  for (const MeterCase& c : MeterCases()) {
    messages.texts.clear();
    messages.titles.clear();
    codeDialogs = 0;
    messages.answerYes = true;
    codeAnswer = QStringLiteral("qwpr5826");   // upper-cased before the compare
    ExpectRequests(Run(c.device, c.id), c.requests, Name(c));
    EXPECT_EQ(codeDialogs, c.accessCode ? 1 : 0) << Name(c);
    if (c.confirmText) {
      ASSERT_EQ(messages.texts.size(), 1) << Name(c);
      EXPECT_EQ(messages.texts[0], QString::fromLatin1(c.confirmText)) << Name(c);
      EXPECT_EQ(messages.titles[0], QString::fromLatin1(c.confirmTitle)) << Name(c);
    } else {
      EXPECT_TRUE(messages.texts.isEmpty()) << Name(c);
    }
    // Nothing else reached any other device.
    for (int d = 0; d < kMaxDevices; ++d) EXPECT_EQ(PendingRequestCount(d), 0) << Name(c);
  }
}

TEST_F(TreeCommandsTest, NoCancelAndWrongCodesSendNothing) {
  for (const MeterCase& c : MeterCases()) {
    if (!c.confirmText) continue;
    // No in the confirmation.
    messages.texts.clear();
    messages.answerYes = false;
    codeAnswer = QStringLiteral("QWPR5826");
    EXPECT_TRUE(Run(c.device, c.id).empty()) << Name(c);
    EXPECT_EQ(messages.texts.size(), 1) << Name(c);   // only the question
    messages.answerYes = true;
    if (!c.accessCode) continue;
    // Cancel in the code dialog: no question, no message.
    messages.texts.clear();
    codeAnswer.reset();
    EXPECT_TRUE(Run(c.device, c.id).empty()) << Name(c);
    EXPECT_TRUE(messages.texts.isEmpty()) << Name(c);
    // Wrong codes: "Password Fail", no question.
    for (const char* wrong : {"", "QWPR5827", "QWPR5826 ", "XQWPR5826"}) {
      messages.texts.clear();
      codeAnswer = QString::fromLatin1(wrong);
      EXPECT_TRUE(Run(c.device, c.id).empty()) << Name(c) << " code " << wrong;
      EXPECT_EQ(messages.texts, QStringList{"Password Fail"}) << Name(c) << " code " << wrong;
    }
  }
}

TEST_F(TreeCommandsTest, AllThreeAccessCodesOpenTheProtectedCommands) {
  for (const char* code : {"QWPR5826", "meridoctavlus38", "Tolve1867"}) {
    codeAnswer = QString::fromLatin1(code);
    ExpectRequests(Run(2, kCmdWhClear7460), {kUnlock, {110, 171, 1, 2, 0, 0x7683}}, code);
  }
}

TEST_F(TreeCommandsTest, RelayCommands) {
  passwordAnswer = 4321;
  ExpectRequests(Run(1, kCmdLogin), {{113, 138, 1, 6, 0, 4321}}, "LOGIN");
  ExpectRequests(Run(0, kCmdChangePassword), {{113, 68, 1, 5, 0, 4321}}, "ChangePassword");
  EXPECT_EQ(passwordCaptions, (std::vector<QString>{"LogOn", "Password Write"}));
  EXPECT_TRUE(messages.texts.isEmpty());   // neither asks for confirmation

  ExpectRequests(Run(1, kCmdLogoff), {{113, 139, 1, 7, 0, 0xFFFF}}, "LOGOFF");
  EXPECT_EQ(messages.texts, QStringList{"Are you sure want to LogOff?"});
  EXPECT_EQ(messages.titles, QStringList{"LogOff"});

  messages.answerYes = false;
  EXPECT_TRUE(Run(1, kCmdLogoff).empty());
  passwordAnswer.reset();
  EXPECT_TRUE(Run(1, kCmdLogin).empty());
  EXPECT_TRUE(Run(1, kCmdChangePassword).empty());

  Run(1, kCmdSystemInfo);
  EXPECT_EQ(systemInfoShown, 1);
}

TEST_F(TreeCommandsTest, AdminLoginSetsTheAccessLevel) {
  struct Case {
    const char* code;
    int startLevel, level;
    bool fails;
  } cases[] = {
      {"QWPR5826", 0, 1, false},       {"qwpr5826", 2, 1, false},
      {"MERIDOCTAVLUS38", 0, 2, false}, {"TOLVE1867", 2, 0, true},
      {"nonsense", 1, 0, true},
  };
  for (const Case& c : cases) {
    Frame().AccessLevel = c.startLevel;
    messages.texts.clear();
    codeAnswer = QString::fromLatin1(c.code);
    Run(2, kCmdAdminLogin);
    EXPECT_EQ(Frame().AccessLevel, c.level) << c.code;
    EXPECT_EQ(messages.texts, c.fails ? QStringList{"Login Password Fail"} : QStringList{}) << c.code;
  }
  // Cancel changes nothing.
  Frame().AccessLevel = 2;
  codeAnswer.reset();
  Run(2, kCmdAdminLogin);
  EXPECT_EQ(Frame().AccessLevel, 2);
}

TEST_F(TreeCommandsTest, AFullQueueTakesNeitherTheUnlockNorTheCommand) {
  DeviceRequest filler;
  filler.RequestKind = 100;
  for (int i = 0; i < 99; ++i) ASSERT_EQ(PushDeviceRequest(2, filler), 0);
  Frame().SelectedDevice = 2;
  RunDeviceCommand(kCmdDemandClear, nullptr);
  EXPECT_EQ(PendingRequestCount(2), 99);
  ASSERT_EQ(messages.texts.size(), 2);   // the question, then the refusal
  EXPECT_EQ(messages.texts[1], "Control Fail");
  // With room for both, both go.
  DeviceRequest r;
  PopDeviceRequest(2, r);
  RunDeviceCommand(kCmdDemandClear, nullptr);
  EXPECT_EQ(PendingRequestCount(2), 100);
}

TEST_F(TreeCommandsTest, LinkCommandsGoToTheWorkerOwner) {
  std::vector<std::string> calls;
  LinkCommands old = SetLinkCommands(LinkCommands{
      [&](int d) { calls.push_back("connect " + std::to_string(d)); },
      [&](int d) { calls.push_back("disconnect " + std::to_string(d)); },
      [&](int d, QWidget*) { calls.push_back("setup " + std::to_string(d)); }});
  Frame().SelectedDevice = 3;
  RunDeviceCommand(kCmdConnect, nullptr);
  RunDeviceCommand(kCmdDisconnect, nullptr);
  RunDeviceCommand(kCmdConnectSetup, nullptr);
  SetLinkCommands(old);
  EXPECT_EQ(calls, (std::vector<std::string>{"disconnect 3", "connect 3", "disconnect 3", "setup 3"}));
  EXPECT_FALSE(RunDeviceCommand(12345, nullptr));
}

// The menus: texts and ids in order ("-" a separator, ">" a submenu).
QStringList Flatten(const std::vector<TreeMenuEntry>& entries) {
  QStringList out;
  for (const TreeMenuEntry& e : entries) {
    if (e.IsSeparator()) {
      out << "-";
    } else if (e.id == 0) {
      out << ">" + e.text;
      for (const QString& s : Flatten(e.children)) out << ">" + s;
    } else {
      out << QStringLiteral("%1 %2").arg(e.text).arg(e.id);
    }
  }
  return out;
}

TEST(TreeMenus, EachModelHasItsMenu) {
  EXPECT_EQ(DeviceCommandMenuId(0), 204);
  EXPECT_EQ(DeviceCommandMenuId(1), 204);
  EXPECT_EQ(DeviceCommandMenuId(7), 204);
  EXPECT_EQ(DeviceCommandMenuId(2), 209);
  EXPECT_EQ(DeviceCommandMenuId(3), 210);
  EXPECT_EQ(DeviceCommandMenuId(4), 211);

  EXPECT_EQ(Flatten(DeviceCommandMenuEntries(1)).join('|'),
            "LOGIN 32794|LOGOFF 32795|ChangePassword 32796|-|System Info 32801|-|&Connect 32777|"
            "&DisConnect 32778|-|Read Setting File 32823|Write Setting File 32824|-|"
            "Connect &Setup 32779");
  EXPECT_EQ(Flatten(DeviceCommandMenuEntries(2)).join('|'),
            "&Connect 32777|&DisConnect 32778|-|&Connect Setup 32779|-|Reset 32790|RomSave 32791|-|"
            "SD Memory Read 32805|SD Memory Save 32844|-|WH Clear 32847|Event Clear 32848|"
            "DEMAND Clear 32809|-|>DO Control|>DO ON 32811|>DO OFF 32812|-|"
            "Read Setting File (CSV) 32822|Write Setting File (CSV) 32821|-|Admin Login 32813");
  EXPECT_EQ(Flatten(DeviceCommandMenuEntries(4)).join('|'),
            "&Connect 32777|&DisConnect 32778|-|&Connect Setup 32779|-|Reset 32790|RomSave 32791|-|"
            "SD Memory Read 32805|SD Memory Save 32845|-|WH Clear 32846|Event Clear 32849|"
            "DEMAND Clear 32809|-|>DO Control|>DO ON 32811|>DO OFF 32812|-|"
            "Read Setting File (CSV) 32822|Write Setting File (CSV) 32821|-|Admin Login 32813");
  EXPECT_EQ(Flatten(DeviceCommandMenuEntries(3)).join('|'),
            "&Connect 32777|&DisConnect 32778|-|&Connect Setup 32779|-|Reset 32826|RomSave 32827|-|"
            "SD Memory Read 32829|SD Memory Save 32828|-|WH Clear 32830|Event Clear 32831|-|"
            "LED ON 32838|LED OFF 32839|-|Read Setting File (CSV) 32840|"
            "Write Setting File (CSV) 32841|-|Admin Login 32813");

  kdw::test::EnsureQApplication();
  std::unique_ptr<QMenu> menu(BuildDeviceCommandMenu(2, nullptr));
  QList<int> ids;
  for (QAction* a : menu->actions()) {
    if (a->menu())
      for (QAction* sub : a->menu()->actions()) ids << sub->data().toInt();
    else if (!a->isSeparator())
      ids << a->data().toInt();
  }
  EXPECT_EQ(ids, (QList<int>{32777, 32778, 32779, 32790, 32791, 32805, 32844, 32847, 32848, 32809,
                             32811, 32812, 32822, 32821, 32813}));
}

}  // namespace
