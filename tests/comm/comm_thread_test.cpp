// Device workers against the device simulator, over Modbus TCP on loopback
// and over Modbus RTU on a socat pseudo-terminal pair. Time runs five times
// faster than real time (RateClock), so the 2 s reply window, the link check
// and the connect phase keep their proportions without slowing the tests.
// Where a test shows that something does not wait for a time-out, the clock
// is slowed down first, so the time-out would last hours: a busy machine
// never makes such a test fail. The connect phase runs on a clock that moves
// only when the worker sleeps, so its times are exact.
#include "comm/comm_thread.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <atomic>
#include <filesystem>
#include <thread>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comm/comm_log.h"
#include "comm/comm_state.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/request_queue.h"
#include "comm/stop_report.h"
#include "tests/comm/fast_clock.h"
#include "tests/comm/frame_capture.h"
#include "tests/support/devsim.h"
#include "tests/support/fake_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::test::FrameCapture;
using Bytes = std::vector<uint8_t>;

constexpr int kFactor = 5;
constexpr int kDevice = 3;

// A frame as sent, without its MBAP header or CRC.
Bytes Pdu(const Bytes& wire, bool tcp) {
  if (tcp) return wire.size() > 6 ? Bytes(wire.begin() + 6, wire.end()) : Bytes{};
  return wire.size() > 2 ? Bytes(wire.begin(), wire.end() - 2) : Bytes{};
}
int Word(const Bytes& pdu, size_t at) { return at + 1 < pdu.size() ? (pdu[at] << 8) | pdu[at + 1] : -1; }

struct Sent {
  int fc, address, count;
  bool operator==(const Sent&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Sent& s) {
  return os << "fc " << s.fc << " @" << s.address << " x" << s.count;
}

std::vector<Sent> SentRequests(FrameCapture& capture, bool tcp) {
  std::vector<Sent> out;
  for (const auto& wire : capture.Sent()) {
    Bytes pdu = Pdu(wire, tcp);
    if (pdu.size() < 6) continue;
    out.push_back({pdu[1], Word(pdu, 2), pdu[1] == 5 || pdu[1] == 6 ? 1 : Word(pdu, 4)});
  }
  return out;
}

// An FC16 write of the word 1 to one register.
DeviceRequest OneWordWrite(uint16_t address, uint16_t code) {
  DeviceRequest r;
  r.RequestKind = kReqWriteMultiple;
  r.address = address;
  r.count = 1;
  r.ReplyMessageCode = code;
  r.data[0] = 0x0100;
  return r;
}

std::vector<CommEvent> DrainResults(int device) {
  std::vector<CommEvent> out;
  CommEvent e;
  while (PopResultEvent(device, e) == 6) out.push_back(e);
  return out;
}

TEST(ClockWriteDue, AtOnceThenFromMinute40OfEachNewHour) {
  struct Case {
    int lastHour, hour, minute;
    bool due;
  } cases[] = {
      {-1, 10, 15, true},   // started at 10:15: at once
      {10, 10, 45, false},  // same hour
      {10, 11, 0, false},   // new hour, too early
      {10, 11, 39, false},
      {10, 11, 40, true},
      {10, 12, 5, false},   // missed 11:40..11:59: waits for 12:40
      {23, 0, 40, true},    // across midnight
  };
  for (const auto& c : cases)
    EXPECT_EQ(ClockWriteDue(c.lastHour, c.hour, c.minute), c.due)
        << c.lastHour << " -> " << c.hour << ":" << c.minute;
}

class WorkerTest : public testing::Test {
 protected:
  void SetUp() override {
    ResetCommState();
    ResetAllFrameStates();
    ResetCommWorkAreas();
    InitAllQueuesAndRings();
    FillAllPollTables();
    m_ORVA_Memory[kDevice].Clear();
    clock_.SetRate(kFactor, 1);
    kdw::SetClockSource(&clock_);
    // Requests are queued here before a worker holds the link, for a slot
    // without a device list; a test that shows the program's rule turns it on.
    SetRequestsNeedConnectedDevice(false);
    SetRequestsNeedListedDevice(false);
  }
  void TearDown() override {
    if (worker_) StopCommThread(worker_.get());
    worker_.reset();
    kdw::SetClockSource(nullptr);
    SetRequestsNeedConnectedDevice(true);
    SetRequestsNeedListedDevice(true);
    if (!portsDir_.empty()) {
      unsetenv("KDW_PORTS_DIR");
      std::filesystem::remove_all(portsDir_);
    }
  }

  CCommThread& MakeWorker(int linkType, int deviceType, int tcpPort = 0) {
    worker_ = std::make_unique<CCommThread>();
    worker_->deviceIndex = kDevice;
    worker_->deviceType = deviceType;
    worker_->linkType = linkType;
    worker_->tcpPort = tcpPort;
    worker_->comPort = 7;
    worker_->unitId = 1;
    worker_->scanDelay = 10;
    worker_->scanPeriod = 5;
    return *worker_;
  }
  // COM7 -> path, through a ports folder of this test.
  void PointCom7At(const std::string& path) {
    portsDir_ = std::filesystem::temp_directory_path() / ("kdw-com-" + std::to_string(getpid()));
    std::filesystem::create_directories(portsDir_);
    std::filesystem::create_symlink(path, portsDir_ / "COM7");
    setenv("KDW_PORTS_DIR", portsDir_.c_str(), 1);
  }
  static void Queue(uint16_t kind, uint16_t address, uint16_t count, uint16_t code, uint16_t tag,
                    std::vector<uint16_t> words = {}) {
    DeviceRequest r;
    r.RequestKind = kind;
    r.address = address;
    r.count = count;
    r.ReplyMessageCode = code;
    r.ReplyTag = tag;
    for (size_t i = 0; i < words.size(); ++i) {
      uint8_t b[2] = {static_cast<uint8_t>(words[i] >> 8), static_cast<uint8_t>(words[i] & 0xFF)};
      std::memcpy(&r.data[i], b, 2);
    }
    ASSERT_EQ(PushDeviceRequest(kDevice, r), 0);
  }
  // Until the worker's thread has ended: it marks itself stopped before it
  // closes the link and says so.
  bool WaitEnded(int realMs) {
    return FrameCapture::WaitFor(
        [this] { return CommThreadRunning[kDevice].load() == 0 && worker_->threadEnded.load(); }, realMs);
  }

  kdw::test::RateClock clock_;
  kdw::test::FakeClock stepClock_;   // moves only when slept
  std::unique_ptr<CCommThread> worker_;
  std::filesystem::path portsDir_;
};

TEST_F(WorkerTest, TcpQueuedReadLandsAtTheRequestAddressAndGoesBeforeTheClockWrite) {
  kdw::test::DevSim sim({"1:7460"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_TRUE(sim.Set(1, "hold", 120, 4242));
  ASSERT_TRUE(sim.Set(1, "hold", 121, 0xBEEF));
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 2, sim.TcpPort());
  Queue(kReqReadHolding20k, 20120, 10, 20, 5);
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 4; }, 30000));
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 1);
  auto sent = SentRequests(capture, true);
  // The queued request, then the clock write, then the start list's first block.
  EXPECT_EQ(sent[0], (Sent{3, 120, 10}));
  EXPECT_EQ(sent[1], (Sent{16, 0, 8}));
  EXPECT_EQ(Word(Pdu(capture.Sent()[1], true), 7), 0x7683);
  EXPECT_EQ(sent[2], (Sent{3, 120, 25}));
  // The first transaction id after a start is 1.
  EXPECT_EQ(Word(capture.Sent()[0], 0), 1);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(20120), 4242);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(20121), 0xBEEF);
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(120), 0) << "stored at the request address only";
  CommEvent e;
  ASSERT_EQ(PopResultEvent(kDevice, e), 6);
  EXPECT_EQ(e.code, 20);
  EXPECT_EQ(e.device, kDevice);
  EXPECT_EQ(e.tag, 5);
  ASSERT_EQ(PopReplyEvent(kDevice, e), 6);
  EXPECT_EQ(e.code, 5);
  EXPECT_EQ(TakeTxFlag(kDevice), 1);
  EXPECT_EQ(TakeRxFlag(kDevice), 1);
  StopCommThread(&w);
  EXPECT_EQ(CommThreadRunning[kDevice].load(), 0);
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
}

// A queued Read whose piece got an exception leaves that piece's registers
// unread (their words kept), so no Write sends what an earlier reply left
// there; its answered piece, and a poll block that failed, stay read.
TEST_F(WorkerTest, AQueuedReadPieceThatFailedLeavesItsRegistersUnread) {
  kdw::test::DevSim sim({"1:7460"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("exception 1 250 2"), "OK");    // the Read's second piece
  ASSERT_EQ(sim.Command("exception 1 5950 2"), "OK");   // a block of the start list
  RegisterImage& image = m_ORVA_Memory[kDevice];
  for (int r : {20120, 20240, 5920})   // read once before
    for (int i = 0; i < 120; ++i) image.Set(r + i, 0x5A5A);
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 2, sim.TcpPort());
  Queue(kReqReadHolding20k, 20120, 240, 20, 5);
  StartCommThread(&w);
  // The start list reads 5920 after the Read; one request more and its
  // outcome is settled.
  ASSERT_TRUE(FrameCapture::WaitFor([&] {
    const auto sent = SentRequests(capture, true);
    const auto at = std::find(sent.begin(), sent.end(), Sent{4, 5920, 80});
    return at != sent.end() && at + 1 != sent.end();
  }, 30000));
  EXPECT_TRUE(image.Held(20120, 120));
  EXPECT_FALSE(image.Held(20240, 1));
  EXPECT_FALSE(image.Held(20359, 1));
  EXPECT_EQ(image.Get(20300), 0x5A5A) << "the words stay as they were";
  EXPECT_TRUE(image.Held(5920, 80)) << "a poll block that failed is no Read";
}

// A Read split into chunks whose earlier chunk failed raises no redraw even
// when its last chunk is answered and changes what the page would show: the
// page keeps what it showed, and the Read says once that it failed.
TEST_F(WorkerTest, AReadThatFailsOnAnEarlierChunkRaisesNoRedraw) {
  kdw::test::DevSim sim({"1:7460"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_EQ(sim.Command("exception 1 130 2"), "OK");   // the first chunk, 20120..20239
  ASSERT_TRUE(sim.Set(1, "hold", 300, 4242));           // in the last chunk, 20240..20359
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 2, sim.TcpPort());
  Queue(kReqReadHolding20k, 20120, 240, 20, 5);
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 3; }, 30000));
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(20300), 4242) << "the last chunk was answered and stored";
  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].code, 30) << "the Read failed";
  CommEvent e;
  EXPECT_EQ(PopReplyEvent(kDevice, e), -1) << "no redraw";
}

TEST_F(WorkerTest, TcpWritesReachTheDeviceAndLongReadsGoInChunks) {
  kdw::test::DevSim sim({"1:7240"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  FrameCapture capture(kDevice);
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cwd(dir.path());
  CCommThread& w = MakeWorker(1, 3, sim.TcpPort());
  w.logFileFlag = 1;
  Queue(kReqWriteMultiple, 15100, 3, 2, 0, {11, 22, 33});
  Queue(kReqReadInput, 10120, 250, 20, 9);
  Queue(kReqWriteMultiple, 15200, 121, 2, 0);   // a write beyond 120 registers is dropped
  Queue(kReqWriteSingle, 15300, 1, 0, 0, {0x1234});
  // The page's edits: a Write the device takes makes what it was sent live;
  // a word edited again since keeps waiting for the device to send it.
  m_ORVA_Memory[kDevice].Set(15300, 0x1234);
  m_ORVA_Memory[kDevice].Set(15301, 0x4321);
  m_ORVA_Memory[kDevice].Set(15302, 0x0001);
  Queue(kReqWriteMultiple, 15301, 2, 0, 0, {0x4321, 0x0002});
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 7; }, 30000));
  auto sent = SentRequests(capture, true);
  // The dropped write takes its pass, in which the clock write goes out.
  const std::vector<Sent> expected = {{16, 15100, 3}, {4, 10120, 120}, {4, 10240, 120},
                                      {4, 10360, 10}, {16, 15001, 7},  {6, 15300, 1}};
  EXPECT_EQ(std::vector<Sent>(sent.begin(), sent.begin() + 6), expected);
  EXPECT_EQ(sim.Get(1, "hold", 15100), 11);
  EXPECT_EQ(sim.Get(1, "hold", 15102), 33);
  EXPECT_EQ(sim.Get(1, "hold", 15300), 0x1234);
  EXPECT_NE(m_ORVA_Memory[kDevice].Get(10120 + 249), 0xFFFF);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return sim.Get(1, "hold", 15302) == 2; }, 30000));
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return m_ORVA_Memory[kDevice].Live(15300, 2); }, 5000));
  EXPECT_FALSE(m_ORVA_Memory[kDevice].Live(15302, 1));
  // One event per coded request, the read's only after its last chunk.
  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].code, 2);
  EXPECT_EQ(results[1].code, 20);
  EXPECT_EQ(results[1].tag, 9);
  CommEvent e;
  ASSERT_EQ(PopReplyEvent(kDevice, e), 6);
  EXPECT_EQ(e.code, 9);
  EXPECT_EQ(PopReplyEvent(kDevice, e), -1);
  StopCommThread(&w);
  const std::string log = kdw::test::ReadWholeFile(CommLogPath(kDevice));
  EXPECT_NE(log.find("Request Refused (write above 120 registers) : kind 110 address 15200 count 121"),
            std::string::npos)
      << log;
}

TEST_F(WorkerTest, ExceptionPostsCodePlusTenOnceAndSilenceFailsAtTheEndOfTheWindow) {
  kdw::test::DevSim sim({"1:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("exception 1 120 2"), "OK");
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 1, sim.TcpPort());
  Queue(kReqWriteMultiple, 120, 1, 2, 4, {0x7683});
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 3; }, 30000));
  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].code, 12);
  EXPECT_EQ(results[0].tag, 4);
  CommEvent e;
  EXPECT_EQ(PopReplyEvent(kDevice, e), -1) << "an exception is no reply";

  // A silent device: the coded request fails when its window ends, once,
  // and the worker keeps going until the link check gives up.
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  const uint32_t silentFrom = kdw::TickCount();
  Queue(kReqWriteSingle, 200, 1, 6, 0, {1});
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return PendingRequestCount(kDevice) == 0; }, 30000));
  ASSERT_TRUE(FrameCapture::WaitFor([&] {
    CommEvent r;
    if (PopResultEvent(kDevice, r) != 6) return false;
    EXPECT_EQ(r.code, 16);
    return true;
  }, 3000));
  // Posted when its own 2 s window ended, long before the link check; the
  // margin allows for a slow machine (sanitizers, load).
  EXPECT_LT(kdw::TickDiff(kdw::TickCount(), silentFrom), 8000u);
  ASSERT_TRUE(WaitEnded(60000));
  const uint32_t spent = kdw::TickDiff(kdw::TickCount(), silentFrom);
  EXPECT_GE(spent, 9000u);
  EXPECT_LT(spent, 16000u);
  EXPECT_TRUE(DrainResults(kDevice).empty()) << "nothing more to report once the code was posted";
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
}

TEST_F(WorkerTest, LinkCheckLimitFollowsTheScanPeriod) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 0, sim.TcpPort());
  w.scanPeriod = 20;
  Queue(kReqCoilOn, 10, 1, 12, 0);   // answered: posts nothing, and is done with
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 2; }, 30000));
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  const uint32_t silentFrom = kdw::TickCount();
  ASSERT_TRUE(WaitEnded(60000));
  const uint32_t spent = kdw::TickDiff(kdw::TickCount(), silentFrom);
  EXPECT_GE(spent, 24000u);
  EXPECT_LT(spent, 31000u);
  EXPECT_TRUE(DrainResults(kDevice).empty()) << "the lost link tells nothing of an answered request";
  EXPECT_EQ(sim.Command("coil 1 10"), "1");
}

// Fast time as in the fixture; a sleep on the thread marked as the hog lasts
// holdMs of that time instead of what was asked.
thread_local bool t_hog = false;
class HogClock : public kdw::test::FastClock {
 public:
  HogClock(int factor, int holdMs) : FastClock(factor), holdMs_(holdMs) {}
  void Sleep(int ms) override { FastClock::Sleep(t_hog ? holdMs_ : ms); }

 private:
  const int holdMs_;
};

// The link check counts a device's own silence only. Here another device takes
// the receive turn again and again for 4 s at a time (a serial device without
// an open port holds it for one sleep, stretched by the clock). A device that
// answers finds its answer on the look after each wait and stays up however
// long the waits; a silent device finds nothing after its waits, and those
// waits count as its silence, so it is declared down near its 10 s limit and
// does not keep taking turns from the devices that answer.
class LinkCheckBesideAHog : public WorkerTest {
 protected:
  // Ticks from the connection until the worker ended, or 0 when it still ran
  // after `ticks`.
  uint32_t RunBesideAHog(bool silent, uint32_t ticks) {
    HogClock clock(kFactor, 4000);
    kdw::SetClockSource(&clock);
    kdw::test::DevSim sim({"1:8600"});
    EXPECT_TRUE(sim.Ok()) << sim.Error();
    if (silent) {
      EXPECT_EQ(sim.Command("silent 1 on"), "OK");
    }
    CCommThread& w = MakeWorker(1, 0, sim.TcpPort());
    w.scanPeriod = 0;
    StartCommThread(&w);
    // Connected: the worker sends (a silent device's link is never up).
    EXPECT_TRUE(FrameCapture::WaitFor([&] { return sim.Count(1) >= 1; }, 30000));
    const uint32_t connected = kdw::TickCount();
    std::atomic<bool> hogging{true};
    std::thread hog([&] {
      t_hog = true;
      CCommThread other;
      other.deviceIndex = kDevice + 1;   // its port is not open
      other.runFlag = 1;
      while (hogging.load()) {
        ReceiveReply(other.deviceIndex, 0, &other, 0);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
      }
    });
    uint32_t endedAfter = 0;
    FrameCapture::WaitFor(
        [&] {
          if (CommThreadRunning[kDevice].load() == 0) {
            endedAfter = std::max<uint32_t>(1, kdw::TickDiff(kdw::TickCount(), connected));
            return true;
          }
          return kdw::TickDiff(kdw::TickCount(), connected) >= ticks;
        },
        int(ticks));
    hogging = false;
    hog.join();
    StopCommThread(&w);
    kdw::SetClockSource(nullptr);
    return endedAfter;
  }
};

TEST_F(LinkCheckBesideAHog, ADeviceThatAnswersStaysUpThroughOtherDevicesTurns) {
  EXPECT_EQ(RunBesideAHog(false, 30000), 0u);
}

TEST_F(LinkCheckBesideAHog, ASilentDeviceGoesDownEvenWhileOthersHoldTheTurn) {
  const uint32_t endedAfter = RunBesideAHog(true, 30000);
  EXPECT_GT(endedAfter, 0u) << "a silent device kept its link beside a device holding the turn";
  EXPECT_LT(endedAfter, 20000u);
}

TEST_F(WorkerTest, AClosedConnectionEndsTheWorkerAtOnce) {
  kdw::test::DevSim sim({"1:7472"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 4, sim.TcpPort());
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 3; }, 30000));
  ASSERT_EQ(sim.Command("delay 1 150"), "OK");   // so the close meets a pending request
  Queue(kReqReadInput, 0, 4, 2, 0);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return PendingRequestCount(kDevice) == 0; }, 30000));
  // Time runs ten times slower from here, so the bound below leaves the
  // worker more than 30 s of real time and a busy machine cannot use it up.
  clock_.SetRate(1, 10);
  const uint32_t closedAt = kdw::TickCount();
  ASSERT_EQ(sim.Command("close"), "OK");
  ASSERT_TRUE(WaitEnded(120000));
  EXPECT_LT(kdw::TickDiff(kdw::TickCount(), closedAt), 4000u) << "not after a link check";
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].code, 12) << "the request outstanding when the link closed fails";
  EXPECT_GE(capture.CountEvents("DisConnect"), 1);
}

// A lost link takes every request not yet sent with it: one "Control Fail"
// for all of them, the blocks of a dropped Read left unread, and the next
// link sends none of them. While no worker holds the link, the queue refuses.
TEST_F(WorkerTest, ALostLinkDropsWhatWasNotSentTellsOnceAndTheNextLinkSendsNoneOfIt) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  for (int r : {300, 301, 302, 303, 304}) ASSERT_TRUE(sim.Set(1, "hold", r, 0));
  SetRequestsNeedConnectedDevice(true);
  auto write = OneWordWrite;
  DeviceRequest read;
  read.RequestKind = kReqReadHolding;
  read.address = 500;
  read.count = 10;
  read.ReplyMessageCode = 11;
  EXPECT_EQ(PushDeviceRequest(kDevice, write(300, 2)), -1) << "no worker holds the link yet";

  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 0, sim.TcpPort());
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 3; }, 30000));
  RegisterImage& image = m_ORVA_Memory[kDevice];
  for (int r = 500; r < 510; ++r) image.Set(r, 7);
  // Slow time, so the reply window outlasts the device's delay by far.
  clock_.SetRate(1, 10);
  ASSERT_EQ(sim.Command("delay 1 1000"), "OK");
  ASSERT_EQ(PushDeviceRequest(kDevice, write(300, 2)), 0);
  ASSERT_TRUE(FrameCapture::WaitFor([&] {
    const auto sent = SentRequests(capture, true);
    return std::find(sent.begin(), sent.end(), Sent{16, 300, 1}) != sent.end();
  }, 30000));
  const std::vector<DeviceRequest> sequence = {write(301, 11), read};
  ASSERT_TRUE(PushDeviceRequests(kDevice, sequence));
  ASSERT_EQ(PushDeviceRequest(kDevice, write(302, 2)), 0);
  ASSERT_EQ(sim.Command("close"), "OK");
  ASSERT_TRUE(WaitEnded(60000));

  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u) << "told once";
  EXPECT_EQ(results[0].code, 12);
  EXPECT_EQ(PendingRequestCount(kDevice), 0);
  EXPECT_FALSE(image.Held(500, 1));
  EXPECT_FALSE(image.Held(509, 1));
  EXPECT_EQ(image.Get(505), 7) << "the words stay as they were";
  EXPECT_EQ(PushDeviceRequest(kDevice, write(303, 2)), -1) << "the link is down";

  // The next link: none of it goes out; what is pushed now does.
  ASSERT_EQ(sim.Command("delay 1 0"), "OK");
  clock_.SetRate(kFactor, 1);
  const size_t before = SentRequests(capture, true).size();
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return PushDeviceRequest(kDevice, write(304, 2)) == 0; }, 30000));
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= before + 6; }, 30000));
  const auto sent = SentRequests(capture, true);
  for (size_t i = before; i < sent.size(); ++i) {
    EXPECT_NE(sent[i], (Sent{16, 301, 1}));
    EXPECT_NE(sent[i], (Sent{3, 500, 10}));
    EXPECT_NE(sent[i], (Sent{16, 302, 1}));
    EXPECT_NE(sent[i], (Sent{16, 303, 1}));
  }
  EXPECT_EQ(sim.Get(1, "hold", 304), 0x0001);
  for (int r : {301, 302, 303}) EXPECT_EQ(sim.Get(1, "hold", r), 0) << r;
}

// A stop of the worker (a device list change, Config Read, a link change,
// DisConnect) tells what it cut once, in its report: a Write whose reply the
// stop cut is not known to have been taken; a Read split into chunks stopped
// during its second chunk fails, its blocks not got unread; a Write of
// several requests cut at its first is part-written and the rest of it is
// dropped, never sent by the next worker; a request still waiting for the
// send lock is not sent, and so is a command none of whose requests went
// out. Nothing more is posted for any of them.
TEST_F(WorkerTest, AStopTellsWhatItCutOnce) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  for (int r : {300, 301, 302, 303}) ASSERT_TRUE(sim.Set(1, "hold", r, 0));
  FrameCapture capture(kDevice);
  RegisterImage& image = m_ORVA_Memory[kDevice];
  auto sentOnce = [&](Sent s) {
    const auto sent = SentRequests(capture, true);
    return std::find(sent.begin(), sent.end(), s) != sent.end();
  };
  auto start = [&](int delayMs) {
    clock_.SetRate(kFactor, 1);
    ASSERT_EQ(sim.Command("delay 1 0"), "OK");
    StartCommThread(worker_.get());
    ASSERT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kDevice].load() == 1; }, 30000));
    // Time runs slowly from here: the reply window (20 s now) outlasts the
    // device's delay by far, so only the stop ends the wait.
    clock_.SetRate(1, 10);
    ASSERT_EQ(sim.Command("delay 1 " + std::to_string(delayMs)), "OK");
  };
  // The one event a stop posts, and its report.
  auto reportOfStop = [&]() -> std::optional<StopReport> {
    const auto results = DrainResults(kDevice);
    EXPECT_EQ(results.size(), 1u) << "told once";
    StopReport r;
    if (results.size() != 1 || results[0].code != kResultStopReport || !TakeStopReport(kDevice, r)) return std::nullopt;
    EXPECT_FALSE(TakeStopReport(kDevice, r)) << "one report";
    return r;
  };
  // Until the worker waits for the send lock with a request of a page in hand.
  auto waitingToSend = [&] {
    return FrameCapture::WaitFor([&] { return worker_->handStage.load() == CCommThread::kHandWaiting; }, 30000);
  };
  // Stops the worker while the test holds the send lock: the stop comes
  // while it waits there.
  auto stopWhileLocked = [&](std::unique_lock<std::mutex>& lock) {
    worker_->RequestStop();
    lock.unlock();
    StopCommThread(worker_.get());
  };
  // One block polled once an hour: once the link is up, the worker sends
  // nothing but the test's requests.
  MakeWorker(1, 0, sim.TcpPort()).scanPeriod = 3600;
  static PollList one;
  one.Clear();
  one.Add(0, 1, kReqReadHolding);
  SetPollListOverride(kDevice, &one);

  // A Write waiting for its reply.
  start(5000);
  Queue(kReqWriteMultiple, 300, 1, kResultControlSuccess, 4, {1});
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return sentOnce({16, 300, 1}); }, 30000));
  StopCommThread(worker_.get());
  std::optional<StopReport> report = reportOfStop();
  ASSERT_TRUE(report);
  EXPECT_EQ(report->inHand, InHandFate::NotKnown);
  EXPECT_EQ(report->commandAll, 0);
  EXPECT_EQ(report->untouched, 0);

  // A Read of 480 registers stopped while its second chunk waits for its reply.
  for (int r = 40000; r < 40480; ++r) image.Set(r, 7);
  start(5000);
  Queue(kReqReadHolding, 40000, 480, kResultReadOk, 5);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return sentOnce({3, 40120, 120}); }, 60000));
  StopCommThread(worker_.get());
  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u) << "told once";
  EXPECT_EQ(results[0].code, kResultControlFail);
  EXPECT_TRUE(image.Held(40000, 120)) << "the first chunk was answered";
  EXPECT_FALSE(image.Held(40120, 1));
  EXPECT_FALSE(image.Held(40479, 1));
  EXPECT_EQ(image.Get(40300), 7) << "the words stay as they were";
  CommEvent e;
  EXPECT_EQ(PopReplyEvent(kDevice, e), -1) << "no redraw";
  EXPECT_FALSE(sentOnce({3, 40240, 120}));

  // A Write of three requests stopped at its first, a request of its own
  // queued behind it: the rest of the Write is dropped, the other request
  // stays and is counted.
  start(5000);
  const std::vector<DeviceRequest> write = {OneWordWrite(301, kResultQuiet), OneWordWrite(302, kResultQuiet),
                                            OneWordWrite(303, kResultControlSuccess)};
  ASSERT_TRUE(PushDeviceRequests(kDevice, write));
  Queue(kReqReadHolding, 0, 1, kResultReadOk, 6);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return sentOnce({16, 301, 1}); }, 30000));
  StopCommThread(worker_.get());
  report = reportOfStop();
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (StopReport{StopCause::ListChanged, InHandFate::Told, 1, 3, true, 1}));
  EXPECT_EQ(PendingRequestCount(kDevice), 1) << "the other request stays";
  DeviceRequest popped;
  ASSERT_EQ(PopDeviceRequest(kDevice, popped), 1);
  EXPECT_EQ(popped.RequestKind, kReqReadHolding);

  // The same Write, its second request waiting for the send lock when the
  // stop comes (a DisConnect): 1 of 3 sent.
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  start(300);
  {
    std::unique_lock<std::mutex> lock(SendLock(), std::defer_lock);
    ASSERT_TRUE(PushDeviceRequests(kDevice, write));
    ASSERT_TRUE(FrameCapture::WaitFor([&] { return sim.PageWrites(1).size() == 1; }, 30000));
    lock.lock();
    ASSERT_TRUE(waitingToSend());
    worker_->stopCause.store(StopCause::Disconnected);
    stopWhileLocked(lock);
  }
  report = reportOfStop();
  ASSERT_TRUE(report);
  EXPECT_EQ(*report, (StopReport{StopCause::Disconnected, InHandFate::Told, 1, 3, true, 0}));
  EXPECT_EQ(sim.PageWrites(1), std::vector<std::string>{"16:301:1"});
  EXPECT_EQ(PendingRequestCount(kDevice), 0);

  // A request of its own, and the first request of a Write, waiting for the
  // send lock: not sent, and nothing of the Write is sent later.
  for (bool command : {false, true}) {
    SCOPED_TRACE(command);
    start(0);
    std::unique_lock<std::mutex> lock(SendLock());
    if (command)
      ASSERT_TRUE(PushDeviceRequests(kDevice, write));
    else
      Queue(kReqWriteMultiple, 300, 1, kResultControlSuccess, 4, {1});
    ASSERT_TRUE(waitingToSend());
    stopWhileLocked(lock);
    report = reportOfStop();
    ASSERT_TRUE(report);
    EXPECT_EQ(*report, (StopReport{StopCause::ListChanged, InHandFate::NotSent, 0, 0, false, 0}));
    EXPECT_EQ(PendingRequestCount(kDevice), 0);
  }
  EXPECT_EQ(sim.PageWrites(1), std::vector<std::string>{"16:301:1"});

  // A stop with nothing in hand tells nothing.
  start(0);
  StopCommThread(worker_.get());
  EXPECT_TRUE(DrainResults(kDevice).empty());
}

// A link lost in the middle of a Write of several requests (the device
// closes the connection while the first waits for its reply) tells the
// Write as part-written, with the request queued behind it not sent, once;
// nothing of it is sent on the next link.
TEST_F(WorkerTest, ALostLinkTellsAWriteItCutAsPartWritten) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  MakeWorker(1, 0, sim.TcpPort());
  StartCommThread(worker_.get());
  ASSERT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kDevice].load() == 1; }, 30000));
  // Time runs slowly from here: the reply window (20 s now) outlasts the
  // device's delay, so only the closed connection ends the wait.
  clock_.SetRate(1, 10);
  ASSERT_EQ(sim.Command("delay 1 3000"), "OK");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  ASSERT_TRUE(PushDeviceRequests(kDevice, {OneWordWrite(301, kResultQuiet), OneWordWrite(302, kResultQuiet),
                                           OneWordWrite(303, kResultControlSuccess)}));
  Queue(kReqReadHolding, 0, 1, kResultReadOk, 6);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return sim.PageWrites(1).size() == 1; }, 30000));
  ASSERT_EQ(sim.Command("close"), "OK");
  ASSERT_TRUE(FrameCapture::WaitFor(
      [&] {
        std::lock_guard<std::mutex> hold(CommEventRings[kDevice].results.lock);
        return CommEventRings[kDevice].results.count > 0;
      },
      30000));
  ASSERT_TRUE(WaitEnded(30000));
  const auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u) << "told once";
  EXPECT_EQ(results[0].code, kResultStopReport);
  StopReport report;
  ASSERT_TRUE(TakeStopReport(kDevice, report));
  EXPECT_EQ(report, (StopReport{StopCause::LinkLost, InHandFate::Told, 1, 3, true, 1}));
  EXPECT_EQ(PendingRequestCount(kDevice), 0);
  EXPECT_EQ(sim.PageWrites(1), std::vector<std::string>{"16:301:1"});
}

// A waveform capture's code is its own: its reply gets the one 300 ms wait
// the relay needs, then the poll goes on at its pace, and a link lost later
// tells nothing of the capture that was answered. On a clock that moves only
// when the worker sleeps, every send comes at an exact tick, so the pace is
// counted in the worker's own time, whatever the machine's load.
TEST_F(WorkerTest, AnAnsweredCaptureWaitsOnceAndALaterLossTellsNothingOfIt) {
  kdw::test::DevSim sim({"1:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  stepClock_.tick = 0x40000000u;
  kdw::SetClockSource(&stepClock_);
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 1, sim.TcpPort());
  w.scanDelay = 100;
  w.scanPeriod = 0;   // the poll list starts over as soon as it is done: no idle passes
  StartCommThread(&w);

  // The ticks of the frames sent, and where the capture (FC5 on coil 7) went.
  auto sends = [&] {
    std::vector<std::pair<uint32_t, Bytes>> out;
    for (const auto& e : capture.Entries())
      if (e.kind == 'T') out.emplace_back(e.tick, Pdu(e.bytes, true));
    return out;
  };
  auto captureAt = [](const std::vector<std::pair<uint32_t, Bytes>>& s) {
    size_t at = 0;
    while (at < s.size() && !(s[at].second.size() >= 4 && s[at].second[1] == 5 && Word(s[at].second, 2) == 7)) ++at;
    return at;
  };
  // Sent over (ticks) since the first send, or since the capture.
  auto spanFrom = [&](bool fromCapture) {
    const auto s = sends();
    const size_t from = fromCapture ? captureAt(s) : 0;
    return from < s.size() ? kdw::TickDiff(s.back().first, s[from].first) : 0u;
  };
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return spanFrom(false) >= 8000u; }, 60000));
  DeviceRequest capture7;   // the relay's waveform capture: coil 7 on
  capture7.RequestKind = kReqCoilOn;
  capture7.address = 7;
  capture7.count = 1;
  capture7.ReplyMessageCode = kResultSilentUnlessLost;
  capture7.ReplyTag = 6;
  ASSERT_EQ(PushDeviceRequest(kDevice, capture7), 0);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return spanFrom(true) >= 6000u; }, 60000));

  const auto s = sends();
  const size_t at = captureAt(s);
  ASSERT_LT(at + 1, s.size()) << "the capture went out";
  ASSERT_GT(at, 0u);
  const uint32_t capturedAt = s[at].first;
  auto exchangesIn = [&](uint32_t from, uint32_t to) {   // ticks after capturedAt (wrapping)
    int n = 0;
    for (const auto& [tick, pdu] : s) {
      const int32_t off = int32_t(tick - capturedAt);
      n += off >= int32_t(from) && off < int32_t(to);
    }
    return n;
  };
  const int before = exchangesIn(uint32_t(-5000), 0);
  const int after = exchangesIn(0, 5000);
  EXPECT_GE(before, 20) << "a poll at its pace before the capture";
  EXPECT_GE(after * 10, before * 9) << "before " << before << " after " << after << " in 5 s";
  EXPECT_LE(after * 10, before * 11) << "before " << before << " after " << after << " in 5 s";
  // The capture's reply was followed by its 300 ms, once.
  const uint32_t pace = kdw::TickDiff(s[at].first, s[at - 1].first);
  EXPECT_GE(kdw::TickDiff(s[at + 1].first, s[at].first), pace + 300) << "pace " << pace;
  CommEvent e;
  ASSERT_EQ(PopReplyEvent(kDevice, e), 6) << "the capture's page is told its reply came";
  EXPECT_EQ(e.code, 6);
  EXPECT_TRUE(DrainResults(kDevice).empty()) << "an answered capture shows nothing";

  // The link is lost later: nothing is told of the capture.
  ASSERT_EQ(sim.Command("close"), "OK");
  ASSERT_TRUE(WaitEnded(60000));
  EXPECT_TRUE(DrainResults(kDevice).empty());
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
}

// A capture that got no reply is no failure yet: the link's loss tells it,
// once.
TEST_F(WorkerTest, ACaptureWithoutItsReplyIsToldByTheLostLink) {
  kdw::test::DevSim sim({"1:8620"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(1, 1, sim.TcpPort());
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, true).size() >= 3; }, 30000));
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  Queue(kReqCoilOn, 7, 1, kResultSilentUnlessLost, 6);
  ASSERT_TRUE(WaitEnded(60000));
  const auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].code, kResultControlFail);
  EXPECT_EQ(results[0].tag, 6);
}

// A device's link is up for requests from its first valid reply on the
// present connection, on a serial line as on TCP: an open port or a connected
// socket is no device that answers. While the device is silent the heading
// stays red and a push is refused at once; when it answers again right after,
// none of it goes out. A device that falls silent while up goes down at its
// limit: what was still queued then is dropped, told once with "Control
// Fail", and never sent on the next link.
class LinkForRequests : public WorkerTest, public testing::WithParamInterface<int> {};

TEST_P(LinkForRequests, UpFromTheFirstValidReplyAndNothingPressedWhileDownGoesOut) {
  const int linkType = GetParam();
  const bool tcp = linkType == 1;
  std::optional<kdw::test::PtyPair> pty;
  kdw::test::DevSimOptions options;
  options.units = {"1:8600"};
  if (!tcp) {
    pty.emplace();
    ASSERT_TRUE(pty->Ok()) << pty->Error();
    options.rtuPath = pty->A();
    PointCom7At(pty->B());
  }
  kdw::test::DevSim sim(options);
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  SetRequestsNeedConnectedDevice(true);   // the program's rule
  auto write = OneWordWrite;
  auto sentTo = [&](int address) {
    const std::string h = " " + sim.Command("history 1") + " ";
    return h.find(" 16:" + std::to_string(address) + ":") != std::string::npos;
  };

  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(linkType, 0, sim.TcpPort());
  StartCommThread(&w);
  // The port is open (the socket connected) and the worker sends; nothing
  // comes back. Time then runs slowly, so the link check cannot end the
  // worker while the test looks.
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return !SentRequests(capture, tcp).empty(); }, 30000));
  clock_.SetRate(1, 10);
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
  EXPECT_EQ(PushDeviceRequest(kDevice, write(300, 2)), -1) << "refused at once";
  EXPECT_FALSE(PushDeviceRequests(kDevice, {write(301, 11), write(302, 2)}));
  EXPECT_EQ(PendingRequestCount(kDevice), 0);

  // The device answers again right after the presses.
  clock_.SetRate(kFactor, 1);
  ASSERT_EQ(sim.Command("silent 1 off"), "OK");
  ASSERT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kDevice].load() == 1; }, 30000));
  ASSERT_EQ(PushDeviceRequest(kDevice, write(303, 2)), 0) << "up from the first valid reply";
  ASSERT_TRUE(FrameCapture::WaitFor([&] {
    CommEvent e;
    return PopResultEvent(kDevice, e) == 6 && e.code == 2;
  }, 30000));
  EXPECT_EQ(sim.Get(1, "hold", 303), 1);
  for (int r : {300, 301, 302}) EXPECT_FALSE(sentTo(r)) << r;
  EXPECT_TRUE(DrainResults(kDevice).empty());

  // Silent while up: each request sent fails at the end of its window
  // ("LOGIN" fails as 16); the link goes down at the limit with the rest.
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  constexpr int kQueued = 10;
  for (int i = 0; i < kQueued; ++i) ASSERT_EQ(PushDeviceRequest(kDevice, write(uint16_t(310 + i), 6)), 0);
  ASSERT_TRUE(WaitEnded(60000));
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
  EXPECT_EQ(PendingRequestCount(kDevice), 0);
  int sent = 0;
  while (sent < kQueued && sentTo(310 + sent)) ++sent;
  ASSERT_LT(sent, kQueued) << "the limit came before the last request";
  std::vector<uint16_t> codes;
  for (const CommEvent& e : DrainResults(kDevice)) codes.push_back(e.code);
  std::vector<uint16_t> expected(size_t(sent), 16);
  expected.push_back(12);   // all that was dropped, told once
  EXPECT_EQ(codes, expected);

  // The next link sends none of what was dropped.
  ASSERT_EQ(sim.Command("silent 1 off"), "OK");
  ASSERT_EQ(sim.Command("history 1 clear"), "OK");
  const long before = sim.Count(1);
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return sim.Count(1) >= before + 6 && DeviceLinkState[kDevice].load() == 1; }, 30000));
  for (int i = 0; i < kQueued; ++i) EXPECT_FALSE(sentTo(310 + i)) << 310 + i;
}

INSTANTIATE_TEST_SUITE_P(BothLinks, LinkForRequests, testing::Values(0, 1),
                         [](const testing::TestParamInfo<int>& p) { return p.param == 1 ? "Tcp" : "Rtu"; });

// A port that cannot be opened fails at once, so the worker's time passes
// only in its sleeps: on a clock that moves only then, every attempt comes at
// its exact tick.
TEST_F(WorkerTest, ConnectAttemptsAtOneSixElevenSixteenThenGiveUp) {
  stepClock_.tick = 0xFFFFD000u;   // across the wrap
  kdw::SetClockSource(&stepClock_);
  CCommThread& w = MakeWorker(0, 0);
  PointCom7At("/nonexistent/tty-for-kdw");
  FrameCapture capture(kDevice);
  StartCommThread(&w);
  ASSERT_TRUE(WaitEnded(60000));
  const std::vector<uint32_t> started = capture.EventTicks("Thread Start");
  ASSERT_EQ(started.size(), 1u);
  std::vector<uint32_t> attempts;
  for (uint32_t t : capture.EventTicks("Try Connect")) attempts.push_back(kdw::TickDiff(t, started[0]));
  EXPECT_EQ(attempts, (std::vector<uint32_t>{1000, 6000, 11000, 16000}));
  EXPECT_EQ(capture.CountEvents("connect Fail"), 4);
  // Given up 20 s after the start (the serial port is closed 100 ms later).
  const std::vector<uint32_t> ended = capture.EventTicks("DisConnect");
  ASSERT_EQ(ended.size(), 1u);
  EXPECT_GE(kdw::TickDiff(ended[0], started[0]), 20000u);
  EXPECT_LE(kdw::TickDiff(ended[0], started[0]), 20100u);
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 2);
}

TEST_F(WorkerTest, StopIsPromptWhileConnectingAndWhileWaiting) {
  kdw::test::DevSim sim({"1:7460"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("silent 1 on"), "OK");
  for (bool connected : {false, true}) {
    SCOPED_TRACE(connected);
    clock_.SetRate(kFactor, 1);
    CCommThread& w = MakeWorker(1, 2, sim.TcpPort());
    StartCommThread(&w);
    if (connected) {
      // Connected and waiting for the silent device's reply.
      const long before = sim.Count(1);
      ASSERT_TRUE(FrameCapture::WaitFor([&] { return sim.Count(1) > before; }, 30000));
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Time now runs ten times slower: the stop may wait for the receive in
    // progress (300 ms, now 3 s), but the rest of the wait before the first
    // attempt (10 s) or of the silent device's reply window (more than 15 s)
    // would take it well past the bound.
    clock_.SetRate(1, 10);
    const auto t0 = std::chrono::steady_clock::now();
    StopCommThread(&w);
    EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(9));
    EXPECT_EQ(CommThreadRunning[kDevice].load(), 0);
    EXPECT_FALSE(w.thread.joinable());
  }
}

TEST_F(WorkerTest, LaunchStartsNoSecondThreadAndStartLeavesOtherDevicesAlone) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  FrameStateOf(kDevice + 1).transactionId = 77;
  CCommThread& w = MakeWorker(1, 0, sim.TcpPort());
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kDevice].load() == 1; }, 30000));
  const auto id = w.thread.get_id();
  LaunchCommThread(&w);
  StartCommThread(&w);
  EXPECT_EQ(w.thread.get_id(), id);
  EXPECT_EQ(FrameStateOf(kDevice + 1).transactionId, 77);
}

TEST_F(WorkerTest, RtuOnAPseudoTerminalPair) {
  kdw::test::PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  kdw::test::DevSimOptions options;
  options.units = {"1:7460"};
  options.rtuPath = pty.A();
  options.baud = 115200;
  kdw::test::DevSim sim(options);
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  ASSERT_EQ(sim.Command("freeze on"), "OK");
  ASSERT_TRUE(sim.Set(1, "hold", 120, 777));
  ASSERT_EQ(sim.Command("exception 1 130 3"), "OK");
  PointCom7At(pty.B());
  FrameCapture capture(kDevice);
  CCommThread& w = MakeWorker(0, 2);
  Queue(kReqReadHolding20k, 20120, 2, 20, 1);
  Queue(kReqWriteMultiple20k, 20130, 1, 5, 0, {1});
  Queue(kReqWriteMultiple20k, 20140, 2, 2, 0, {9, 8});
  StartCommThread(&w);
  ASSERT_TRUE(FrameCapture::WaitFor([&] { return SentRequests(capture, false).size() >= 5; }, 30000));
  auto sent = SentRequests(capture, false);
  EXPECT_EQ(sent[0], (Sent{3, 120, 2}));
  EXPECT_EQ(sent[1], (Sent{16, 130, 1}));
  EXPECT_EQ(sent[2], (Sent{16, 140, 2}));
  EXPECT_EQ(sent[3], (Sent{16, 0, 8}));
  // Every frame on the wire carries a good CRC.
  for (const auto& wire : capture.Sent()) {
    ASSERT_GE(wire.size(), 4u);
    uint16_t crc = ModbusCrc16(wire.data(), static_cast<int>(wire.size() - 2));
    EXPECT_EQ(wire[wire.size() - 2] | (wire.back() << 8), crc);
  }
  EXPECT_EQ(m_ORVA_Memory[kDevice].Get(20120), 777);
  EXPECT_EQ(sim.Get(1, "hold", 141), 8);
  auto results = DrainResults(kDevice);
  ASSERT_EQ(results.size(), 3u);
  EXPECT_EQ(results[0].code, 20);
  EXPECT_EQ(results[1].code, 15);
  EXPECT_EQ(results[2].code, 2);
  EXPECT_EQ(DeviceLinkState[kDevice].load(), 1);
}


// A meter of the test's own on the far end of a pseudo-terminal pair. It
// answers every read of a block with words made from the block's address
// (the first register of block a holds a, the next a + 1, ...), and a clock
// write with its echo. Once, for the block at faultAddress, it misbehaves:
// it answers late, just before its answer to the next request, or twice.
// From the first read of the list's second pass on it says nothing.
class RtuMeter {
 public:
  enum class Fault { Late, Twice };
  RtuMeter(const std::string& path, Fault fault, uint16_t faultAddress, uint16_t firstAddress)
      : fault_(fault), faultAddress_(faultAddress), firstAddress_(firstAddress) {
    fd_ = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~RtuMeter() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (fd_ >= 0) ::close(fd_);
  }
  bool Ok() const { return fd_ >= 0; }
  bool PassDone() const { return passDone_.load(); }

  static Bytes BlockReply(uint16_t address, uint16_t count) {
    Bytes r = {1, 4, static_cast<uint8_t>(2 * count)};
    for (uint16_t i = 0; i < count; ++i) {
      const uint16_t w = static_cast<uint16_t>(address + i);
      r.push_back(static_cast<uint8_t>(w >> 8));
      r.push_back(static_cast<uint8_t>(w & 0xFF));
    }
    return WithCrc(r);
  }

 private:
  static Bytes WithCrc(Bytes b) {
    const uint16_t crc = ModbusCrc16(b.data(), static_cast<int>(b.size()));
    b.push_back(static_cast<uint8_t>(crc & 0xFF));
    b.push_back(static_cast<uint8_t>(crc >> 8));
    return b;
  }
  void Write(const Bytes& b) { (void)!::write(fd_, b.data(), b.size()); }

  void Run() {
    Bytes in;
    while (!stop_.load()) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      uint8_t buf[512];
      const ssize_t n = ::read(fd_, buf, sizeof buf);
      if (n <= 0) continue;
      in.insert(in.end(), buf, buf + n);
      for (;;) {
        if (in.size() < 7) break;
        const size_t length = in[1] == 16 ? size_t(9) + in[6] : size_t(8);
        if (in.size() < length) break;
        Bytes frame(in.begin(), in.begin() + static_cast<long>(length));
        in.erase(in.begin(), in.begin() + static_cast<long>(length));
        Answer(frame);
      }
    }
  }

  void Answer(const Bytes& frame) {
    const uint16_t address = static_cast<uint16_t>(Word(frame, 2));
    const uint16_t count = static_cast<uint16_t>(Word(frame, 4));
    if (passDone_.load()) return;
    if (frame[1] == 16) {
      Write(WithCrc(Bytes(frame.begin(), frame.begin() + 6)));
      return;
    }
    if (address == firstAddress_ && ++firstSeen_ == 2) {
      passDone_.store(true);
      return;
    }
    Bytes reply = BlockReply(address, count);
    if (!held_.empty()) {   // the late answer, just before the one to this request
      reply.insert(reply.begin(), held_.begin(), held_.end());
      held_.clear();
    } else if (address == faultAddress_ && !faulted_) {
      faulted_ = true;
      if (fault_ == Fault::Late) {
        held_ = reply;
        return;
      }
      const Bytes once = reply;
      reply.insert(reply.end(), once.begin(), once.end());   // twice
    }
    Write(reply);
  }

  const Fault fault_;
  const uint16_t faultAddress_, firstAddress_;
  int fd_ = -1;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> passDone_{false};
  bool faulted_ = false;
  int firstSeen_ = 0;
  Bytes held_;
};

// On RTU nothing tells one reply from another of the same size: a late reply,
// or one sent twice, must never become the reply to every request after it.
// Waiting bytes are thrown away before a request goes out, and after a
// request without a reply the line is left to fall quiet first. A late reply
// then answers at most the one request sent just before it arrived; every
// block after that holds its own words.
TEST_F(WorkerTest, RtuALateOrRepeatedReplyNeverShiftsTheBlocksAfterIt) {
  constexpr uint16_t kFirst = 100, kStep = 10, kCount = 8, kBlocks = 8;
  constexpr uint16_t kFault = kFirst + 2 * kStep;
  PollList list;
  for (uint16_t i = 0; i < kBlocks; ++i) list.Add(static_cast<uint16_t>(kFirst + i * kStep), kCount, kReqReadInput);
  struct Case {
    const char* name;
    RtuMeter::Fault fault;
  } cases[] = {{"late", RtuMeter::Fault::Late}, {"twice", RtuMeter::Fault::Twice}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ResetAllFrameStates();
    m_ORVA_Memory[kDevice].Clear();
    kdw::test::PtyPair pty;
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    RtuMeter meter(pty.A(), c.fault, kFault, kFirst);
    ASSERT_TRUE(meter.Ok());
    if (portsDir_.empty()) PointCom7At(pty.B());
    std::filesystem::remove(portsDir_ / "COM7");
    std::filesystem::create_symlink(pty.B(), portsDir_ / "COM7");
    SetPollListOverride(kDevice, &list);
    CCommThread& w = MakeWorker(0, 2);
    StartCommThread(&w);
    ASSERT_TRUE(FrameCapture::WaitFor([&] { return meter.PassDone(); }, 30000));
    StopCommThread(&w);
    SetPollListOverride(kDevice, nullptr);

    auto block = [](uint16_t address) {
      std::vector<int> words;
      for (uint16_t i = 0; i < kCount; ++i) words.push_back(m_ORVA_Memory[kDevice].Get(address + i));
      return words;
    };
    auto own = [](uint16_t address) {
      std::vector<int> words;
      for (uint16_t i = 0; i < kCount; ++i) words.push_back(address + i);
      return words;
    };
    for (uint16_t a = kFirst; a < kFault; a += kStep) EXPECT_EQ(block(a), own(a)) << "block " << a;
    const uint16_t next = kFault + kStep;
    if (c.fault == RtuMeter::Fault::Late) {
      // Its reply came after its window: the block stays unread.
      EXPECT_EQ(block(kFault), std::vector<int>(kCount, 0));
      // The one request sent just before the late reply arrived may take it.
      EXPECT_TRUE(block(next) == own(next) || block(next) == own(kFault));
    } else {
      EXPECT_EQ(block(kFault), own(kFault));
      EXPECT_EQ(block(next), own(next));
    }
    for (uint16_t a = next + kStep; a < kFirst + kBlocks * kStep; a += kStep)
      EXPECT_EQ(block(a), own(a)) << "block " << a;
  }
}

}  // namespace
