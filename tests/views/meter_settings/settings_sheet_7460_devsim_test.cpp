// The 7460 and 7472 main settings pages against the device simulator: the
// main frame's workers carry the Read and the Write.
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include "app/child_frame.h"
#include "app/main_frame.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/request_queue.h"
#include "controls/grid/GridCtrl.h"
#include "tests/support/devsim.h"
#include "tests/support/message_recorder.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_device_list.h"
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
    for (auto& image : m_ORVA_Memory) image.Clear();
    DeviceList list = kdw::test::SimDeviceList(sim.TcpPort(), {{"Meter7460", 2}, {"Meter7472", 4}});
    ASSERT_TRUE(SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list));
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    frame = std::make_unique<CMainFrame>(options);
    frame->show();
  }

  void TearDown() override {
    frame.reset();
    InitAllQueuesAndRings();
    ResetCommState();
    Frame().Reset();
    for (auto& image : m_ORVA_Memory) image.Clear();
  }

  CMainSettingsPage* OpenMain(int viewType, int device) {
    Frame().SelectedDevice = device;
    frame->OpenDeviceView(viewType, device + 1);
    if (!frame->ActiveChild()) return nullptr;
    auto* sheet = dynamic_cast<CSettingsSheet7460Base*>(frame->ActiveChild()->Page());
    return sheet ? sheet->MainPage() : nullptr;
  }

  bool WaitForMessage(const QString& text, int count) {
    return QTest::qWaitFor([&] { return messages.Count(text) >= count; }, kWait);
  }

  // The FC16 requests of a unit since the history was cleared, oldest first.
  std::vector<std::string> Writes(int unit) {
    std::vector<std::string> out;
    std::string h = sim.Command("history " + std::to_string(unit));
    size_t at = 0;
    while (at < h.size()) {
      size_t end = h.find(' ', at);
      if (end == std::string::npos) end = h.size();
      std::string item = h.substr(at, end - at);
      if (item.rfind("16:", 0) == 0) out.push_back(item);
      at = end + 1;
    }
    return out;
  }

  kdw::test::DevSim sim{{"1:7460", "2:7472"}};
  QTemporaryDir dir;
  kdw::test::MessageRecorder messages;
  std::unique_ptr<CMainFrame> frame;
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
  const std::vector<std::string> writes = Writes(1);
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
  const std::vector<std::string> writes = Writes(2);
  ASSERT_EQ(writes.size(), 12u);
  EXPECT_EQ(writes.front(), "16:120:25");

  ASSERT_EQ(sim.Command("exception 2 1319 4"), "OK");
  page->OnMainSettingsWrite();
  ASSERT_TRUE(WaitForMessage("Control Fail", 1));
}

}  // namespace
