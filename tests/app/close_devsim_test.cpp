// Closing the main window (File > Exit; a signal ends the program the same
// way) while Writes wait for their replies, with real workers against the
// device simulator over TCP and over serial lines: the request in hand gets
// its reply window and is told as it fared, a Write cut short is told as
// part-written, and what was queued and not sent is told so, in one box
// before the window goes. Nothing queued goes out.
#include <QRegularExpression>
#include <QTest>

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm_state.h"
#include "comm/request_queue.h"
#include "comm/worker_control.h"
#include "tests/support/devsim.h"
#include "tests/support/pty_pair.h"
#include "tests/support/qt_app.h"
#include "tests/support/sim_frame.h"
#include "tests/support/writing_pages.h"

namespace {

using kdw::test::WritingPage;

constexpr int kRelay = 0;   // unit 1, an 8600
constexpr int kMeter = 1;   // unit 2, a 7460
constexpr int kWait = 30000;

enum class Link { Tcp, Rtu };

class CloseDevsim : public ::testing::TestWithParam<Link> {
 protected:
  static constexpr const char* kUnits[2] = {"1:8600", "2:7460"};

  void SetUp() override {
    kdw::test::EnsureQApplication();
    const std::initializer_list<kdw::test::SimDevice> devices = {{"Relay8600", 0}, {"Meter7460", 2}};
    if (GetParam() == Link::Tcp) {
      sims[0].emplace(std::vector<std::string>(std::begin(kUnits), std::end(kUnits)));
      ASSERT_TRUE(sims[0]->Ok()) << sims[0]->Error();
      ASSERT_TRUE(frame.Start(kdw::test::SimDeviceList(sims[0]->TcpPort(), devices))) << frame.Error();
    } else {
      // Each device on a line of its own (COM1, COM2), with a simulator of its own.
      ports = std::filesystem::path(frame.Dir().toStdString()) / "ports";
      std::filesystem::create_directories(ports);
      const char* old = std::getenv("KDW_PORTS_DIR");
      oldPorts = old ? std::optional<std::string>(old) : std::nullopt;
      setenv("KDW_PORTS_DIR", ports.c_str(), 1);
      for (int d = 0; d < 2; ++d) {
        ptys[d].emplace();
        ASSERT_TRUE(ptys[d]->Ok()) << ptys[d]->Error();
        kdw::test::DevSimOptions options;
        options.units = {kUnits[d]};
        options.rtuPath = ptys[d]->A();
        sims[d].emplace(options);
        ASSERT_TRUE(sims[d]->Ok()) << sims[d]->Error();
        std::filesystem::create_symlink(ptys[d]->B(), ports / ("COM" + std::to_string(d + 1)));
      }
      ASSERT_TRUE(frame.Start(kdw::test::SimRtuDeviceList(1, devices))) << frame.Error();
    }
    for (int d = 0; d < 2; ++d) ASSERT_EQ(Sim(d).Command("freeze on"), "OK");
    ASSERT_TRUE(frame.WaitLinked());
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

  kdw::test::DevSim& Sim(int d) { return GetParam() == Link::Tcp ? *sims[0] : *sims[d]; }

  // The page of `c` on `device`, its blocks counted as read, so its Write
  // goes out.
  CDevicePage* OpenReadPage(const WritingPage& c, int device) {
    auto* page = frame.Open<CDevicePage>(c.view, device);
    if (!page) return nullptr;
    RegisterImage& image = m_ORVA_Memory[device];
    for (const kdw::ImageBlock& b : c.blocks)
      for (int r = b.first; r < b.first + b.count; ++r) image.Set(r, image.Get(r));
    for (auto [r, v] : c.replied) image.Set(r, v);
    c.readAnswered(page);
    return page;
  }

  // Declared in this order so that the frame stops before the simulators
  // and the simulators before their lines.
  std::array<std::optional<kdw::test::PtyPair>, 2> ptys;
  std::array<std::optional<kdw::test::DevSim>, 2> sims;
  kdw::test::SimFrame frame;
  kdw::test::MessageRecorder& messages = frame.messages;
  std::filesystem::path ports;
  std::optional<std::string> oldPorts;
};

TEST_P(CloseDevsim, ClosingTellsEveryWriteAsItFared) {
  WritingPage protection, setup;
  for (const WritingPage& c : kdw::test::WritingPages()) {
    if (std::string(c.name) == "relay protection") protection = c;
    if (std::string(c.name) == "7460 setup") setup = c;
  }
  ASSERT_TRUE(protection.write && setup.write);
  CDevicePage* relay = OpenReadPage(protection, kRelay);
  ASSERT_NE(relay, nullptr);
  CDevicePage* meter = OpenReadPage(setup, kMeter);
  ASSERT_NE(meter, nullptr);

  // Both devices answer 1.8 s late, inside the 2 s reply window.
  for (int d = 0; d < 2; ++d) {
    const std::string unit = std::to_string(d + 1);
    ASSERT_EQ(Sim(d).Command("delay " + unit + " 1800"), "OK");
    ASSERT_EQ(Sim(d).Command("history " + unit + " clear"), "OK");
  }
  messages.texts.clear();
  // The relay's WRITE CONFIG, pressed twice: the second waits behind the
  // first. The meter's Setup Write of several blocks: its first block is
  // out.
  protection.write(relay);
  protection.write(relay);
  setup.write(meter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sim(kRelay).PageWrites(1).size() == 1 && Sim(kMeter).PageWrites(2).size() == 1; },
                              kWait));
  ASSERT_EQ(Sim(kRelay).PageWrites(1), std::vector<std::string>{"16:69:45"});
  EXPECT_EQ(PendingRequestCount(kRelay), 1);
  const int meterBlocks = 1 + PendingRequestCount(kMeter);
  ASSERT_GT(meterBlocks, 1);
  ASSERT_TRUE(messages.texts.isEmpty()) << "told before the close: " << messages.texts.join(" | ").toStdString();

  frame->close();

  // One box: the relay's first Write by its reply, the meter's Write cut
  // after its first block, the relay's second Write not sent.
  ASSERT_EQ(messages.texts.size(), 1) << messages.texts.join(" | ").toStdString();
  const QStringList lines = messages.texts[0].split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 3) << messages.texts[0].toStdString();
  EXPECT_EQ(lines[0], "Relay8600: Control Success");
  EXPECT_EQ(lines[1], QStringLiteral("Control Fail: Meter7460 was left part-written, as the program closed: "
                                     "1 of the %1 requests of its Write were sent, the last %2 were not sent")
                          .arg(meterBlocks)
                          .arg(meterBlocks - 1));
  EXPECT_EQ(lines[2], "Not sent, as the program closed: the requests queued for Relay8600");
  // The relay took its first Write; nothing queued went out.
  EXPECT_EQ(Sim(kRelay).PageWrites(1), std::vector<std::string>{"16:69:45"});
  EXPECT_EQ(Sim(kMeter).PageWrites(2).size(), 1u);
}

// DisConnect tells what it cut as every stop does: the meter's Setup Write
// of 12 blocks cut under way is part-written, with as many blocks sent as
// the simulator got; the relay's WRITE CONFIG whose reply the stop cut (the
// relay answers 1.8 s late) is sent, whether the relay took it not known.
TEST_P(CloseDevsim, DisConnectTellsAWriteItCutShortAndAReplyItCut) {
  WritingPage protection, setup;
  for (const WritingPage& c : kdw::test::WritingPages()) {
    if (std::string(c.name) == "relay protection") protection = c;
    if (std::string(c.name) == "7460 setup") setup = c;
  }
  ASSERT_TRUE(protection.write && setup.write);
  CDevicePage* relay = OpenReadPage(protection, kRelay);
  ASSERT_NE(relay, nullptr);
  CDevicePage* meter = OpenReadPage(setup, kMeter);
  ASSERT_NE(meter, nullptr);

  // The meter answers each block 270 ms late.
  ASSERT_EQ(Sim(kMeter).Command("delay 2 270"), "OK");
  ASSERT_EQ(Sim(kMeter).Command("history 2 clear"), "OK");
  messages.texts.clear();
  setup.write(meter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sim(kMeter).PageWrites(2).size() >= 3; }, kWait));
  frame->Workers()->DisconnectSelectedDevice(kMeter);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, kWait));
  const QRegularExpression partWritten(
      "^Control Fail: Meter7460 was left part-written, as the device was disconnected: "
      "(\\d+) of the 12 requests of its Write were sent, the last (\\d+) were not sent$");
  ASSERT_EQ(messages.texts.size(), 1) << messages.texts.join(" | ").toStdString();
  const QRegularExpressionMatch m = partWritten.match(messages.texts[0]);
  ASSERT_TRUE(m.hasMatch()) << messages.texts[0].toStdString();
  const int sent = m.captured(1).toInt();
  EXPECT_EQ(sent + m.captured(2).toInt(), 12);
  EXPECT_GE(sent, 3);
  // What was sent is what the simulator got (the last block perhaps still
  // on its way), and no more.
  EXPECT_TRUE(QTest::qWaitFor([&] { return int(Sim(kMeter).PageWrites(2).size()) >= sent; }, kWait));
  QTest::qWait(500);
  EXPECT_EQ(int(Sim(kMeter).PageWrites(2).size()), sent) << Sim(kMeter).Command("history 2");

  // The relay answers 1.8 s late, inside its reply window; DisConnect once
  // it has the Write.
  ASSERT_EQ(Sim(kRelay).Command("delay 1 1800"), "OK");
  ASSERT_EQ(Sim(kRelay).Command("history 1 clear"), "OK");
  messages.texts.clear();
  protection.write(relay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return Sim(kRelay).PageWrites(1).size() == 1; }, kWait));
  frame->Workers()->DisconnectSelectedDevice(kRelay);
  ASSERT_TRUE(QTest::qWaitFor([&] { return !messages.texts.isEmpty(); }, kWait));
  QTest::qWait(500);   // anything told twice would be in by now
  EXPECT_EQ(messages.texts, QStringList{"Relay8600: sent; the stop came before the device's reply, "
                                        "so whether it took it is not known"});
}

INSTANTIATE_TEST_SUITE_P(Links, CloseDevsim, ::testing::Values(Link::Tcp, Link::Rtu),
                         [](const ::testing::TestParamInfo<Link>& p) {
                           return std::string(p.param == Link::Tcp ? "Tcp" : "Rtu");
                         });

}  // namespace
