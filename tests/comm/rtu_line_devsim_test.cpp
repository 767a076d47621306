// Devices on a serial line, against the device simulator on a socat
// pseudo-terminal pair: one port serves one device, and an RS-485 adapter
// that echoes what it sends serves as well as one that does not. A relay of
// the test's own plays the adapter between the program's port and the line;
// without echo suppression it hands every byte the program sends back to the
// program at once, before it passes it on to the device.
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/comm_thread.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/request_queue.h"
#include "tests/comm/frame_capture.h"
#include "tests/support/devsim.h"
#include "tests/support/pty_pair.h"
#include "tests/support/queue_takes_any_time.h"

namespace {

using kdw::test::FrameCapture;

constexpr int kDevice = 5;

class Adapter {
 public:
  // The program's side is a pseudo-terminal of the adapter's own (Path());
  // the line's side is linePath.
  Adapter(const std::string& linePath, bool echo) : echo_(echo) {
    int slave = -1;
    char name[256] = {};
    if (openpty(&port_, &slave, name, nullptr, nullptr) != 0) return;
    ::close(slave);
    path_ = name;
    line_ = ::open(linePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line_ >= 0) thread_ = std::thread([this] { Run(); });
  }
  ~Adapter() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
    if (line_ >= 0) ::close(line_);
    if (port_ >= 0) ::close(port_);
  }
  Adapter(const Adapter&) = delete;
  Adapter& operator=(const Adapter&) = delete;

  bool Ok() const { return port_ >= 0 && line_ >= 0; }
  const std::string& Path() const { return path_; }

 private:
  static void WriteAll(int fd, const uint8_t* bytes, ssize_t n) {
    while (n > 0) {
      const ssize_t w = ::write(fd, bytes, size_t(n));
      if (w <= 0) return;
      bytes += w;
      n -= w;
    }
  }
  void Run() {
    uint8_t buf[1024];
    while (!stop_.load()) {
      pollfd p[2] = {{port_, POLLIN, 0}, {line_, POLLIN, 0}};
      if (::poll(p, 2, 20) <= 0) continue;
      if (p[0].revents & POLLIN) {
        const ssize_t n = ::read(port_, buf, sizeof buf);
        if (n > 0) {
          if (echo_) WriteAll(port_, buf, n);
          WriteAll(line_, buf, n);
        }
      } else if (p[0].revents & POLLHUP) {
        // The program's port is not open (yet, or any more).
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
      if (p[1].revents & POLLIN) {
        const ssize_t n = ::read(line_, buf, sizeof buf);
        if (n > 0) WriteAll(port_, buf, n);
      }
    }
  }

  const bool echo_;
  int port_ = -1;
  int line_ = -1;
  std::string path_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

// The states the workers share, reset; COM7 a link to `path` in a ports
// folder of the test's own, removed at the end.
class RtuLine {
 public:
  explicit RtuLine(const std::string& path)
      : ports_(std::filesystem::temp_directory_path() / ("kdw-rtu-" + std::to_string(getpid()))) {
    ResetCommState();
    ResetAllFrameStates();
    ResetCommWorkAreas();
    InitAllQueuesAndRings();
    FillAllPollTables();
    std::filesystem::remove_all(ports_);
    std::filesystem::create_directories(ports_);
    std::filesystem::create_symlink(path, ports_ / "COM7");
    setenv("KDW_PORTS_DIR", ports_.c_str(), 1);
  }
  ~RtuLine() {
    unsetenv("KDW_PORTS_DIR");
    std::filesystem::remove_all(ports_);
  }
  RtuLine(const RtuLine&) = delete;
  RtuLine& operator=(const RtuLine&) = delete;

  // A 7240, unit 1, on COM7 at 115200 baud.
  static void Configure(CCommThread& w, int device) {
    w.deviceIndex = device;
    w.deviceType = 3;
    w.linkType = 0;
    w.comPort = 7;
    w.baudIndex = 12;
    w.unitId = 1;
    w.scanDelay = 10;
    w.scanPeriod = 5;
  }

 private:
  std::filesystem::path ports_;
};

kdw::test::DevSimOptions On(const std::string& path) {
  kdw::test::DevSimOptions options;
  options.units = {"1:7240"};
  options.rtuPath = path;
  options.baud = 115200;
  return options;
}

// A port serves one device: a second device listed on the same port does not
// get it while the first holds it, sends nothing and shows as not connected;
// once the first lets the port go, the second's next attempt takes it.
TEST(RtuPort, ASecondDeviceOnAPortInUseIsNotPolledUntilTheFirstLetsItGo) {
  kdw::test::PtyPair pty;
  ASSERT_TRUE(pty.Ok()) << pty.Error();
  kdw::test::DevSim sim(On(pty.A()));
  ASSERT_TRUE(sim.Ok()) << sim.Error();
  RtuLine line(pty.B());
  constexpr int kFirst = 5, kSecond = 6;
  CCommThread first, second;
  RtuLine::Configure(first, kFirst);
  RtuLine::Configure(second, kSecond);
  FrameCapture capture(kSecond);
  StartCommThread(&first);
  ASSERT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kFirst].load() == 1; }, 30000));
  StartCommThread(&second);
  EXPECT_TRUE(FrameCapture::WaitFor([&] { return capture.CountEvents("connect Fail") >= 1; }, 30000));
  EXPECT_EQ(DeviceLinkState[kSecond].load(), 2);
  EXPECT_TRUE(capture.Sent().empty());
  EXPECT_EQ(DeviceLinkState[kFirst].load(), 1);

  StopCommThread(&first);
  EXPECT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kSecond].load() == 1; }, 30000));
  EXPECT_FALSE(capture.Sent().empty());
  StopCommThread(&second);
}

void Queue(uint16_t kind, uint16_t address, uint16_t count, uint16_t code, std::vector<uint16_t> words) {
  DeviceRequest r;
  r.RequestKind = kind;
  r.address = address;
  r.count = count;
  r.ReplyMessageCode = code;
  for (size_t i = 0; i < words.size(); ++i) {
    const uint8_t b[2] = {static_cast<uint8_t>(words[i] >> 8), static_cast<uint8_t>(words[i] & 0xFF)};
    std::memcpy(&r.data[i], b, 2);
  }
  ASSERT_EQ(PushDeviceRequest(kDevice, r), 0);
}

std::vector<uint16_t> DrainResultCodes() {
  std::vector<uint16_t> out;
  CommEvent e;
  while (PopResultEvent(kDevice, e) == 6) out.push_back(e.code);
  return out;
}

// Through a plain adapter and through one that echoes alike: every block of
// the poll list holds the device's own words, the block and single-register
// writes reach the device and are told as done, and a single write that only
// the adapter's echo answers (the device is silent) is told as failed.
TEST(RtuAdapter, AnEchoingAdapterServesThePollAndEveryWriteAsAPlainOne) {
  struct Block {
    uint16_t kind, address, count;
    const char* table;
  };
  // Wire addresses whose high bytes (0, 8, 39) once sized an echoed
  // request as a reply of 5, 13 or 44 bytes.
  const Block blocks[] = {{kReqReadHolding, 120, 4, "hold"},
                          {kReqReadHolding, 2300, 6, "hold"},
                          {kReqReadInput, 10001, 8, "input"},
                          {kReqReadHolding, 10100, 3, "hold"}};
  PollList list;
  for (const Block& b : blocks) list.Add(b.address, b.count, b.kind);
  kdw::test::QueueTakesAnySlot anySlot;   // no device list here

  for (const bool echo : {false, true}) {
    SCOPED_TRACE(echo ? "echoing adapter" : "plain adapter");
    kdw::test::PtyPair pty;
    ASSERT_TRUE(pty.Ok()) << pty.Error();
    kdw::test::DevSim sim(On(pty.A()));
    ASSERT_TRUE(sim.Ok()) << sim.Error();
    ASSERT_EQ(sim.Command("freeze on"), "OK");
    for (const Block& b : blocks)
      for (uint16_t i = 0; i < b.count; ++i) ASSERT_TRUE(sim.Set(1, b.table, b.address + i, 300 + b.address % 97 + i));
    Adapter adapter(pty.B(), echo);
    ASSERT_TRUE(adapter.Ok());
    RtuLine line(adapter.Path());
    m_ORVA_Memory[kDevice].Clear();
    SetPollListOverride(kDevice, &list);

    CCommThread w;
    RtuLine::Configure(w, kDevice);
    StartCommThread(&w);

    auto stored = [&] {
      for (const Block& b : blocks)
        for (uint16_t i = 0; i < b.count; ++i)
          if (m_ORVA_Memory[kDevice].Get(b.address + i) != 300 + b.address % 97 + i) return false;
      return true;
    };
    EXPECT_TRUE(FrameCapture::WaitFor(stored, 30000)) << "not every block holds the device's words";
    ASSERT_TRUE(FrameCapture::WaitFor([] { return DeviceLinkState[kDevice].load() == 1; }, 30000));

    Queue(kReqWriteMultiple, 10100, 2, 2, {0x1111, 0x2222});
    Queue(kReqWriteSingle, 10102, 1, 3, {0x3333});
    std::vector<uint16_t> codes;
    EXPECT_TRUE(FrameCapture::WaitFor(
        [&] {
          for (uint16_t c : DrainResultCodes()) codes.push_back(c);
          return codes.size() >= 2;
        },
        30000));
    EXPECT_EQ(codes, (std::vector<uint16_t>{2, 3}));
    EXPECT_EQ(sim.Get(1, "hold", 10100), 0x1111);
    EXPECT_EQ(sim.Get(1, "hold", 10101), 0x2222);
    EXPECT_EQ(sim.Get(1, "hold", 10102), 0x3333);

    ASSERT_EQ(sim.Command("silent 1 on"), "OK");
    codes.clear();
    Queue(kReqWriteSingle, 10102, 1, 4, {0x4444});
    EXPECT_TRUE(FrameCapture::WaitFor(
        [&] {
          for (uint16_t c : DrainResultCodes()) codes.push_back(c);
          return !codes.empty();
        },
        30000));
    EXPECT_EQ(codes, (std::vector<uint16_t>{14})) << "a write the device never answered told as done";

    StopCommThread(&w);
    SetPollListOverride(kDevice, nullptr);
  }
}

}  // namespace
