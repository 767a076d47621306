#include "datafiles/trend_logger.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/decode_words.h"
#include "datafiles/history_samples.h"
#include "datafiles/sqlite_db.h"
#include "platform/clock.h"
#include "tests/datafiles/test_util.h"

namespace {

using kdwtest::ChangeDir;
using kdwtest::ReadFile;
using kdwtest::RunCommand;
using kdwtest::ShellQuote;
using kdwtest::TempDir;
using kdwtest::WriteFile;

class FixedClock : public kdw::ClockSource {
 public:
  int64_t now = 0;
  uint32_t Tick() override { return 0; }
  int64_t Now() override { return now; }
  void Sleep(int) override {}
};

// 5 March 2027, 07:03:01 UTC.
constexpr int64_t kMarch5 = 1804230181;

void Set32(RegisterImage& r, int reg, uint32_t v) { r.Set32(reg, v); }
void SetF(RegisterImage& r, int reg, float f) {
  auto pair = FloatToRegisterPair(f);
  r.Set(reg, pair[0]);
  r.Set(reg + 1, pair[1]);
}

// Rows of a trend file as the sqlite3 program prints them, one vector of 102
// texts per row in rowid order.
std::vector<std::vector<std::string>> ReadRows(const std::string& file,
                                               const std::string& where = "") {
  std::string out = RunCommand("sqlite3 -batch -separator '|' " + ShellQuote(file) + " " +
                               ShellQuote("select * from orva " + where + " order by rowid") +
                               " 2>&1");
  std::vector<std::vector<std::string>> rows;
  size_t pos = 0;
  while (pos < out.size()) {
    size_t e = out.find('\n', pos);
    std::string line = out.substr(pos, e == std::string::npos ? std::string::npos : e - pos);
    pos = e == std::string::npos ? out.size() : e + 1;
    std::vector<std::string> f(1);
    for (char c : line) {
      if (c == '|')
        f.emplace_back();
      else
        f.back() += c;
    }
    rows.push_back(f);
  }
  return rows;
}

std::string Scalar(const std::string& file, const std::string& sql) {
  std::string out = RunCommand("sqlite3 -batch " + ShellQuote(file) + " " + ShellQuote(sql) + " 2>&1");
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

// Compares a row with the expected values: Time, Feeder and every Data column
// (0 unless the map names it), as numbers.
void ExpectRow(const std::vector<std::string>& row, int time, int feeder,
               const std::map<int, double>& data) {
  ASSERT_EQ(row.size(), 102u);
  EXPECT_EQ(row[0], std::to_string(time));
  EXPECT_EQ(row[1], std::to_string(feeder));
  for (int c = 1; c <= 100; ++c) {
    auto it = data.find(c);
    double expected = it == data.end() ? 0.0 : it->second;
    EXPECT_EQ(std::strtod(row[size_t(c + 1)].c_str(), nullptr), expected)
        << "feeder " << feeder << " Data" << c << " = " << row[size_t(c + 1)];
  }
}

class TrendLoggerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    clock.now = kMarch5;
    kdw::SetClockSource(&clock);
    Devices().Reset();
    Frame().Reset();
    ResetCommState();
    for (int d = 0; d < 6; ++d) m_ORVA_Memory[d].Clear();
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
    kdw::SetTrendBusyTimeoutMs(60000);
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    kdw::SetClockSource(nullptr);
    kdw::SetTrendBusyTimeoutMs(60000);
    for (int d = 0; d < 6; ++d) m_ORVA_Memory[d].Clear();
    Devices().Reset();
  }

  void AddDevice(int index, int type, int trend, int feeders, int link) {
    DeviceConfig& row = Devices().Rows[index];
    row.DeviceType = type;
    row.TrendFlag = trend;
    Frame().FeederCount[index] = feeders;
    DeviceLinkState[index] = link;
    if (Devices().DeviceCount < index + 1) Devices().DeviceCount = index + 1;
  }

  TempDir dir;
  FixedClock clock;
  std::vector<std::string> messages;

 private:
  kdw::DataMessageHandler previous_;
};

// Fills device 0 as a 7240 with two feeders; returns the expected rows.
std::vector<std::map<int, double>> Fill7240(RegisterImage& r) {
  r.Set(8, 0xFFEC), r.Set(9, 255), r.Set(10, 6000);
  r.Set(16, 0x8045);  // bits 0, 2, 6, 15
  Set32(r, 150, 0x00012345), Set32(r, 152, 41632), Set32(r, 154, 1234);
  Set32(r, 156, uint32_t(-1000)), Set32(r, 158, 500), Set32(r, 160, 2000);
  r.Set(162, 150), r.Set(163, 250), r.Set(164, 12000), r.Set(165, 0xFF9C), r.Set(166, 345);
  Set32(r, 168, 23100);
  Set32(r, 186, 22000);
  Set32(r, 204, 5000), Set32(r, 206, uint32_t(-5));
  r.Set(212, 0xFFCE), r.Set(213, 1), r.Set(216, 77);
  Set32(r, 218, 0x7FFFFFFF), Set32(r, 224, 0xFFFFFFFF);
  Set32(r, 8000, 12345), Set32(r, 8020, 0x00010000);
  // feeder 0
  Set32(r, 230, 23000), Set32(r, 232, 550), Set32(r, 234, uint32_t(-300));
  r.Set(240, 12), r.Set(241, 9000), r.Set(242, 0xFFB0), r.Set(243, 5);
  Set32(r, 244, 23100);
  Set32(r, 258, 23200), r.Set(271, 8);
  Set32(r, 272, 1000), Set32(r, 274, uint32_t(-7));
  r.Set(280, 33), r.Set(281, 0xFFFF), r.Set(282, 100), r.Set(283, 42);
  r.Set(8022, 0x0001), r.Set(8023, 0x86A0);
  Set32(r, 8022 + 16, 3);
  // feeder 1
  Set32(r, 290, 100);
  Set32(r, 8040, 5);
  // feeder 2 (beyond the count): never logged
  Set32(r, 350, 999999);

  std::map<int, double> in = {
      {1, -2.0},      {2, 25.5},      {3, 60.0},      {5, 1},          {7, 1},
      {11, 1},        {20, 1},        {21, 745.65},   {22, 416.32},    {23, 12.34},
      {24, -1000},    {25, 500},      {26, 2000},     {27, 1.5},       {28, 2.5},
      {29, 120},      {30, -1},       {31, 3.45},     {36, 231},       {51, 220},
      {66, 50},       {67, -5},       {70, -0.50},     {71, 0.01},      {74, 0.77},
      {75, 2147483647}, {78, -1},     {81, 1234.5},   {91, 6553.6},    {100, 1}};
  std::map<int, double> f0 = {
      {1, 230},  {2, 5.5},    {3, -300}, {6, 0.12}, {7, 90},    {8, -0.8},  {9, 0.05},
      {21, 231}, {41, 232},   {49, 0.08}, {61, 10},  {62, -7},   {65, 0.33}, {66, -0.01},
      {67, 1},   {68, 42},    {81, 10000}, {89, 0.3}, {100, 1}};
  std::map<int, double> f1 = {{1, 1}, {81, 0.5}, {100, 1}};
  return {in, f0, f1};
}

std::vector<std::map<int, double>> Fill7460(RegisterImage& r) {
  r.Set(0, 42), r.Set(1, 0xFF9C), r.Set(2, 5999);
  r.Set(8, 5777);  // bits 0, 4, 7, 9, 10, 12
  Set32(r, 2364, 23000);
  r.Set(2376, 0x0000), r.Set(2377, 0x5DC0), r.Set(2378, 0x0000), r.Set(2379, 0xA2A0);
  r.Set(2380, 12), r.Set(2381, 34);
  Set32(r, 2382, 1);
  // feeder 0
  r.Set(2421, 0x8005);
  Set32(r, 2422, 1234), Set32(r, 2424, uint32_t(-2000)), Set32(r, 2428, 7);
  r.Set(2430, 0xFFA6), r.Set(2432, 7), r.Set(2433, 9);
  Set32(r, 2436, 22000);
  r.Set(2446, 11), r.Set(2449, 0xFFF6), r.Set(2450, 250);
  Set32(r, 2468, 100), Set32(r, 2476, uint32_t(-1));
  Set32(r, 8000, 99), Set32(r, 8010, 1);
  std::map<int, double> in = {{1, 42},   {2, -10},   {3, 60.0}, {11, 1},     {15, 1},
                              {18, 1},   {20, 1},    {21, 1},   {23, 1},     {41, 230},
                              {61, 240}, {62, 416.32}, {63, 0.12}, {64, 0.34}, {71, 0.01}};
  std::map<int, double> f0 = {{1, 3277.3}, {2, 12.34}, {3, -2000}, {5, 7},    {6, -0.9},
                              {7, 0.07},   {8, 0.09},  {21, 220},  {26, 0.11}, {29, -0.1},
                              {30, 2.5},   {61, 1},    {65, -1},   {81, 9.9},  {86, 0.1}};
  return {in, f0};
}

std::map<int, double> FillRelay(RegisterImage& r) {
  SetF(r, 14, 1.0f);
  r.Set(16, 0x7FC0), r.Set(17, 0);  // a NaN
  SetF(r, 20, 2.5f);
  SetF(r, 26, 0.0125f);
  SetF(r, 28, -1.5f);
  Set32(r, 34, 3600), Set32(r, 36, 123456), Set32(r, 40, 5);
  SetF(r, 52, 60.0f);
  r.Set(56, 95), r.Set(57, 80), r.Set(60, 3);
  r.Set(160, 0x8925);
  SetF(r, 182, 1.5f), SetF(r, 206, 50.0f);
  SetF(r, 224, 3.0f), SetF(r, 238, 2.0f);
  r.Set(244, 7);
  Set32(r, 246, 0xFFFFFFFE), Set32(r, 252, 9);
  SetF(r, 320, 7.9f);
  return {{1, 1},   {4, 2.5},  {7, 12.5}, {8, -1.5}, {10, 3600}, {11, 123.456}, {12, 0.005},
          {15, 60}, {17, 95},  {18, 80},  {19, 1},   {21, 1},    {22, 1},       {23, 1},
          {24, 2},  {25, 5},   {26, 1.5}, {38, 50},  {41, 3},    {48, 2},       {49, 7},
          {50, -2}, {53, 9},   {61, 7},   {100, 1}};
}

TEST_F(TrendLoggerTest, EveryModelWritesItsRowsWithEveryColumn) {
  AddDevice(0, 3, 1, 2, 1);   // 7240, two feeders, connected
  AddDevice(1, 2, 1, 1, 2);   // 7460, one feeder, down
  AddDevice(2, 1, 1, 54, 1);  // 8620 relay
  AddDevice(3, 7, 1, 54, 1);  // unknown type: an empty transaction
  AddDevice(4, 3, 2, 54, 1);  // trend flag 2: nothing
  AddDevice(5, 3, 0, 54, 1);  // trend flag 0: nothing
  auto e7240 = Fill7240(m_ORVA_Memory[0]);
  auto e7460 = Fill7460(m_ORVA_Memory[1]);
  auto eRelay = FillRelay(m_ORVA_Memory[2]);

  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();
  EXPECT_TRUE(messages.empty()) << messages[0];

  const int time = 5070301;
  auto rows = ReadRows(dir / "Trend/01/2703.db");
  ASSERT_EQ(rows.size(), 3u);
  ExpectRow(rows[0], time, 0, e7240[0]);
  ExpectRow(rows[1], time, 1, e7240[1]);
  ExpectRow(rows[2], time, 2, e7240[2]);

  rows = ReadRows(dir / "Trend/02/2703.db");
  ASSERT_EQ(rows.size(), 2u);
  ExpectRow(rows[0], time, 0, e7460[0]);  // Data100 0: the device is down
  ExpectRow(rows[1], time, 1, e7460[1]);

  rows = ReadRows(dir / "Trend/03/2703.db");
  ASSERT_EQ(rows.size(), 1u);
  ExpectRow(rows[0], time, 100, eRelay);

  EXPECT_EQ(Scalar(dir / "Trend/04/2703.db", "select count(*) from orva"), "0");
  EXPECT_FALSE(std::filesystem::exists(dir / "Trend/05"));
  EXPECT_FALSE(std::filesystem::exists(dir / "Trend/06"));
  // The table is the fixed one.
  EXPECT_EQ(Scalar(dir / "Trend/01/2703.db", "select count(*) from pragma_table_info('orva')"),
            "102");
  EXPECT_EQ(Scalar(dir / "Trend/01/2703.db",
                   "select type from pragma_table_info('orva') where name='Data82'"),
            "NUMERIC(14,1)");
}

TEST_F(TrendLoggerTest, FeederRowsFollowTheCountUpToTheModelsBlocks) {
  struct Case {
    int type;
    int feeders;
    size_t rows;
  } cases[] = {{3, 99, 100}, {3, 150, 100}, {2, 54, 55}, {2, 99, 55}, {4, 54, 13},
               {4, 0, 1},    {2, -3, 1},    {0, 54, 1}};
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(n);
    AddDevice(0, c.type, 1, c.feeders, 1);
    clock.now = kMarch5 + 86400LL * 31 * n++;  // a month file of its own each time
    ChangeDir cd(dir.path());
    LogTrendsForAllDevices();
    kdw::LocalTime lt;
    kdw::ToLocalTime(clock.now, lt);
    auto rows = ReadRows(dir / kdw::TrendFilePath(0, lt.year, lt.month));
    ASSERT_EQ(rows.size(), c.rows);
    EXPECT_EQ(rows.back()[1], c.type <= 1 ? "100" : std::to_string(c.rows - 1));
  }
  EXPECT_TRUE(messages.empty());
}

TEST_F(TrendLoggerTest, TicksAppendToTheMonthFileAndANewMonthStartsAFile) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();
  clock.now += 60;
  LogTrendsForAllDevices();
  auto rows = ReadRows(dir / "Trend/01/2703.db");
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0][0], "5070301");
  EXPECT_EQ(rows[1][0], "5070401");
  // 1 April 2027, 00:00:05: a new file.
  clock.now = 1806537605;
  LogTrendsForAllDevices();
  rows = ReadRows(dir / "Trend/01/2704.db");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0][0], "1000005");
  EXPECT_EQ(ReadRows(dir / "Trend/01/2703.db").size(), 2u);
  // A device count beyond the table logs nobody.
  Devices().DeviceCount = 101;
  clock.now += 60;
  LogTrendsForAllDevices();
  EXPECT_EQ(ReadRows(dir / "Trend/01/2704.db").size(), 1u);
}

// The logger keeps the month open between minutes; a month removed or put
// back from elsewhere meanwhile gets the next minute in the file now there.
TEST_F(TrendLoggerTest, AMonthRemovedOrReplacedBetweenMinutesGetsTheNextMinute) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  const std::string file = dir / "Trend/01/2703.db";
  for (const bool replaced : {false, true}) {
    SCOPED_TRACE(replaced);
    LogTrendsForAllDevices();
    ASSERT_FALSE(ReadRows(file).empty());
    if (replaced) {
      WriteFile(dir / "other.db", "");  // an empty database
      std::filesystem::rename(dir / "other.db", file);
    } else {
      for (const char* side : {"", "-wal", "-shm"}) std::filesystem::remove(file + side);
    }
    clock.now += 60;
    LogTrendsForAllDevices();
    const auto rows = ReadRows(file);
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0][0], replaced ? "5070601" : "5070401");
    EXPECT_TRUE(messages.empty());
    clock.now += 60;
  }
}

TEST_F(TrendLoggerTest, FileThatIsNoDatabaseIsReportedAndLeftAlone) {
  AddDevice(0, 1, 1, 54, 1);
  AddDevice(1, 1, 1, 54, 1);
  std::filesystem::create_directories(dir / "Trend/01");
  const std::string junk(4096, 'J');
  WriteFile(dir / "Trend/01/2703.db", junk);
  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "에러발생 : Trend/01/2703.db: UNKNOWN_ERROR[26]: file is not a database");
  EXPECT_EQ(ReadFile(dir / "Trend/01/2703.db"), junk);
  // The next device of the tick is written all the same.
  EXPECT_EQ(ReadRows(dir / "Trend/02/2703.db").size(), 1u);
  clock.now += 60;
  LogTrendsForAllDevices();
  EXPECT_EQ(messages.size(), 2u);
  EXPECT_EQ(ReadFile(dir / "Trend/01/2703.db"), junk);
}

TEST_F(TrendLoggerTest, LockedDatabaseShowsTheMessageOnceAndTheNextMinuteLogs) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();  // creates the file
  CloseTrendFiles();         // no connection crosses the fork
  const std::string file = dir / "Trend/01/2703.db";

  // Another process holds the database until told to let go.
  int go[2], ready[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sqlite3* db = nullptr;
    sqlite3_open(file.c_str(), &db);
    int rc = sqlite3_exec(db, "BEGIN EXCLUSIVE TRANSACTION", nullptr, nullptr, nullptr);
    char c = rc == SQLITE_OK ? 'k' : 'x';
    (void)!write(ready[1], &c, 1);
    (void)!read(go[0], &c, 1);
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  ASSERT_EQ(c, 'k');

  kdw::SetTrendBusyTimeoutMs(100);
  clock.now += 60;
  LogTrendsForAllDevices();
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0], "에러발생 : Trend/01/2703.db: SQLITE_BUSY[5]: database is locked");

  (void)!write(go[1], "g", 1);
  int status = 0;
  waitpid(child, &status, 0);
  clock.now += 60;
  LogTrendsForAllDevices();
  EXPECT_EQ(messages.size(), 1u);
  auto rows = ReadRows(file);
  ASSERT_EQ(rows.size(), 2u);  // the locked minute has no row, the next one has
  EXPECT_EQ(rows[0][0], "5070301");
  EXPECT_EQ(rows[1][0], "5070501");
  for (int fd : {go[0], go[1], ready[0], ready[1]}) close(fd);
}

// The program's end does not wait for a file another program holds: the
// logger's thread gives up the wait at once and is joined, whether the other
// program holds the month's writing (the logger waits to begin its minute) or
// the whole file (the logger waits already while it opens the month).
TEST_F(TrendLoggerTest, StoppingTheLoggerEndsItsWaitForALockedFile) {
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

// Two programs logging the same device into one folder make its month file
// at the same moment: both minutes are kept, and neither reports a failure.
TEST_F(TrendLoggerTest, TwoProgramsMakingOneMonthAtOnceBothKeepTheirMinute) {
  AddDevice(0, 2, 1, 54, 1);  // 55 rows a minute
  ChangeDir cd(dir.path());
  ::mkdir("Trend", 0777);
  CloseTrendFiles();  // the children open their own
  for (int run = 0; run < 20; ++run) {
    SCOPED_TRACE(run);
    const int64_t time = kMarch5 + 86400LL * 31 * run;  // a month not yet made
    int go[2];
    ASSERT_EQ(pipe(go), 0);
    pid_t children[2];
    for (pid_t& child : children) {
      child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        int failures = 0;
        kdw::SetDataMessageHandler([&](const std::string& t) {
          std::fprintf(stderr, "%s\n", t.c_str());
          ++failures;
        });
        char c;
        (void)!read(go[0], &c, 1);
        WriteTrendRecords(0, time);
        _exit(failures == 0 ? 0 : 1);
      }
    }
    (void)!write(go[1], "gg", 2);
    for (pid_t child : children) {
      int status = 0;
      waitpid(child, &status, 0);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    close(go[0]);
    close(go[1]);
    kdw::LocalTime lt;
    kdw::ToLocalTime(time, lt);
    EXPECT_EQ(Scalar(dir / kdw::TrendFilePath(0, lt.year, lt.month), "select count(*) from orva"),
              "110");
  }
}

TEST_F(TrendLoggerTest, KillingTheProgramMidWriteKeepsEveryEarlierMinute) {
  AddDevice(0, 3, 1, 99, 1);  // 100 rows per tick
  Fill7240(m_ORVA_Memory[0]);
  ChangeDir cd(dir.path());
  LogTrendsForAllDevices();
  clock.now += 60;
  LogTrendsForAllDevices();
  const std::string file = dir / "Trend/01/2703.db";
  ASSERT_EQ(Scalar(file, "select count(*) from orva"), "200");
  CloseTrendFiles();  // the child opens its own

  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The program's way: each minute taken at the tick and written by the
    // logger's thread. The parent hears of the first one written.
    kdw::TrendLogThread logger;
    for (int i = 2; i < 100000; ++i) {
      clock.now = kMarch5 + 60LL * i;
      kdw::SubmitTrendsForAllDevices(logger);
      logger.WaitIdle(60000);
      if (i == 2) (void)!write(ready[1], "r", 1);
    }
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  usleep(100 * 1000);
  kill(child, SIGKILL);
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  close(ready[0]);
  close(ready[1]);

  EXPECT_EQ(Scalar(file, "PRAGMA integrity_check"), "ok");
  EXPECT_EQ(Scalar(file, "select count(*) from orva where Time in (5070301, 5070401)"), "200");
  // Every tick is there whole or not at all.
  int total = std::atoi(Scalar(file, "select count(*) from orva").c_str());
  EXPECT_GT(total, 200);
  EXPECT_EQ(total % 100, 0);
  // The logger goes on with the file.
  clock.now = kMarch5 + 60LL * 200000;
  messages.clear();
  WriteTrendRecords(0, kMarch5 + 60);
  EXPECT_TRUE(messages.empty());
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
TEST_F(TrendLoggerTest, HeldMonthsHoldUpOnlyTheirOwnDevices) {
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
TEST_F(TrendLoggerTest, StoppingGivesAHeldMonthALastTry) {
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
TEST_F(TrendLoggerTest, MinutesLostAcrossAMonthsEndNameBothMonths) {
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

// The clock set back: each device is told once which of its minutes come
// again (those it logged, from where the clock went to the latest one), and
// every minute is written, the second pass after the first.
TEST_F(TrendLoggerTest, TheClockGoingBackIsToldOncePerDeviceWithTheMinutesItLogged) {
  AddDevice(0, 1, 1, 54, 1);
  ChangeDir cd(dir.path());
  kdw::TrendLogThread logger;
  auto minute = [&](int64_t at) {
    clock.now = at;
    kdw::SubmitTrendsForAllDevices(logger);
    EXPECT_TRUE(logger.WaitIdle(60000));
  };
  minute(kMarch5);        // 07:03:01
  minute(kMarch5 + 60);   // 07:04:01
  AddDevice(1, 1, 1, 54, 1);
  minute(kMarch5 + 120);  // 07:05:01, device 2's first
  EXPECT_TRUE(logger.TakeFailures().empty());
  minute(kMarch5 + 89);   // 07:05:30 set back to 07:04:30
  EXPECT_EQ(logger.TakeFailures(),
            (std::vector<std::string>{
                "에러발생 : Trend/01/2703.db: the clock went back from 2027-03-05 07:05 to "
                "2027-03-05 07:04: the 2 minutes from 2027-03-05 07:04 to 2027-03-05 07:05, "
                "logged already, are logged a second time when the clock passes them again",
                "에러발생 : Trend/02/2703.db: the clock went back from 2027-03-05 07:05 to "
                "2027-03-05 07:04: the minute of 2027-03-05 07:05, logged already, is logged a "
                "second time when the clock passes it again"}));
  minute(kMarch5 + 120);
  minute(kMarch5 + 180);
  logger.Stop();
  EXPECT_TRUE(logger.TakeFailures().empty());
  std::vector<std::string> times;
  for (const auto& row : ReadRows(dir / "Trend/01/2703.db")) times.push_back(row[0]);
  EXPECT_EQ(times, (std::vector<std::string>{"5070301", "5070401", "5070501", "5070430",
                                              "5070501", "5070601"}));
  EXPECT_EQ(ReadRows(dir / "Trend/02/2703.db").size(), 4u);
}

// A VFS in front of the process's default one that kills the process at the
// K-th open, write, truncate, sync or delete of a file whose name holds a
// mark: the points where a program can be ended while it makes a month.
namespace killpoint {

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;
const char* g_mark = "";
int g_left = 0;  // the process is killed when it reaches 0

struct File {
  sqlite3_file base;
  sqlite3_file* real;
  bool marked;
};

void Step(bool marked) {
  if (marked && --g_left == 0) ::kill(::getpid(), SIGKILL);
}
sqlite3_file* Real(sqlite3_file* f) { return reinterpret_cast<File*>(f)->real; }
bool Marked(sqlite3_file* f) { return reinterpret_cast<File*>(f)->marked; }

int Close(sqlite3_file* f) { return Real(f)->pMethods->xClose(Real(f)); }
int Read(sqlite3_file* f, void* b, int n, sqlite3_int64 o) { return Real(f)->pMethods->xRead(Real(f), b, n, o); }
int Write(sqlite3_file* f, const void* b, int n, sqlite3_int64 o) {
  Step(Marked(f));
  return Real(f)->pMethods->xWrite(Real(f), b, n, o);
}
int Truncate(sqlite3_file* f, sqlite3_int64 size) {
  Step(Marked(f));
  return Real(f)->pMethods->xTruncate(Real(f), size);
}
int Sync(sqlite3_file* f, int flags) {
  Step(Marked(f));
  return Real(f)->pMethods->xSync(Real(f), flags);
}
int FileSize(sqlite3_file* f, sqlite3_int64* size) { return Real(f)->pMethods->xFileSize(Real(f), size); }
int Lock(sqlite3_file* f, int l) { return Real(f)->pMethods->xLock(Real(f), l); }
int Unlock(sqlite3_file* f, int l) { return Real(f)->pMethods->xUnlock(Real(f), l); }
int CheckReservedLock(sqlite3_file* f, int* out) { return Real(f)->pMethods->xCheckReservedLock(Real(f), out); }
int FileControl(sqlite3_file* f, int op, void* arg) { return Real(f)->pMethods->xFileControl(Real(f), op, arg); }
int SectorSize(sqlite3_file* f) { return Real(f)->pMethods->xSectorSize(Real(f)); }
int DeviceCharacteristics(sqlite3_file* f) { return Real(f)->pMethods->xDeviceCharacteristics(Real(f)); }
int ShmMap(sqlite3_file* f, int i, int size, int extend, void volatile** p) {
  return Real(f)->pMethods->xShmMap(Real(f), i, size, extend, p);
}
int ShmLock(sqlite3_file* f, int offset, int n, int flags) { return Real(f)->pMethods->xShmLock(Real(f), offset, n, flags); }
void ShmBarrier(sqlite3_file* f) { Real(f)->pMethods->xShmBarrier(Real(f)); }
int ShmUnmap(sqlite3_file* f, int deleteFlag) { return Real(f)->pMethods->xShmUnmap(Real(f), deleteFlag); }
int Fetch(sqlite3_file* f, sqlite3_int64 o, int n, void** p) { return Real(f)->pMethods->xFetch(Real(f), o, n, p); }
int Unfetch(sqlite3_file* f, sqlite3_int64 o, void* p) { return Real(f)->pMethods->xUnfetch(Real(f), o, p); }

const sqlite3_io_methods g_io = {3,          Close,   Read,     Write,      Truncate,   Sync,
                                 FileSize,   Lock,    Unlock,   CheckReservedLock,      FileControl,
                                 SectorSize, DeviceCharacteristics, ShmMap, ShmLock,    ShmBarrier,
                                 ShmUnmap,   Fetch,   Unfetch};

int Open(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags) {
  File* file = reinterpret_cast<File*>(f);
  file->base.pMethods = nullptr;
  file->real = reinterpret_cast<sqlite3_file*>(file + 1);
  file->marked = name && std::strstr(name, g_mark);
  Step(file->marked);
  const int rc = g_real->xOpen(g_real, name, file->real, flags, outFlags);
  if (rc == SQLITE_OK && file->real->pMethods) file->base.pMethods = &g_io;
  return rc;
}
int Delete(sqlite3_vfs*, const char* name, int syncDir) {
  Step(std::strstr(name, g_mark) != nullptr);
  return g_real->xDelete(g_real, name, syncDir);
}
int Access(sqlite3_vfs*, const char* n, int f, int* out) { return g_real->xAccess(g_real, n, f, out); }
int FullPathname(sqlite3_vfs*, const char* n, int size, char* out) { return g_real->xFullPathname(g_real, n, size, out); }
void* DlOpen(sqlite3_vfs*, const char* n) { return g_real->xDlOpen(g_real, n); }
void DlError(sqlite3_vfs*, int n, char* m) { g_real->xDlError(g_real, n, m); }
void (*DlSym(sqlite3_vfs*, void* h, const char* s))(void) { return g_real->xDlSym(g_real, h, s); }
void DlClose(sqlite3_vfs*, void* h) { g_real->xDlClose(g_real, h); }
int Randomness(sqlite3_vfs*, int n, char* out) { return g_real->xRandomness(g_real, n, out); }
int Sleep(sqlite3_vfs*, int us) { return g_real->xSleep(g_real, us); }
int CurrentTime(sqlite3_vfs*, double* t) { return g_real->xCurrentTime(g_real, t); }
int GetLastError(sqlite3_vfs*, int n, char* m) { return g_real->xGetLastError(g_real, n, m); }
int CurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* t) { return g_real->xCurrentTimeInt64(g_real, t); }
int SetSystemCall(sqlite3_vfs*, const char* n, sqlite3_syscall_ptr p) { return g_real->xSetSystemCall(g_real, n, p); }
sqlite3_syscall_ptr GetSystemCall(sqlite3_vfs*, const char* n) { return g_real->xGetSystemCall(g_real, n); }
const char* NextSystemCall(sqlite3_vfs*, const char* n) { return g_real->xNextSystemCall(g_real, n); }

// In the child only: every SQLite file of the process goes through it.
void Install(const char* mark, int killAt) {
  g_real = sqlite3_vfs_find(nullptr);
  g_mark = mark;
  g_left = killAt;
  g_vfs = *g_real;
  g_vfs.szOsFile = int(sizeof(File)) + g_real->szOsFile;
  g_vfs.zName = "killpoint";
  g_vfs.pNext = nullptr;
  g_vfs.xOpen = Open;
  g_vfs.xDelete = Delete;
  g_vfs.xAccess = Access;
  g_vfs.xFullPathname = FullPathname;
  g_vfs.xDlOpen = DlOpen;
  g_vfs.xDlError = DlError;
  g_vfs.xDlSym = DlSym;
  g_vfs.xDlClose = DlClose;
  g_vfs.xRandomness = Randomness;
  g_vfs.xSleep = Sleep;
  g_vfs.xCurrentTime = CurrentTime;
  g_vfs.xGetLastError = GetLastError;
  g_vfs.xCurrentTimeInt64 = CurrentTimeInt64;
  g_vfs.xSetSystemCall = SetSystemCall;
  g_vfs.xGetSystemCall = GetSystemCall;
  g_vfs.xNextSystemCall = NextSystemCall;
  sqlite3_vfs_register(&g_vfs, 1);
}

}  // namespace killpoint

// A program killed at any step of making a new month (each open, write,
// truncate, sync and delete of the month's files, the hidden one it is made
// under included) leaves the month either not there or whole: its table
// made and in write-ahead-log mode. The Historical Trend's Search reads it
// without an error, and the next minute is written into it as usual, with
// what the killed maker left behind removed.
TEST_F(TrendLoggerTest, AMonthIsThereOnlyWholeWhereverItsMakerIsKilled) {
  AddDevice(0, 2, 1, 3, 1);  // a 7460 with 3 feeders: 4 rows a minute
  ChangeDir cd(dir.path());
  ::mkdir("Trend", 0777);
  CloseTrendFiles();  // the children open their own
  const int64_t jan = kMarch5 - 86400LL * 63;  // 1 January 2027, 07:03:01
  const std::string folder = dir / "Trend/01";
  const std::string file = folder + "/2701.db";
  int kills = 0;
  bool finished = false;
  for (int k = 1; k <= 200 && !finished; ++k) {
    SCOPED_TRACE("kill at step " + std::to_string(k));
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      kdw::SetDataMessageHandler([](const std::string& t) { std::fprintf(stderr, "%s\n", t.c_str()); });
      killpoint::Install("2701.db", k);
      WriteTrendRecords(0, jan);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WIFEXITED(status)) {
      EXPECT_EQ(WEXITSTATUS(status), 0);
      finished = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status));
      ++kills;
    }
    // The Search reads the month (or passes over a missing one) without an
    // error.
    kdw::history::HistoryPeriod period;
    period.startYear = 2027, period.startMonth = 1, period.startDay = 1;
    period.endYear = 2027, period.endMonth = 1, period.endDay = 2;
    kdw::history::PeriodPlan plan = kdw::history::PlanHistoryPeriod(period);
    kdw::history::HistoryPointSelection selection;
    selection.count = 1;
    selection.feeder = {0, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    selection.column = {1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    kdw::history::HistorySampleStore store;
    kdw::history::HistoryReadOptions options;
    options.trendFolder = dir / "Trend";
    kdw::history::SearchHistory(0, selection, period, plan, store, options);
    EXPECT_TRUE(store.skipped.empty()) << store.skipped[0].error;
    const int read = store.RowCount(0);
    EXPECT_TRUE(read == 0 || read == 1) << read;
    int rows = 0;
    if (std::filesystem::exists(file)) {
      EXPECT_EQ(Scalar(file, "PRAGMA journal_mode"), "wal");
      rows = std::atoi(Scalar(file, "select count(*) from orva").c_str());
      EXPECT_TRUE(rows == 0 || rows == 4) << rows;
    }
    // The next minute goes in, and nothing the killed maker left stays.
    messages.clear();
    WriteTrendRecords(0, jan + 60);
    CloseTrendFiles();
    EXPECT_TRUE(messages.empty()) << messages[0];
    EXPECT_EQ(Scalar(file, "select count(*) from orva"), std::to_string(rows + 4));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      if (entry.path().filename().string()[0] == '.') left.push_back(entry.path().filename());
    EXPECT_TRUE(left.empty()) << left[0];
    std::filesystem::remove_all(folder);
  }
  EXPECT_TRUE(finished);
  EXPECT_GE(kills, 5);
}

// A device whose trend flag goes off lets go of its month at the next
// minute (the file is checkpointed and its log emptied), while the others
// keep theirs open.
TEST_F(TrendLoggerTest, ADeviceThatStopsLoggingLetsGoOfItsMonth) {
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

// A worker stores replies non-stop while the minutes are taken: every value
// logged comes from one reply. The worker's reply covers registers 0 .. 67
// with one number k in every word, so the running time (a 32-bit value) is
// k * 65537.
TEST_F(TrendLoggerTest, NoLoggedValueIsMadeOfTwoPolls) {
  AddDevice(0, 1, 1, 54, 1);
  std::atomic<bool> stop{false};
  std::atomic<int> replies{0};
  std::thread worker([&] {
    std::array<uint16_t, 68> reply;
    for (uint16_t k = 1; !stop.load(); k = uint16_t(k % 0x7FFF + 1)) {
      reply.fill(k);
      m_ORVA_Memory[0].CopyIn(0, reply.data(), int(reply.size()));
      replies.fetch_add(1);
    }
  });
  while (replies.load() == 0) std::this_thread::yield();
  int mixedCopies = 0, mixedValues = 0;
  kdw::TrendDeviceSnapshot s;
  for (int i = 0; i < 20000; ++i) {
    kdw::TakeTrendDeviceSnapshot(0, s);
    for (int reg = 1; reg < 68; ++reg) {
      if (s.words[size_t(reg)] != s.words[0]) {
        ++mixedCopies;
        break;
      }
    }
    kdw::ForEachTrendRow(s, 0, [&](const kdw::TrendRow& row) {
      const long running = std::strtol(row.data[9].c_str(), nullptr, 10);  // Data10
      if (running % 65537 != 0) ++mixedValues;
    });
  }
  stop = true;
  worker.join();
  EXPECT_GT(replies.load(), 1);
  EXPECT_EQ(mixedCopies, 0);
  EXPECT_EQ(mixedValues, 0);
}

TEST(TrendFormatTest, TimeFileNameAndStatement) {
  EXPECT_EQ(kdw::TrendTimeOf(3, 9, 5, 7), 3090507);
  EXPECT_EQ(kdw::TrendTimeOf(31, 23, 59, 59), 31235959);
  EXPECT_EQ(kdw::TrendFilePath(0, 2026, 12), "./Trend/01/2612.db");
  EXPECT_EQ(kdw::TrendFilePath(99, 2100, 1), "./Trend/100/0001.db");
  kdw::TrendRow row;
  row.time = 5070301;
  row.feeder = 100;
  row.Set(1, "-1.50");
  std::string sql = kdw::TrendInsertStatement(row);
  EXPECT_EQ(sql.rfind("insert into orva VALUES ( '5070301','100','-1.50','0',", 0), 0u);
  EXPECT_EQ(sql.substr(sql.size() - 9), ",'0','0')");
  char buf[kLongSqlTextSize];
  EXPECT_EQ(FormatLongSqlText(buf, "%s %d", "x", 5), 3);
  EXPECT_STREQ(buf, "x 5");
}

}  // namespace

namespace {

// The logger binds the values of its prepared insert as texts; SQLite must
// store them exactly as the quoted texts of the written-out statement.
TEST(TrendFormatTest, BoundInsertStoresWhatTheTextStatementStores) {
  TempDir dir;
  kdw::TrendRow row;
  row.time = 31235959;
  row.feeder = 7;
  const char* values[] = {"-1.50", "12", "0.05", "10000.0", "2147483647", "-5", "654.86", "0.0"};
  for (int i = 0; i < 8; ++i) row.Set(1 + i * 12, values[i]);
  SqliteDb db;
  db.OpenDatabase(dir / "same.db");
  db.CreateTrendTable();
  db.RunSqlQuery(kdw::TrendInsertStatement(row));
  {
    auto insert = db.PrepareRepeated(kdw::TrendInsertTemplate());
    const std::string t = std::to_string(row.time), f = std::to_string(row.feeder);
    insert->BindText(1, t);
    insert->BindText(2, f);
    for (int c = 0; c < 100; ++c) insert->BindText(3 + c, row.data[size_t(c)]);
    insert->Run();
  }
  EXPECT_EQ(db.RunSqlScalar("select count(*) from orva"), 2);
  EXPECT_EQ(db.RunSqlScalar("select count(*) from (select * from orva where rowid = 1 except "
                            "select * from orva where rowid = 2)"),
            0);
  std::string types1, types2;
  for (int rowid : {1, 2}) {
    SqliteQuery q = db.RunSqlQuery("select typeof(Time), typeof(Data01), typeof(Data13), "
                                   "typeof(Data37), typeof(Data85) from orva where rowid = " +
                                   std::to_string(rowid));
    std::string& types = rowid == 1 ? types1 : types2;
    for (int c = 0; c < q.ColumnCount(); ++c) types += std::string(q.ColumnText(c)) + " ";
  }
  EXPECT_EQ(types1, "integer real integer integer integer ");
  EXPECT_EQ(types1, types2);
}

}  // namespace
