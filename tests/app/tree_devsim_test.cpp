// The tree's commands end to end: the main frame with its workers against the
// device simulator on loopback, the operator's answers from a recorder.
#include <QTest>

#include <gtest/gtest.h>

#include "app/device_tree.h"
#include "app/tree_commands.h"
#include "comm/comm_state.h"
#include "comm/frame_state.h"
#include "comm/worker_control.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"

namespace {

class TreeDevsimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter", 2}, {"Relay", 1}})) << frame.Error();
    pane = qobject_cast<CORVA_TreeView*>(frame->TreeWidget());
    ASSERT_NE(pane, nullptr);
    ASSERT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[0] == 1 && DeviceLinkState[1] == 1; },
                                10000));
  }
  // FC16 writes the simulator received for unit 1, as "address" strings;
  // without the worker's clock write (8 registers at 0), which comes after
  // the link is up (again after a reconnect) and, on a slow machine, may come
  // after the test began.
  QStringList Writes() {
    QStringList writes;
    for (const std::string& entry : sim.PageWrites(1)) {
      const QStringList parts = QString::fromStdString(entry).split(':');
      if (parts.size() == 3) writes << parts[1];
    }
    return writes;
  }
  void RunFromTree(int device, int command) {
    pane->Tree()->setCurrentItem(pane->DeviceItem(device));
    ASSERT_EQ(Frame().SelectedDevice, device);
    RunDeviceCommand(command, pane);
  }

  kdw::test::DevSim sim{{"1:7460:feeders=30", "2:8620"}};
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
  CORVA_TreeView* pane = nullptr;
};

TEST_F(TreeDevsimTest, DemandClearUnlocksThenClearsAndTheOperatorSeesTheOutcome) {
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  RunFromTree(0, kCmdDemandClear);
  EXPECT_EQ(messages.texts.value(0), "Are you sure want to Demand Clear?");
  EXPECT_EQ(messages.titles.value(0), "Demand Clear");
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Count("Control Success") == 1; }, 10000));
  EXPECT_EQ(Writes(), (QStringList{"121", "120"}));
  EXPECT_EQ(sim.Get(1, "hold", 121), 0x7683);
  EXPECT_EQ(sim.Get(1, "hold", 120), 0x7683);
  EXPECT_EQ(messages.Count("Control Fail"), 0);

  // The meter refuses register 120: the unlock passes silently, the command fails.
  ASSERT_EQ(sim.Command("exception 1 120 2"), "OK");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  RunFromTree(0, kCmdDemandClear);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Count("Control Fail") == 1; }, 10000));
  EXPECT_EQ(messages.Count("Control Success"), 1);
  EXPECT_EQ(Writes(), (QStringList{"121", "120"}));
}

TEST_F(TreeDevsimTest, TreeFollowsTheMetersFeederCount) {
  QTreeWidgetItem* folder = pane->FindChild(pane->DeviceItem(0), "Feeder");
  ASSERT_NE(folder, nullptr);
  ASSERT_TRUE(QTest::qWaitFor([&] {
    QTreeWidgetItem* f = pane->FindChild(pane->DeviceItem(0), "Feeder");
    return f && f->childCount() == 30;
  }, 10000));
  EXPECT_EQ(pane->Tree()->ItemTextColour(pane->DeviceItem(0)), QColor(0, 128, 64));
}

TEST_F(TreeDevsimTest, RelayLogOnAndOffAndTheLinkCommands) {
  DeviceCommandPrompts old = SetDeviceCommandPrompts(DeviceCommandPrompts{
      [](const QString&, int& password, QWidget*) {
        password = 1;
        return true;
      },
      nullptr, nullptr});
  RunFromTree(1, kCmdLogin);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Count("Login OK!") == 1; }, 10000));
  EXPECT_EQ(sim.Get(2, "hold", 140), 1);
  RunFromTree(1, kCmdLogoff);
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Count("LogOut OK!") == 1; }, 10000));
  SetDeviceCommandPrompts(old);

  // DisConnect stops the relay's worker; Connect starts it again.
  RunFromTree(1, kCmdDisconnect);
  EXPECT_FALSE(frame->Workers()->HasWorker(1));
  EXPECT_EQ(frame->Workers()->Connected(1), 0);
  RunFromTree(1, kCmdConnect);
  EXPECT_TRUE(frame->Workers()->HasWorker(1));
  ASSERT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[1] == 1; }, 10000));
}

}  // namespace
