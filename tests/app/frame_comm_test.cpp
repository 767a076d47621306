// The main frame against the device simulator on loopback: its workers start,
// and what the devices report reaches the operator through the frame's timers.
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

#include "app/alarm_banner.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "comm/worker_control.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_device_list.h"

namespace {

// Counts how often a window is shown.
class ShowCounter : public QObject {
 public:
  int shows = 0;

 protected:
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Show) ++shows;
    return false;
  }
};

class FrameCommTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    for (auto& image : m_ORVA_Memory) image.Clear();
    DeviceList list = kdw::test::SimDeviceList(sim.TcpPort(), {{"Meter", 2}, {"Relay", 1}});
    ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    frame = std::make_unique<CMainFrame>(options);
    frame->SetTreeRebuildHook([this] { ++rebuilds; });
    frame->show();
  }
  void TearDown() override {
    frame.reset();
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    for (auto& image : m_ORVA_Memory) image.Clear();
  }
  bool WaitFor(const std::function<bool()>& condition, int ms = 10000) {
    return QTest::qWaitFor(condition, ms);
  }

  kdw::test::DevSim sim{{"1:7460:feeders=30", "2:8620"}};
  QTemporaryDir dir;
  kdw::test::MessageRecorder messages;
  std::unique_ptr<CMainFrame> frame;
  int rebuilds = 0;
};

TEST_F(FrameCommTest, WorkersStartAndTheDevicesReachTheOperator) {
  // The window answers while the workers start behind it.
  ASSERT_NE(frame->Workers(), nullptr);
  ASSERT_TRUE(WaitFor([&] { return frame->Workers()->HasWorker(0) && frame->Workers()->HasWorker(1); }));
  ASSERT_TRUE(WaitFor([] { return DeviceLinkState[0] == 1 && DeviceLinkState[1] == 1; }));

  // The 7460 reports 30 feeders: the frame's count follows and the tree is rebuilt.
  ASSERT_TRUE(WaitFor([] { return Frame().FeederCount[0] == 30; }));
  EXPECT_GE(rebuilds, 1);
  EXPECT_EQ(Frame().FeederCount[1], 54);

  // A tagged read: its reply sets the tag's flag to 3.
  DeviceRequest read;
  read.RequestKind = kReqReadHolding20k;
  read.address = 20120;
  read.count = 10;
  read.ReplyTag = 32;
  ASSERT_EQ(PushDeviceRequest(0, read), 0);
  ASSERT_TRUE(WaitFor([] { return GetReplyFlag(0, 32) == 3; }));

  // A command the device answers with an exception: "Control Fail".
  ASSERT_EQ(sim.Command("exception 1 121 2"), "OK");
  DeviceRequest command;
  command.RequestKind = kReqWriteMultiple;
  command.address = 121;
  command.count = 1;
  command.ReplyMessageCode = 2;
  command.data[0] = 0x3412;   // 0x1234 in wire order
  QElapsedTimer clock;
  clock.start();
  ASSERT_EQ(PushDeviceRequest(0, command), 0);
  ASSERT_TRUE(WaitFor([&] { return messages.Count("Control Fail") == 1; }));
  std::printf("command to \"Control Fail\": %lld ms\n", static_cast<long long>(clock.elapsed()));
  EXPECT_EQ(messages.Count("Control Success"), 0);

  // The same command answered normally: "Control Success".
  ASSERT_EQ(sim.Command("exception 1 121 0"), "OK");
  ASSERT_EQ(PushDeviceRequest(0, command), 0);
  ASSERT_TRUE(WaitFor([&] { return messages.Count("Control Success") == 1; }));
}

TEST_F(FrameCommTest, RestartAfterConfigReadReplacesTheWorkers) {
  ASSERT_TRUE(WaitFor([&] { return frame->Workers()->AllStarted() == 1; }));
  // The list changed on disk (as Config Read loads it): one device only.
  DeviceList& list = Devices();
  list.DeviceCount = 1;
  frame->SetTimer(CMainFrame::kTimerRestartWorkers, 500);
  ASSERT_TRUE(WaitFor([&] { return !frame->Workers()->HasWorker(1); }, 3000));
  EXPECT_FALSE(frame->IsTimerActive(CMainFrame::kTimerRestartWorkers));   // once
  ASSERT_TRUE(WaitFor([&] { return frame->Workers()->AllStarted() == 1 && frame->Workers()->HasWorker(0); }));
  EXPECT_FALSE(frame->Workers()->HasWorker(1));
  EXPECT_EQ(frame->Workers()->Connected(1), 0);
}

TEST_F(FrameCommTest, RelayConditionRaisesTheBannerOncePerChange) {
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ShowCounter counter;
  frame->AlarmBanner()->installEventFilter(&counter);
  auto setCondition = [&](int condition) {
    ASSERT_TRUE(sim.Set(2, "hold", 160, 0x4004 | (condition << 4)));
    ASSERT_TRUE(WaitFor([&] { return (m_ORVA_Memory[1].Get(160) >> 4 & 0x0F) == condition; }));
  };
  // Stays at 2 for several polls and banner ticks: raised once.
  setCondition(2);
  ASSERT_TRUE(WaitFor([&] { return counter.shows == 1; }));
  EXPECT_EQ(frame->AlarmBanner()->Text, "Relay Watch Line  ");
  frame->AlarmBanner()->hide();
  QTest::qWait(2500);
  EXPECT_EQ(counter.shows, 1);
  EXPECT_FALSE(frame->AlarmBanner()->isVisible());

  // Back to OK, then 2 again: raised a second time.
  setCondition(1);
  ASSERT_TRUE(WaitFor([] { return Frame().ShownAlarmState[1] == 0; }));
  EXPECT_EQ(counter.shows, 1);
  setCondition(2);
  ASSERT_TRUE(WaitFor([&] { return counter.shows == 2; }));
  EXPECT_EQ(Frame().ShownAlarmState[1], 2);
  frame->AlarmBanner()->removeEventFilter(&counter);
}

TEST(FrameStart, AFullStartOfHundredDevicesRunsBehindTheWindow) {
  kdw::test::EnsureQApplication();
  QTemporaryDir dir;
  DeviceList list;
  list.DeviceCount = 100;
  for (int i = 0; i < 100; ++i) {
    list.Rows[i] = DeviceConfig::DefaultRow(i);
    list.Rows[i].DeviceType = i % 5;
    list.Rows[i].LinkType = 1;
    list.Rows[i].IpAddress = "127.0.0.1";
    list.Rows[i].TcpPort = 9;   // nothing listens: the workers keep trying
  }
  ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
  kdw::test::MessageRecorder messages;
  CMainFrame::Options options;
  options.programDirectory = dir.path();
  auto frame = std::make_unique<CMainFrame>(options);
  // Creation returned while the workers are still being started, 100 ms apart.
  EXPECT_TRUE(frame->Workers()->StartInProgress());
  EXPECT_EQ(frame->Workers()->AllStarted(), 0);
  EXPECT_FALSE(frame->Workers()->HasWorker(99));
  // The window answers meanwhile.
  bool answered = false;
  QTimer::singleShot(0, frame.get(), [&] { answered = true; });
  EXPECT_TRUE(QTest::qWaitFor([&] { return answered; }, 2000));
  EXPECT_TRUE(frame->Workers()->StartInProgress());
  // Closing during the start cancels it and joins every worker.
  frame->close();
  frame.reset();
  for (int i = 0; i < kMaxDevices; ++i) EXPECT_EQ(CommThreadRunning[i].load(), 0) << i;
  ResetCommState();
}

// Counts the timer events of the objects it filters.
class TickCounter : public QObject {
 public:
  int count = 0;
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Timer) ++count;
    return false;
  }
};

TEST(FrameMessages, ABurstShowsOneMessagePerTickAndBoxesStackUnderTheTimer) {
  kdw::test::EnsureQApplication();
  QTemporaryDir dir;
  CMainFrame::Options options;
  options.programDirectory = dir.path();
  options.startCommunication = false;
  auto frame = std::make_unique<CMainFrame>(options);
  // The ticks of the result timer, counted as each arrives (before its
  // handler runs): the reply timer, the other one of 500 ms, is stopped, so
  // the count is of the result timer's ticks alone.
  frame->KillTimer(CMainFrame::kTimerReplyEvents);
  TickCounter ticks;
  for (QTimer* t : frame->findChildren<QTimer*>())
    if (t->isActive() && t->interval() == 500) t->installEventFilter(&ticks);
  std::vector<int> shownAt;   // the tick of each message
  int depth = 0, deepest = 0;
  auto previous = kdw::SetMessageFunction([&](const kdw::MessageRequest&) {
    shownAt.push_back(ticks.count);
    // The first box stays open for a while like a modal box the operator has
    // not answered yet: the timer keeps firing and opens the next on top.
    ++depth;
    deepest = std::max(deepest, depth);
    if (shownAt.size() == 1) {
      QEventLoop loop;
      QTimer::singleShot(1500, &loop, &QEventLoop::quit);
      loop.exec();
    }
    --depth;
    return kdw::MessageAnswer::Ok;
  });
  for (int k = 0; k < 10; ++k) ASSERT_EQ(PushResultEvent(0, CommEvent{2, 0, 0}), 6);
  EXPECT_TRUE(QTest::qWaitFor([&] { return shownAt.size() == 10; }, 60000));
  kdw::SetMessageFunction(std::move(previous));
  EXPECT_GE(deepest, 2);
  // Never two in one tick of the 500 ms timer, however late its ticks come.
  for (size_t k = 1; k < shownAt.size(); ++k) EXPECT_GT(shownAt[k], shownAt[k - 1]) << k;
  frame.reset();
  InitAllQueuesAndRings();
}

}  // namespace
