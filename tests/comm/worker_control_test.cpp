#include "comm/worker_control.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "comm/comm_log.h"
#include "comm/comm_state.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "comm/stop_report.h"
#include "platform/local_date.h"
#include "tests/comm/fast_clock.h"
#include "tests/comm/frame_capture.h"
#include "tests/support/devsim.h"
#include "tests/support/fake_clock.h"
#include "tests/support/pty_pair.h"
#include "tests/support/temp_dir.h"

namespace {

using Clock = std::chrono::steady_clock;

// Waits (polling every 10 ms) until pred holds or timeoutMs passed.
bool WaitUntil(const std::function<bool()>& pred, int timeoutMs) {
  const auto until = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (Clock::now() < until) {
    if (pred()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return pred();
}

long ElapsedMs(Clock::time_point since) {
  return static_cast<long>(
      std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - since).count());
}

// Times that the threads of this process went to sleep so far.
long VoluntarySwitches() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    const std::string path = std::string("/proc/self/task/") + e->d_name + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) continue;
    char line[256];
    long n = 0;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1) total += n;
    }
    std::fclose(f);
  }
  closedir(dir);
  return total;
}

// Real ticks and sleeps; the calendar time shifted by an offset, so a run can
// cross midnight.
class ShiftedClock : public kdw::ClockSource {
 public:
  std::atomic<int64_t> offset{0};
  uint32_t Tick() override {
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch())
            .count());
  }
  int64_t Now() override { return static_cast<int64_t>(std::time(nullptr)) + offset.load(); }
  void Sleep(int ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
  int64_t RealMicroseconds(int ms) override { return int64_t(ms) * 1000; }
};

// A loopback port where nobody listens: connects are refused at once.
int UnusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// A loopback listener whose accept queue is full, so a further connect hangs
// in its handshake.
class StuckListener {
 public:
  StuckListener() {
    listenFd_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listenFd_, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
    listen(listenFd_, 0);
    socklen_t len = sizeof sa;
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&sa), &len);
    port_ = ntohs(sa.sin_port);
    for (int i = 0; i < 4; ++i) {
      int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
      connect(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
      fillers_.push_back(fd);
    }
  }
  ~StuckListener() {
    for (int fd : fillers_) close(fd);
    close(listenFd_);
  }
  int Port() const { return port_; }

 private:
  int listenFd_ = -1;
  int port_ = 0;
  std::vector<int> fillers_;
};

DeviceConfig TcpDevice(const std::string& name, int unit, int type, int port) {
  DeviceConfig d = DeviceConfig::DefaultRow(0);
  d.Name = name;
  d.UnitId = unit;
  d.DeviceType = type;
  d.LinkType = 1;
  d.IpAddress = "127.0.0.1";
  d.TcpPort = port;
  d.ScanPeriod = 1;
  d.ScanDelay = 10;
  d.LogFileFlag = 1;
  return d;
}

// ---- the traffic log, parsed -----------------------------------------------

struct LoggedFrame {
  bool sent = false;
  std::vector<uint8_t> bytes;
};

struct ParsedLog {
  std::vector<LoggedFrame> frames;
  std::vector<std::string> events;
  std::vector<std::string> stamps;  // "hh:mm:ss" of every line
  std::string error;                // empty when every line is well formed
};

// Splits a log file into frames and events, checking each line's form: a
// "hh:mm:ss - " stamp, "TX : " or "RX : " with " xx" lower-case bytes, 28
// then 18 bytes per TX line and 20 per RX line, a frame of a multiple ending
// with a line of the prefix alone, CR LF after every line.
ParsedLog ParseTrafficLog(const std::string& text) {
  ParsedLog out;
  static const std::regex stamp("^([01][0-9]|2[0-3]):[0-5][0-9]:[0-5][0-9] - ");
  static const std::regex frameLine("^(TX|RX) : ( [0-9a-f]{2})*$");
  if (!text.empty() && text.size() >= 2 && text.substr(text.size() - 2) != "\r\n") {
    out.error = "last line without CR LF";
    return out;
  }
  bool open = false;  // a frame whose last line was full
  size_t pos = 0;
  int lineNo = 0;
  while (pos < text.size()) {
    size_t end = text.find("\r\n", pos);
    std::string line = text.substr(pos, end - pos);
    pos = end + 2;
    ++lineNo;
    auto fail = [&](const std::string& why) {
      out.error = "line " + std::to_string(lineNo) + ": " + why + ": " + line;
    };
    if (line.find('\n') != std::string::npos || line.find('\r') != std::string::npos) {
      fail("bare line break");
      return out;
    }
    if (!std::regex_search(line, stamp)) {
      fail("bad time stamp");
      return out;
    }
    out.stamps.push_back(line.substr(0, 8));
    const std::string body = line.substr(11);
    const bool isFrame = body.rfind("TX : ", 0) == 0 || body.rfind("RX : ", 0) == 0;
    if (!isFrame) {
      if (open) {
        fail("frame cut by an event");
        return out;
      }
      out.events.push_back(body);
      continue;
    }
    if (!std::regex_match(body, frameLine)) {
      fail("bad frame line");
      return out;
    }
    const bool sent = body[0] == 'T';
    const size_t n = (body.size() - 5) / 3;
    if (open && out.frames.back().sent != sent) {
      fail("frame cut by the other direction");
      return out;
    }
    if (!open) out.frames.push_back(LoggedFrame{sent, {}});
    LoggedFrame& f = out.frames.back();
    const size_t full = sent ? (f.bytes.empty() ? 28u : 18u) : 20u;
    if (n > full) {
      fail("line too long");
      return out;
    }
    for (size_t i = 0; i < n; ++i) {
      f.bytes.push_back(static_cast<uint8_t>(std::stoi(body.substr(5 + 3 * i + 1, 2), nullptr, 16)));
    }
    open = n == full;
  }
  if (open) out.error = "file ends inside a frame";
  return out;
}

uint16_t Crc16(const uint8_t* p, size_t n) {
  uint16_t crc = 0xFFFF;
  for (size_t i = 0; i < n; ++i) {
    crc ^= p[i];
    for (int b = 0; b < 8; ++b) crc = (crc & 1) ? static_cast<uint16_t>((crc >> 1) ^ 0xA001) : crc >> 1;
  }
  return crc;
}

// (function, wire address, count) of each request frame; checks the MBAP
// header or the CRC on the way.
using Request = std::tuple<int, int, int>;

std::vector<Request> Requests(const ParsedLog& log, bool tcp, int unit, std::string& error) {
  std::vector<Request> out;
  for (const LoggedFrame& f : log.frames) {
    const std::vector<uint8_t>& b = f.bytes;
    size_t pdu = 0;
    if (tcp) {
      if (b.size() < 8 || b[2] != 0 || b[3] != 0 || ((b[4] << 8) | b[5]) + 6 != static_cast<int>(b.size())) {
        error = "bad MBAP header";
        return out;
      }
      pdu = 6;
    } else {
      if (b.size() < 4 || Crc16(b.data(), b.size() - 2) != (b[b.size() - 2] | (b[b.size() - 1] << 8))) {
        error = "bad CRC";
        return out;
      }
    }
    if (b[pdu] != unit) {
      error = "foreign unit id";
      return out;
    }
    if (f.sent) {
      out.emplace_back(b[pdu + 1], (b[pdu + 2] << 8) | b[pdu + 3], (b[pdu + 4] << 8) | b[pdu + 5]);
    }
  }
  return out;
}

// What the worker must send: the clock write, then its start list, then the
// list of its first rebuild for a meter reporting `feeders`. The list is built
// on a spare slot, so the test never touches a running worker's own list.
std::vector<Request> ExpectedStart(int type, int feeders) {
  constexpr int kSpare = 50;
  std::vector<Request> out;
  if (type == 0 || type == 1) out.emplace_back(16, 132, 6);
  if (type == 2 || type == 4) out.emplace_back(16, 0, 8);
  if (type == 3) out.emplace_back(16, 15001, 7);
  auto append = [&out](PollList working) {
    while (working.count > 0) {
      const int i = --working.count;
      int address = working.address[i];
      if (working.kind[i] == 115 && address >= 20000) address -= 20000;
      out.emplace_back(working.kind[i] == 114 ? 4 : 3, address, working.regCount[i]);
    }
  };
  PollList working;
  LoadStartWorkingList(type, false, working);
  append(working);
  // The minute's reads at the end of the first scan (the 8600's), given in
  // sending order.
  const PollList& minute = MinutePollList(type);
  for (int i = 0; i < minute.count; ++i) out.emplace_back(3, minute.address[i], minute.regCount[i]);
  m_ORVA_Memory[kSpare].Clear();
  m_ORVA_Memory[kSpare].Set(type == 3 ? 10001 : 20122, static_cast<uint16_t>(feeders));
  RebuildWorkingList(kSpare, type, 0, working);
  append(working);
  return out;
}

// A Write of one word (1) to `address`.
DeviceRequest OneWordWrite(uint16_t address, uint16_t code = kResultControlSuccess) {
  DeviceRequest r;
  r.RequestKind = kReqWriteMultiple;
  r.address = address;
  r.count = 1;
  r.ReplyMessageCode = code;
  r.data[0] = 0x0100;
  return r;
}

// ---- fixture ---------------------------------------------------------------

class WorkerControlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ResetCommState();
    ResetCommWorkAreas();
    ResetAllFrameStates();
    InitAllQueuesAndRings();
    ResetPollLists();
    FillAllPollTables();
    ResetCommLogState();
    for (int d : {0, 1, 2, 3, 4, 5, 50}) m_ORVA_Memory[d].Clear();
    list_.Reset();
  }
  void TearDown() override {
    ResetCommLogState();
    for (int d : {0, 1, 2, 3, 4, 5, 50}) m_ORVA_Memory[d].Clear();
  }

  DeviceList list_;
};

TEST_F(WorkerControlTest, FullStartSpacesTheWorkersAndMarksTheRest) {
  const int port = UnusedPort();
  list_.DeviceCount = 3;
  for (int i = 0; i < 3; ++i) list_.Rows[i] = TcpDevice("d" + std::to_string(i), 1, 2, port);
  for (auto& row : list_.Rows) row.LogFileFlag = 0;
  CommWorkerControl control(list_);
  const auto begin = Clock::now();
  control.StartAllCommThreadsAndWait();
  // The spacing is counted in whole ticks, so each may be up to 1 ms short
  // of the same span measured here.
  EXPECT_GE(ElapsedMs(begin), 3 * CommWorkerControl::kStartSpacingMs - 3);
  EXPECT_EQ(control.AllStarted(), 1);
  for (int i = 0; i < kMaxDevices; ++i) {
    EXPECT_EQ(control.Connected(i), i < 3 ? 1 : 0) << i;
    EXPECT_EQ(control.HasWorker(i), i < 3) << i;
    EXPECT_EQ(CommThreadRunning[i].load(), i < 3 ? 1 : 0) << i;
  }
  int copied = 0;
  control.WithWorker(2, [&](CCommThread& w) {
    copied = w.deviceIndex == 2 && w.tcpPort == port && w.deviceType == 2 && w.scanDelay == 10;
  });
  EXPECT_EQ(copied, 1);

  // Connect on a connected device restarts it from the current row.
  list_.Rows[1].TcpPort = port + 1;
  control.ConnectSelectedDevice(1);  // still connected: nothing happens
  control.WithWorker(1, [&](CCommThread& w) { EXPECT_EQ(w.tcpPort, port); });
  control.DisconnectSelectedDevice(1);
  EXPECT_EQ(control.Connected(1), 0);
  EXPECT_FALSE(control.HasWorker(1));
  EXPECT_EQ(CommThreadRunning[1].load(), 0);
  control.ConnectSelectedDevice(1);
  EXPECT_EQ(control.Connected(1), 1);
  control.WithWorker(1, [&](CCommThread& w) { EXPECT_EQ(w.tcpPort, port + 1); });
  // A slot beyond the list cannot be connected.
  control.ConnectSelectedDevice(5);
  EXPECT_EQ(control.Connected(5), 0);

  control.StopAllCommThreads();
  EXPECT_EQ(control.AllStarted(), 0);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FALSE(control.HasWorker(i));
    EXPECT_EQ(control.Connected(i), 1) << "a full stop keeps Connected";
    EXPECT_EQ(CommThreadRunning[i].load(), 0);
  }
  // After a full stop, DisConnect finds no worker and must not touch one.
  control.DisconnectSelectedDevice(0);
  EXPECT_EQ(control.Connected(0), 0);
}

// Time for a full start's own pauses: the tick moves only when the thread
// that made the clock (the test's, on which StartAllCommThreadsAndWait runs
// the start) sleeps, and each of its sleeps ends kLateMs late, as on a very
// busy machine. For every other thread (the workers) time stands still: their
// sleeps pass a little real time and move nothing, so none of them reaches
// its first connect attempt. The starter's pauses are shown to the test.
class LateStarterClock : public kdw::ClockSource {
 public:
  static constexpr uint32_t kLateMs = 45;
  std::atomic<uint32_t> tick{0xFFFFF800u};  // the deadlines lie across the wrap
  std::function<void(uint32_t tick)> onStarterPause;

  uint32_t Tick() override { return tick.load(); }
  int64_t Now() override { return 1710460800; }
  void Sleep(int ms) override {
    if (std::this_thread::get_id() != starter_) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      return;
    }
    if (onStarterPause) onStarterPause(tick.load());
    tick += static_cast<uint32_t>(std::max(ms, 0)) + kLateMs;
  }

 private:
  const std::thread::id starter_ = std::this_thread::get_id();
};

// The 100 ms spacing of a full start is kept to deadlines counted from the
// start, so late wake-ups do not add up: at every pause of the start exactly
// the workers whose deadline has passed are running, and the 20th starts
// within one late wake-up of 2 s, not 20 late wake-ups later. Counted on the
// clock's ticks, so a busy machine changes nothing.
TEST_F(WorkerControlTest, FullStartSpacingDoesNotDrift) {
  LateStarterClock clock;
  kdw::test::ScopedClock scoped(&clock);
  const int port = UnusedPort();
  list_.DeviceCount = 20;
  for (int i = 0; i < 20; ++i) list_.Rows[i] = TcpDevice("d", 1, 2, port);
  for (auto& row : list_.Rows) row.LogFileFlag = 0;
  CommWorkerControl control(list_);
  const uint32_t begin = kdw::TickCount();
  int pauses = 0;
  std::string wrong;
  clock.onStarterPause = [&](uint32_t tick) {
    ++pauses;
    const uint32_t since = kdw::TickDiff(tick, begin);
    const int due = std::min<int>(20, int(since / CommWorkerControl::kStartSpacingMs));
    int running = 0;
    for (int i = 0; i < 20; ++i) running += control.HasWorker(i) ? 1 : 0;
    if (running != due)
      wrong += std::to_string(since) + " ms: " + std::to_string(running) + " workers, " + std::to_string(due) + " due\n";
  };
  control.StartAllCommThreadsAndWait();
  clock.onStarterPause = nullptr;
  const uint32_t spent = kdw::TickDiff(kdw::TickCount(), begin);
  EXPECT_EQ(wrong, "");
  EXPECT_GE(pauses, 20);
  EXPECT_EQ(control.AllStarted(), 1);
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(control.HasWorker(i)) << i;
  EXPECT_GE(spent, 20u * CommWorkerControl::kStartSpacingMs);
  EXPECT_LT(spent, 20u * CommWorkerControl::kStartSpacingMs + LateStarterClock::kLateMs + 100)
      << "the spacing drifts";
  control.StopAllCommThreads();
  std::printf("[ figures  ] 20 spaced starts with late wake-ups: %u ms of ticks\n", spent);
}

TEST_F(WorkerControlTest, StartBehindTheCallerAndStopWhileItRuns) {
  const int port = UnusedPort();
  list_.DeviceCount = 30;  // 3 s of spacing
  for (int i = 0; i < 30; ++i) list_.Rows[i] = TcpDevice("d", 1, 3, port);
  for (auto& row : list_.Rows) row.LogFileFlag = 0;
  kdw::test::RateClock clock;
  kdw::test::ScopedClock scoped(&clock);
  CommWorkerControl control(list_);
  control.StartAllCommThreads();
  EXPECT_TRUE(control.StartInProgress());  // returned before the workers started
  EXPECT_EQ(control.AllStarted(), 0);
  ASSERT_TRUE(WaitUntil([&] { return control.HasWorker(2); }, 30000));
  // The rest of the start's spacing now lasts hours: a stop that waited for
  // it would not return within the minute allowed here.
  clock.SetRate(1, 10000);
  const auto begin = Clock::now();
  control.StopAllCommThreads();
  EXPECT_LT(ElapsedMs(begin), 60000) << "the stop waited for the start";
  EXPECT_FALSE(control.StartInProgress());
  EXPECT_EQ(control.AllStarted(), 0);
  for (int i = 0; i < 30; ++i) {
    EXPECT_FALSE(control.HasWorker(i)) << i;
    EXPECT_EQ(CommThreadRunning[i].load(), 0) << i;
  }
  // A cancelled start starts nothing later on.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_FALSE(control.HasWorker(29));

  // A new start runs to its end.
  clock.SetRate(1, 1);
  control.StartAllCommThreads();
  EXPECT_TRUE(control.WaitForStart(60000));
  EXPECT_EQ(control.AllStarted(), 1);
  EXPECT_TRUE(control.HasWorker(29));
}

// The watchdog sleeps between its tests (a handful of wake-ups in a second,
// where a polling loop would wake hundreds of times) and still ends at once
// when asked to.
TEST_F(WorkerControlTest, IdleWatchdogSleepsAndStopsAtOnce) {
  // The watchdog's 5 s period lasts hours of real time here: a stop that
  // waited for it would not return within the minute allowed below.
  kdw::test::RateClock clock;
  clock.SetRate(1, 10000);
  kdw::test::ScopedClock scoped(&clock);
  CommWorkerControl control(list_);
  const long before = VoluntarySwitches();
  ASSERT_GE(before, 0);
  control.StartReconnectWatchdog();
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const long wakeUps = VoluntarySwitches() - before;
  EXPECT_LT(wakeUps, 50) << "the watchdog polls while it waits";
  const auto begin = Clock::now();
  control.StopReconnectWatchdog();
  EXPECT_LT(ElapsedMs(begin), 60000) << "the stop waited for the watchdog's period";
  std::printf("[ figures  ] idle watchdog: %ld wake-ups in 1 s\n", wakeUps);
}

TEST_F(WorkerControlTest, CountAbove100StartsNothing) {
  list_.DeviceCount = 101;
  CommWorkerControl control(list_);
  control.StartAllCommThreadsAndWait();
  EXPECT_EQ(control.AllStarted(), 1);
  for (int i = 0; i < kMaxDevices; ++i) {
    EXPECT_EQ(control.Connected(i), 0);
    EXPECT_FALSE(control.HasWorker(i));
  }
  list_.DeviceCount = -3;
  control.StartAllCommThreadsAndWait();
  EXPECT_FALSE(control.HasWorker(0));
  control.ConnectSelectedDevice(0);
  EXPECT_FALSE(control.HasWorker(0));
}

TEST_F(WorkerControlTest, StopAllIsBoundedWhileADeviceIsMidConnect) {
  StuckListener stuck;
  list_.DeviceCount = 2;
  list_.Rows[0] = TcpDevice("stuck", 1, 2, stuck.Port());
  list_.Rows[1] = TcpDevice("refused", 1, 2, UnusedPort());
  for (auto& row : list_.Rows) row.LogFileFlag = 0;
  kdw::test::RateClock clock;
  kdw::test::ScopedClock scoped(&clock);
  kdw::test::FrameCapture capture(0);
  CommWorkerControl control(list_);
  control.StartReconnectWatchdog();
  control.StartAllCommThreadsAndWait();
  // The first attempt comes 1 s after the start and then hangs in the
  // handshake; from here on its 6 s wait lasts hours of real time, so a stop
  // that waited for it would not return within the minute allowed below.
  ASSERT_TRUE(WaitUntil([&] { return capture.CountEvents("Try Connect") >= 1; }, 30000));
  clock.SetRate(1, 10000);
  EXPECT_TRUE(WaitUntil([] { return DeviceLinkState[0].load() == 2; }, 30000));
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(CommThreadRunning[0].load(), 1);
  const auto begin = Clock::now();
  control.StopReconnectWatchdog();
  control.StopAllCommThreads();
  const long took = ElapsedMs(begin);
  EXPECT_LT(took, 60000) << "stop waited for the connect";
  EXPECT_FALSE(control.HasWorker(0));
  EXPECT_EQ(CommThreadRunning[0].load(), 0);
  std::printf("[ figures  ] stop-all while mid-connect took %ld ms\n", took);
}

// Several devices on TCP and one on a pseudo-terminal against the simulator:
// the polled lists, the traffic log, the watchdog, DisConnect and Connect.
// DisConnect while a Write waits for its reply: it is told at once, once,
// in the stop's report: sent, whether the device took it not known, with the
// requests queued behind it, which are dropped.
TEST_F(WorkerControlTest, DisconnectTellsTheRequestInHandOnce) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  kdw::test::RateClock clock;
  kdw::test::ScopedClock scoped(&clock);
  list_.DeviceCount = 1;
  list_.Rows[0] = TcpDevice("d0", 1, 0, sim.TcpPort());
  list_.Rows[0].LogFileFlag = 0;
  SetRequestsNeedListedDevice(false);   // the list is the test's own
  CommWorkerControl control(list_);
  for (bool queuedBehind : {true, false}) {
    SCOPED_TRACE(queuedBehind);
    clock.SetRate(1, 1);
    ASSERT_EQ(sim.Command("delay 1 0"), "OK");
    ASSERT_EQ(sim.Command("history 1 clear"), "OK");
    control.ConnectSelectedDevice(0);
    ASSERT_TRUE(WaitUntil([] { return DeviceLinkState[0].load() == 1; }, 30000));
    // The reply window (20 s now) outlasts the device's delay.
    clock.SetRate(1, 10);
    ASSERT_EQ(sim.Command("delay 1 5000"), "OK");
    ASSERT_EQ(PushDeviceRequest(0, OneWordWrite(300)), 0);
    ASSERT_TRUE(WaitUntil([&] { return (" " + sim.Command("history 1") + " ").find(" 16:300:1 ") != std::string::npos; },
                          30000));
    if (queuedBehind) {
      ASSERT_EQ(PushDeviceRequest(0, OneWordWrite(301)), 0);
    }
    control.DisconnectSelectedDevice(0);
    std::vector<CommEvent> told;
    CommEvent e;
    while (PopResultEvent(0, e) == 6) told.push_back(e);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].code, kResultStopReport);
    StopReport report;
    ASSERT_TRUE(TakeStopReport(0, report));
    EXPECT_EQ(report, (StopReport{StopCause::Disconnected, InHandFate::NotKnown, 0, 0, false, queuedBehind ? 1 : 0}));
    EXPECT_EQ(PendingRequestCount(0), 0);
  }
  SetRequestsNeedListedDevice(true);
}

// The program's close lets the request in hand have its reply window from
// its own send: a Write that waited 2 s for the send lock (another link's
// turns) still gets its reply, 1.8 s after it went out. One still waiting
// when the close gives up on it is not sent.
TEST_F(WorkerControlTest, ClosingGivesTheRequestItsWindowFromItsOwnSend) {
  kdw::test::DevSim sim({"1:8600"});
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  kdw::test::RateClock clock;
  kdw::test::ScopedClock scoped(&clock);
  list_.DeviceCount = 1;
  list_.Rows[0] = TcpDevice("d0", 1, 0, sim.TcpPort());
  list_.Rows[0].LogFileFlag = 0;
  // One block polled once an hour: once the link is up, the page's Write is
  // all the worker sends.
  list_.Rows[0].ScanPeriod = 3600;
  SetRequestsNeedListedDevice(false);
  static PollList one;
  one.Clear();
  one.Add(0, 1, kReqReadHolding);
  SetPollListOverride(0, &one);
  for (bool sentInTime : {true, false}) {
    SCOPED_TRACE(sentInTime);
    CommWorkerControl control(list_);
    clock.SetRate(1, 1);
    ASSERT_EQ(sim.Command("delay 1 0"), "OK");
    ASSERT_EQ(sim.Command("history 1 clear"), "OK");
    control.ConnectSelectedDevice(0);
    ASSERT_TRUE(WaitUntil([] { return DeviceLinkState[0].load() == 1; }, 30000));
    ASSERT_EQ(sim.Command("delay 1 1800"), "OK");
    CCommThread* worker = nullptr;
    control.WithWorker(0, [&](CCommThread& w) { worker = &w; });
    ASSERT_NE(worker, nullptr);

    std::unique_lock<std::mutex> lock(SendLock());
    ASSERT_EQ(PushDeviceRequest(0, OneWordWrite(300, kResultControlSuccess)), 0);
    ASSERT_TRUE(WaitUntil([&] { return worker->handStage.load() == CCommThread::kHandWaiting; }, 30000));
    // The close, while the Write waits for the lock; time runs 10 times
    // faster until the lock is free.
    clock.SetRate(10, 1);
    const uint32_t closed = kdw::TickCount();
    std::thread closing([&] { control.FinishAndStopAllCommThreads(); });
    if (sentInTime) {
      ASSERT_TRUE(WaitUntil([&] { return kdw::TickDiff(kdw::TickCount(), closed) >= 2400; }, 30000));
      // From here time runs four times slower than real time: the device's
      // 1.8 s is less than half the reply window.
      clock.SetRate(1, 4);
    } else {
      // Past the wait for the send: the close stops the worker.
      ASSERT_TRUE(WaitUntil([&] { return !worker->Running(); }, 30000));
    }
    lock.unlock();
    closing.join();

    std::vector<CommEvent> told;
    CommEvent e;
    while (PopResultEvent(0, e) == 6) told.push_back(e);
    ASSERT_EQ(told.size(), 1u);
    StopReport report;
    if (sentInTime) {
      EXPECT_EQ(told[0].code, kResultControlSuccess);
      EXPECT_FALSE(TakeStopReport(0, report));
      EXPECT_EQ(sim.PageWrites(1), std::vector<std::string>{"16:300:1"});
    } else {
      EXPECT_EQ(told[0].code, kResultStopReport);
      ASSERT_TRUE(TakeStopReport(0, report));
      EXPECT_EQ(report, (StopReport{StopCause::Closed, InHandFate::NotSent, 0, 0, false, 0}));
      EXPECT_TRUE(sim.PageWrites(1).empty());
    }
  }
  SetRequestsNeedListedDevice(true);
}

TEST_F(WorkerControlTest, AgainstTheSimulator) {
  kdw::test::ScopedTimeZone zone("UTC0");
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cwd(dir.path());
  kdw::test::PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  kdw::test::DevSimOptions options;
  options.units = {"1:7460", "2:8620", "3:7240:feeders=5", "4:7472", "5:8600"};
  options.rtuPath = pty.A();
  options.baud = 115200;
  kdw::test::DevSim sim(options);
  ASSERT_TRUE(sim.Ok()) << sim.Error();

  // COM5 is the other end of the pseudo-terminal pair.
  const std::string ports = dir / "ports";
  std::filesystem::create_directory(ports);
  std::filesystem::create_symlink(pty.B(), ports + "/COM5");
  const char* oldPorts = std::getenv("KDW_PORTS_DIR");
  const std::string savedPorts = oldPorts ? oldPorts : "";
  setenv("KDW_PORTS_DIR", ports.c_str(), 1);

  // The run starts at 23:59:55 of 15 March 2024, so the logs cross midnight.
  ShiftedClock clock;
  clock.offset = (1710460800 + 86400 - 5) - static_cast<int64_t>(std::time(nullptr));
  kdw::test::ScopedClock scoped(&clock);

  const int port = sim.TcpPort();
  list_.DeviceCount = 5;
  list_.Rows[0] = TcpDevice("Meter 7460", 1, 2, port);
  list_.Rows[1] = TcpDevice("Relay 8620", 2, 1, port);
  list_.Rows[2] = TcpDevice("Meter 7240", 3, 3, port);
  list_.Rows[3] = TcpDevice("Meter 7472", 4, 4, port);
  list_.Rows[4] = TcpDevice("Relay 8600", 5, 0, 0);
  list_.Rows[4].LinkType = 0;
  list_.Rows[4].ComPort = 5;
  list_.Rows[4].BaudIndex = 12;
  const int types[5] = {2, 1, 3, 4, 0};

  {
    CommWorkerControl control(list_);
    control.StartAllCommThreads();
    control.StartReconnectWatchdog();
    ASSERT_TRUE(control.WaitForStart(30000));

    // Every device polls its model's lists: its clock, its start list, the
    // minute's reads, then the list of its first rebuild, in that order.
    std::vector<std::vector<Request>> expected(5);
    ASSERT_TRUE(WaitUntil([&] { return m_ORVA_Memory[0].Get(20122) == 54 &&
                                       m_ORVA_Memory[2].Get(10001) == 5 &&
                                       m_ORVA_Memory[3].Get(20122) == 12; },
                          30000));
    const int feeders[5] = {54, 0, 5, 12, 0};
    for (int d = 0; d < 5; ++d) expected[d] = ExpectedStart(types[d], feeders[d]);
    auto logOf = [&](int d) {
      std::string text;
      for (const char* day : {"20240315", "20240316"}) {
        char name[64];
        std::snprintf(name, sizeof name, "Log/%02d_Log_%s.txt", d + 1, day);
        text += kdw::test::ReadWholeFile(dir / name);
      }
      return text;
    };
    for (int d = 0; d < 5; ++d) {
      std::string error;
      // The workers keep writing: the log checked below is the one that ended
      // the wait, since a later read may end inside a frame still being written.
      ParsedLog log;
      ASSERT_TRUE(WaitUntil([&] {
        log = ParseTrafficLog(logOf(d));
        return log.error.empty() &&
               Requests(log, d != 4, d + 1, error).size() >= expected[d].size();
      }, 40000)) << "device " << d << " did not poll its lists: " << [&] {
        ParsedLog last = ParseTrafficLog(logOf(d));
        std::string e;
        return last.error + " / " + e + " requests " +
               std::to_string(Requests(last, d != 4, d + 1, e).size()) + " of " +
               std::to_string(expected[d].size()) + " " + e;
      }();
      ASSERT_EQ(log.error, "") << "device " << d;
      std::vector<Request> sent = Requests(log, d != 4, d + 1, error);
      ASSERT_EQ(error, "") << "device " << d;
      sent.resize(expected[d].size());
      EXPECT_EQ(sent, expected[d]) << "device " << d;
      ASSERT_GE(log.events.size(), 2u);
      EXPECT_EQ(log.events[0], "Thread Start") << "device " << d;
      EXPECT_EQ(log.events[1], "Try Connect") << "device " << d;
    }
    EXPECT_EQ(m_ORVA_Memory[1].Get(160), 0x4014);  // the 8620's status word arrived

    // The simulator's TCP server goes away: the TCP workers end, the serial
    // one goes on; the watchdog restarts them, and they connect again once
    // the server is back.
    const long serialBefore = sim.Count(5);
    ASSERT_EQ(sim.Command("tcp off"), "OK");
    bool ended[4] = {};
    ASSERT_TRUE(WaitUntil([&] {
      for (int d = 0; d < 4; ++d) ended[d] = ended[d] || CommThreadRunning[d].load() == 0;
      return ended[0] && ended[1] && ended[2] && ended[3];
    }, 30000));
    std::this_thread::sleep_for(std::chrono::seconds(7));
    EXPECT_EQ(CommThreadRunning[4].load(), 1);
    EXPECT_GT(sim.Count(5), serialBefore);
    ASSERT_EQ(sim.Command("tcp on"), "OK");
    const auto back = Clock::now();
    const long before[4] = {sim.Count(1), sim.Count(2), sim.Count(3), sim.Count(4)};
    EXPECT_TRUE(WaitUntil([&] {
      for (int d = 0; d < 4; ++d) {
        if (sim.Count(d + 1) <= before[d] || DeviceLinkState[d].load() != 1) return false;
      }
      return true;
    }, 60000)) << "the watchdog did not bring the TCP workers back";
    const long recovered = ElapsedMs(back);
    std::printf("[ figures  ] TCP workers polling again %ld ms after the server returned\n",
                recovered);

    // DisConnect and Connect of one device leave the others running.
    control.DisconnectSelectedDevice(2);
    EXPECT_EQ(control.Connected(2), 0);
    EXPECT_EQ(CommThreadRunning[2].load(), 0);
    long others[5];
    for (int d : {0, 1, 3, 4}) others[d] = sim.Count(d + 1);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const long stopped = sim.Count(3);
    std::this_thread::sleep_for(std::chrono::milliseconds(6500));  // past a watchdog pass
    for (int d : {0, 1, 3, 4}) EXPECT_GT(sim.Count(d + 1), others[d]) << "device " << d;
    EXPECT_EQ(sim.Count(3), stopped) << "the watchdog restarted a disconnected device";
    control.ConnectSelectedDevice(2);
    EXPECT_TRUE(WaitUntil([&] { return sim.Count(3) > stopped + 3; }, 30000));

    const auto stopBegin = Clock::now();
    control.StopReconnectWatchdog();
    control.StopAllCommThreads();
    EXPECT_LT(ElapsedMs(stopBegin), 60000);
    for (int d = 0; d < 5; ++d) EXPECT_EQ(CommThreadRunning[d].load(), 0);
  }

  // The logs crossed midnight: each device has a file for both days, every
  // line of both well formed, the stamps of each in its own day.
  for (int d = 0; d < 5; ++d) {
    char first[64], second[64];
    std::snprintf(first, sizeof first, "Log/%02d_Log_20240315.txt", d + 1);
    std::snprintf(second, sizeof second, "Log/%02d_Log_20240316.txt", d + 1);
    ParsedLog a = ParseTrafficLog(kdw::test::ReadWholeFile(dir / first));
    ParsedLog b = ParseTrafficLog(kdw::test::ReadWholeFile(dir / second));
    EXPECT_EQ(a.error, "") << first;
    EXPECT_EQ(b.error, "") << second;
    ASSERT_FALSE(a.stamps.empty()) << first;
    ASSERT_FALSE(b.stamps.empty()) << second;
    EXPECT_GE(a.stamps.front(), "23:59:5") << first;
    EXPECT_EQ(b.stamps.front().substr(0, 5), "00:00") << second;
    for (const std::string& s : a.stamps) EXPECT_EQ(s.substr(0, 5), "23:59") << first;
    for (const std::string& s : b.stamps) EXPECT_EQ(s.substr(0, 2), "00") << second;
  }

  if (oldPorts) {
    setenv("KDW_PORTS_DIR", savedPorts.c_str(), 1);
  } else {
    unsetenv("KDW_PORTS_DIR");
  }
}

}  // namespace
