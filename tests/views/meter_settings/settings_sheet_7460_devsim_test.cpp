// The 7460 and 7472 main settings pages against the device simulator: the
// main frame's workers carry the Read and the Write.
#include <QTest>

#include <gtest/gtest.h>

#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

namespace {

constexpr int kWait = 20000;

class SettingsSheetDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7472", 4}})) << frame.Error();
    ASSERT_TRUE(frame.WaitLinked());
  }

  CMainSettingsPage* OpenMain(int viewType, int device) {
    auto* sheet = frame.Open<CSettingsSheet7460Base>(viewType, device);
    return sheet ? sheet->MainPage() : nullptr;
  }

  bool WaitForMessage(const QString& text, int count) {
    return QTest::qWaitFor([&] { return messages.Count(text) >= count; }, kWait);
  }

  kdw::test::DevSim sim{{"1:7460", "2:7472"}};
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
};

TEST_F(SettingsSheetDevsim, ReadAndWriteOfThe7460) {
  CMainSettingsPage* page = OpenMain(31, 0);
  ASSERT_NE(page, nullptr);
  const CGridCtrl* g = page->MainGrid();

  // Read: the grid follows the meter's holding registers.
  ASSERT_EQ(sim.Command("set32 1 hold 154 455"), "OK");   // Temp Alarm 45.5
  ASSERT_EQ(sim.Command("set 1 hold 148 3"), "OK");       // 485 baudrate 57600
  ASSERT_EQ(sim.Command("set 1 hold 138 0x0A00"), "OK");  // IP Address 10.0.x.x
  page->OnMeterSettingsRead();
  ASSERT_TRUE(WaitForMessage("Read Ok", 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->GetItemText(1, 3) == "45.5"; }, kWait));
  EXPECT_EQ(g->GetItemText(4, 6), "57600");
  EXPECT_EQ(g->GetItemText(6, 6).left(8), " 10.  0.");

  // Write: the edited value lands in the meter exactly, unlocked first.
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  page->MainGrid()->ApplyCellEdit(9, 3, "17");            // OC Time
  page->MainGrid()->ApplyCellEdit(1, 3, "50.2");          // Temp Alarm
  page->OnMainSettingsWrite();
  ASSERT_TRUE(WaitForMessage("Control Success", 1));
  EXPECT_EQ(sim.Get(1, "hold", 168), 17);
  EXPECT_EQ(sim.Get32(1, "hold", 154), 502);
  EXPECT_EQ(sim.Get(1, "hold", 121), 0x7683);
  EXPECT_EQ(sim.Get(1, "hold", 148), 3);                  // untouched values stay
  // The worker sets the meter's clock (8 registers at 0) after it connects,
  // which may fall after the history was cleared: that is not the page's.
  std::vector<std::string> writes = sim.BlocksWritten(1);
  ASSERT_EQ(writes.size(), 12u);
  EXPECT_EQ(writes.front(), "16:120:25");                 // the piece that carries 121
  EXPECT_EQ(writes.back(), "16:1200:120");

  // An exception on the last feeder chunk: "Control Fail".
  ASSERT_EQ(sim.Command("exception 1 1250 2"), "OK");
  page->OnMainSettingsWrite();
  ASSERT_TRUE(WaitForMessage("Control Fail", 1));
  EXPECT_EQ(messages.Count("Control Success"), 1);
  ASSERT_EQ(sim.Command("exception 1 1250 0"), "OK");

  // A full queue: nothing of the Write is pushed.
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  DeviceRequest filler;
  filler.RequestKind = kReqReadHolding20k;
  filler.address = 20120;
  filler.count = 1;
  for (int i = 0; i < 200 && PushDeviceRequest(0, filler) == 0; ++i) {
  }
  const int pending = PendingRequestCount(0);
  ASSERT_EQ(pending, kQueueMaxPending);
  page->OnMainSettingsWrite();
  EXPECT_EQ(messages.Count("Control Fail"), 2);
  EXPECT_LE(PendingRequestCount(0), pending);
  ASSERT_EQ(sim.Command("silent 1 off"), "OK");
}

TEST_F(SettingsSheetDevsim, ReadAndWriteOfThe7472) {
  CMainSettingsPage* page = OpenMain(41, 1);
  ASSERT_NE(page, nullptr);
  const CGridCtrl* g = page->MainGrid();

  ASSERT_EQ(sim.Command("set32 2 hold 180 123456"), "OK");   // Site ID
  ASSERT_EQ(sim.Command("set 2 hold 238 2"), "OK");          // Cloud Use JSON
  ASSERT_EQ(sim.Command("set 2 hold 194 0x4142"), "OK");     // Device Name "AB"
  ASSERT_EQ(sim.Command("set 2 hold 195 0"), "OK");
  page->OnMeterSettingsRead();
  ASSERT_TRUE(WaitForMessage("Read Ok", 1));
  EXPECT_TRUE(QTest::qWaitFor([&] { return g->GetItemText(3, 8) == "123456"; }, kWait));
  EXPECT_EQ(g->GetItemText(1, 8), "JSON");
  EXPECT_EQ(g->GetItemText(11, 8), "AB");

  ASSERT_EQ(sim.Command("history 2 clear"), "OK");
  page->MainGrid()->ApplyCellEdit(11, 8, "Lab-7");
  page->MainGrid()->ApplyCellEdit(4, 8, "4000000000");       // Device ID, beyond 2^31
  page->OnMainSettingsWrite();
  ASSERT_TRUE(WaitForMessage("Control Success", 1));
  EXPECT_EQ(sim.Get(2, "hold", 194), 0x4C61);                // "La"
  EXPECT_EQ(sim.Get(2, "hold", 195), 0x622D);                // "b-"
  EXPECT_EQ(sim.Get(2, "hold", 196), 0x3700);                // "7", then zero
  EXPECT_EQ(sim.Get32(2, "hold", 182), 4000000000L);
  EXPECT_EQ(sim.Get32(2, "hold", 180), 123456);
  EXPECT_EQ(sim.Get(2, "hold", 121), 0x7683);
  std::vector<std::string> writes = sim.BlocksWritten(2);   // without the worker's clock, as above
  ASSERT_EQ(writes.size(), 12u);
  EXPECT_EQ(writes.front(), "16:120:25");

  ASSERT_EQ(sim.Command("exception 2 1319 4"), "OK");
  page->OnMainSettingsWrite();
  ASSERT_TRUE(WaitForMessage("Control Fail", 1));
}

}  // namespace
