// A request goes out while its device is connected, or is told as failed and
// dropped. With real workers against the device simulator, one device of
// each model:
//  - what is still queued when a link is lost is dropped and told once;
//  - every Read and Write of every page (and the tree's commands) pressed
//    while the device is down says "Control Fail" at once and queues nothing;
//  - when the devices come back, none of it is sent.
#include <QCoreApplication>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/read_first.h"
#include "app/tree_commands.h"
#include "comm/comm_state.h"
#include "comm/request_queue.h"
#include "tests/support/devsim.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "tests/support/writing_pages.h"
#include "views/meter_settings/dlg_setting_orva7460.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_dovanet.h"
#include "views/motor/dlg_setting_sheet_diagnostic.h"
#include "views/motor/dlg_status_ltw.h"
#include "views/motor/dlg_status_sheet_physical.h"
#include "views/motor/dlg_wave_form_ltw.h"

namespace {

using kdw::test::WritingPage;
using kdw::test::writing_pages::As;
using kdw::test::writing_pages::Protection;

// Device i is unit i + 1, of DeviceType i.
constexpr int kDevices = 5;
constexpr int kWait = 30000;

// One press on a page of a device: what it is, where, and the press (after
// `prepare`, which lets a Write past the read-first rule).
struct Press {
  std::string name;
  int device;
  int view;   // -1: no page (a tree command)
  std::function<void(CDevicePage*)> press;
  std::function<void(CDevicePage*)> prepare = nullptr;
};

class RequestsWhileDownDevsim : public ::testing::Test {
 protected:
  void SetUp() override {
    kdw::test::EnsureQApplication();
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    ASSERT_TRUE(frame.Start(sim.TcpPort(), {{"Relay8600", 0}, {"Relay8620", 1}, {"Meter7460", 2},
                                            {"Meter7240", 3}, {"Meter7472", 4}}))
        << frame.Error();
    Frame().AccessLevel = 1;   // the factory sheets with their calibration page
    ASSERT_TRUE(AllLinks(1));
  }

  bool AllLinks(int state) {
    return QTest::qWaitFor([state] {
      for (int d = 0; d < kDevices; ++d)
        if (DeviceLinkState[d].load() != state) return false;
      return true;
    }, kWait);
  }

  // The messages shown by `press` and after it until one says "Control Fail"
  // (bounded), the frame's result boxes included.
  QStringList ShownUntilFail(const std::function<void()>& press, int ms) {
    const qsizetype from = messages.texts.size();
    press();
    QTest::qWaitFor([&] { return messages.texts.mid(from).contains("Control Fail"); }, ms);
    return messages.texts.mid(from);
  }

  // The requests the simulator has had for the unit since its history was cleared.
  int Requests(int unit) {
    const std::string h = sim.Command("history " + std::to_string(unit));
    return h.empty() ? 0 : int(std::count(h.begin(), h.end(), ' ')) + 1;
  }

  // A press answered by the push path: one "Control Fail" (after any
  // question the press asks), never the read-first refusal.
  static void ExpectRefused(const QStringList& shown) {
    EXPECT_EQ(shown.count("Control Fail"), 1) << shown.join(", ").toStdString();
    EXPECT_TRUE(!shown.isEmpty() && shown.last() == "Control Fail") << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains(QString::fromLatin1(kdw::kReadFirstMessage)) ||
                 shown.contains(QString::fromLatin1(kdw::kReadFirstRelayMessage)))
        << "the press never reached the queue";
  }

  static void MarkRead(int device, const std::vector<kdw::ImageBlock>& blocks) {
    RegisterImage& image = m_ORVA_Memory[device];
    for (const kdw::ImageBlock& b : blocks)
      for (int r = b.first; r < b.first + b.count; ++r) image.Set(r, image.Get(r));
  }

  std::vector<Press> Presses() {
    std::vector<Press> out;
    for (const WritingPage& c : kdw::test::WritingPages()) {
      if (c.read) out.push_back({std::string(c.name) + " Read", c.deviceType, c.view, c.read});
      out.push_back({std::string(c.name) + " Write", c.deviceType, c.view, c.write,
                     [c](CDevicePage* p) {
                       MarkRead(p->DeviceIndex(), c.blocks);
                       for (auto [r, v] : c.replied) m_ORVA_Memory[p->DeviceIndex()].Set(r, v);
                       c.readAnswered(p);
                     }});
    }
    out.push_back({"relay TEST RELAY", 0, 3, [](CDevicePage* p) { Protection(p)->OnTestRelay(); }});
    out.push_back({"relay physical READ", 1, CDlgStatusLTW::kViewType,
                   [](CDevicePage* p) { As<CDlgStatusLTW>(p)->PhysicalPage()->OnPhysicalRefresh(); }});
    out.push_back({"relay waveform READ", 1, CDlgWaveFormLTW::kViewType,
                   [](CDevicePage* p) { As<CDlgWaveFormLTW>(p)->RequestWaveformBlocks(); }});
    out.push_back({"relay diagnosis GET SETTING", 1, 3,
                   [](CDevicePage* p) { As<CDlgSettingLTW>(p)->DiagnosticPage()->OnDiagnosisRead(); }});
    out.push_back({"7460 simple settings GET", 2, CDlgSettingORVA7460::kViewType,
                   [](CDevicePage* p) { As<CDlgSettingORVA7460>(p)->OnViewSettingsGet7460(); }});
    out.push_back({"7460 DEMAND Clear", 2, -1, [](CDevicePage*) { RunDeviceCommand(kCmdDemandClear, nullptr); }});
    out.push_back({"7240 LED On", 3, -1, [](CDevicePage*) { RunDeviceCommand(kCmdLedOn, nullptr); }});
    return out;
  }

  kdw::test::DevSim sim{{"1:8600", "2:8620", "3:7460", "4:7240", "5:7472"}};
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
};

TEST_F(RequestsWhileDownDevsim, NothingPressedWhileADeviceIsDownIsEverSent) {
  // Queued when the link is lost: the relay holds a Write unanswered while a
  // Read and a second Write wait behind it. One "Control Fail" for all three.
  auto* relay = frame.Open<CDevicePage>(3, 0);
  ASSERT_NE(relay, nullptr);
  const WritingPage protection = kdw::test::WritingPages().front();
  ASSERT_STREQ(protection.name, "relay protection");
  MarkRead(0, protection.blocks);
  protection.readAnswered(relay);
  ASSERT_EQ(sim.Command("delay 1 1500"), "OK");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  messages.texts.clear();
  protection.write(relay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return sim.PageWrites(1) == std::vector<std::string>{"16:69:45"}; }, kWait));
  protection.read(relay);
  protection.write(relay);
  EXPECT_EQ(PendingRequestCount(0), 2);
  ASSERT_EQ(sim.Command("tcp off"), "OK");
  ASSERT_TRUE(AllLinks(2));
  EXPECT_EQ(PendingRequestCount(0), 0) << "dropped with the link";
  QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, 5000);
  QTest::qWait(1200);   // two more ticks of the frame: nothing further
  EXPECT_EQ(messages.texts, QStringList{"Control Fail"}) << "told once";
  ASSERT_EQ(sim.Command("delay 1 0"), "OK");
  frame->MdiArea()->closeAllSubWindows();

  // Pressed while the devices are down: "Control Fail" at once, nothing queued.
  for (const Press& p : Presses()) {
    SCOPED_TRACE(p.name);
    CDevicePage* page = nullptr;
    if (p.view >= 0) {
      page = frame.Open<CDevicePage>(p.view, p.device);
      ASSERT_NE(page, nullptr);
    } else {
      Frame().SelectedDevice = p.device;
    }
    if (p.prepare) p.prepare(page);
    ExpectRefused(ShownUntilFail([&] { p.press(page); }, 3000));
    EXPECT_EQ(PendingRequestCount(p.device), 0);
    if (page) frame->MdiArea()->closeAllSubWindows();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  }
  // A page that no view shows (the cloud settings of a 7460).
  {
    CDlgSettingORVA7460_Sheet_Dovanet cloud(2);
    MarkRead(2, {{kMainSettingsBase, kMainSettingsWords}});
    for (const auto& [name, press] : std::vector<std::pair<std::string, std::function<void()>>>{
             {"cloud Read", [&] { cloud.OnCloudPageRead(); }}, {"cloud Write", [&] { cloud.OnCloudPageWrite(); }}}) {
      SCOPED_TRACE(name);
      ExpectRefused(ShownUntilFail(press, 3000));
      EXPECT_EQ(PendingRequestCount(2), 0);
    }
  }

  // The devices come back: the worker's own traffic only, no result of any
  // of those presses.
  for (int unit = 1; unit <= kDevices; ++unit)
    ASSERT_EQ(sim.Command("history " + std::to_string(unit) + " clear"), "OK");
  messages.texts.clear();
  ASSERT_EQ(sim.Command("tcp on"), "OK");
  ASSERT_TRUE(AllLinks(1));
  // A request queued before would go first; the start list comes after it.
  for (int unit = 1; unit <= kDevices; ++unit)
    ASSERT_TRUE(QTest::qWaitFor([&] { return Requests(unit) >= 6; }, kWait));
  QTest::qWait(1500);   // the frame's ticks for whatever came back
  for (int unit = 1; unit <= kDevices; ++unit) {
    SCOPED_TRACE("unit " + std::to_string(unit));
    EXPECT_TRUE(sim.PageWrites(unit).empty());
    const std::string h = " " + sim.Command("history " + std::to_string(unit)) + " ";
    EXPECT_EQ(h.find(" 5:"), std::string::npos) << h;
    EXPECT_EQ(h.find(" 6:"), std::string::npos) << h;
  }
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
}

}  // namespace
