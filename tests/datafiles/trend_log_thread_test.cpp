#include "datafiles/trend_log_thread.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "comm/device_list.h"
#include "platform/clock.h"
#include "platform/synced_folder.h"
#include "tests/datafiles/test_util.h"
#include "tests/datafiles/trend_test_fixture.h"

namespace {

using namespace trendtest;
using kdwtest::ChangeDir;
using TrendLogThreadTest = TrendFixture;

// The program's end does not wait for a file another program holds: the
// logger's thread gives up the wait at once and is joined, whether the other
// program holds the month's writing (the logger waits to begin its minute) or
// the whole file (the logger waits already while it opens the month).
TEST_F(TrendLogThreadTest, StoppingTheLoggerEndsItsWaitForALockedFile) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();  // creates the file
  CloseTrendFiles();
  const std::string file = dir / "Trend/01/2703.db";
  for (const char* hold : {"BEGIN EXCLUSIVE TRANSACTION",
                           "PRAGMA locking_mode = EXCLUSIVE; BEGIN EXCLUSIVE TRANSACTION; "
                           "insert into orva (Time) values (1)"}) {
    SCOPED_TRACE(hold);
    int go[2], ready[2];
    ASSERT_EQ(pipe(go), 0);
    ASSERT_EQ(pipe(ready), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      sqlite3* db = nullptr;
      sqlite3_open(file.c_str(), &db);
      int rc = sqlite3_exec(db, hold, nullptr, nullptr, nullptr);
      char c = rc == SQLITE_OK ? 'k' : 'x';
      (void)!write(ready[1], &c, 1);
      (void)!read(go[0], &c, 1);
      sqlite3_close(db);
      _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    ASSERT_EQ(c, 'k');
    {
      kdw::TrendLogThread logger;
      logger.SetHeldFileWaitMs(60000);  // waits up to 60 s for a locked file
      clock.now += 60;
      kdw::SubmitTrendsForAllDevices(logger);
      EXPECT_FALSE(logger.WaitIdle(300));  // still waiting
      const auto t0 = std::chrono::steady_clock::now();
      logger.Stop();
      EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(30));  // not the 60 s wait
      // The held file is told, and so is its minute, which the end of the
      // program leaves unwritten.
      EXPECT_EQ(logger.TakeFailures(),
                (std::vector<std::string>{
                    "에러발생 : Trend/01/2703.db: SQLITE_BUSY[5]: database is locked",
                    "에러발생 : Trend/01/2703.db: the minute of 2027-03-05 " +
                        std::string(hold[0] == 'B' ? "07:04" : "07:05") + " was not written"}));
    }
    (void)!write(go[1], "g", 1);
    int status = 0;
    waitpid(child, &status, 0);
    for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
  }
}

// Another connection holding a month file in a write transaction, as a
// backup or a report tool may.
class HeldMonth {
 public:
  explicit HeldMonth(const std::string& file) {
    EXPECT_EQ(sqlite3_open(file.c_str(), &db_), SQLITE_OK);
    EXPECT_EQ(sqlite3_exec(db_, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr), SQLITE_OK);
  }
  ~HeldMonth() { Release(); }
  void Release() {
    if (!db_) return;
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }

 private:
  sqlite3* db_ = nullptr;
};

// Ten relays log; the months of the first two are held for two hours. The
// other eight write every minute on time; the two held keep their latest
// hour waiting, tell the hour before it once, with its count, and catch up
// oldest first when the files are let go.
TEST_F(TrendLogThreadTest, HeldMonthsHoldUpOnlyTheirOwnDevices) {
  for (int d = 0; d < 10; ++d) AddDevice(d, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  kdw::SetTrendBusyTimeoutMs(5);
  kdw::TrendLogThread logger;
  auto minute = [&] {
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
    clock.now += 60;
  };
  auto times = [&](int device) {
    std::vector<std::string> t;
    for (const auto& row : ReadRows(dir / kdw::TrendFilePath(device, 2027, 3))) t.push_back(row[0]);
    return t;
  };
  // DDhhmm01 of the program's minute k (0: 07:03).
  auto minuteTime = [](int k) {
    const int m = 3 + k;
    return std::to_string(kdw::TrendTimeOf(5, 7 + m / 60, m % 60, 1));
  };
  minute();  // 07:03: every month is made
  HeldMonth held1(dir / "Trend/01/2703.db"), held2(dir / "Trend/02/2703.db");
  for (int k = 1; k <= 120; ++k) minute();  // 07:04 .. 09:03
  for (int d = 2; d < 10; ++d) {
    const auto t = times(d);
    ASSERT_EQ(t.size(), 121u) << d;
    EXPECT_EQ(t[120], minuteTime(120));
  }
  EXPECT_EQ(times(0).size(), 1u);
  EXPECT_EQ(logger.WaitingMinutes(0), 60);
  EXPECT_EQ(logger.WaitingMinutes(1), 60);
  EXPECT_EQ(logger.WaitingMinutes(2), 0);
  // So far the held files are told once each, each by its name, nothing else.
  EXPECT_EQ(logger.TakeFailures(),
            (std::vector<std::string>{"에러발생 : Trend/01/2703.db: SQLITE_BUSY[5]: database is locked",
                                      "에러발생 : Trend/02/2703.db: SQLITE_BUSY[5]: database is locked"}));

  held1.Release();
  held2.Release();
  minute();  // 09:04
  EXPECT_EQ(logger.TakeFailures(),
            (std::vector<std::string>{
                "에러발생 : Trend/01/2703.db: 60 minutes from 2027-03-05 07:04 to 2027-03-05 08:03 were not written",
                "에러발생 : Trend/02/2703.db: 60 minutes from 2027-03-05 07:04 to 2027-03-05 08:03 were not written"}));
  for (int d = 0; d < 2; ++d) {
    std::vector<std::string> expected{minuteTime(0)};
    for (int k = 61; k <= 121; ++k) expected.push_back(minuteTime(k));
    EXPECT_EQ(times(d), expected) << d;  // oldest first
    EXPECT_EQ(logger.WaitingMinutes(d), 0);
  }
  EXPECT_EQ(times(9).size(), 122u);
  minute();
  EXPECT_TRUE(logger.TakeFailures().empty());
}

// The end of the program gives the held files a last try of a few seconds in
// all: a month let go meanwhile takes its waiting minutes, and nothing is
// told lost.
TEST_F(TrendLogThreadTest, StoppingGivesAHeldMonthALastTry) {
  AddDevice(0, 1, 1, 54, 1);
  AddDevice(1, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  kdw::SetTrendBusyTimeoutMs(5);
  kdw::TrendLogThread logger;
  auto minute = [&] {
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
    clock.now += 60;
  };
  minute();  // 07:03
  HeldMonth held(dir / "Trend/01/2703.db");
  for (int k = 0; k < 3; ++k) minute();  // 07:04 .. 07:06 wait
  ASSERT_EQ(logger.WaitingMinutes(0), 3);
  kdw::SetTrendBusyTimeoutMs(60000);
  std::thread release([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    held.Release();
  });
  logger.Stop(60000);
  release.join();
  EXPECT_EQ(Scalar(dir / "Trend/01/2703.db", "select count(*) from orva"), "4");
  EXPECT_EQ(logger.TakeFailures(),
            std::vector<std::string>{"에러발생 : Trend/01/2703.db: SQLITE_BUSY[5]: database is locked"});
}

// Minutes left unwritten across a month's end are told in one line that
// names both month files.
TEST_F(TrendLogThreadTest, MinutesLostAcrossAMonthsEndNameBothMonths) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  kdw::SetTrendBusyTimeoutMs(5);
  kdw::TrendLogThread logger;
  clock.now = kMarch5 + 26 * 86400LL + 60900;  // 31 March 2027, 23:58:01
  auto minute = [&] {
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
    clock.now += 60;
  };
  minute();  // 23:58
  HeldMonth held(dir / "Trend/01/2703.db");
  for (int k = 0; k < 3; ++k) minute();  // 23:59 waits, and April's minutes behind it
  logger.Stop(0);
  EXPECT_EQ(logger.TakeFailures(),
            (std::vector<std::string>{
                "에러발생 : Trend/01/2703.db: SQLITE_BUSY[5]: database is locked",
                "에러발생 : Trend/01/2703.db to 2704.db: 3 minutes from 2027-03-31 23:59 to "
                "2027-04-01 00:01 were not written"}));
}

// A device whose trend flag goes off lets go of its month at the next
// minute (the file is checkpointed and its log emptied), while the others
// keep theirs open.
TEST_F(TrendLogThreadTest, ADeviceThatStopsLoggingLetsGoOfItsMonth) {
  AddDevice(0, 1, 1, 54, 1);
  AddDevice(1, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  kdw::TrendLogThread logger;
  auto minute = [&] {
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
    clock.now += 60;
  };
  auto logSize = [&](int device) {
    return std::filesystem::file_size(dir / (kdw::TrendFilePath(device, 2027, 3) + "-wal"));
  };
  minute();
  minute();
  EXPECT_GT(logSize(0), 0u);
  EXPECT_GT(logSize(1), 0u);
  Devices().Rows[1].TrendFlag = 0;
  minute();
  EXPECT_GT(logSize(0), 0u);
  EXPECT_EQ(logSize(1), 0u);
  EXPECT_EQ(Scalar(dir / "Trend/02/2703.db", "select count(*) from orva"), "2");
  EXPECT_TRUE(logger.TakeFailures().empty());
}

// Every folder the logger makes (Trend/ in the working folder, a device's
// Trend/NN) is synced into the folder that holds it before a month is
// written under it; a folder already there is not synced again.
TEST_F(TrendLogThreadTest, EveryFolderTheLoggerMakesIsSyncedIntoItsParent) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  std::vector<std::string> synced;
  kdw::SetFolderSync([&synced](const std::string& parent) { synced.push_back(parent); });
  {
    kdw::TrendLogThread logger;
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
    const std::string root = std::filesystem::current_path().string();
    EXPECT_EQ(synced, (std::vector<std::string>{root, root + "/Trend"}));
    synced.clear();
    clock.now += 60;
    AddDevice(1, 1, 1, 54, 1);
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
    EXPECT_EQ(synced, std::vector<std::string>{root + "/Trend"});
    EXPECT_TRUE(logger.TakeFailures().empty());
  }
  kdw::SetFolderSync(nullptr);
  EXPECT_EQ(Scalar(dir / "Trend/02/2703.db", "select count(*) from orva"), "1");
}

}  // namespace
