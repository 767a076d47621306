// One action, at most one message: the main frame's boxes for what the pages
// queue, with real workers against the device simulator refusing requests.
#include <QTest>

#include <gtest/gtest.h>

#include <string>

#include "comm/request_queue.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"
#include "views/motor/dlg_status_ltw.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_wave_form_ltw.h"
#include "views/motor/waveform_ltw_model.h"

using kdw::motor::kWaveCoil;
using kdw::motor::kWaveTraceTable;

namespace {

constexpr int kRelay = 0;   // unit 1
constexpr int kMeter = 1;   // unit 2
constexpr int kWait = 20000;
// A refused request costs its whole 2 s window, and nine of them in a row
// outlast the link check: the worker gives up on the way.
constexpr int kSlowWait = 60000;

class FrameMessagesDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8620", 1}, {"Meter7460", 2}})) << frame.Error();
    ASSERT_TRUE(QTest::qWaitFor(
        [] { return DeviceLinkState[kRelay].load() == 1 && DeviceLinkState[kMeter].load() == 1; }, kWait));
  }

  // Waits until the simulator has seen `request` ("FC:ADDRESS:COUNT") of the
  // device since the last clear, the device's queue is empty and the frame
  // has taken every result (one per 500 ms tick) and shown what it shows.
  bool Settled(int device, const std::string& request) {
    const std::string unit = std::to_string(device + 1);
    auto seen = [&] {
      const std::string h = " " + sim.Command("history " + unit) + " ";
      return h.find(" " + request + " ") != std::string::npos;
    };
    if (!QTest::qWaitFor([&] { return seen() && PendingRequestCount(device) == 0; }, kSlowWait))
      return false;
    QTest::qWait(300);   // the reply to the last request
    if (!QTest::qWaitFor([&] { return CommEventRings[device].results.count == 0; }, kWait))
      return false;
    QTest::qWait(700);   // a tick of the frame, and the box it opens
    return true;
  }

  void Refuse(int device, int address, bool on) {
    ASSERT_EQ(sim.Command("exception " + std::to_string(device + 1) + " " + std::to_string(address) +
                          (on ? " 2" : " 0")),
              "OK");
  }

  kdw::test::DevSim sim{{"1:8620", "2:7460"}};
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
};

TEST_F(FrameMessagesDevsim, RefusedWaveformReadReportsOnce) {
  auto* view = frame.Open<CDlgWaveFormLTW>(CDlgWaveFormLTW::kViewType, kRelay);
  ASSERT_NE(view, nullptr);
  for (const auto& trace : kWaveTraceTable) Refuse(kRelay, trace.firstRegister, true);
  const std::string coil = "5:" + std::to_string(kWaveCoil) + ":1";

  // READ: nine refused block reads, one message. They take their 2 s each,
  // and the link check gives up on the way: the rest of the READ is dropped
  // with the link, and its coil is never sent.
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  messages.texts.clear();
  view->RequestWaveformBlocks();
  ASSERT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[kRelay].load() == 2; }, kSlowWait));
  ASSERT_TRUE(QTest::qWaitFor([] { return DeviceLinkState[kRelay].load() == 1; }, kSlowWait));
  ASSERT_TRUE(QTest::qWaitFor([&] { return CommEventRings[kRelay].results.count == 0; }, kWait));
  QTest::qWait(700);   // a tick of the frame, and the box it opens
  EXPECT_EQ(PendingRequestCount(kRelay), 0);
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
  EXPECT_EQ((" " + sim.Command("history 1") + " ").find(" " + coil + " "), std::string::npos);
}

TEST_F(FrameMessagesDevsim, RefusedPhysicalReadSaysSoOnce) {
  auto* status = frame.Open<CDlgStatusLTW>(0, kRelay);
  ASSERT_NE(status, nullptr);
  Refuse(kRelay, 17, true);
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  messages.texts.clear();
  status->PhysicalPage()->OnPhysicalRefresh();
  ASSERT_TRUE(Settled(kRelay, "5:17:1"));
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
  EXPECT_EQ(sim.Command("coil 1 17"), "0");
  Refuse(kRelay, 17, false);
}

TEST_F(FrameMessagesDevsim, MeterSettingsWriteWithARefusedMiddlePieceFailsOnce) {
  auto* sheet = frame.Open<CSettingsSheet7460Base>(31, kMeter);
  ASSERT_NE(sheet, nullptr);
  CMainSettingsPage* page = sheet->MainPage();
  page->OnMeterSettingsRead();
  ASSERT_TRUE(QTest::qWaitFor([&] { return messages.Count("Read Ok") == 1; }, kWait));

  // The third piece (main settings words 60..119, code 4) is refused; the
  // feeder chunks after it are answered, the last with code 2.
  Refuse(kMeter, 200, true);
  ASSERT_EQ(sim.Command("history 2 clear"), "OK");
  messages.texts.clear();
  page->OnMainSettingsWrite();
  ASSERT_TRUE(Settled(kMeter, "16:1200:120"));
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"});
  Refuse(kMeter, 200, false);

  // The same Write answered in full: "Control Success" once.
  ASSERT_EQ(sim.Command("history 2 clear"), "OK");
  messages.texts.clear();
  page->OnMainSettingsWrite();
  ASSERT_TRUE(Settled(kMeter, "16:1200:120"));
  EXPECT_EQ(messages.texts, QStringList{"Control Success"});
}

}  // namespace
