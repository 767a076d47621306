// The historical viewer's data side over trend files written by the minute
// logger itself: which rows a Search reads, how a month that cannot be read
// is passed over, the per-minute alignment and the hourly statistics.
#include "datafiles/history_samples.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/history_points.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_month_writer.h"
#include "tests/datafiles/test_util.h"

namespace {

using namespace kdw::history;
using kdwtest::ChangeDir;
using kdwtest::TempDir;
using kdwtest::WriteFile;

int64_t Epoch(int y, int m, int d, int h, int mi) {
  std::tm t{};
  t.tm_year = y - 1900;
  t.tm_mon = m - 1;
  t.tm_mday = d;
  t.tm_hour = h;
  t.tm_min = mi;
  return int64_t(timegm(&t));
}

HistoryPeriod Period(int y0, int m0, int d0, int h0, int mi0, int y1, int m1, int d1, int h1,
                     int mi1) {
  HistoryPeriod p;
  p.startYear = y0, p.startMonth = m0, p.startDay = d0, p.startHour = h0, p.startMinute = mi0;
  p.endYear = y1, p.endMonth = m1, p.endDay = d1, p.endHour = h1, p.endMinute = mi1;
  return p;
}

// A 7460 with three feeders (device 0) logged by the real minute logger into
// Trend/01 under a scratch folder. Feeder 1's total W carries the value the
// test gives for the minute; feeder 3's total W that value + 1000; the
// input's Tot Ave(LL) that value / 100.
class HistoryFilesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TZ", "UTC0", 1);
    tzset();
    Devices().Reset();
    Frame().Reset();
    ResetCommState();
    m_ORVA_Memory[0].Clear();
    DeviceConfig& row = Devices().Rows[0];
    row.DeviceType = 2;
    row.TrendFlag = 1;
    Devices().DeviceCount = 1;
    Frame().FeederCount[0] = 3;
    DeviceLinkState[0] = 1;
    previous_ = kdw::SetDataMessageHandler([this](const std::string& t) { messages.push_back(t); });
    selection.count = 3;
    selection.feeder = {1, 3, 0, -1, -1, -1, -1, -1, -1, -1};
    selection.column = {2, 2, 41, -1, -1, -1, -1, -1, -1, -1};
  }
  void TearDown() override {
    kdw::SetDataMessageHandler(previous_);
    kdw::SetTrendBusyTimeoutMs(60000);
    m_ORVA_Memory[0].Clear();
    Devices().Reset();
  }

  void Log(int64_t time, int value) {
    RegisterImage& image = m_ORVA_Memory[0];
    image.Set32(2420 + 4, uint32_t(value));
    image.Set32(2420 + 128 + 4, uint32_t(value + 1000));
    image.Set32(2366, uint32_t(value));
    WriteTrendRecords(0, time);
  }
  // `minutes` rows from the time, the value counting up from `first`.
  void LogRun(int64_t from, int minutes, int first) {
    for (int k = 0; k < minutes; ++k) Log(from + 60 * k, first + k);
  }

  HistorySampleStore Search(const HistoryPeriod& p, int busyMs = 60000) {
    HistorySampleStore store;
    PeriodPlan plan = PlanHistoryPeriod(p);
    EXPECT_EQ(plan.verdict, PeriodVerdict::Search);
    HistoryReadOptions options;
    options.busyTimeoutMs = busyMs;
    SearchHistory(0, selection, p, plan, store, options);
    return store;
  }

  TempDir dir;
  ChangeDir cd{dir.path()};
  std::vector<std::string> messages;
  kdw::DataMessageHandler previous_;
  HistoryPointSelection selection;
};

TEST_F(HistoryFilesTest, SingleMonthReadsTheChosenFeedersFromStartToEnd) {
  ::mkdir("Trend", 0777);
  LogRun(Epoch(2024, 3, 12, 9, 50), 30, 1);  // 09:50 .. 10:19, values 1 .. 30
  ASSERT_TRUE(messages.empty()) << messages[0];
  HistorySampleStore s = Search(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 10, 15));
  ASSERT_EQ(s.RowCount(0), 15);  // 10:00 included, 10:15 excluded
  EXPECT_EQ(s.maxRows, 15);
  EXPECT_FLOAT_EQ(s.RowValue(0, 0), 11);
  EXPECT_FLOAT_EQ(s.RowValue(1, 0), 1011);
  EXPECT_FLOAT_EQ(s.RowValue(2, 14), 0.25f);
  EXPECT_EQ(s.rowMonth[0][0], 2403);
  EXPECT_EQ(s.rowTime[0][0], 12100000);
  EXPECT_EQ(StampLabel(s.rowMonth[0][14], s.rowTime[0][14]), "24-03-12 10:14:00");
  EXPECT_TRUE(s.skipped.empty());
  // One sample per minute, one hour of them (stored although it is the last).
  EXPECT_EQ(s.totalMinutes, 15);
  EXPECT_FLOAT_EQ(s.minuteValue[0][14], 25);
  ASSERT_EQ(s.minuteHours.count, 1);
  EXPECT_FLOAT_EQ(s.minuteHours.Statistic(0, 0, 0), 18);    // mean of 11 .. 25
  EXPECT_FLOAT_EQ(s.minuteHours.Statistic(3, 1, 0), 1025);
  EXPECT_EQ(StampLabel(s.minuteHours.month[0], s.minuteHours.dayHour[0]), "24-03-12 10:00:00");
}

TEST_F(HistoryFilesTest, DaysBelowTenAreBlankPaddedAndCompareAsNumbers) {
  ::mkdir("Trend", 0777);
  EXPECT_EQ(TimeLiteral(5, 10, 30, 0), " 5103000");
  Log(Epoch(2024, 3, 3, 9, 59), 1);   // before the start
  Log(Epoch(2024, 3, 3, 10, 0), 2);
  Log(Epoch(2024, 3, 9, 23, 0), 3);
  Log(Epoch(2024, 3, 11, 1, 0), 4);
  Log(Epoch(2024, 3, 12, 0, 0), 5);   // the end itself: excluded
  HistorySampleStore s = Search(Period(2024, 3, 3, 10, 0, 2024, 3, 12, 0, 0));
  ASSERT_EQ(s.RowCount(0), 3);
  EXPECT_FLOAT_EQ(s.RowValue(0, 0), 2);
  EXPECT_FLOAT_EQ(s.RowValue(0, 2), 4);
}

TEST_F(HistoryFilesTest, DecemberToFebruaryReadsThreeFilesAndWholeMiddleMonth) {
  ::mkdir("Trend", 0777);
  Log(Epoch(2024, 12, 15, 9, 0), 1);     // before the start: not read
  Log(Epoch(2024, 12, 31, 23, 59), 2);
  Log(Epoch(2025, 1, 1, 0, 0), 3);
  Log(Epoch(2025, 1, 20, 12, 0), 4);     // day 20 in a middle month is read
  Log(Epoch(2025, 2, 10, 11, 59), 5);
  Log(Epoch(2025, 2, 10, 12, 0), 6);     // the end: not read
  EXPECT_TRUE(std::filesystem::exists("Trend/01/2412.db"));
  EXPECT_TRUE(std::filesystem::exists("Trend/01/2501.db"));
  EXPECT_TRUE(std::filesystem::exists("Trend/01/2502.db"));
  const HistoryPeriod p = Period(2024, 12, 15, 10, 0, 2025, 2, 10, 12, 0);
  EXPECT_EQ(PlanHistoryPeriod(p).monthCount, 3);
  HistorySampleStore s = Search(p);
  ASSERT_EQ(s.RowCount(0), 4);
  EXPECT_FLOAT_EQ(s.RowValue(0, 0), 2);
  EXPECT_FLOAT_EQ(s.RowValue(0, 2), 4);
  EXPECT_FLOAT_EQ(s.RowValue(0, 3), 5);
  EXPECT_EQ(s.rowMonth[0][1], 2501);
  EXPECT_EQ(s.rowMonth[0][3], 2502);
  // Each row lands on its own minute of the period.
  const int last = s.totalMinutes - 1;   // 10 Feb 11:59
  EXPECT_EQ(StampLabel(s.minuteMonth[size_t(last)], s.minuteTime[size_t(last)]), "25-02-10 11:59:00");
  EXPECT_FLOAT_EQ(s.minuteValue[0][size_t(last)], 5);
  const int newYear = (16 * 24 + 14) * 60;  // 1 Jan 00:00
  EXPECT_FLOAT_EQ(s.minuteValue[0][size_t(newYear)], 3);
  EXPECT_FLOAT_EQ(s.minuteValue[0][size_t(newYear - 1)], 2);
}

TEST_F(HistoryFilesTest, MissingMonthLeavesItsMinutesAtZeroWithTheirOwnStamps) {
  ::mkdir("Trend", 0777);
  Log(Epoch(2024, 12, 31, 23, 59), 2);
  Log(Epoch(2025, 2, 1, 0, 0), 5);
  HistorySampleStore s = Search(Period(2024, 12, 31, 23, 0, 2025, 2, 1, 1, 0));
  ASSERT_EQ(s.RowCount(0), 2);
  EXPECT_TRUE(s.skipped.empty());   // a missing file is no failure
  const int jan = 60;                    // 1 Jan 00:00
  EXPECT_FLOAT_EQ(s.minuteValue[0][size_t(jan)], 0);
  EXPECT_EQ(StampLabel(s.minuteMonth[size_t(jan + 61)], s.minuteTime[size_t(jan + 61)]),
            "25-01-01 01:01:00");
  EXPECT_FLOAT_EQ(s.minuteValue[0][size_t(jan + 31 * 1440)], 5);
}

TEST_F(HistoryFilesTest, DamagedAndLockedMonthsAreSkippedAndNamed) {
  ::mkdir("Trend", 0777);
  Log(Epoch(2024, 12, 31, 23, 59), 2);
  Log(Epoch(2025, 1, 10, 0, 0), 3);
  Log(Epoch(2025, 2, 1, 0, 0), 5);
  const HistoryPeriod p = Period(2024, 12, 31, 23, 0, 2025, 2, 1, 1, 0);
  {
    // Another program holds January's file locked (a write alone no longer
    // keeps a reader out).
    SqliteDb other;
    other.OpenDatabase("Trend/01/2501.db");
    other.RunSqlQuery("PRAGMA locking_mode = EXCLUSIVE");
    other.RunSqlQuery("BEGIN EXCLUSIVE TRANSACTION");
    HistorySampleStore s = Search(p, 100);
    ASSERT_EQ(s.skipped.size(), 1u);
    EXPECT_EQ(s.skipped[0].year2, 25);
    EXPECT_EQ(s.skipped[0].month, 1);
    EXPECT_NE(s.skipped[0].error.find("locked"), std::string::npos) << s.skipped[0].error;
    ASSERT_EQ(s.RowCount(0), 2);   // December and February
    EXPECT_FLOAT_EQ(s.RowValue(0, 1), 5);
    other.RunSqlQuery("END TRANSACTION");
  }
  WriteFile("Trend/01/2501.db", std::string(4096, 'x'));
  HistorySampleStore s = Search(p);
  ASSERT_EQ(s.skipped.size(), 1u);
  EXPECT_EQ(s.skipped[0].file, "./Trend/01/2501.db");
  EXPECT_EQ(s.RowCount(0), 2);
  EXPECT_EQ(s.RowCount(2), 2);
  // A file is never changed by reading it.
  EXPECT_EQ(kdwtest::ReadFile("Trend/01/2501.db"), std::string(4096, 'x'));
}

// A month file the logger made but had not yet given its table (the program
// was ended at that moment) reads as a month without minutes, not as a
// failure; so does an empty file.
TEST_F(HistoryFilesTest, AMonthWithoutItsTableReadsAsEmpty) {
  ::mkdir("Trend", 0777);
  Log(Epoch(2024, 12, 31, 23, 59), 2);
  Log(Epoch(2025, 2, 1, 0, 0), 5);
  const HistoryPeriod p = Period(2024, 12, 31, 23, 0, 2025, 2, 1, 1, 0);
  for (const bool writeAheadLog : {true, false}) {
    SCOPED_TRACE(writeAheadLog);
    std::filesystem::remove("Trend/01/2501.db");
    WriteFile("Trend/01/2501.db", "");
    if (writeAheadLog) {
      SqliteDb db;
      db.OpenDatabase("Trend/01/2501.db");
      db.RunSqlQuery("PRAGMA journal_mode = WAL");
    }
    HistorySampleStore s = Search(p);
    EXPECT_TRUE(s.skipped.empty()) << s.skipped[0].error;
    ASSERT_EQ(s.RowCount(0), 2);  // December and February
    EXPECT_FLOAT_EQ(s.RowValue(0, 1), 5);
  }
}

TEST_F(HistoryFilesTest, AColumnBeyondTheTableSkipsTheMonth) {
  ::mkdir("Trend", 0777);
  Log(Epoch(2024, 3, 12, 10, 0), 1);
  selection.column[0] = 100;
  HistorySampleStore s;
  const HistoryPeriod p = Period(2024, 3, 12, 9, 0, 2024, 3, 12, 11, 0);
  SearchHistory(0, selection, p, PlanHistoryPeriod(p), s);
  ASSERT_EQ(s.skipped.size(), 1u);
  EXPECT_NE(s.skipped[0].error.find("Invalid field index requested"), std::string::npos);
  EXPECT_EQ(s.maxRows, 0);
}

TEST_F(HistoryFilesTest, EachSearchStartsFromAnEmptyStore) {
  ::mkdir("Trend", 0777);
  LogRun(Epoch(2024, 3, 12, 10, 0), 20, 1);
  HistorySampleStore s = Search(Period(2024, 3, 12, 10, 0, 2024, 3, 12, 10, 20));
  ASSERT_EQ(s.RowCount(0), 20);
  const HistoryPeriod p = Period(2024, 3, 12, 10, 0, 2024, 3, 12, 10, 5);
  SearchHistory(0, selection, p, PlanHistoryPeriod(p), s);
  EXPECT_EQ(s.RowCount(0), 5);
  EXPECT_EQ(s.maxRows, 5);
  EXPECT_FLOAT_EQ(s.RowValue(0, 5), 0);
}

TEST_F(HistoryFilesTest, CancelStopsTheReadAndSaysSo) {
  ::mkdir("Trend", 0777);
  LogRun(Epoch(2024, 3, 12, 10, 0), 5, 1);
  HistoryProgress progress;
  progress.cancel = true;
  HistorySampleStore s;
  const HistoryPeriod p = Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0);
  SearchHistory(0, selection, p, PlanHistoryPeriod(p), s, {}, &progress);
  EXPECT_TRUE(s.cancelled);
  EXPECT_EQ(s.maxRows, 0);
}

// Every point of a Search holds the same minutes, and nothing else was read.
void ExpectOneSnapshot(const HistorySampleStore& s, int rows) {
  EXPECT_TRUE(s.skipped.empty()) << s.skipped[0].error;
  for (int j = 0; j < 3; ++j) EXPECT_EQ(s.RowCount(j), rows) << "point " << j;
  EXPECT_EQ(s.rowTime[1], s.rowTime[0]);
  EXPECT_EQ(s.rowTime[2], s.rowTime[0]);
}

TEST_F(HistoryFilesTest, ALoggerTickDuringTheSearchCommitsAtOnceAndTheSearchKeepsItsSnapshot) {
  ::mkdir("Trend", 0777);
  LogRun(Epoch(2024, 3, 12, 10, 0), 10, 1);
  kdw::SetTrendBusyTimeoutMs(0);  // a commit that had to wait fails at once
  HistoryReadOptions options;
  int ticks = 0;
  options.onPointRead = [&](int point) {
    if (point != 0) return;
    Log(Epoch(2024, 3, 12, 10, 10), 11);  // between the first and the second point
    ++ticks;
  };
  const HistoryPeriod p = Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0);
  HistorySampleStore s;
  SearchHistory(0, selection, p, PlanHistoryPeriod(p), s, options);
  EXPECT_EQ(ticks, 1);
  EXPECT_TRUE(messages.empty()) << messages.front();
  ExpectOneSnapshot(s, 10);
  // The tick is in the file: the next Search has it.
  HistorySampleStore next = Search(p);
  ExpectOneSnapshot(next, 11);
  EXPECT_FLOAT_EQ(next.RowValue(1, 10), 1011);
}

// The month files as the operator may find them, with the file names and
// contents of the folder, read by a Search that can only read the folder.
struct FolderState {
  std::map<std::string, std::string> files;
  static FolderState Of(const std::string& folder) {
    FolderState f;
    for (const auto& e : std::filesystem::directory_iterator(folder))
      f.files[e.path().filename().string()] = kdwtest::ReadFile(e.path().string());
    return f;
  }
  std::string Names() const {
    std::string n;
    for (const auto& [name, bytes] : files) n += name + " ";
    return n;
  }
};

void SetModes(const std::vector<std::string>& paths, mode_t dirMode, mode_t fileMode) {
  for (const std::string& p : paths) ::chmod(p.c_str(), std::filesystem::is_directory(p) ? dirMode : fileMode);
}

// Runs the Search in a child process that cannot write the folder (as the
// user nobody when the tests run as root) and returns "<rows> <last value>"
// of its first point, or the first skipped month's error.
std::string SearchAsReader(int device, const HistoryPointSelection& selection, const HistoryPeriod& p) {
  int out[2];
  if (pipe(out) != 0) return "no pipe";
  const pid_t child = fork();
  if (child == 0) {
    close(out[0]);
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    HistorySampleStore s;
    SearchHistory(device, selection, p, PlanHistoryPeriod(p), s);
    std::string text = !s.skipped.empty()
                           ? s.skipped[0].error
                           : std::to_string(s.RowCount(0)) + " " +
                                 std::to_string(int(s.RowValue(0, s.RowCount(0) - 1)));
    (void)!write(out[1], text.data(), text.size());
    _exit(0);
  }
  close(out[1]);
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
  close(out[0]);
  int status = 0;
  waitpid(child, &status, 0);
  return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? text : "child failed";
}

TEST_F(HistoryFilesTest, AReadOnlyFolderIsReadAsItIsAndNothingIsMadeOrChanged) {
  ::chmod(dir.path().c_str(), 0755);
  ::mkdir("Trend", 0777);
  const std::string file = "Trend/01/2403.db";
  const HistoryPeriod p = Period(2024, 3, 12, 10, 0, 2024, 3, 12, 11, 0);
  enum Kind { Logged, MinuteOnlyInTheLog, CopiedAlone, OldJournal, LogWithoutIndex, HotJournal };
  struct Case {
    Kind kind;
    bool readOnly;
    const char* sideFiles;  // beside 2403.db, as the Search finds them
    const char* read;
  } cases[] = {
      {Logged, true, "2403.db 2403.db-shm 2403.db-wal ", "5 5"},
      {MinuteOnlyInTheLog, true, "2403.db 2403.db-shm 2403.db-wal ", "6 6"},
      {CopiedAlone, true, "2403.db ", "5 5"},
      {CopiedAlone, false, "2403.db ", "5 5"},
      {OldJournal, true, "2403.db ", "5 5"},
      // The -wal without its -shm: the minutes in the log are read too.
      {LogWithoutIndex, true, "2403.db 2403.db-wal ", "6 6"},
      {LogWithoutIndex, false, "2403.db 2403.db-wal ", "6 6"},
      // A program ended inside a transaction of the old journal, part of it
      // already in the file: the month is read as it was before it.
      {HotJournal, true, "2403.db 2403.db-journal ", "5 5"},
      {HotJournal, false, "2403.db 2403.db-journal ", "5 5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(int(c.kind) * 10 + c.readOnly);
    std::filesystem::remove_all("Trend/01");
    LogRun(Epoch(2024, 3, 12, 10, 0), 5, 1);
    if (c.kind == MinuteOnlyInTheLog) {
      // A reader open while the logger ticks keeps the tick in the -wal.
      SqliteDb reader;
      reader.OpenDatabaseReadOnly(file);
      reader.RunSqlScalar("select count(*) from orva");
      Log(Epoch(2024, 3, 12, 10, 5), 6);
      reader.CloseDatabase();
      ASSERT_GT(std::filesystem::file_size(file + "-wal"), 0u);
    }
    if (c.kind == LogWithoutIndex) {
      // Five minutes in the database; the sixth only in the -wal of the
      // month the logger keeps open.
      CloseTrendFiles();
      Log(Epoch(2024, 3, 12, 10, 5), 6);
      ASSERT_GT(std::filesystem::file_size(file + "-wal"), 0u);
      std::filesystem::remove(file + "-shm");
    }
    // A month the program has closed (its minutes all in the database).
    if (c.kind == CopiedAlone || c.kind == OldJournal || c.kind == HotJournal) CloseTrendFiles();
    if (c.kind == CopiedAlone) {
      std::filesystem::remove(file + "-wal");
      std::filesystem::remove(file + "-shm");
    }
    if (c.kind == OldJournal || c.kind == HotJournal) {
      SqliteDb db;
      db.OpenDatabase(file);
      db.RunSqlQuery("PRAGMA journal_mode = DELETE");
      db.CloseDatabase();
    }
    if (c.kind == HotJournal) {
      CloseTrendFiles();
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        // A small cache: the transaction spills into the file before it is
        // killed.
        SqliteDb db;
        db.OpenDatabase(file);
        db.RunSqlQuery("PRAGMA cache_size = 10");
        db.RunSqlQuery("BEGIN");
        for (int k = 0; k < 10; ++k) db.RunSqlQuery("insert into orva select * from orva");
        ::kill(::getpid(), SIGKILL);
      }
      int status = 0;
      waitpid(child, &status, 0);
      ASSERT_TRUE(WIFSIGNALED(status));
      ASSERT_GT(std::filesystem::file_size(file + "-journal"), 0u);
    }
    const FolderState before = FolderState::Of("Trend/01");
    ASSERT_EQ(before.Names(), c.sideFiles);
    const std::vector<std::string> paths = {"Trend", "Trend/01", file, file + "-wal", file + "-shm",
                                            file + "-journal"};
    if (c.readOnly) SetModes(paths, 0555, 0444);
    EXPECT_EQ(SearchAsReader(0, selection, p), c.read);
    SetModes(paths, 0755, 0644);
    const FolderState after = FolderState::Of("Trend/01");
    EXPECT_EQ(after.Names(), before.Names());
    EXPECT_TRUE(after.files.at("2403.db") == before.files.at("2403.db"));
    if (c.kind == LogWithoutIndex) {
      // The sqlite3 program reads as many minutes from the same two files.
      std::filesystem::create_directories("copy");
      std::filesystem::copy_file(file, "copy/2403.db", std::filesystem::copy_options::overwrite_existing);
      std::filesystem::copy_file(file + "-wal", "copy/2403.db-wal",
                                 std::filesystem::copy_options::overwrite_existing);
      EXPECT_EQ(kdwtest::RunCommand("sqlite3 copy/2403.db 'select count(*) from orva where Feeder = 1'"),
                "6\n");
      std::filesystem::remove_all("copy");
    }
  }
}

// Opens a FIFO for writing, so that a reader blocked in opening it goes on.
void ReleaseFifoReaders(const std::string& fifo) {
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
  if (fd >= 0) ::close(fd);
}

TEST_F(HistoryFilesTest, AFifoNamedLikeAMonthIsRefusedWithoutBlocking) {
  ::mkdir("Trend", 0777);
  Log(Epoch(2024, 3, 31, 23, 59), 2);
  ASSERT_EQ(::mkfifo("Trend/01/2404.db", 0666), 0);
  const HistoryPeriod p = Period(2024, 3, 31, 23, 0, 2024, 4, 1, 1, 0);
  auto search = std::async(std::launch::async, [&] { return Search(p); });
  bool blocked = false;
  while (search.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    blocked = true;
    ReleaseFifoReaders("Trend/01/2404.db");
  }
  EXPECT_FALSE(blocked);
  HistorySampleStore s = search.get();
  ASSERT_EQ(s.skipped.size(), 1u);
  EXPECT_EQ(s.skipped[0].month, 4);
  EXPECT_EQ(s.skipped[0].error, "it is not a regular file");
  EXPECT_EQ(s.RowCount(0), 1);   // March is read
  // The logger refuses it too instead of writing its minute into the FIFO.
  auto tick = std::async(std::launch::async, [&] { Log(Epoch(2024, 4, 1, 0, 0), 3); });
  while (tick.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
    blocked = true;
    ReleaseFifoReaders("Trend/01/2404.db");
  }
  EXPECT_FALSE(blocked);
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_NE(messages[0].find("not a regular file"), std::string::npos) << messages[0];
}

TEST_F(HistoryFilesTest, KillingTheLoggerMidWriteWhileSearchesRunLeavesASoundFile) {
  ::mkdir("Trend", 0777);
  LogRun(Epoch(2024, 3, 1, 0, 0), 10, 1);
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    (void)!write(ready[1], "r", 1);
    for (int k = 10; k < 31 * 1440; ++k) Log(Epoch(2024, 3, 1, 0, 0) + 60 * k, k + 1);
    _exit(0);
  }
  char c;
  ASSERT_EQ(read(ready[0], &c, 1), 1);
  const HistoryPeriod p = Period(2024, 3, 1, 0, 0, 2024, 4, 1, 0, 0);
  // Searches one after another on a thread of their own, across the kill.
  std::atomic<bool> stop{false};
  std::atomic<int> searches{0}, lastRows{0};
  std::thread reader([&] {
    while (!stop) {
      HistorySampleStore s = Search(p);
      ExpectOneSnapshot(s, s.RowCount(0));
      EXPECT_GE(s.RowCount(0), lastRows.load());
      lastRows = s.RowCount(0);
      ++searches;
    }
  });
  // The kill comes once searches have met the logger's new minutes (however
  // slow the machine), and one more search follows it.
  for (int i = 0; i < 6000 && (searches.load() < 2 || lastRows.load() <= 10); ++i) usleep(10 * 1000);
  kill(child, SIGKILL);   // most likely within a tick: a tick is most of its loop
  int status = 0;
  waitpid(child, &status, 0);
  const int before = searches.load();
  for (int i = 0; i < 6000 && searches.load() <= before; ++i) usleep(10 * 1000);
  stop = true;
  reader.join();
  EXPECT_TRUE(WIFSIGNALED(status));
  close(ready[0]);
  close(ready[1]);
  EXPECT_GT(searches.load(), before);
  EXPECT_GT(lastRows.load(), 10);

  const std::string file = dir / "Trend/01/2403.db";
  auto sqlite3 = [&](const std::string& sql) {
    std::string out = kdwtest::RunCommand("sqlite3 -batch " + kdwtest::ShellQuote(file) + " " +
                                          kdwtest::ShellQuote(sql) + " 2>&1");
    while (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
  };
  EXPECT_EQ(sqlite3("PRAGMA integrity_check"), "ok");
  // Each minute is there whole (the input and three feeders) or not at all.
  const int rows = std::atoi(sqlite3("select count(*) from orva").c_str());
  EXPECT_EQ(rows % 4, 0);
  HistorySampleStore s = Search(p);
  ExpectOneSnapshot(s, rows / 4);
  EXPECT_GE(s.RowCount(0), lastRows.load());
}

// --- the period ------------------------------------------------------------

TEST(HistoryPeriodTest, VerdictsAndCounts) {
  struct Case {
    HistoryPeriod p;
    PeriodVerdict verdict;
    int minutes;
    int months;
  } cases[] = {
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 10, 0), PeriodVerdict::TooShort, 0, 1},
      {Period(2024, 3, 2, 10, 0, 2024, 3, 1, 10, 0), PeriodVerdict::ChooseAgain, 0, 0},
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 9, 30), PeriodVerdict::TooShort, 0, 1},
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 9, 0), PeriodVerdict::ChooseAgain, 0, 0},
      {Period(2024, 3, 1, 10, 0, 2024, 3, 1, 12, 0), PeriodVerdict::Search, 120, 1},
      {Period(2024, 3, 1, 10, 0, 2025, 3, 2, 10, 0), PeriodVerdict::Search, 366 * 1440, 13},
      {Period(2024, 3, 1, 10, 0, 2025, 3, 3, 10, 0), PeriodVerdict::TooLong, 0, 0},
      {Period(2024, 12, 15, 10, 0, 2025, 2, 10, 12, 0), PeriodVerdict::Search, 57 * 1440 + 120, 3},
      // The next day with an earlier clock: a day less two hours.
      {Period(2024, 3, 1, 10, 0, 2024, 3, 2, 8, 0), PeriodVerdict::Search, 1320, 1},
  };
  for (const Case& c : cases) {
    PeriodPlan plan = PlanHistoryPeriod(c.p);
    EXPECT_EQ(plan.verdict, c.verdict) << c.p.endDay << " " << c.p.endHour;
    EXPECT_EQ(plan.totalMinutes, c.minutes) << c.p.endDay << " " << c.p.endHour;
    if (c.verdict == PeriodVerdict::Search) {
      EXPECT_EQ(plan.monthCount, c.months);
    }
  }
}

TEST(HistoryPeriodTest, DaysInMonthAndQueries) {
  EXPECT_EQ(DaysInMonth(24, 2), 29);
  EXPECT_EQ(DaysInMonth(23, 2), 28);
  EXPECT_EQ(DaysInMonth(0, 2), 29);
  EXPECT_EQ(DaysInMonth(25, 4), 30);
  EXPECT_EQ(DaysInMonth(25, 12), 31);
  EXPECT_EQ(MonthQuery(MonthPart::Only, " 5103000", "12000000", 3, 2),
            "select Time, Data03 from orva where Time >= ' 5103000' and Time < '12000000' and "
            "Feeder = '3' order by rowid");
  EXPECT_EQ(MonthQuery(MonthPart::Between, "", "", 100, 99),
            "select Time, Data100 from orva where Feeder = '100' order by rowid");
  EXPECT_EQ(MonthQuery(MonthPart::Last, "", "10120000", 0, 40),
            "select Time, Data41 from orva where Time < '10120000' and Feeder = '0' order by rowid");
  EXPECT_EQ(HistoryMonthFile("./Trend", 2, 24, 3), "./Trend/03/2403.db");
}

// --- alignment and hourly statistics over rows given by hand ---------------

void AddRow(HistorySampleStore& s, int slot, uint16_t month, int32_t time, float value) {
  s.rowValue[size_t(slot)].push_back(value);
  s.rowMonth[size_t(slot)].push_back(month);
  s.rowTime[size_t(slot)].push_back(time);
  if (s.RowCount(slot) > s.maxRows) s.maxRows = s.RowCount(slot);
}

TEST(HistoryAggregateTest, HourOfZeroFiveSeven) {
  HistorySampleStore s;
  AddRow(s, 0, 2403, 5100000, 0);
  AddRow(s, 0, 2403, 5100100, 5);
  AddRow(s, 0, 2403, 5100200, 7);
  AggregateHourly(s);
  ASSERT_EQ(s.rowHours.count, 1);
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(0, 0, 0), 6);   // average of the non-zero values
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(1, 0, 0), 7);   // last
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(2, 0, 0), 0);   // minimum: the hour's first value
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(3, 0, 0), 7);   // maximum
  EXPECT_EQ(s.rowHours.dayHour[0], 5100000);
}

TEST(HistoryAggregateTest, HoursAreKeyedOnTheDayToo) {
  HistorySampleStore s;
  AddRow(s, 0, 2403, 5100000, 1);
  AddRow(s, 0, 2403, 6100000, 3);   // the same hour a day later
  AddRow(s, 0, 2403, 6100100, 0);   // a zero keeps average, minimum, maximum
  AggregateHourly(s);
  ASSERT_EQ(s.rowHours.count, 2);
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(0, 0, 0), 1);
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(0, 0, 1), 3);
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(1, 0, 1), 0);
  EXPECT_FLOAT_EQ(s.rowHours.Statistic(2, 0, 1), 3);
  EXPECT_EQ(StampLabel(s.rowHours.month[1], s.rowHours.dayHour[1]), "24-03-06 10:00:00");
}

TEST(HistoryAggregateTest, TwoHoursOfMinutesGiveTwoMinuteHours) {
  HistorySampleStore s;
  for (int k = 0; k < 120; ++k) AddRow(s, 0, 2403, 5000000 + (10 + k / 60) * 10000 + k % 60 * 100, 1 + k);
  HistoryPeriod p = Period(2024, 3, 5, 10, 0, 2024, 3, 5, 12, 0);
  AlignHistoryPerMinute(p, 120, s);
  AggregateHourly(s);
  EXPECT_EQ(s.totalMinutes, 120);
  ASSERT_EQ(s.minuteHours.count, 2);
  EXPECT_FLOAT_EQ(s.minuteHours.Statistic(1, 0, 1), 120);
  EXPECT_EQ(StampLabel(s.minuteHours.month[1], s.minuteHours.dayHour[1]), "24-03-05 11:00:00");
}

// A second row in one minute (the clock went back within it) is a sample
// of its own, after the first, and stalls nothing after it.
TEST(HistoryAggregateTest, ASecondRowInOneMinuteIsShownAfterTheFirst) {
  HistorySampleStore s;
  AddRow(s, 0, 2403, 5100000, 1);
  AddRow(s, 0, 2403, 5100030, 9);   // the same minute again
  AddRow(s, 0, 2403, 5100100, 2);
  AddRow(s, 0, 2403, 5100200, 3);
  AddRow(s, 1, 2403, 5100000, 11);
  AlignHistoryPerMinute(Period(2024, 3, 5, 10, 0, 2024, 3, 5, 10, 4), 4, s);
  ASSERT_EQ(s.totalMinutes, 5);
  const float values[5] = {1, 9, 2, 3, 0};
  const int32_t stamps[5] = {5100000, 5100030, 5100100, 5100200, 5100300};
  for (int k = 0; k < 5; ++k) {
    EXPECT_FLOAT_EQ(s.minuteValue[0][size_t(k)], values[k]) << k;
    EXPECT_EQ(s.minuteTime[size_t(k)], stamps[k]) << k;
  }
  EXPECT_FLOAT_EQ(s.minuteValue[1][0], 11);
  EXPECT_FLOAT_EQ(s.minuteValue[1][1], 0);   // slot 1 has no row at that index
  AggregateHourly(s);
  EXPECT_EQ(s.minuteHours.count, 1);  // time did not go back: one hour
}

// --- points ----------------------------------------------------------------

TEST(HistoryPointsTest, ShownCountsAndStoredColumns) {
  EXPECT_EQ(ShownPointNames(PointTable::Motor).size(), 52u);
  EXPECT_EQ(ShownPointNames(PointTable::MeterInput).size(), 28u);
  EXPECT_EQ(ShownPointNames(PointTable::MeterFeeder).size(), 47u);
  EXPECT_EQ(ShownPointNames(PointTable::Input7240).size(), 68u);
  EXPECT_EQ(ShownPointNames(PointTable::Feeder7240).size(), 45u);
  EXPECT_EQ(PositionOfPoint(PointTable::MeterInput, "tot ave(ll)"), 41);
  EXPECT_EQ(PositionOfPoint(PointTable::MeterFeeder, "Spare"), -1);
  // Where the logger puts what the tables name elsewhere.
  struct Case {
    PointTable table;
    const char* name;
    int stored;
  } cases[] = {
      {PointTable::Motor, "Freq", 14},          {PointTable::Motor, "KDW Alarm", 20},
      {PointTable::Motor, "Gain", 25},          {PointTable::Motor, "harmonsel index", 60},
      {PointTable::Motor, "OnLine", 99},        {PointTable::Input7240, "KVARh sum", 85},
      {PointTable::Input7240, "KVARh this Month", 86}, {PointTable::Input7240, "KVAh sum", 88},
      {PointTable::MeterFeeder, "Tot W", 2},
  };
  for (const Case& c : cases)
    EXPECT_EQ(StoredPointOf(c.table, PositionOfPoint(c.table, c.name)), c.stored) << c.name;
}

}  // namespace
