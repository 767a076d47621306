#include "platform/serial_port.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <atomic>

#include "platform/clock.h"

namespace {

// A pseudo-terminal: the test holds the master, the port opens the slave.
struct Pty {
  int master = -1;
  int slave = -1;
  std::string path;
  Pty() {
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) == 0) path = name;
    // Keep the slave closed here so the port can open it exclusively.
    if (slave >= 0) ::close(slave);
  }
  ~Pty() {
    if (master >= 0) ::close(master);
  }
};

TEST(SerialPort, EveryBaudIndexIncludingTheRatesOutsideThePosixTable) {
  Pty pty;
  ASSERT_FALSE(pty.path.empty());
  kdw::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  for (int i = 0; i < 15; ++i) {
    SCOPED_TRACE(i);
    ASSERT_TRUE(port.Configure(i));
    EXPECT_EQ(port.CurrentRate(), kdw::BaudRateOfIndex(i));
  }
  // Another index keeps the rate the port had.
  ASSERT_TRUE(port.Configure(13));
  ASSERT_TRUE(port.Configure(15));
  EXPECT_EQ(port.CurrentRate(), 128000);
  EXPECT_EQ(kdw::BaudRateOfIndex(-1), 0);
  EXPECT_EQ(kdw::BaudRateOfIndex(7), 14400);
  EXPECT_EQ(kdw::BaudRateOfIndex(14), 256000);
}

TEST(SerialPort, ReadsReturnAtOnceAndTheOpenIsExclusive) {
  Pty pty;
  kdw::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  ASSERT_TRUE(port.Configure(12));
  ASSERT_TRUE(port.SetReadReturnsAtOnce());
  // Reads never wait: no byte count or time to wait for, and a descriptor
  // that does not block; with nothing there a read gives 0.
  termios tio{};
  ASSERT_EQ(::tcgetattr(port.Fd(), &tio), 0);
  EXPECT_EQ(tio.c_cc[VMIN], 0);
  EXPECT_EQ(tio.c_cc[VTIME], 0);
  EXPECT_NE(::fcntl(port.Fd(), F_GETFL) & O_NONBLOCK, 0);
  uint8_t buf[16];
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);
  const uint8_t bytes[] = {1, 3, 0xFF, 0x0A, 0x0D};   // raw: no translation of CR/LF
  ASSERT_EQ(::write(pty.master, bytes, sizeof bytes), 5);
  ASSERT_TRUE(port.WaitReadable(1000));
  int got = 0;
  for (int i = 0; i < 50 && got < 5; ++i) {
    port.WaitReadable(20);
    got += port.Read(buf + got, 16 - got);
  }
  ASSERT_EQ(got, 5);
  EXPECT_EQ(std::memcmp(buf, bytes, 5), 0);
  EXPECT_EQ(port.Write(bytes, 5), 5);
  uint8_t back[8];
  EXPECT_EQ(::read(pty.master, back, sizeof back), 5);

  kdw::SerialPort second;
  EXPECT_FALSE(second.Open(pty.path)) << "a second open of a port in use must fail";
  port.Close();
  EXPECT_TRUE(second.Open(pty.path)) << "closing gives the port free again";
  EXPECT_FALSE(port.Open("/nonexistent/tty"));
  EXPECT_FALSE(port.Open("/dev/null"));   // not a terminal
}

// Before a request goes out the port throws away what is waiting; after a
// request without a reply it waits for the line to fall quiet, reading off
// what still arrives, but never longer than its limit or past a stop.
TEST(SerialPort, DiscardsWaitingBytesAndWaitsForTheLineToFallQuiet) {
  Pty pty;
  kdw::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  ASSERT_TRUE(port.Configure(12));
  ASSERT_TRUE(port.SetReadReturnsAtOnce());
  uint8_t buf[16];
  const uint8_t stale[] = {1, 4, 2, 0, 7, 0xAA, 0xBB};
  ASSERT_EQ(::write(pty.master, stale, sizeof stale), 7);
  ASSERT_TRUE(port.WaitReadable(1000));
  port.DiscardInput();
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);

  // A quiet line: done once the quiet time has passed, and what was
  // waiting is gone.
  ASSERT_EQ(::write(pty.master, stale, sizeof stale), 7);
  uint32_t start = kdw::TickCount();
  EXPECT_TRUE(port.WaitQuiet(100, 5000));
  EXPECT_GE(kdw::TickDiff(kdw::TickCount(), start), 100u);
  EXPECT_EQ(port.Read(buf, sizeof buf), 0);

  // A line that never stops talking: false at the limit; a stop: false at once.
  std::atomic<bool> talk{true};
  std::thread talker([&] {
    while (talk.load()) (void)!::write(pty.master, stale, sizeof stale);
  });
  start = kdw::TickCount();
  EXPECT_FALSE(port.WaitQuiet(500, 700));
  const uint32_t spent = kdw::TickDiff(kdw::TickCount(), start);
  EXPECT_GE(spent, 700u);
  EXPECT_LT(spent, 5000u);
  EXPECT_FALSE(port.WaitQuiet(60000, 60000, [] { return true; }));
  talk.store(false);
  port.DiscardInput();   // lets a talker blocked on a full line go
  talker.join();
}

double ThreadCpuMs() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return double(ts.tv_sec) * 1000.0 + double(ts.tv_nsec) / 1e6;
}

// A line whose far end has gone (a pseudo-terminal whose master closed, a
// serial adapter pulled out) is hung up: the port reads as readable at once
// and a read gives nothing. The waits on it sleep through their slices
// instead of spinning: the thread uses a small part of the wait in CPU time.
TEST(SerialPort, WaitsOnAHungUpLineSleepInsteadOfSpinning) {
  Pty pty;
  kdw::SerialPort port;
  ASSERT_TRUE(port.Open(pty.path));
  ASSERT_TRUE(port.Configure(12));
  ASSERT_TRUE(port.SetReadReturnsAtOnce());
  ::close(pty.master);
  pty.master = -1;
  pollfd p{port.Fd(), POLLIN, 0};
  ASSERT_EQ(::poll(&p, 1, 1000), 1) << "the hung-up line must read as ready at once";
  uint8_t buf[16];
  ASSERT_LE(::read(port.Fd(), buf, sizeof buf), 0);

  const double cpuBefore = ThreadCpuMs();
  const uint32_t start = kdw::TickCount();
  EXPECT_TRUE(port.WaitQuiet(300, 1000));   // nothing comes: quiet
  const uint32_t wall = kdw::TickDiff(kdw::TickCount(), start);
  const double cpu = ThreadCpuMs() - cpuBefore;
  EXPECT_GE(wall, 300u);
  EXPECT_LT(cpu, wall / 5.0) << "CPU ms used in a wait of " << wall << " ms";
}

TEST(ComPortPath, ResolvesThroughThePortsFolderElseTtyS) {
  namespace fs = std::filesystem;
  fs::path dir = fs::temp_directory_path() / ("kdw_ports_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  fs::create_symlink("/dev/null", dir / "COM3");
  setenv("KDW_PORTS_DIR", dir.c_str(), 1);
  EXPECT_EQ(kdw::PortsDirectory(), dir.string());
  EXPECT_EQ(kdw::ComPortPath(3), (dir / "COM3").string());
  EXPECT_EQ(kdw::ComPortPath(12), "/dev/ttyS11");
  EXPECT_EQ(kdw::ComPortPath(0), "");
  unsetenv("KDW_PORTS_DIR");
  EXPECT_NE(kdw::PortsDirectory().find("/ports"), std::string::npos);
  fs::remove_all(dir);
}

}  // namespace
