// The main frame's timers that read the register images and the clock:
// relay alarm banner, log-on text, feeder counts, minute tick.
#include <cerrno>

#include <QCoreApplication>
#include <QFile>
#include <QLabel>
#include <QStatusBar>
#include <QTemporaryDir>

#include <QTextDocument>

#include <gtest/gtest.h>

#include "app/alarm_banner.h"
#include "app/main_frame.h"
#include "comm/comm_log.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/request_queue.h"
#include "tests/support/message_recorder.h"
#include "tests/support/plain_text.h"
#include "comm/frame_state.h"
#include "platform/clock.h"
#include "tests/support/qt_app.h"
#include "tests/support/temp_dir.h"

namespace {

class FakeClock : public kdw::ClockSource {
 public:
  uint32_t Tick() override { return tick; }
  int64_t Now() override { return now; }
  void Sleep(int ms) override { tick += uint32_t(ms); }
  uint32_t tick = 0;
  int64_t now = 1'700'000'000;   // a whole minute plus 20 s
};

class FrameTimersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    for (auto& image : m_ORVA_Memory) image.Clear();
    DeviceList list;
    const int types[] = {1, 2, 3, 4, 0, 1};
    list.DeviceCount = 6;
    for (int i = 0; i < 6; ++i) {
      list.Rows[i] = DeviceConfig::DefaultRow(i);
      list.Rows[i].Name = "Dev" + std::to_string(i + 1);
      list.Rows[i].DeviceType = types[i];
    }
    ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
    kdw::SetClockSource(&clock);
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    frame = std::make_unique<CMainFrame>(options);
    frame->SetTreeRebuildHook([this] { ++rebuilds; });
  }
  void TearDown() override {
    frame.reset();
    kdw::SetClockSource(nullptr);
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    for (auto& image : m_ORVA_Memory) image.Clear();
  }
  void SetCondition(int device, int condition) {
    m_ORVA_Memory[device].Set(160, uint16_t(condition << 4));
  }
  // One tick of the result timer, and the messages it asked for.
  void ResultTick() {
    frame->OnTimer(CMainFrame::kTimerResultEvents);
    QCoreApplication::sendPostedEvents(frame.get(), QEvent::MetaCall);
  }
  // One banner tick; true when it raised the banner (which is then hidden again).
  bool BannerTick() {
    frame->OnTimer(CMainFrame::kTimerMotorCondition);
    const bool raised = frame->AlarmBanner()->isVisible();
    frame->AlarmBanner()->hide();
    return raised;
  }

  QTemporaryDir dir;
  FakeClock clock;
  std::unique_ptr<CMainFrame> frame;
  int rebuilds = 0;
};

TEST_F(FrameTimersTest, ReadsTheDeviceListFromTheProgramDirectory) {
  EXPECT_EQ(Devices().DeviceCount, 6);
  EXPECT_EQ(Devices().Rows[2].Name, "Dev3");
  EXPECT_EQ(QString::fromStdString(Devices().DeviceListPath), dir.path() + "/KDW_Config.ini");
  EXPECT_EQ(frame->windowTitle(), "Vanto KDW Dedodud");
  EXPECT_FALSE(frame->AlarmBanner()->isVisible());
  for (int i = 0; i < kMaxDevices; ++i) EXPECT_EQ(Frame().FeederCount[i], 54);
}

TEST_F(FrameTimersTest, BannerRisesOncePerChangeOfCondition) {
  // 2, 2, 2: once.
  SetCondition(0, 2);
  EXPECT_TRUE(BannerTick());
  EXPECT_EQ(frame->AlarmBanner()->Text, "Dev1 Watch Line  ");
  EXPECT_FALSE(BannerTick());
  EXPECT_FALSE(BannerTick());
  // 2, 1, 2: again after the condition left the alarm range.
  SetCondition(0, 1);
  EXPECT_FALSE(BannerTick());
  EXPECT_EQ(Frame().ShownAlarmState[0], 0);
  SetCondition(0, 2);
  EXPECT_TRUE(BannerTick());
  // 2, 3: the second text.
  SetCondition(0, 3);
  EXPECT_TRUE(BannerTick());
  EXPECT_EQ(frame->AlarmBanner()->Text, "Dev1 Watch Load  ");
  EXPECT_EQ(Frame().ShownAlarmState[0], 3);
}

TEST_F(FrameTimersTest, BannerTextsAndWhichDevicesCount) {
  const char* texts[] = {"Dev6 Electrical Fault ", "Dev6 Mechanical Fault ",
                         "Dev6 Elec / Mech Fault "};
  for (int c = 4; c <= 6; ++c) {
    SetCondition(5, c);
    EXPECT_TRUE(BannerTick()) << c;
    EXPECT_EQ(frame->AlarmBanner()->Text, texts[c - 4]);
  }
  SetCondition(5, 7);   // outside 2..6: no banner
  EXPECT_FALSE(BannerTick());
  // Only 8620 relays: an 8600 (row 4) and a meter (row 1) never raise it.
  SetCondition(4, 2);
  SetCondition(1, 2);
  EXPECT_FALSE(BannerTick());
}

// A name with markup in it, as the list file may hold: the status bar and
// the alarm banner show it as it is (no bold, no picture, no tags lost).
TEST_F(FrameTimersTest, ANameWithMarkupIsShownAsItIs) {
  const QString name = R"(<b>BOLD</b>Meter <img src="/tmp/kdw-picture.png"> <font size=6 color=red>R</font>)";
  Devices().Rows[0].Name = name.toStdString();
  Frame().SelectedDevice = 0;
  frame->OnTimer(CMainFrame::kTimerLogOnText);
  const QString status = name + " Log OFF";
  EXPECT_EQ(frame->StatusText(), status);
  const QLabel* pane = nullptr;
  for (const QLabel* label : frame->statusBar()->findChildren<QLabel*>())
    if (label->text() == status) pane = label;
  EXPECT_TRUE(kdw::test::ShowsAsItIs(pane, status));

  SetCondition(0, 2);
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  ASSERT_TRUE(frame->AlarmBanner()->isVisible());
  // The name is wider than the test's screen: its end gives way to "...",
  // the rest shows as it is, and the tip holds the whole text.
  const QLabel* banner = frame->AlarmBanner()->findChild<QLabel*>();
  ASSERT_NE(banner, nullptr);
  EXPECT_EQ(frame->AlarmBanner()->Text, name + " Watch Line  ");
  EXPECT_TRUE(kdw::test::ShowsAsItIs(banner, banner->text()));
  EXPECT_TRUE(banner->text().startsWith("<b>BOLD</b>Me")) << banner->text().toStdString();
  EXPECT_TRUE(banner->text().endsWith(" Watch Line  ")) << banner->text().toStdString();
  EXPECT_EQ(banner->toolTip(), banner->text() == name + " Watch Line  "
                                   ? QString()
                                   : Qt::convertFromPlainText(name + " Watch Line  ", Qt::WhiteSpaceNormal));
  frame->AlarmBanner()->hide();
}

TEST_F(FrameTimersTest, RelayAlarmDiagnosisAndLoginWords) {
  RegisterImage& r = m_ORVA_Memory[0];
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  EXPECT_EQ(Frame().MotorAlarmFlag[0], 0);
  struct Case { int reg; uint16_t value; };
  for (Case c : {Case{161, 1}, Case{162, 0x8000}, Case{165, 1}, Case{0, 1}, Case{1, 4}}) {
    r.Set(c.reg, c.value);
    frame->OnTimer(CMainFrame::kTimerMotorCondition);
    EXPECT_EQ(Frame().MotorAlarmFlag[0], 1) << c.reg;
    r.Set(c.reg, 0);
  }
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  EXPECT_EQ(Frame().MotorAlarmFlag[0], 0);
  r.Set(244, 3);
  r.Set(140, 2);
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  EXPECT_EQ(Frame().MotorDiagnosisFlag[0], 1);
  EXPECT_EQ(Frame().MotorLoginFlag[0], 1);
  r.Set(140, 3);
  frame->OnTimer(CMainFrame::kTimerMotorCondition);
  EXPECT_EQ(Frame().MotorLoginFlag[0], 0);
}

TEST_F(FrameTimersTest, LogOnTextOfTheSelectedDevice) {
  Frame().SelectedDevice = 2;
  frame->OnTimer(CMainFrame::kTimerLogOnText);
  EXPECT_EQ(frame->StatusText(), "Dev3 Log OFF");
  for (uint16_t v : {1, 2}) {
    m_ORVA_Memory[2].Set(140, v);
    frame->OnTimer(CMainFrame::kTimerLogOnText);
    EXPECT_EQ(frame->StatusText(), "Dev3 Log ON");
  }
  Frame().SelectedDevice = 100;
  frame->OnTimer(CMainFrame::kTimerLogOnText);
  EXPECT_EQ(frame->StatusText(), "");
}

TEST_F(FrameTimersTest, FeederCountsFollowTheMetersAndRebuildTheTree) {
  frame->OnTimer(CMainFrame::kTimerFeederCounts);
  EXPECT_EQ(rebuilds, 0);   // all report 0: nothing changes
  m_ORVA_Memory[1].Set(20122, 30);   // 7460
  frame->OnTimer(CMainFrame::kTimerFeederCounts);
  EXPECT_EQ(Frame().FeederCount[1], 30);
  EXPECT_EQ(rebuilds, 1);
  frame->OnTimer(CMainFrame::kTimerFeederCounts);
  EXPECT_EQ(rebuilds, 1);
  m_ORVA_Memory[1].Set(20122, 0);    // 0 keeps the last count
  m_ORVA_Memory[2].Set(10001, 99);   // 7240
  m_ORVA_Memory[3].Set(20122, 12);   // 7472
  m_ORVA_Memory[0].Set(20122, 7);    // a relay: skipped
  frame->OnTimer(CMainFrame::kTimerFeederCounts);
  EXPECT_EQ(rebuilds, 2);
  EXPECT_EQ(Frame().FeederCount[1], 30);
  EXPECT_EQ(Frame().FeederCount[2], 99);
  EXPECT_EQ(Frame().FeederCount[3], 12);
  EXPECT_EQ(Frame().FeederCount[0], 54);
}

TEST_F(FrameTimersTest, MinuteHookRunsOncePerNewMinuteNeverInTheStartMinute) {
  int runs = 0;
  frame->SetTrendLoggerHook([&] {
    ++runs;
    EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kTimerMinuteTick));
  });
  auto tick = [&] { frame->OnTimer(CMainFrame::kTimerMinuteTick); };
  tick();
  clock.now += 30;   // 50 s into the start minute
  tick();
  EXPECT_EQ(runs, 0);
  clock.now += 15;   // next minute
  tick();
  EXPECT_EQ(runs, 1);
  clock.now += 2;
  tick();
  tick();
  EXPECT_EQ(runs, 1);
  EXPECT_TRUE(frame->IsTimerActive(CMainFrame::kTimerMinuteTick));
  clock.now += 60;
  tick();
  EXPECT_EQ(runs, 2);
}

TEST_F(FrameTimersTest, ResultEventsShowOneMessagePerDeviceAndTick) {
  kdw::test::MessageRecorder messages;
  for (int k = 0; k < 10; ++k) ASSERT_EQ(PushResultEvent(3, CommEvent{2, 3, 0}), 6);
  ASSERT_EQ(PushResultEvent(7, CommEvent{12, 7, 0}), 6);
  ResultTick();
  EXPECT_EQ(messages.texts, (QStringList{"Control Success", "Control Fail"}));
  for (int tick = 2; tick <= 10; ++tick) {
    ResultTick();
    EXPECT_EQ(messages.Count("Control Success"), tick);
  }
  ResultTick();
  EXPECT_EQ(messages.texts.size(), 11);
  EXPECT_EQ(frame->TimerInterval(CMainFrame::kTimerResultEvents), 500);
  EXPECT_EQ(frame->TimerInterval(CMainFrame::kTimerReplyEvents), 500);
}

// A traffic log that cannot be written (a full disk) is shown once, on the
// result timer, however many lines fail; the workers never wait for it.
TEST_F(FrameTimersTest, ATrafficLogThatCannotBeWrittenIsShownOnce) {
  kdw::test::MessageRecorder messages;
  kdw::test::ScopedCurrentDirectory cwd(dir.path().toStdString());
  SetCommLogWriter([](int, const void*, size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  for (int i = 0; i < 5; ++i) AppendCommLog(i % 2, true, "Try Connect");
  ResultTick();
  ResultTick();
  ResetCommLogState();
  ASSERT_EQ(messages.texts.size(), 1);
  EXPECT_TRUE(messages.texts[0].startsWith("The traffic log could not be written:\n")) << messages.texts[0].toStdString();
  EXPECT_TRUE(messages.texts[0].contains("No space left on device"));
}

TEST_F(FrameTimersTest, ResultCodesAndTheirMessages) {
  kdw::test::MessageRecorder messages;
  struct Case { int code; const char* text; };
  const Case cases[] = {
      {2, "Control Success"}, {5, "Password Change Success"}, {6, "Login OK!"},
      {7, "LogOut OK!"}, {12, "Control Fail"}, {14, ""}, {21, "Control Fail"},
      {15, "Password Change Fail"}, {16, "Login Fail"}, {17, "LogOut Fail"}, {20, "Read Ok"},
      {0, ""}, {1, ""}, {11, ""}, {3, ""}, {99, ""}};
  for (const Case& c : cases) {
    messages.texts.clear();
    messages.titles.clear();
    ASSERT_EQ(PushResultEvent(0, CommEvent{uint16_t(c.code), 0, 5}), 6);
    ResultTick();
    if (*c.text) {
      EXPECT_EQ(messages.texts, QStringList{c.text}) << c.code;
      EXPECT_TRUE(messages.titles.first().isEmpty());   // the application's title
    } else {
      EXPECT_TRUE(messages.texts.isEmpty()) << c.code;
    }
  }
  for (int tag = 0; tag < 70; ++tag) EXPECT_EQ(GetReplyFlag(0, tag), 0);
}

TEST_F(FrameTimersTest, ReplyFlagsFromResultsAndReplies) {
  kdw::test::MessageRecorder messages;
  // Code 4: the flag of the event's device and tag becomes 1, silently.
  ASSERT_EQ(PushResultEvent(2, CommEvent{4, 2, 33}), 6);
  ResultTick();
  EXPECT_EQ(GetReplyFlag(2, 33), 1);
  // A reply: the ring's device and the event's tag become 3.
  ASSERT_EQ(PushReplyEvent(5, CommEvent{35, 0, 0}), 6);
  ASSERT_EQ(PushReplyEvent(5, CommEvent{36, 0, 0}), 6);
  frame->OnTimer(CMainFrame::kTimerReplyEvents);
  EXPECT_EQ(GetReplyFlag(5, 35), 3);
  EXPECT_EQ(GetReplyFlag(5, 36), 0);   // one per device and tick
  frame->OnTimer(CMainFrame::kTimerReplyEvents);
  EXPECT_EQ(GetReplyFlag(5, 36), 3);
  // Tags and devices outside the table write nothing (and nothing nearby).
  ASSERT_EQ(PushReplyEvent(99, CommEvent{70, 0, 0}), 6);
  ASSERT_EQ(PushResultEvent(1, CommEvent{4, 150, 3}), 6);
  ASSERT_EQ(PushResultEvent(4, CommEvent{4, 4, 1000}), 6);
  frame->OnTimer(CMainFrame::kTimerReplyEvents);
  ResultTick();
  EXPECT_EQ(GetReplyFlag(99, 69), 0);
  for (int d = 0; d < kMaxDevices; ++d)
    for (int tag = 0; tag < 70; ++tag)
      if (!((d == 2 && tag == 33) || (d == 5 && (tag == 35 || tag == 36)))) {
        ASSERT_EQ(GetReplyFlag(d, tag), 0) << d << " " << tag;
      }
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(FrameTimersTest, IndicatorsFollowTheSelectedDevice) {
  Frame().SelectedDevice = 1;
  DeviceLinkState[1] = 1;
  RaiseTxFlag(1);
  frame->OnTimer(CMainFrame::kTimerIndicators);
  EXPECT_TRUE(frame->TxPaneShowsOn());
  EXPECT_FALSE(frame->RxPaneShowsOn());
  RaiseTxFlag(1);
  RaiseRxFlag(1);
  frame->OnTimer(CMainFrame::kTimerIndicators);
  EXPECT_FALSE(frame->TxPaneShowsOn());   // a busy link blinks
  EXPECT_TRUE(frame->RxPaneShowsOn());
  EXPECT_EQ(DeviceTxFlag[1].load(), 0);
  // Idle: both off.
  RaiseTxFlag(1);
  DeviceIdleFlag[1] = 1;
  frame->OnTimer(CMainFrame::kTimerIndicators);
  EXPECT_FALSE(frame->TxPaneShowsOn());
  EXPECT_FALSE(frame->RxPaneShowsOn());
  DeviceIdleFlag[1] = 0;
  // Down: both off and the flags stay set for when the link is back.
  DeviceLinkState[1] = 2;
  RaiseTxFlag(1);
  frame->OnTimer(CMainFrame::kTimerIndicators);
  EXPECT_FALSE(frame->TxPaneShowsOn());
  EXPECT_EQ(DeviceTxFlag[1].load(), 1);
  // Another device's activity does not show.
  DeviceLinkState[1] = 1;
  TakeTxFlag(1);
  RaiseTxFlag(0);
  DeviceLinkState[0] = 1;
  const bool before = frame->TxPaneShowsOn();
  frame->OnTimer(CMainFrame::kTimerIndicators);
  EXPECT_EQ(frame->TxPaneShowsOn(), before);
  EXPECT_EQ(frame->TimerInterval(CMainFrame::kTimerIndicators), 300);
}

TEST(FrameCreation, PreloadsTheSettingsFilesOfTheMetersThatAskForIt) {
  kdw::test::EnsureQApplication();
  QTemporaryDir dir;
  const std::string missing = (dir.path() + "/meter1.csv").toStdString();
  DeviceList list;
  list.DeviceCount = 3;
  for (int i = 0; i < 3; ++i) {
    list.Rows[i] = DeviceConfig::DefaultRow(i);
    list.Rows[i].DeviceType = 2;
  }
  list.Rows[0].ReadAtStart = 1;
  list.Rows[0].CsvFileName = missing;
  list.Rows[1].ReadAtStart = 1;   // no file name: nothing
  list.Rows[2].CsvFileName = (dir.path() + "/meter3.csv").toStdString();   // not asked
  ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
  m_ORVA_Memory[0].Clear();
  {
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    options.startCommunication = false;
    CMainFrame frame(options);
    EXPECT_EQ(SettingsFromCsvFlag[0].load(), 1);
    EXPECT_EQ(SettingsFromCsvFlag[1].load(), 0);
    EXPECT_EQ(SettingsFromCsvFlag[2].load(), 0);
    // The missing file was written with the defaults and loaded.
    EXPECT_TRUE(QFile::exists(QString::fromStdString(missing)));
    EXPECT_FALSE(QFile::exists(dir.path() + "/meter3.csv"));
    EXPECT_EQ(m_ORVA_Memory[0].Get(20122), 54);
    for (int tag = 0; tag < 70; ++tag) EXPECT_EQ(GetReplyFlag(0, tag), 0);
  }
  m_ORVA_Memory[0].Clear();
  ResetCommState();
}

}  // namespace
