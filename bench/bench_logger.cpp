// The minute trend logger for 100 meters of 54 feeders each: 100 files,
// 5,500 rows a minute. Each figure stands beside its yardsticks, measured in
// the same run on files of their own:
//   - "landed": the logger as it was with the write-ahead log, every file
//     opened, switched, written and closed (checkpointed) every minute on the
//     window's thread;
//   - "pre_wal": the logger before the write-ahead log (rollback journal,
//     synchronous writes off, opened and closed every minute);
//   - "bare": a bare SQLite loop doing the writer's work the writer's way:
//     the same rows, built inside its timing from the tick's copy, through
//     connections kept open in write-ahead-log mode, syncs off, the writer's
//     page cache and prepared BEGIN, COMMIT and insert; the logger's tick
//     beside it (tick_per_bare) is what the logger costs beyond SQLite.
// Goals: the window's thread waits at most 16 ms for the logger in any
// minute, and its copy of the 100 meters' registers takes under 1 ms; the
// logger's own cost per tick is no more than pre_wal's.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/wait.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <array>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_log_thread.h"
#include "platform/clock.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kDevices = 100;
constexpr int kFeeders = 54;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}
double Max(const std::vector<double>& v) { return v.empty() ? 0 : *std::max_element(v.begin(), v.end()); }

class StepClock : public kdw::ClockSource {
 public:
  std::atomic<int64_t> now{1804230181};  // 5 March 2027
  uint32_t Tick() override { return 0; }
  int64_t Now() override { return now.load(); }
  void Sleep(int) override {}
};

struct Setup {
  fs::path dir;
  fs::path old;
  StepClock clock;

  Setup() {
    setenv("TZ", "UTC0", 1);
    tzset();
    std::string pattern = (fs::temp_directory_path() / "kdw_bench_XXXXXX").string();
    dir = mkdtemp(pattern.data());
    old = fs::current_path();
    for (const char* sub : {"logger", "landed", "pre_wal", "bare", "small_cache", "default_cache"}) fs::create_directories(dir / sub / "Trend");
    fs::current_path(dir / "logger");
    kdw::SetClockSource(&clock);
    Devices().Reset();
    Devices().DeviceCount = kDevices;
    std::mt19937 gen(1);
    for (int d = 0; d < kDevices; ++d) {
      Devices().Rows[d].DeviceType = 2;  // 7460
      Devices().Rows[d].TrendFlag = 1;
      Frame().FeederCount[d] = kFeeders;
      DeviceLinkState[d] = 1;
      // As the device sent them: the rows are online.
      std::vector<uint16_t> words(9000);
      for (uint16_t& w : words) w = uint16_t(gen());
      m_ORVA_Memory[d].CopyInReply(0, words.data(), int(words.size()));
    }
  }
  ~Setup() {
    kdw::SetClockSource(nullptr);
    fs::current_path(old);
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  std::string Folder(const char* sub) const { return (dir / sub).string(); }
};

// The logger of the earlier trees, one device: opened, written and closed
// within the call, on the calling thread. `writeAheadLog`: the landed tree
// (switched to the write-ahead log before synchronous writes go off, every
// minute); else the tree before it.
void EarlierWriteTrendRecords(const std::string& folder, int device, int64_t time, bool writeAheadLog) {
  char sub[32];
  std::snprintf(sub, sizeof sub, "/Trend/%02d", device + 1);
  ::mkdir((folder + sub).c_str(), 0777);
  kdw::LocalTime lt;
  kdw::ToLocalTime(time, lt);
  const int trendTime = kdw::TrendTimeOf(lt.day, lt.hour, lt.minute, lt.second);
  const std::string file = folder + kdw::TrendFilePath(device, lt.year, lt.month).substr(1);
  SqliteDb db;
  db.OpenDatabase(file);
  if (writeAheadLog) db.UseWriteAheadLog();
  db.RunSqlQuery("PRAGMA synchronous = '0'");
  if (!db.TrendTableExists()) db.CreateTrendTable();
  db.RunSqlQuery("BEGIN IMMEDIATE TRANSACTION");
  {
    std::unique_ptr<SqliteStatement> insert = db.PrepareRepeated(kdw::TrendInsertTemplate());
    kdw::ForEachTrendRow(device, trendTime, [&insert](const kdw::TrendRow& row) {
      const std::string timeText = std::to_string(row.time);
      const std::string feederText = std::to_string(row.feeder);
      insert->BindText(1, timeText);
      insert->BindText(2, feederText);
      for (int c = 0; c < 100; ++c) insert->BindText(3 + c, row.data[size_t(c)]);
      insert->Run();
    });
  }
  db.RunSqlQuery("END TRANSACTION");
  db.CloseDatabase();
}

double EarlierTick(const std::string& folder, int64_t time, bool writeAheadLog) {
  const auto t0 = Clock::now();
  for (int d = 0; d < Devices().DeviceCount; ++d) EarlierWriteTrendRecords(folder, d, time, writeAheadLog);
  return Ms(Clock::now() - t0);
}

// The bare loop: what the writer does of a tick, without the rest of the
// logger. Connections kept open per month with the writer's page cache
// (TrendWriter::kPageCacheKb), write-ahead log, syncs off; prepared BEGIN,
// COMMIT and insert; the rows built from the tick's copy of the registers
// inside the timing, one by one, as the writer builds them. The copy itself
// is taken before the clock starts, as the logger's own time leaves out the
// window's copy.
class BareInserts {
 public:
  explicit BareInserts(std::string folder) : folder_(std::move(folder)) {}
  double Tick(int64_t time) {
    kdw::TakeTrendTick(time, tick_);
    std::string timeText, feederText;
    const auto t0 = Clock::now();
    for (const kdw::TrendDeviceSnapshot& device : tick_.devices) {
      const int d = device.device;
      Month& m = months_[size_t(d)];
      const std::string file = folder_ + kdw::TrendFilePath(d, tick_.year, tick_.month).substr(1);
      if (m.file != file) {
        m.Close();
        m.db = std::make_unique<SqliteDb>();
        char sub[32];
        std::snprintf(sub, sizeof sub, "/Trend/%02d", d + 1);
        ::mkdir((folder_ + sub).c_str(), 0777);
        m.db->OpenDatabase(file);
        m.db->RunSqlQuery("PRAGMA cache_size = -" + std::to_string(kdw::TrendWriter::kPageCacheKb));
        m.db->RunSqlQuery("PRAGMA synchronous = '0'");
        m.db->RunSqlQuery("PRAGMA wal_autocheckpoint = " + std::to_string(1000 + 10 * d));
        m.db->RunSqlQuery("PRAGMA journal_mode = WAL");
        m.db->CreateTrendTable();
        m.begin = m.db->PrepareRepeated("BEGIN IMMEDIATE TRANSACTION");
        m.commit = m.db->PrepareRepeated("END TRANSACTION");
        m.insert = m.db->PrepareRepeated(kdw::TrendInsertTemplate());
        m.file = file;
      }
      m.begin->Run();
      SqliteStatement& insert = *m.insert;
      kdw::ForEachTrendRow(device, tick_.trendTime, [&](const kdw::TrendRow& row) {
        timeText = std::to_string(row.time);
        feederText = std::to_string(row.feeder);
        insert.BindText(1, timeText);
        insert.BindText(2, feederText);
        for (int c = 0; c < 100; ++c) insert.BindText(3 + c, row.data[size_t(c)]);
        insert.Run();
      });
      m.commit->Run();
    }
    return Ms(Clock::now() - t0);
  }

 private:
  struct Month {
    std::string file;
    std::unique_ptr<SqliteDb> db;
    std::unique_ptr<SqliteStatement> begin, commit, insert;
    void Close() {
      begin.reset();
      commit.reset();
      insert.reset();
      db.reset();
    }
    ~Month() { Close(); }
  };
  std::string folder_;
  kdw::TrendTick tick_;
  std::array<Month, kDevices> months_;
};

// A yardstick's tick on a thread of its own, as the logger's tick runs on
// its thread: both start on a processor that did something else meanwhile.
double OnItsOwnThread(const std::function<double()>& tick) {
  double ms = 0;
  std::thread t([&] { ms = tick(); });
  t.join();
  return ms;
}

// The logger: the window's thread takes the tick and hands it over (timed:
// the window's wait); the logger's thread writes it (its own cost).
struct LoggerTick {
  double windowMs = 0;
  double windowCpuMs = 0;  // of it, the window's thread on a processor
  double writeMs = 0;
};
double ThreadCpuMs() {
  timespec ts;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}
LoggerTick NewTick(kdw::TrendLogThread& logger) {
  LoggerTick t;
  const double cpu0 = ThreadCpuMs();
  const auto t0 = Clock::now();
  kdw::SubmitTrendsForAllDevices(logger);
  t.windowMs = Ms(Clock::now() - t0);
  t.windowCpuMs = ThreadCpuMs() - cpu0;
  if (!logger.WaitIdle(600000)) std::fprintf(stderr, "the logger did not finish\n");
  t.writeMs = logger.LastTickMs();
  for (const std::string& f : logger.TakeFailures()) std::fprintf(stderr, "%s\n", f.c_str());
  return t;
}

// Steady minutes: the month files exist; every tick appends 5,500 rows. The
// variants take turns, so a busy machine weighs on each alike.
void BM_SteadyTick(benchmark::State& state) {
  Setup setup;
  kdw::TrendLogThread logger;
  BareInserts bare(setup.Folder("bare"));
  // The month's files are made first.
  NewTick(logger);
  EarlierTick(setup.Folder("landed"), setup.clock.now, true);
  EarlierTick(setup.Folder("pre_wal"), setup.clock.now, false);
  bare.Tick(setup.clock.now);
  std::vector<double> window, windowCpu, write, landed, preWal, bareMs, ratio, bareRatio;
  int n = 0;
  for (auto _ : state) {
    setup.clock.now += 60;
    // The logger and its yardsticks take turns at going first.
    double pre = 0, bareTick = 0;
    auto yardsticks = [&] {
      pre = OnItsOwnThread([&] { return EarlierTick(setup.Folder("pre_wal"), setup.clock.now, false); });
      bareTick = OnItsOwnThread([&] { return bare.Tick(setup.clock.now); });
    };
    if (n % 2) yardsticks();
    const LoggerTick t = NewTick(logger);
    if (n++ % 2 == 0) yardsticks();
    window.push_back(t.windowMs);
    windowCpu.push_back(t.windowCpuMs);
    write.push_back(t.writeMs);
    preWal.push_back(pre);
    ratio.push_back(t.writeMs / pre);
    bareMs.push_back(bareTick);
    bareRatio.push_back(t.writeMs / bareTick);
    landed.push_back(OnItsOwnThread([&] { return EarlierTick(setup.Folder("landed"), setup.clock.now, true); }));
    state.SetIterationTime(t.writeMs / 1000);
  }
  state.counters["window_wait_ms"] = Median(window);
  state.counters["window_wait_max_ms"] = Max(window);
  state.counters["window_cpu_max_ms"] = Max(windowCpu);
  state.counters["window_wait_goal_ms"] = 16;
  state.counters["landed_window_wait_ms"] = Median(landed);  // it ran on the window's thread
  state.counters["tick_ms"] = Median(write);
  state.counters["tick_max_ms"] = Max(write);
  state.counters["pre_wal_tick_ms"] = Median(preWal);
  state.counters["landed_tick_ms"] = Median(landed);
  state.counters["bare_tick_ms"] = Median(bareMs);
  state.counters["tick_per_pre_wal"] = Median(ratio);  // of the pairs, the median
  state.counters["tick_per_bare"] = Median(bareRatio);
}
BENCHMARK(BM_SteadyTick)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(30);

// The writer alone, without the hand-over to its thread, taking turns with
// the logger before the write-ahead log on the same minutes.
void BM_SteadyWriterBesidePreWal(benchmark::State& state) {
  Setup setup;
  kdw::TrendWriter writer;
  kdw::TrendTick tick = kdw::TakeTrendTick(setup.clock.now);
  writer.WriteTick(tick);
  EarlierTick(setup.Folder("pre_wal"), setup.clock.now, false);
  std::vector<double> write, preWal, ratio;
  for (auto _ : state) {
    setup.clock.now += 60;
    kdw::TakeTrendTick(setup.clock.now, tick);
    const auto t0 = Clock::now();
    writer.WriteTick(tick);
    write.push_back(Ms(Clock::now() - t0));
    preWal.push_back(EarlierTick(setup.Folder("pre_wal"), setup.clock.now, false));
    ratio.push_back(write.back() / preWal.back());
    state.SetIterationTime(write.back() / 1000);
  }
  state.counters["tick_ms"] = Median(write);
  state.counters["pre_wal_tick_ms"] = Median(preWal);
  state.counters["tick_per_pre_wal"] = Median(ratio);
}
BENCHMARK(BM_SteadyWriterBesidePreWal)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(40);

// The first tick of a month: 100 files and their tables are made as well.
void BM_FirstTickOfAMonth(benchmark::State& state) {
  Setup setup;
  kdw::TrendLogThread logger;
  BareInserts bare(setup.Folder("bare"));
  std::vector<double> window, windowCpu, write, landed, preWal, bareMs;
  for (auto _ : state) {
    setup.clock.now += 86400LL * 32;  // a new month file every time
    const LoggerTick t = NewTick(logger);
    window.push_back(t.windowMs);
    windowCpu.push_back(t.windowCpuMs);
    write.push_back(t.writeMs);
    landed.push_back(OnItsOwnThread([&] { return EarlierTick(setup.Folder("landed"), setup.clock.now, true); }));
    preWal.push_back(OnItsOwnThread([&] { return EarlierTick(setup.Folder("pre_wal"), setup.clock.now, false); }));
    bareMs.push_back(OnItsOwnThread([&] { return bare.Tick(setup.clock.now); }));
    state.SetIterationTime(t.writeMs / 1000);
  }
  state.counters["window_wait_max_ms"] = Max(window);
  state.counters["window_cpu_max_ms"] = Max(windowCpu);
  state.counters["first_tick_ms"] = Median(write);
  state.counters["first_tick_max_ms"] = Max(write);
  state.counters["pre_wal_first_tick_ms"] = Median(preWal);
  state.counters["landed_first_tick_ms"] = Median(landed);
  state.counters["bare_first_tick_ms"] = Median(bareMs);
  state.counters["first_per_pre_wal"] = Median(write) / Median(preWal);
  state.counters["first_per_bare"] = Median(write) / Median(bareMs);
}
BENCHMARK(BM_FirstTickOfAMonth)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// The window's wait when the logger is still busy with the minute before
// (the next minute handed over while it writes): the hand-over never waits
// for the writing.
void BM_WindowWaitWhileTheLoggerWrites(benchmark::State& state) {
  Setup setup;
  kdw::TrendLogThread logger;
  NewTick(logger);
  std::vector<double> window;
  for (auto _ : state) {
    setup.clock.now += 60;
    kdw::SubmitTrendsForAllDevices(logger);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));  // writing by now
    setup.clock.now += 60;
    const auto t0 = Clock::now();
    kdw::SubmitTrendsForAllDevices(logger);
    window.push_back(Ms(Clock::now() - t0));
    state.SetIterationTime(window.back() / 1000);
    logger.WaitIdle(600000);
  }
  state.counters["window_wait_max_ms"] = Max(window);
  state.counters["window_wait_goal_ms"] = 16;
}
BENCHMARK(BM_WindowWaitWhileTheLoggerWrites)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

// The window's copy alone: the tick of 100 meters taken from their register
// images, on a quiet machine and while a worker stores replies into the
// images back to back (the copy then reads again or waits for a reply).
void BM_WindowCopy(benchmark::State& state) {
  Setup setup;
  kdw::TrendTick tick;
  kdw::TakeTrendTick(setup.clock.now, tick);
  std::vector<double> quiet, busy, earlier;
  std::atomic<bool> stop{false};
  // The copy as the earlier trees made it: word by word, no sequence check.
  std::vector<std::vector<uint16_t>> words(kDevices);
  auto earlierCopy = [&] {
    for (int d = 0; d < kDevices; ++d) {
      const RegisterImage& image = m_ORVA_Memory[d];
      std::vector<uint16_t>& w = words[size_t(d)];
      w.assign(size_t(8000 + 18 * kFeeders), 0);
      const int ranges[4][2] = {{0, 63}, {2364, 2388}, {2420, 2420 + 64 * kFeeders}, {8000, 8000 + 18 * kFeeders}};
      for (const auto& r : ranges)
        for (int reg = r[0]; reg < r[1]; ++reg) w[size_t(reg)] = image.Get(reg);
    }
  };
  std::atomic<long> replies{0};
  for (auto _ : state) {
    auto t0 = Clock::now();
    kdw::TakeTrendTick(setup.clock.now, tick);
    quiet.push_back(Ms(Clock::now() - t0));
    t0 = Clock::now();
    earlierCopy();
    earlier.push_back(Ms(Clock::now() - t0));
    std::thread worker([&] {
      std::array<uint16_t, 125> reply{};
      for (uint16_t k = 0; !stop.load(std::memory_order_relaxed); ++k) {
        reply.fill(k);
        // Feeder blocks of every meter, one reply after another.
        const int d = k % kDevices;
        m_ORVA_Memory[d].CopyInReply(2420 + 125 * (k % 28), reply.data(), int(reply.size()));
        replies.fetch_add(1, std::memory_order_relaxed);
      }
    });
    while (replies.load() == 0) std::this_thread::yield();
    t0 = Clock::now();
    kdw::TakeTrendTick(setup.clock.now, tick);
    busy.push_back(Ms(Clock::now() - t0));
    stop = true;
    worker.join();
    stop = false;
    state.SetIterationTime(quiet.back() / 1000);
  }
  state.counters["window_copy_ms"] = Median(quiet);
  state.counters["window_copy_max_ms"] = Max(quiet);
  state.counters["earlier_copy_ms"] = Median(earlier);  // the words alone, no tick
  state.counters["window_copy_worker_ms"] = Median(busy);
  state.counters["window_copy_worker_max_ms"] = Max(busy);
  state.counters["window_copy_goal_ms"] = 1;
}
BENCHMARK(BM_WindowCopy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The sqlite3 program reading a month (no busy timeout of its own, as an
// operator's tool would) while the minutes are written back to back: the
// share of its reads that fail with "database is locked", beside the landed
// logger's share in the same run.
struct ReaderShare {
  int reads = 0;
  double lockedPct = 0;
};
ReaderShare LockedShare(const std::string& file, const std::function<void()>& tick, double seconds) {
  std::atomic<bool> stop{false};
  std::thread ticks([&] {
    while (!stop) tick();
  });
  int reads = 0, locked = 0;
  const auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    const std::string cmd = "sqlite3 " + file + " 'select count(*) from orva' 2>&1 >/dev/null | grep -c locked";
    FILE* p = ::popen(cmd.c_str(), "r");
    int n = 0;
    if (p) {
      if (std::fscanf(p, "%d", &n) != 1) n = 0;
      ::pclose(p);
    }
    ++reads;
    if (n > 0) ++locked;
  }
  stop = true;
  ticks.join();
  return {reads, reads ? 100.0 * locked / reads : 0};
}

// One logged meter, its minutes written one after another, so the reads
// meet them.
void BM_OutsideReaderLockedShare(benchmark::State& state) {
  Setup setup;
  Devices().DeviceCount = 1;
  kdw::TrendLogThread logger;
  NewTick(logger);
  EarlierTick(setup.Folder("landed"), setup.clock.now, true);
  ReaderShare share, landedShare;
  for (auto _ : state) {
    // The tick times stay within the month.
    std::atomic<int64_t> t{setup.clock.now.load()};
    share = LockedShare(setup.Folder("logger") + "/Trend/01/2703.db",
                        [&] {
                          setup.clock.now = std::min<int64_t>(setup.clock.now + 1, 1806537599);
                          NewTick(logger);
                        },
                        8);
    landedShare = LockedShare(setup.Folder("landed") + "/Trend/01/2703.db",
                              [&] {
                                t = std::min<int64_t>(t + 1, 1806537599);
                                EarlierTick(setup.Folder("landed"), t, true);
                              },
                              8);
  }
  state.counters["reads"] = share.reads;
  state.counters["locked_pct"] = share.lockedPct;
  state.counters["landed_reads"] = landedShare.reads;
  state.counters["landed_locked_pct"] = landedShare.lockedPct;
}
BENCHMARK(BM_OutsideReaderLockedShare)->Unit(benchmark::kMillisecond)->Iterations(1);

// The page cache of the open months: the writer's own (TrendWriter::
// kPageCacheKb) beside SQLite's default (about 2 MB), which the logger kept
// before. Two writers in the same run, each into its own folder, take turns
// at the same minutes; the memory is measured in a child process of its own
// for each, after an hour of minutes: SQLite's heap and the resident set,
// per open month. Goals: at most 0.3 MB per open month; the steady tick and
// the month's first tick no slower than 1.1x the default cache's.
int64_t ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

struct MonthMemory {
  double heapMb = 0, residentMb = 0;  // per open month
};

// In a child: an hour of minutes of the 100 meters through a writer with
// the given cache; the growth per open month.
MonthMemory MemoryPerOpenMonth(Setup& setup, int cacheKb, const char* sub) {
  int out[2];
  if (::pipe(out) != 0) return {};
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(out[0]);
    kdw::TrendWriter writer;
    writer.SetPageCacheKb(cacheKb);
    kdw::TrendTick tick = kdw::TakeTrendTick(setup.clock.now);
    tick.folder = setup.Folder(sub);
    const int64_t heap0 = sqlite3_memory_used();
    const int64_t resident0 = ResidentKb();
    for (int m = 0; m < 60; ++m) {
      kdw::TakeTrendTick(setup.clock.now + 60 * m, tick);
      tick.folder = setup.Folder(sub);
      writer.WriteTick(tick);
    }
    MonthMemory r;
    r.heapMb = double(sqlite3_memory_used() - heap0) / kDevices / 1e6;
    r.residentMb = double(ResidentKb() - resident0) / kDevices / 1e3;
    (void)!::write(out[1], &r, sizeof r);
    ::_exit(0);
  }
  ::close(out[1]);
  MonthMemory r;
  if (child < 0 || ::read(out[0], &r, sizeof r) != ssize_t(sizeof r)) r = {};
  ::close(out[0]);
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  return r;
}

void BM_PageCacheOfOpenMonths(benchmark::State& state) {
  Setup setup;
  // Measured first, so that neither child finds a heap the timed writers
  // grew and let go.
  const MonthMemory mine = MemoryPerOpenMonth(setup, kdw::TrendWriter::kPageCacheKb, "small_cache");
  const MonthMemory before = MemoryPerOpenMonth(setup, 0, "default_cache");
  kdw::TrendWriter small, today;
  today.SetPageCacheKb(0);
  kdw::TrendTick tick, todayTick;
  // Writes one minute with both, in turn; their times.
  int n = 0;
  auto both = [&](int64_t time, double& smallMs, double& todayMs) {
    kdw::TakeTrendTick(time, tick);
    tick.folder = setup.Folder("small_cache");
    todayTick = tick;
    todayTick.folder = setup.Folder("default_cache");
    auto timed = [](kdw::TrendWriter& w, const kdw::TrendTick& t) {
      const auto t0 = Clock::now();
      w.WriteTick(t);
      return Ms(Clock::now() - t0);
    };
    if (n++ % 2) {
      smallMs = timed(small, tick);
      todayMs = timed(today, todayTick);
    } else {
      todayMs = timed(today, todayTick);
      smallMs = timed(small, tick);
    }
  };
  std::vector<double> steady, steadyToday, steadyRatio, first, firstToday;
  double a = 0, b = 0;
  for (auto _ : state) {
    // A new month: its first tick, then half an hour of steady ticks.
    setup.clock.now += 86400LL * 32;
    both(setup.clock.now, a, b);
    first.push_back(a);
    firstToday.push_back(b);
    for (int m = 1; m <= 30; ++m) {
      both(setup.clock.now + 60 * m, a, b);
      if (m <= 5) continue;  // the cache of the new month fills first
      steady.push_back(a);
      steadyToday.push_back(b);
      steadyRatio.push_back(a / b);
    }
    state.SetIterationTime(first.back() / 1000);
  }
  state.counters["cache_kb"] = kdw::TrendWriter::kPageCacheKb;
  state.counters["heap_mb_per_month"] = mine.heapMb;
  state.counters["rss_mb_per_month"] = mine.residentMb;
  state.counters["default_heap_mb_per_month"] = before.heapMb;
  state.counters["default_rss_mb_per_month"] = before.residentMb;
  state.counters["goal_mb_per_month"] = 0.3;
  state.counters["tick_ms"] = Median(steady);
  state.counters["default_tick_ms"] = Median(steadyToday);
  state.counters["tick_per_default"] = Median(steadyRatio);
  state.counters["first_tick_ms"] = Median(first);
  state.counters["default_first_tick_ms"] = Median(firstToday);
  state.counters["first_per_default"] = Median(first) / Median(firstToday);
  state.counters["goal_ratio"] = 1.1;
}
BENCHMARK(BM_PageCacheOfOpenMonths)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

// Building the rows alone (no database), for one meter.
void BM_BuildRowsOneMeter(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    size_t bytes = 0;
    kdw::ForEachTrendRow(0, 5070301, [&bytes](const kdw::TrendRow& row) { bytes += row.data[0].size(); });
    benchmark::DoNotOptimize(bytes);
  }
}
BENCHMARK(BM_BuildRowsOneMeter)->Unit(benchmark::kMicrosecond);

}  // namespace


BENCHMARK_MAIN();
