#include "datafiles/trend_month_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/device_list.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/history_samples.h"
#include "datafiles/trend_log_thread.h"
#include "platform/clock.h"
#include "tests/datafiles/test_util.h"
#include "tests/datafiles/trend_test_fixture.h"

namespace {

using namespace trendtest;
using kdwtest::ChangeDir;
using kdwtest::ReadFile;
using kdwtest::WriteFile;
using TrendMonthWriterTest = TrendFixture;

TEST_F(TrendMonthWriterTest, TicksAppendToTheMonthFileAndANewMonthStartsAFile) {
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
TEST_F(TrendMonthWriterTest, AMonthRemovedOrReplacedBetweenMinutesGetsTheNextMinute) {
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

TEST_F(TrendMonthWriterTest, FileThatIsNoDatabaseIsReportedAndLeftAlone) {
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

TEST_F(TrendMonthWriterTest, LockedDatabaseShowsTheMessageOnceAndTheNextMinuteLogs) {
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

// Two programs logging the same device into one folder make its month file
// at the same moment: both minutes are kept, and neither reports a failure.
TEST_F(TrendMonthWriterTest, TwoProgramsMakingOneMonthAtOnceBothKeepTheirMinute) {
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

TEST_F(TrendMonthWriterTest, KillingTheProgramMidWriteKeepsEveryEarlierMinute) {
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
TEST_F(TrendMonthWriterTest, AMonthIsThereOnlyWholeWhereverItsMakerIsKilled) {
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

}  // namespace
