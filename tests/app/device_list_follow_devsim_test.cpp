// When the device list changes under open pages (Device > Add/Remove, File >
// Config Read), each page, its queued requests, its register image, its
// trend folder and its traffic log follow the device to its new position;
// what belonged to a removed or changed device is closed, dropped or set
// aside, and said. Real workers against the simulator, each device on a
// unit of its own, so that the receiver of every frame is known.
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMdiSubWindow>
#include <QPointer>
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "app/child_frame.h"
#include "app/device_list_editor.h"
#include "app/device_tree.h"
#include "app/file_dialog.h"
#include "app/link_dialogs.h"
#include "app/menu_commands.h"
#include "comm/device_list.h"
#include "comm/worker_control.h"
#include "controls/grid/GridCtrl.h"
#include "comm/request_queue.h"
#include "datafiles/trend_log_thread.h"
#include "platform/clock.h"
#include "tests/comm/fast_clock.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/meter_status/dlg_status_all_orva7460_sheet.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_protection.h"
#include "views/trend/real_time_trend_view.h"

namespace {

constexpr int kWait = 20000;
constexpr int kStatusAll = 17;
constexpr int kSetup = 3;
constexpr int kSetup7460 = 31;
constexpr int kRealTimeTrend = 22;

bool Has(const std::vector<std::string>& writes, const std::string& item) {
  return std::find(writes.begin(), writes.end(), item) != writes.end();
}

QMdiSubWindow* FrameOf(QWidget* page) {
  for (QWidget* w = page; w; w = w->parentWidget())
    if (auto* sub = qobject_cast<QMdiSubWindow*>(w)) return sub;
  return nullptr;
}

// Rows of a month file: (all rows, rows of a relay).
std::pair<int, int> MonthRows(const QString& path) {
  sqlite3* db = nullptr;
  std::pair<int, int> rows{-1, -1};
  if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
    auto count = [db](const char* sql) {
      sqlite3_stmt* st = nullptr;
      int n = -1;
      if (sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        n = sqlite3_column_int(st, 0);
      sqlite3_finalize(st);
      return n;
    };
    rows = {count("SELECT COUNT(*) FROM orva"), count("SELECT COUNT(*) FROM orva WHERE Feeder = 100")};
  }
  sqlite3_close(db);
  return rows;
}

// The unit ids of the requests a traffic log holds: each request of these
// tests is one line "hh:mm:ss - TX :  <bytes>" of a Modbus TCP frame whose
// seventh byte is the unit id.
std::set<int> UnitsInLog(const QByteArray& text) {
  std::set<int> units;
  for (const QByteArray& line : text.split('\n')) {
    const int at = line.indexOf("TX : ");
    if (at < 0) continue;
    const QList<QByteArray> bytes = line.mid(at + 5).simplified().split(' ');
    bool ok = bytes.size() >= 8;
    const int unit = ok ? bytes[6].toInt(&ok, 16) : -1;
    // A whole frame on the line: its length field counts the bytes from the unit id on.
    if (ok && bytes[4].toInt(nullptr, 16) * 256 + bytes[5].toInt(nullptr, 16) == int(bytes.size()) - 6) units.insert(unit);
  }
  return units;
}

class DeviceListFollowDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    // Each meter's input register 0 tells it apart in the images.
    ASSERT_TRUE(sim.Set(1, "input", 0, 111));
    ASSERT_TRUE(sim.Set(3, "input", 0, 333));
    frame.EnterFolder();
    // Every device writes a traffic log.
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter X", 2}, {"Relay B", 0}, {"Meter C", 2}}, [](DeviceList& list) {
      for (int d = 0; d < 3; ++d) list.Rows[d].LogFileFlag = 1;
    })) << frame.Error();
    for (int d = 0; d < 3; ++d) Devices().Rows[d].TrendFlag = 1;
    ASSERT_TRUE(QTest::qWaitFor([] {
      return m_ORVA_Memory[0].Get(0) == 111 && m_ORVA_Memory[2].Get(0) == 333 && DeviceLinkState[1].load() == 1;
    }, kWait));
    // The meters' feeder counts as they report them: each minute of a meter
    // then has the same rows.
    ASSERT_TRUE(QTest::qWaitFor([] {
      for (int d : {0, 2})
        if (m_ORVA_Memory[d].Get(20122) == 0 || Frame().FeederCount[d] != m_ORVA_Memory[d].Get(20122)) return false;
      return true;
    }, kWait));
    previousDialogs_ = kdw::SetMenuDialogs({});
    previousFileDialog_ = kdw::SetFileDialogFunction({});
  }

  void TearDown() override {
    frame.Close();
    Devices().Reset();
    ChildFrameTitle.clear();
    kdw::SetMenuDialogs(std::move(previousDialogs_));
    kdw::SetFileDialogFunction(std::move(previousFileDialog_));
  }

  // Opens a page the way the tree does, titled as the tree titles it.
  template <class Page>
  Page* Open(int viewType, int device) {
    ChildFrameTitle = kdw::TreePageTitle(device, viewType);
    return frame.Open<Page>(viewType, device);
  }

  // Device > Add/Remove, with the real editor: `edit` presses its buttons.
  void EditList(const std::function<void(CDlgOrvaComSetting&)>& edit) {
    kdw::MenuDialogs dialogs;
    dialogs.deviceListEditor = [edit](QWidget* owner) {
      CDlgOrvaComSetting editor(owner);
      edit(editor);
      editor.OnOK();
      return editor.result() == QDialog::Accepted;
    };
    kdw::SetMenuDialogs(dialogs);
    frame->OnAddRemove();
  }

  // File > Config Read of a list saved by the test.
  void ReadList(const DeviceList& list) {
    const QString path = frame.Dir() + "/other.ini";
    DeviceList copy = list;
    ASSERT_TRUE(SaveDeviceList(path.toStdString(), copy));
    kdw::SetFileDialogFunction([path](const kdw::FileDialogRequest&) { return path; });
    frame->OnConfigRead();
  }

  // The relay's settings read (READ CONFIG), so that its page may write them.
  CDlgSettingSheetProtection* ReadRelaySettings(CDlgSettingLTW* setup) {
    CDlgSettingSheetProtection* protection = setup->ProtectionPage();
    EXPECT_EQ(sim.Command("history 2 clear"), "OK");
    protection->OnProtectionRead();
    EXPECT_TRUE(QTest::qWaitFor([&] {
      return (" " + sim.Command("history 2") + " ").find(" 3:69:45 ") != std::string::npos &&
             PendingRequestCount(1) == 0;
    }, kWait));
    QTest::qWait(1500);   // the reply stored, and the page's timer has taken it
    return protection;
  }

  void Tick() {
    kdw::SubmitTrendsForAllDevices(frame->TrendLogger());
    ASSERT_TRUE(frame->TrendLogger().WaitIdle(kWait));
  }

  QString Month(int number) const {
    const kdw::TrendTick tick = kdw::TrendTickAt(kdw::CurrentTime());
    return frame.Dir() + QString::fromStdString(kdw::TrendFilePath(number - 1, tick.year, tick.month).substr(1));
  }

  QStringList TrendFolders() const {
    return QDir(frame.Dir() + "/Trend").entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  }

  // The traffic log's files of device number `number` (1-based) of the day,
  // and those set aside; by name.
  QStringList LogFiles(int number) const {
    const QString prefix = QStringLiteral("%1_Log_").arg(number, 2, 10, QLatin1Char('0'));
    return QDir(frame.Dir() + "/Log").entryList({prefix + "*.txt"}, QDir::Files, QDir::Name);
  }
  QStringList DayLogFiles(int number) const {
    return LogFiles(number).filter(QRegularExpression("^\\d+_Log_\\d{8}\\.txt$"));
  }
  QByteArray LogText(const QString& name) const {
    QFile f(frame.Dir() + "/Log/" + name);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Whether each of the three devices has its log of the day, holding its
  // own requests.
  bool LogsBegun() const {
    for (int n : {1, 2, 3})
      if (DayLogFiles(n).size() != 1 || UnitsInLog(LogText(DayLogFiles(n)[0])) != std::set<int>{n}) return false;
    return true;
  }

  kdw::test::DevSim sim{{"1:7460", "2:8600", "3:7460", "4:8600"}};
  kdw::test::SimFrame frame;
  kdw::MenuDialogs previousDialogs_;
  kdw::FileDialogFunction previousFileDialog_;
};

TEST_F(DeviceListFollowDevsim, DeleteMovesPagesQueuesImagesAndTrendFolders) {
  auto* setup = Open<CDlgSettingLTW>(kSetup, 1);
  ASSERT_NE(setup, nullptr);
  CDlgSettingSheetProtection* protection = ReadRelaySettings(setup);
  auto* statusX = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 0);
  auto* statusC = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 2);
  ASSERT_TRUE(statusX && statusC);
  Tick();   // Trend/01 X, 02 B, 03 C

  // Requests still queued for Meter C when the list changes.
  DeviceRequest probe;
  probe.RequestKind = kReqReadHolding;
  probe.address = 7777;
  probe.count = 1;
  for (int i = 0; i < 60; ++i) ASSERT_EQ(PushDeviceRequest(2, probe), 0);
  frame.messages.texts.clear();
  EditList([](CDlgOrvaComSetting& editor) {
    editor.OnCellClick(1, CDlgOrvaComSetting::kColName);
    editor.OnDelete();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.texts.isEmpty(); }, kWait));

  // One message names the closed page and the device whose requests went.
  ASSERT_EQ(frame.messages.texts.size(), 1) << frame.messages.texts.join(" | ").toStdString();
  EXPECT_TRUE(frame.messages.texts[0].contains("Meter X_Status All"));
  EXPECT_TRUE(frame.messages.texts[0].contains("Meter C"));
  EXPECT_EQ(PendingRequestCount(1), 0);
  EXPECT_EQ(PendingRequestCount(2), 0);
  // No device stands at position 2 now: nothing is queued there.
  EXPECT_EQ(PushDeviceRequest(2, probe), -1);

  // The relay's page follows the relay, its title too; the meter's image
  // moved with it.
  EXPECT_EQ(setup->DeviceIndex(), 0);
  EXPECT_EQ(protection->DeviceIndex(), 0);
  EXPECT_EQ(FrameOf(setup)->windowTitle(), "Relay B_Setup");
  EXPECT_EQ(statusC->DeviceIndex(), 1);
  EXPECT_EQ(m_ORVA_Memory[1].Get(0), 333);
  // The tree finds Meter C's page at its new position.
  EXPECT_EQ(Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 1), statusC);

  // WRITE CONFIG reaches the relay, and only the relay.
  ASSERT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[0].load() == 1 && DeviceLinkState[1].load() == 1; }, kWait));
  for (int unit : {1, 2, 3}) ASSERT_EQ(sim.Command("history " + std::to_string(unit) + " clear"), "OK");
  frame.messages.texts.clear();
  protection->OnProtectionWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Has(sim.Fc16Writes(2), "16:69:45"); }, kWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return frame.messages.Count("Control Success") == 1; }, kWait));
  EXPECT_FALSE(Has(sim.Fc16Writes(3), "16:69:45")) << sim.Command("history 3");
  EXPECT_FALSE(Has(sim.Fc16Writes(1), "16:69:45")) << sim.Command("history 1");
  EXPECT_EQ(sim.Command("history 3").find("3:7777:1"), std::string::npos) << sim.Command("history 3");

  // The trend folders followed: the relay's month holds only relay rows,
  // Meter X's history is set aside under its name.
  Tick();
  const auto relay = MonthRows(Month(1));
  EXPECT_GT(relay.first, 0);
  EXPECT_EQ(relay.first, relay.second);
  const auto meterC = MonthRows(Month(2));
  EXPECT_GT(meterC.first, 0);
  EXPECT_EQ(meterC.second, 0);
  const QStringList folders = TrendFolders();
  EXPECT_FALSE(folders.contains("03")) << folders.join(", ").toStdString();
  EXPECT_EQ(folders.filter(QRegularExpression("^01 Meter X removed ")).size(), 1) << folders.join(", ").toStdString();
}

TEST_F(DeviceListFollowDevsim, RenameRetitlesEveryOpenPageOfTheDevice) {
  auto* setup = Open<CDlgSettingLTW>(kSetup, 1);
  auto* statusX = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 0);
  ASSERT_TRUE(setup && statusX);
  // The relay renamed in its own row, the meter before it kept.
  EditList([](CDlgOrvaComSetting& editor) {
    editor.Grid()->ApplyCellEdit(2, CDlgOrvaComSetting::kColName, "Relay Z");
  });
  ASSERT_EQ(Devices().Rows[1].Name, "Relay Z");
  EXPECT_EQ(setup->DeviceIndex(), 1);
  EXPECT_EQ(FrameOf(setup)->windowTitle(), "Relay Z_Setup");
  EXPECT_EQ(FrameOf(statusX)->windowTitle(), "Meter X_Status All");
}

TEST_F(DeviceListFollowDevsim, ConfigReadThatReordersAndChangesAModel) {
  auto* setup = Open<CDlgSettingLTW>(kSetup, 1);
  ASSERT_NE(setup, nullptr);
  auto* statusX = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 0);
  auto* statusC = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 2);
  ASSERT_TRUE(statusX && statusC);
  Tick();

  // Every device's traffic log of the day has begun.
  ASSERT_TRUE(QTest::qWaitFor([&] { return LogsBegun(); }, kWait));
  const QByteArray logOfX = LogText(DayLogFiles(1)[0]), logOfB = LogText(DayLogFiles(2)[0]),
                   logOfC = LogText(DayLogFiles(3)[0]);

  // The file: Meter C, Relay B now an 8620, Meter X.
  DeviceList read;
  read.DeviceCount = 3;
  read.Rows[0] = Devices().Rows[2];
  read.Rows[1] = Devices().Rows[1];
  read.Rows[1].DeviceType = 1;
  read.Rows[2] = Devices().Rows[0];
  frame.messages.texts.clear();
  ReadList(read);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.texts.isEmpty(); }, kWait));
  ASSERT_EQ(frame.messages.texts.size(), 1);
  EXPECT_TRUE(frame.messages.texts[0].contains("Relay B_Setup")) << frame.messages.texts[0].toStdString();

  // The meters' pages swapped places with their devices; the tree finds
  // each at its device's new position.
  EXPECT_EQ(statusC->DeviceIndex(), 0);
  EXPECT_EQ(statusX->DeviceIndex(), 2);
  EXPECT_EQ(FrameOf(statusC)->windowTitle(), "Meter C_Status All");
  EXPECT_EQ(Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 0), statusC);
  EXPECT_EQ(Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 2), statusX);
  EXPECT_EQ(m_ORVA_Memory[0].Get(0), 333);
  EXPECT_EQ(m_ORVA_Memory[2].Get(0), 111);

  // The months swapped too; the relay's history is set aside: the 8620 at
  // its number starts a month of its own.
  Tick();
  const auto first = MonthRows(Month(1));
  const auto third = MonthRows(Month(3));
  EXPECT_GT(first.first, 0);
  EXPECT_EQ(first.second, 0);
  EXPECT_GT(third.first, 0);
  EXPECT_EQ(third.second, 0);
  const auto second = MonthRows(Month(2));
  EXPECT_EQ(second.first, second.second);   // the 8620's one minute, no 8600 minute
  EXPECT_EQ(TrendFolders().filter(QRegularExpression("^02 Relay B removed ")).size(), 1)
      << TrendFolders().join(", ").toStdString();

  // The meters' traffic logs swapped with them and go on there; Relay B's
  // log is set aside under its name, and the 8620 starts a log of its own.
  // No log holds two devices' requests.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return DayLogFiles(1).size() == 1 && LogText(DayLogFiles(1)[0]).size() > logOfC.size() &&
           DayLogFiles(3).size() == 1 && LogText(DayLogFiles(3)[0]).size() > logOfX.size() &&
           DayLogFiles(2).size() == 1 && !UnitsInLog(LogText(DayLogFiles(2)[0])).empty();
  }, kWait)) << LogFiles(1).join(", ").toStdString();
  EXPECT_TRUE(LogText(DayLogFiles(1)[0]).startsWith(logOfC));
  EXPECT_EQ(UnitsInLog(LogText(DayLogFiles(1)[0])), std::set<int>{3});
  EXPECT_TRUE(LogText(DayLogFiles(3)[0]).startsWith(logOfX));
  EXPECT_EQ(UnitsInLog(LogText(DayLogFiles(3)[0])), std::set<int>{1});
  EXPECT_FALSE(LogText(DayLogFiles(2)[0]).startsWith(logOfB));
  EXPECT_EQ(UnitsInLog(LogText(DayLogFiles(2)[0])), (std::set<int>{2}));
  const QStringList asideB = LogFiles(2).filter(QRegularExpression("^02_Log_\\d{8} Relay B removed .*\\.txt$"));
  ASSERT_EQ(asideB.size(), 1) << LogFiles(2).join(", ").toStdString();
  EXPECT_TRUE(LogText(asideB[0]).startsWith(logOfB));
  EXPECT_EQ(UnitsInLog(LogText(asideB[0])), std::set<int>{2});
}

TEST_F(DeviceListFollowDevsim, AddAfterDeleteNeverSharesAPageQueueOrMonth) {
  auto* statusC = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 2);
  ASSERT_NE(statusC, nullptr);
  Tick();
  const int minuteOfC = MonthRows(Month(3)).first;
  ASSERT_GT(minuteOfC, 0);
  EditList([](CDlgOrvaComSetting& editor) {
    editor.OnCellClick(1, CDlgOrvaComSetting::kColName);
    editor.OnDelete();
  });
  // ADD gives a new device in the row Meter C left; the operator names it
  // "Meter C" too and has it log.
  EditList([](CDlgOrvaComSetting& editor) {
    editor.OnAdd();
    editor.Grid()->ApplyCellEdit(3, CDlgOrvaComSetting::kColName, "Meter C");
    editor.Grid()->ApplyCellEdit(3, CDlgOrvaComSetting::kColTrend, "Y");
  });
  ASSERT_EQ(Devices().RowsInUse(), 3);
  ASSERT_EQ(Devices().Rows[2].Name, "Meter C");
  EXPECT_EQ(Devices().Rows[2].TrendFlag, 1);
  EXPECT_EQ(statusC->DeviceIndex(), 1);

  // The new device gets a page of its own, and a queue of its own.
  auto* second = Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 2);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(second, statusC);
  EXPECT_EQ(second->DeviceIndex(), 2);
  EXPECT_EQ(Open<CDlgStatusAllORVA7460_Sheet>(kStatusAll, 1), statusC);

  // The first Meter C keeps its month; the second starts Trend/03 afresh.
  Tick();
  const auto first = MonthRows(Month(2));
  EXPECT_EQ(first.first, 2 * minuteOfC);
  EXPECT_EQ(first.second, 0);
  const auto added = MonthRows(Month(3));
  EXPECT_GT(added.first, 0);
  EXPECT_EQ(added.second, 0);
}

TEST_F(DeviceListFollowDevsim, AWriteCutShortByAListChangeSaysSo) {
  auto* sheet = Open<CSettingsSheet7460Base>(kSetup7460, 2);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] {
    return m_ORVA_Memory[2].Held(20120, 120) && m_ORVA_Memory[2].Held(20240, 1080);
  }, kWait));
  // Meter C answers each block after 270 ms; the list changes while its
  // Write is under way.
  ASSERT_EQ(sim.Command("history 3 clear"), "OK");
  ASSERT_EQ(sim.Command("delay 3 270"), "OK");
  frame.messages.texts.clear();
  sheet->MainPage()->OnMainSettingsWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.PageWrites(3).size() >= 3; }, kWait));
  EditList([](CDlgOrvaComSetting& editor) {
    editor.OnCellClick(1, CDlgOrvaComSetting::kColName);
    editor.OnDelete();
  });
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.texts.isEmpty(); }, kWait));

  // Said as cut short, with how much of it went out; never as "Not sent".
  const QString all = frame.messages.texts.join(" | ");
  const QRegularExpression told(
      "Control Fail: Meter C was left part-written, as the device list changed: "
      "(\\d+) of the (\\d+) requests of its Write were sent, the last (\\d+) were not sent");
  const QRegularExpressionMatch m = told.match(all);
  ASSERT_TRUE(m.hasMatch()) << all.toStdString();
  EXPECT_FALSE(all.contains("Not sent")) << all.toStdString();
  EXPECT_FALSE(all.contains("Control Success")) << all.toStdString();
  EXPECT_EQ(m.captured(2).toInt(), 12);
  EXPECT_EQ(m.captured(1).toInt() + m.captured(3).toInt(), 12);
  EXPECT_GT(m.captured(3).toInt(), 0);
  // The worker was stopped before the message was made: what it sent is all
  // the simulator ever gets, the block under way perhaps still on its way.
  const int sent = m.captured(1).toInt();
  EXPECT_TRUE(QTest::qWaitFor([&] { return int(sim.PageWrites(3).size()) >= sent; }, kWait));
  EXPECT_EQ(int(sim.PageWrites(3).size()), sent) << sim.Command("history 3");
  // The block in hand when the workers stopped is told by that line alone.
  EXPECT_EQ(frame.messages.texts.size(), 1) << frame.messages.texts.join(" | ").toStdString();
}

// The same for a device that keeps its position (another device is renamed):
// the rest of its Write is not sent when the workers start again, and the
// line tells how much of it went out.
TEST_F(DeviceListFollowDevsim, AWriteCutShortOnADeviceThatKeepsItsPlaceIsNotSentLater) {
  auto* sheet = Open<CSettingsSheet7460Base>(kSetup7460, 2);
  ASSERT_NE(sheet, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([] {
    return m_ORVA_Memory[2].Held(20120, 120) && m_ORVA_Memory[2].Held(20240, 1080);
  }, kWait));
  ASSERT_EQ(sim.Command("history 3 clear"), "OK");
  ASSERT_EQ(sim.Command("delay 3 270"), "OK");
  frame.messages.texts.clear();
  sheet->MainPage()->OnMainSettingsWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.PageWrites(3).size() >= 3; }, kWait));
  EditList([](CDlgOrvaComSetting& editor) {
    editor.Grid()->ApplyCellEdit(2, CDlgOrvaComSetting::kColName, "Relay Z");
  });
  ASSERT_EQ(Devices().Rows[1].Name, "Relay Z");
  ASSERT_EQ(sheet->DeviceIndex(), 2);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.texts.isEmpty(); }, kWait));

  const QString all = frame.messages.texts.join(" | ");
  const QRegularExpression told(
      "Control Fail: Meter C was left part-written, as the device list changed: "
      "(\\d+) of the (\\d+) requests of its Write were sent, the last (\\d+) were not sent");
  const QRegularExpressionMatch m = told.match(all);
  EXPECT_TRUE(m.hasMatch()) << all.toStdString();
  EXPECT_EQ(m.captured(2).toInt(), 12);
  EXPECT_EQ(m.captured(1).toInt() + m.captured(3).toInt(), 12);
  EXPECT_GT(m.captured(3).toInt(), 0);

  // The workers run again and Meter C answers at once: its poll goes on, and
  // none of the rest of its Write goes out.
  ASSERT_EQ(sim.Command("delay 3 0"), "OK");
  ASSERT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[2].load() == 1; }, kWait));
  const long polled = sim.Count(3);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.Count(3) >= polled + 20; }, kWait));
  const int written = int(sim.PageWrites(3).size());
  EXPECT_LT(written, 12) << "the rest of the Write went out later";
  if (m.hasMatch()) {
    EXPECT_EQ(written, m.captured(1).toInt()) << sim.Command("history 3");
  }
  EXPECT_EQ(PendingRequestCount(2), 0);
  // The block in hand when the workers stopped is told by that line alone.
  EXPECT_EQ(frame.messages.texts.size(), 1) << frame.messages.texts.join(" | ").toStdString();
}

// The same on a clock whose rate a test may slow down once the workers run.
class DeviceListFollowSlowDevsim : public DeviceListFollowDevsim {
 protected:
  void SetUp() override {
    kdw::SetClockSource(&clock_);
    DeviceListFollowDevsim::SetUp();
  }
  void TearDown() override {
    DeviceListFollowDevsim::TearDown();
    kdw::SetClockSource(nullptr);
  }
  kdw::test::RateClock clock_;
};

// A Write pressed on a device that keeps its position, while another device
// is removed and every worker stops before its reply: the press is told
// once, as sent with its outcome not known.
TEST_F(DeviceListFollowSlowDevsim, AWriteInHandWhenAnotherDeviceIsRemovedIsToldAsNotKnown) {
  auto* setup = Open<CDlgSettingLTW>(kSetup, 1);
  ASSERT_NE(setup, nullptr);
  CDlgSettingSheetProtection* protection = ReadRelaySettings(setup);
  // Relay B answers after 5 s; time runs ten times slower, so its reply
  // window (20 s now) is still open when the list changes.
  clock_.SetRate(1, 10);
  ASSERT_EQ(sim.Command("delay 2 5000"), "OK");
  ASSERT_EQ(sim.Command("history 2 clear"), "OK");
  frame.messages.texts.clear();
  protection->OnProtectionWrite();
  ASSERT_TRUE(QTest::qWaitFor([&] { return Has(sim.Fc16Writes(2), "16:69:45"); }, kWait));
  EditList([](CDlgOrvaComSetting& editor) {
    editor.OnCellClick(3, CDlgOrvaComSetting::kColName);
    editor.OnDelete();
  });
  ASSERT_EQ(Devices().RowsInUse(), 2);
  EXPECT_EQ(setup->DeviceIndex(), 1);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.texts.isEmpty(); }, kWait));
  QTest::qWait(1000);   // anything told twice would be in by now
  EXPECT_EQ(frame.messages.texts, QStringList{"Relay B: sent; the stop came before the device's reply, "
                                              "so whether it took it is not known"});
}

TEST_F(DeviceListFollowDevsim, AWriteAfterConnectSetupSendsNothingReadOverTheOldLink) {
  // Relay B (unit 2) and the relay at unit 4 hold settings of their own.
  for (int r = 69; r < 69 + 45; ++r) {
    ASSERT_TRUE(sim.Set(2, "hold", r, 1000 + r));
    ASSERT_TRUE(sim.Set(4, "hold", r, 3000 + r));
  }
  QPointer<CDlgSettingLTW> setup = Open<CDlgSettingLTW>(kSetup, 1);
  ASSERT_NE(setup, nullptr);
  ReadRelaySettings(setup);

  // Connect Setup points Relay B at unit 4; then DisConnect and Connect.
  const kdw::LinkDialogRunner previous = kdw::SetLinkDialogRunner([](kdw::LinkSettingsDialog& d) {
    d.UnitId = 4;
    return int(QDialog::Accepted);
  });
  OnConnectSetup(1, &*frame);
  kdw::SetLinkDialogRunner(previous);
  QTest::qWait(1000);   // a restart of the workers under way
  frame->Workers()->DisconnectSelectedDevice(1);
  frame->Workers()->ConnectSelectedDevice(1);
  ASSERT_EQ(sim.Command("history 4 clear"), "OK");
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return (" " + sim.Command("history 4") + " ").find(" 3:69:45 ") != std::string::npos;
  }, kWait));
  // Unit 4's settings stored in the relay's image.
  ASSERT_TRUE(QTest::qWaitFor([] { return m_ORVA_Memory[1].Held(69, 45) && m_ORVA_Memory[1].Get(69) == 3000 + 69; },
                              kWait));

  // The page that read unit 2 went; WRITE CONFIG, on it or on the page
  // opened again, sends unit 4 nothing of unit 2's.
  EXPECT_TRUE(setup.isNull());
  CDlgSettingLTW* writer = setup ? setup.data() : Open<CDlgSettingLTW>(kSetup, 1);
  ASSERT_NE(writer, nullptr);
  frame.messages.texts.clear();
  writer->ProtectionPage()->OnProtectionWrite();
  // The Write is sent and answered, and says so: what unit 4 holds now is
  // what it was sent.
  ASSERT_TRUE(QTest::qWaitFor([&] { return !frame.messages.texts.isEmpty(); }, kWait));
  EXPECT_EQ(frame.messages.texts, QStringList{"Control Success"});
  EXPECT_TRUE(Has(sim.Fc16Writes(4), "16:69:45")) << sim.Command("history 4");
  for (int r = 69; r < 69 + 45; ++r) EXPECT_NE(sim.Get(4, "hold", r), 1000 + r) << r;
}

TEST_F(DeviceListFollowDevsim, HourlyTrendFilesAndTrafficLogsFollowTheirDevice) {
  auto* trendX = Open<CRealTimeTrendView>(kRealTimeTrend, 0);
  auto* trendC = Open<CRealTimeTrendView>(kRealTimeTrend, 2);
  ASSERT_TRUE(trendX && trendC);
  trendX->AppendTrendSample(1);
  trendC->AppendTrendSample(1);
  const QDir trend(frame.Dir() + "/Trend");
  auto files = [&trend](const QString& pattern) { return trend.entryList({pattern}, QDir::Files, QDir::Name); };
  auto contents = [&trend](const QString& name) {
    QFile f(trend.filePath(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  };
  ASSERT_EQ(files("01_Trend_01_*.txt").size(), 1);
  ASSERT_EQ(files("03_Trend_01_*.txt").size(), 1);
  const QByteArray linesOfX = contents(files("01_Trend_01_*.txt")[0]);
  const QByteArray linesOfC = contents(files("03_Trend_01_*.txt")[0]);
  ASSERT_FALSE(linesOfX.isEmpty());
  ASSERT_FALSE(linesOfC.isEmpty());
  // So has every device's traffic log of the day.
  ASSERT_TRUE(QTest::qWaitFor([&] { return LogsBegun(); }, kWait));
  const QByteArray logOfX = LogText(DayLogFiles(1)[0]), logOfB = LogText(DayLogFiles(2)[0]),
                   logOfC = LogText(DayLogFiles(3)[0]);

  // Meter X deleted: Meter C moves to row 2.
  EditList([](CDlgOrvaComSetting& editor) {
    editor.OnCellClick(1, CDlgOrvaComSetting::kColName);
    editor.OnDelete();
  });
  ASSERT_EQ(trendC->DeviceIndex(), 1);
  trendC->AppendTrendSample(1);

  // Meter C's hour is one file at its new number, its earlier lines first;
  // Meter X's lines are set aside under its name, and nothing else is there.
  EXPECT_TRUE(files("03_Trend_*").isEmpty()) << files("*").join(", ").toStdString();
  const QStringList ofC = files("02_Trend_01_*.txt");
  ASSERT_FALSE(ofC.isEmpty()) << files("*").join(", ").toStdString();
  EXPECT_TRUE(contents(ofC[0]).startsWith(linesOfC)) << ofC[0].toStdString();
  EXPECT_GT(contents(ofC.back()).size(), linesOfC.size());
  EXPECT_TRUE(files("01_Trend_01_*.txt").filter(QRegularExpression("^01_Trend_01_\\d+_\\d+\\.txt$")).isEmpty());
  const QStringList ofX = files("01_Trend_01_* Meter X removed *.txt");
  ASSERT_EQ(ofX.size(), 1) << files("*").join(", ").toStdString();
  EXPECT_TRUE(contents(ofX[0]).startsWith(linesOfX));

  // The traffic logs the same way: Relay B's and Meter C's go on at their
  // new numbers, each holding its own device's requests only; Meter X's is
  // set aside as it was.
  ASSERT_TRUE(QTest::qWaitFor([&] {
    return DayLogFiles(1).size() == 1 && LogText(DayLogFiles(1)[0]).size() > logOfB.size() &&
           DayLogFiles(2).size() == 1 && LogText(DayLogFiles(2)[0]).size() > logOfC.size();
  }, kWait)) << LogFiles(1).join(", ").toStdString();
  EXPECT_TRUE(DayLogFiles(3).isEmpty()) << LogFiles(3).join(", ").toStdString();
  EXPECT_TRUE(LogText(DayLogFiles(1)[0]).startsWith(logOfB));
  EXPECT_EQ(UnitsInLog(LogText(DayLogFiles(1)[0])), std::set<int>{2});
  EXPECT_TRUE(LogText(DayLogFiles(2)[0]).startsWith(logOfC));
  EXPECT_EQ(UnitsInLog(LogText(DayLogFiles(2)[0])), std::set<int>{3});
  const QStringList asideX = LogFiles(1).filter(QRegularExpression("^01_Log_\\d{8} Meter X removed .*\\.txt$"));
  ASSERT_EQ(asideX.size(), 1) << LogFiles(1).join(", ").toStdString();
  EXPECT_TRUE(LogText(asideX[0]).startsWith(logOfX));
  EXPECT_EQ(UnitsInLog(LogText(asideX[0])), std::set<int>{1});
}

}  // namespace
