#include "comm/comm_log.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/synced_folder.h"
#include "tests/support/fake_clock.h"
#include "tests/support/temp_dir.h"

namespace {

using kdw::test::ReadWholeFile;

constexpr int64_t kMarch15Noon = 1710460800 + 12 * 3600 + 34 * 60 + 56;  // 12:34:56 UTC

std::vector<uint8_t> Bytes(int n) {
  std::vector<uint8_t> b(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(0xA0 + i);
  return b;
}

// " a0 a1 ..." for bytes [from, to) of Bytes().
std::string Hex(int from, int to) {
  std::string s;
  char buf[4];
  for (int i = from; i < to; ++i) {
    std::snprintf(buf, sizeof buf, " %02x", (0xA0 + i) & 0xFF);
    s += buf;
  }
  return s;
}

class CommLogTest : public ::testing::Test {
 protected:
  kdw::test::ScopedTimeZone zone_{"UTC0"};
  kdw::test::TempDir dir_;
  kdw::test::ScopedCurrentDirectory cwd_{dir_.path()};
  kdw::test::FakeClock clock_;
  kdw::test::ScopedClock scoped_{&clock_};

  std::mutex linesMutex_;
  std::vector<std::pair<int, std::string>> viewer_;

  void SetUp() override {
    clock_.now = kMarch15Noon;
    ResetCommLogState();
  }
  void TearDown() override { ResetCommLogState(); }

  void OpenViewerOn(int device) {
    SetViewerSink([this](int d, const std::string& text) {
      std::lock_guard<std::mutex> lock(linesMutex_);
      viewer_.emplace_back(d, text);
    });
    SetViewerDevice(device);
    SetViewerOpen(true);
    SetViewerDisplayRunning(true);
  }
  std::string File(const char* name) { return ReadWholeFile(dir_ / ("Log/" + std::string(name))); }
};

TEST_F(CommLogTest, SerialReadRequestIsOneLine) {
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  LogCommTraffic(true, 0, frame, 8, kLogSent);
  EXPECT_EQ(File("01_Log_20240315.txt"), "12:34:56 - TX :  01 03 00 00 00 0a c5 cd\r\n");
  EXPECT_EQ(CommLogPath(0), (dir_ / "Log/01_Log_20240315.txt"));
  EXPECT_EQ(CommLogPath(99), (dir_ / "Log/100_Log_20240315.txt"));
}

TEST_F(CommLogTest, LineBreaksOfSentAndReceivedFrames) {
  struct Case {
    int kind, length;
    std::vector<std::pair<int, int>> lines;  // byte ranges; an empty range is the prefix alone
  };
  const Case cases[] = {
      {kLogReceived, 40, {{0, 20}, {20, 40}, {40, 40}}},
      {kLogReceived, 21, {{0, 20}, {20, 21}}},
      {kLogReceived, 0, {{0, 0}}},
      {kLogSent, 60, {{0, 28}, {28, 46}, {46, 60}}},
      {kLogSent, 28, {{0, 28}, {28, 28}}},
      {kLogSent, 46, {{0, 28}, {28, 46}, {46, 46}}},
      {kLogSent, 29, {{0, 28}, {28, 29}}},
  };
  int device = 0;
  for (const Case& c : cases) {
    std::vector<uint8_t> b = Bytes(c.length);
    LogCommTraffic(true, device, b.data(), c.length, c.kind);
    std::string expected;
    for (auto [from, to] : c.lines) {
      expected += std::string("12:34:56 - ") + (c.kind == kLogSent ? "TX : " : "RX : ") +
                  Hex(from, to) + "\r\n";
    }
    char name[32];
    std::snprintf(name, sizeof name, "%02d_Log_20240315.txt", device + 1);
    EXPECT_EQ(File(name), expected) << "kind " << c.kind << " length " << c.length;
    ++device;
  }
}

TEST_F(CommLogTest, WithoutTheFileFlagNothingIsWrittenButTheViewerShowsIt) {
  OpenViewerOn(3);
  const uint8_t frame[] = {0x01, 0x03, 0x02, 0x00, 0x0A};
  LogCommTraffic(false, 3, frame, 5, kLogReceived);
  AppendCommLog(3, false, "Try Connect");
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Log"));
  ASSERT_EQ(viewer_.size(), 2u);
  EXPECT_EQ(viewer_[0], (std::pair<int, std::string>{3, "RX :  01 03 02 00 0a"}));
  EXPECT_EQ(viewer_[1], (std::pair<int, std::string>{3, ""}));
}

TEST_F(CommLogTest, EventsGoToTheViewerOnlyWithABlankLineAfter) {
  OpenViewerOn(0);
  const std::pair<int, const char*> events[] = {
      {kLogTryConnect, "Try Connect"},        {kLogDisConnect, "DisConnect"},
      {kLogConnectFailViewer, "connect Fail"}, {kLogThreadStart, "Thread Start"},
      {kLogSetCommStateFail, "SetCommState fail"},
      {kLogSetCommTimeoutsFail, "SetCommTimeouts fail"},
  };
  for (auto [kind, text] : events) {
    viewer_.clear();
    LogCommTraffic(true, 0, nullptr, 0, kind);
    ASSERT_EQ(viewer_.size(), 2u) << text;
    EXPECT_EQ(viewer_[0].second, text);
    EXPECT_EQ(viewer_[1].second, "");
  }
  viewer_.clear();
  const uint8_t ids[] = {0x80, 0x05};  // low bytes, shown signed
  LogCommTraffic(true, 0, ids, 2, kLogSeqError);
  ASSERT_FALSE(viewer_.empty());
  EXPECT_EQ(viewer_[0].second, "Seq Error   send Seq : -128, recv Seq : 5");
  viewer_.clear();
  LogCommTraffic(true, 0, ids, 2, 5);  // not a kind: nothing
  LogCommTraffic(true, 0, ids, 1, kLogSeqError);  // too short: nothing
  EXPECT_TRUE(viewer_.empty());
  // Event texts are the caller's to write to the file.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Log"));
}

TEST_F(CommLogTest, ViewerFollowsTheChosenDeviceAndItsSwitches) {
  OpenViewerOn(1);
  const uint8_t b[] = {0x11};
  LogCommTraffic(false, 0, b, 1, kLogSent);
  LogCommTraffic(false, 1, b, 1, kLogSent);
  SetViewerDevice(0);
  LogCommTraffic(false, 0, b, 1, kLogReceived);
  SetViewerDisplayRunning(false);
  LogCommTraffic(false, 0, b, 1, kLogReceived);
  SetViewerDisplayRunning(true);
  SetViewerOpen(false);
  LogCommTraffic(false, 0, b, 1, kLogReceived);
  const std::vector<std::pair<int, std::string>> expected = {
      {1, "TX :  11"}, {1, ""}, {0, "RX :  11"}, {0, ""}};
  EXPECT_EQ(viewer_, expected);
}

TEST_F(CommLogTest, AppendCommLogWritesOneStampedLine) {
  AppendCommLog(4, true, "Connect Fail");
  AppendCommLog(4, true, "4 m_ORVA_Memory 에 쓰기");
  AppendCommLog(100, true, "out of range");
  AppendCommLog(-1, true, "out of range");
  EXPECT_EQ(File("05_Log_20240315.txt"),
            "12:34:56 - Connect Fail\r\n12:34:56 - 4 m_ORVA_Memory 에 쓰기\r\n");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir_ / "Log"),
                          std::filesystem::directory_iterator{}),
            1);
}

// The Log folder the first line makes is synced into the working folder;
// later lines find it there.
TEST_F(CommLogTest, TheLogFolderMadeIsSyncedIntoTheWorkingFolder) {
  std::vector<std::string> synced;
  kdw::SetFolderSync([&synced](const std::string& parent) { synced.push_back(parent); });
  AppendCommLog(0, true, "Connect Fail");
  AppendCommLog(1, true, "Connect Fail");
  kdw::SetFolderSync(nullptr);
  EXPECT_EQ(synced, std::vector<std::string>{std::filesystem::current_path().string()});
  EXPECT_EQ(File("01_Log_20240315.txt"), "12:34:56 - Connect Fail\r\n");
}

TEST_F(CommLogTest, LinesAfterMidnightGoToTheNextDaysFile) {
  clock_.now = 1710460800 + 86400 - 1;  // 2024-03-15 23:59:59
  AppendCommLog(0, true, "before");
  clock_.now = 1710460800 + 86400;  // 2024-03-16 00:00:00
  AppendCommLog(0, true, "after");
  EXPECT_EQ(File("01_Log_20240315.txt"), "23:59:59 - before\r\n");
  EXPECT_EQ(File("01_Log_20240316.txt"), "00:00:00 - after\r\n");
}

// A clock whose every reading is a second later than the one before.
class SteppingClock : public kdw::ClockSource {
 public:
  explicit SteppingClock(int64_t first) : next_(first) {}
  uint32_t Tick() override { return 0; }
  int64_t Now() override { return next_++; }
  void Sleep(int) override {}

 private:
  std::atomic<int64_t> next_;
};

// Midnight passes while a frame is written: the whole frame, under one stamp,
// goes to one day's file, so neither day's file holds part of a frame.
TEST_F(CommLogTest, AFrameWrittenAtMidnightStaysInOneDaysFile) {
  SteppingClock stepping(1710460800 + 86400 - 1);  // 2024-03-15 23:59:59, then on
  kdw::test::ScopedClock scoped(&stepping);
  std::vector<uint8_t> b = Bytes(60);
  LogCommTraffic(true, 0, b.data(), 25, kLogReceived);  // two lines
  LogCommTraffic(true, 0, b.data(), 46, kLogSent);      // three lines, the last the prefix alone
  EXPECT_EQ(File("01_Log_20240315.txt"),
            "23:59:59 - RX : " + Hex(0, 20) + "\r\n23:59:59 - RX : " + Hex(20, 25) + "\r\n");
  EXPECT_EQ(File("01_Log_20240316.txt"), "00:00:00 - TX : " + Hex(0, 28) + "\r\n00:00:00 - TX : " +
                                             Hex(28, 46) + "\r\n00:00:00 - TX : \r\n");
}

TEST_F(CommLogTest, FramesOfConcurrentWorkersNeverInterleave) {
  constexpr int kThreads = 4;
  constexpr int kFrames = 40;
  std::vector<uint8_t> frame = Bytes(60);  // three lines each
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&frame] {
      for (int i = 0; i < kFrames; ++i) LogCommTraffic(true, 0, frame.data(), 60, kLogSent);
    });
  }
  for (auto& th : threads) th.join();
  const std::string one = "12:34:56 - TX : " + Hex(0, 28) + "\r\n12:34:56 - TX : " + Hex(28, 46) +
                          "\r\n12:34:56 - TX : " + Hex(46, 60) + "\r\n";
  std::string expected;
  for (int i = 0; i < kThreads * kFrames; ++i) expected += one;
  EXPECT_EQ(File("01_Log_20240315.txt"), expected);
}

TEST_F(CommLogTest, BadArgumentsWriteNothing) {
  LogCommTraffic(true, 0, nullptr, 5, kLogSent);
  const uint8_t b[] = {1};
  LogCommTraffic(true, 0, b, -1, kLogSent);
  LogCommTraffic(true, 100, b, 1, kLogSent);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "Log"));
}

// A full disk: the lines are lost, the failure is reported once however many
// lines fail, and once space is back the log goes on with a line that counts
// what was lost.
TEST_F(CommLogTest, AFailedWriteIsReportedOnceAndTheLogGoesOn) {
  bool full = true;
  SetCommLogWriter([&full](int fd, const void* data, size_t size) -> ssize_t {
    if (!full) return ::write(fd, data, size);
    errno = ENOSPC;
    return -1;
  });
  const std::string path = dir_ / "Log/01_Log_20240315.txt";
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  for (int i = 0; i < 3; ++i) LogCommTraffic(true, 0, frame, 8, kLogSent);
  const std::vector<uint8_t> twoLines = Bytes(25);
  LogCommTraffic(true, 0, twoLines.data(), 25, kLogReceived);  // each of its lines counts
  std::string report;
  ASSERT_TRUE(TakeCommLogFailure(report));
  EXPECT_EQ(report, "The traffic log could not be written:\n" + path +
                        ": No space left on device\nLog lines are lost until the log can be written again.");
  EXPECT_FALSE(TakeCommLogFailure(report));
  AppendCommLog(0, true, "Try Connect");
  EXPECT_FALSE(TakeCommLogFailure(report));  // still the same run of failures

  full = false;  // space is back
  AppendCommLog(0, true, "Connect");
  AppendCommLog(0, true, "Thread Start");
  EXPECT_EQ(File("01_Log_20240315.txt"),
            "12:34:56 - log lines lost while the log could not be written: 6\r\n"
            "12:34:56 - Connect\r\n"
            "12:34:56 - Thread Start\r\n");
  EXPECT_FALSE(TakeCommLogFailure(report));
  // A later failure, after writes that succeeded, is a new one.
  full = true;
  AppendCommLog(0, true, "lost");
  EXPECT_TRUE(TakeCommLogFailure(report));
  SetCommLogWriter(nullptr);
}

// A write cut short (the disk fills in the middle of a line) takes its piece
// back; a file found ending mid-line (a program that died while writing) gets
// its line ended: the file holds whole lines only.
TEST_F(CommLogTest, TheFileKeepsWholeLinesAfterACutWrite) {
  const std::string first = "12:34:56 - TX :  01 03 00 00 00 0a c5 cd\r\n";
  size_t budget = first.size() + 15;  // the first line and 15 bytes of the second
  SetCommLogWriter([&budget](int fd, const void* data, size_t size) -> ssize_t {
    if (budget == 0) {
      errno = ENOSPC;
      return -1;
    }
    const size_t n = std::min(size, budget);
    budget -= n;
    return ::write(fd, data, n);
  });
  const uint8_t frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A, 0xC5, 0xCD};
  LogCommTraffic(true, 0, frame, 8, kLogSent);
  LogCommTraffic(true, 0, frame, 8, kLogReceived);
  std::string report;
  EXPECT_TRUE(TakeCommLogFailure(report));
  EXPECT_EQ(File("01_Log_20240315.txt"), first);
  SetCommLogWriter(nullptr);
  AppendCommLog(0, true, "Try Connect");
  const std::string after = first +
                            "12:34:56 - log lines lost while the log could not be written: 1\r\n"
                            "12:34:56 - Try Connect\r\n";
  EXPECT_EQ(File("01_Log_20240315.txt"), after);
  EXPECT_FALSE(TakeCommLogFailure(report));

  kdw::test::WriteWholeFile(dir_ / "Log/01_Log_20240315.txt", after + "12:34:56 - RX :  01 0");
  AppendCommLog(0, true, "DisConnect");
  EXPECT_EQ(File("01_Log_20240315.txt"), after + "12:34:56 - RX :  01 0\r\n12:34:56 - DisConnect\r\n");
}

// Something other than a file under the day's name (a link to a device) is
// not written to: its lines are lost and reported.
TEST_F(CommLogTest, ADeviceUnderTheNameIsNotWritten) {
  std::filesystem::create_directories(dir_ / "Log");
  const std::string path = dir_ / "Log/01_Log_20240315.txt";
  ASSERT_EQ(::symlink("/dev/full", path.c_str()), 0);
  AppendCommLog(0, true, "Try Connect");
  std::string report;
  ASSERT_TRUE(TakeCommLogFailure(report));
  EXPECT_NE(report.find(path + ": not a regular file but a device"), std::string::npos) << report;
}

}  // namespace
