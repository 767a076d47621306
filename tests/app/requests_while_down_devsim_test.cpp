// A request goes out while its device's link is up (from its first valid
// reply on the present connection), or is told as failed and dropped. With
// real workers against the device simulator, one device of each model, over
// TCP and over serial lines (socat pseudo-terminal pairs):
//  - what is still queued when a link is lost is dropped and told once;
//  - every Read and Write of every page (and the tree's commands) pressed
//    while the device is down says "Control Fail" at once and queues
//    nothing: on TCP while the simulator refuses connections, on a serial
//    line while the worker has reopened the port and polls a device that
//    does not answer (the heading red);
//  - when the devices come back (on the serial lines right after a press),
//    none of it is sent.
#include <QCoreApplication>
#include <QMdiArea>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/read_first.h"
#include "app/tree_commands.h"
#include "comm/comm_state.h"
#include "comm/request_queue.h"
#include "tests/support/devsim.h"
#include "tests/support/pty_pair.h"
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

enum class Link { Tcp, Rtu };

const std::initializer_list<kdw::test::SimDevice> kModels = {
    {"Relay8600", 0}, {"Relay8620", 1}, {"Meter7460", 2}, {"Meter7240", 3}, {"Meter7472", 4}};

class RequestsWhileDownDevsim : public ::testing::TestWithParam<Link> {
 protected:
  static constexpr const char* kUnits[kDevices] = {"1:8600", "2:8620", "3:7460", "4:7240", "5:7472"};

  void SetUp() override {
    kdw::test::EnsureQApplication();
    if (Tcp()) {
      sims[0].emplace(std::vector<std::string>(std::begin(kUnits), std::end(kUnits)));
      ASSERT_TRUE(sims[0]->Ok()) << sims[0]->Error();
      ASSERT_EQ(sims[0]->Command("freeze on"), "OK");
      ASSERT_TRUE(frame.Start(kdw::test::SimDeviceList(sims[0]->TcpPort(), kModels))) << frame.Error();
    } else {
      // Device i on COM i+1, a line of its own with a simulator of its own.
      ports = std::filesystem::path(frame.Dir().toStdString()) / "ports";
      std::filesystem::create_directories(ports);
      const char* old = std::getenv("KDW_PORTS_DIR");
      oldPorts = old ? std::optional<std::string>(old) : std::nullopt;
      setenv("KDW_PORTS_DIR", ports.c_str(), 1);
      for (int d = 0; d < kDevices; ++d) {
        ptys[d].emplace();
        ASSERT_TRUE(ptys[d]->Ok()) << ptys[d]->Error();
        kdw::test::DevSimOptions options;
        options.units = {kUnits[d]};
        options.rtuPath = ptys[d]->A();
        sims[d].emplace(options);
        ASSERT_TRUE(sims[d]->Ok()) << sims[d]->Error();
        ASSERT_EQ(sims[d]->Command("freeze on"), "OK");
        std::filesystem::create_symlink(ptys[d]->B(), ports / ("COM" + std::to_string(d + 1)));
      }
      ASSERT_TRUE(frame.Start(kdw::test::SimRtuDeviceList(1, kModels))) << frame.Error();
    }
    Frame().AccessLevel = 1;   // the factory sheets with their calibration page
    ASSERT_TRUE(AllLinks(1));
  }

  void TearDown() override {
    frame.Close();
    if (!ports.empty()) {
      if (oldPorts)
        setenv("KDW_PORTS_DIR", oldPorts->c_str(), 1);
      else
        unsetenv("KDW_PORTS_DIR");
    }
  }

  static bool Tcp() { return GetParam() == Link::Tcp; }

  // The simulator that serves device d (unit d + 1).
  kdw::test::DevSim& Sim(int d) { return Tcp() ? *sims[0] : *sims[d]; }
  // "VERB UNIT ARG" for every unit.
  void Everyone(const std::string& verb, const std::string& arg) {
    for (int d = 0; d < kDevices; ++d)
      ASSERT_EQ(Sim(d).Command(verb + " " + std::to_string(d + 1) + " " + arg), "OK") << verb << " " << d + 1;
  }

  bool AllLinks(int state) {
    return QTest::qWaitFor([state] {
      for (int d = 0; d < kDevices; ++d)
        if (DeviceLinkState[d].load() != state) return false;
      return true;
    }, kWait);
  }

  // On a serial line: until device d's worker has the port open and sends to
  // the silent device (its unit counts a new request). A press within that
  // request's 2 s reply window finds the port open; the heading is red.
  void WaitPolling(int d) {
    if (Tcp()) return;
    using Clock = std::chrono::steady_clock;
    if (sighted[d] && Clock::now() - *sighted[d] < std::chrono::milliseconds(500)) return;
    const int unit = d + 1;
    const long before = Sim(d).Count(unit);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sim(d).Count(unit) > before; }, kWait));
    sighted[d] = Clock::now();
  }

  // The messages a press shows at once (the events it posts handled too).
  QStringList ShownByPress(const std::function<void()>& press) {
    const qsizetype from = messages.texts.size();
    press();
    QCoreApplication::processEvents();
    return messages.texts.mid(from);
  }

  // The requests the simulator has had for the unit since its history was cleared.
  int Requests(int d) {
    const std::string h = Sim(d).Command("history " + std::to_string(d + 1));
    return h.empty() ? 0 : int(std::count(h.begin(), h.end(), ' ')) + 1;
  }

  // A press answered by the push path: one "Control Fail" at once (after any
  // question the press asks), never the read-first refusal, nothing queued.
  void ExpectRefused(int device, const QStringList& shown) {
    EXPECT_EQ(shown.count("Control Fail"), 1) << shown.join(", ").toStdString();
    EXPECT_TRUE(!shown.isEmpty() && shown.last() == "Control Fail") << shown.join(", ").toStdString();
    EXPECT_FALSE(shown.contains(QString::fromLatin1(kdw::kReadFirstMessage)) ||
                 shown.contains(QString::fromLatin1(kdw::kReadFirstRelayMessage)))
        << "the press never reached the queue";
    EXPECT_EQ(PendingRequestCount(device), 0);
  }

  static void MarkRead(int device, const std::vector<kdw::ImageBlock>& blocks) {
    RegisterImage& image = m_ORVA_Memory[device];
    for (const kdw::ImageBlock& b : blocks)
      for (int r = b.first; r < b.first + b.count; ++r) image.Set(r, image.Get(r));
  }

  // Every press, grouped by device.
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
    std::stable_sort(out.begin(), out.end(), [](const Press& a, const Press& b) { return a.device < b.device; });
    return out;
  }

  // Declared in this order so that the frame stops before the simulators
  // and the simulators before their lines.
  std::array<std::optional<kdw::test::PtyPair>, kDevices> ptys;   // the serial run's lines
  std::array<std::optional<kdw::test::DevSim>, kDevices> sims;
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
  std::filesystem::path ports;
  std::optional<std::string> oldPorts;
  std::array<std::optional<std::chrono::steady_clock::time_point>, kDevices> sighted;
};

TEST_P(RequestsWhileDownDevsim, NothingPressedWhileADeviceIsDownIsEverSent) {
  const WritingPage protection = kdw::test::WritingPages().front();
  ASSERT_STREQ(protection.name, "relay protection");
  if (Tcp()) {
    // Queued when the link is lost: the relay holds a Write unanswered while
    // a Read and a second Write wait behind it. One "Control Fail" for all three.
    auto* relay = frame.Open<CDevicePage>(3, 0);
    ASSERT_NE(relay, nullptr);
    MarkRead(0, protection.blocks);
    protection.readAnswered(relay);
    ASSERT_EQ(Sim(0).Command("delay 1 1500"), "OK");
    ASSERT_EQ(Sim(0).Command("history 1 clear"), "OK");
    messages.texts.clear();
    protection.write(relay);
    ASSERT_TRUE(QTest::qWaitFor([&] { return Sim(0).PageWrites(1) == std::vector<std::string>{"16:69:45"}; }, kWait));
    protection.read(relay);
    protection.write(relay);
    EXPECT_EQ(PendingRequestCount(0), 2);
    ASSERT_EQ(Sim(0).Command("tcp off"), "OK");
    ASSERT_TRUE(AllLinks(2));
    EXPECT_EQ(PendingRequestCount(0), 0) << "dropped with the link";
    EXPECT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, 5000));
    QTest::qWait(1200);   // two more ticks of the frame: nothing further
    EXPECT_EQ(messages.texts, QStringList{"Control Fail"}) << "told once";
    ASSERT_EQ(Sim(0).Command("delay 1 0"), "OK");
    frame->MdiArea()->closeAllSubWindows();
  } else {
    // The devices fall silent: each link is lost at its limit, and the
    // workers reopen their ports and poll again, with the headings red.
    Everyone("silent", "on");
    ASSERT_TRUE(AllLinks(2));
    messages.texts.clear();
  }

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
    WaitPolling(p.device);
    EXPECT_EQ(DeviceLinkState[p.device].load(), 2);
    ExpectRefused(p.device, ShownByPress([&] { p.press(page); }));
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
      WaitPolling(2);
      ExpectRefused(2, ShownByPress(press));
    }
  }

  // The devices come back: the worker's own traffic only, no result of any
  // of those presses. On the serial lines they answer right after a Write
  // pressed while the port was open and the heading red.
  for (int d = 0; d < kDevices; ++d)
    ASSERT_EQ(Sim(d).Command("history " + std::to_string(d + 1) + " clear"), "OK");
  messages.texts.clear();
  if (Tcp()) {
    ASSERT_EQ(Sim(0).Command("tcp on"), "OK");
  } else {
    auto* relay = frame.Open<CDevicePage>(3, 0);
    ASSERT_NE(relay, nullptr);
    MarkRead(0, protection.blocks);
    protection.readAnswered(relay);
    WaitPolling(0);
    EXPECT_EQ(DeviceLinkState[0].load(), 2);
    ExpectRefused(0, ShownByPress([&] { protection.write(relay); }));
    messages.texts.clear();
    Everyone("silent", "off");
  }
  ASSERT_TRUE(AllLinks(1));
  // A request queued before would go first; the start list comes after it.
  for (int d = 0; d < kDevices; ++d) ASSERT_TRUE(QTest::qWaitFor([&] { return Requests(d) >= 6; }, kWait));
  QTest::qWait(1500);   // the frame's ticks for whatever came back
  for (int d = 0; d < kDevices; ++d) {
    SCOPED_TRACE("unit " + std::to_string(d + 1));
    EXPECT_TRUE(Sim(d).PageWrites(d + 1).empty());
    const std::string h = " " + Sim(d).Command("history " + std::to_string(d + 1)) + " ";
    EXPECT_EQ(h.find(" 5:"), std::string::npos) << h;
    EXPECT_EQ(h.find(" 6:"), std::string::npos) << h;
  }
  EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join(", ").toStdString();
}

INSTANTIATE_TEST_SUITE_P(BothLinks, RequestsWhileDownDevsim, ::testing::Values(Link::Tcp, Link::Rtu),
                         [](const ::testing::TestParamInfo<Link>& p) {
                           return std::string(p.param == Link::Tcp ? "Tcp" : "Rtu");
                         });

}  // namespace
