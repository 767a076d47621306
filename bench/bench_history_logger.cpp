// The historical trend Search against the minute logger writing the same
// month file: a whole month (31 days) of a 54-feeder 7460 logged every minute
// (55 rows a minute, 2,455,200 rows), a 10-point Search with a logger tick 50 ms
// into it and then every second of it.
//
// Reported: the longest logger tick during the Search next to a tick alone,
// the Search's own time next to the sqlite3 program running the same ten
// statements on the same file, and how long a cancelled Search takes to end.
//
// The month file is made once by the real logger and kept under the build
// folder (bench-data/history54/month/2403.db); each run works on a fresh copy
// of it (bench-data/history54/run/Trend/01/2403.db), since the ticks add rows.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "bench/trend_month.h"
#include "datafiles/history_samples.h"

namespace {

using namespace kdw::history;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const fs::path kRoot = fs::path(KDW_BINARY_DIR) / "bench-data" / "history54";
const fs::path kMonth = kRoot / "month" / "2403.db";
const fs::path kRun = kRoot / "run";
constexpr const char* kRunFile = "./Trend/01/2403.db";

constexpr int64_t kMarch1 = 1709251200;  // 1 March 2024 00:00 UTC
constexpr int kMinutes = 31 * 1440;
constexpr int kFeeders = 54;

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Makes the month with the minute logger unless it is there, then copies it
// to the run folder.
void PrepareRunFile() {
  kdw::bench::SetUpLoggedMeter(kFeeders);
  if (!fs::exists(kMonth)) {
    const fs::path make = kRoot / "make";
    fs::remove_all(make);
    fs::create_directories(make / "Trend");
    fs::current_path(make);
    kdw::bench::LogMinutes(kMarch1, kMinutes, kFeeders, false);
    fs::create_directories(kMonth.parent_path());
    fs::rename(make / "Trend" / "01" / "2403.db", kMonth);
    fs::current_path(kRoot);
    fs::remove_all(make);
  }
  fs::remove_all(kRun);
  fs::create_directories(kRun / "Trend" / "01");
  fs::copy_file(kMonth, kRun / "Trend" / "01" / "2403.db");
  fs::current_path(kRun);
}

HistoryPointSelection TenPoints() {
  HistoryPointSelection s;
  s.count = 10;
  s.feeder = {0, 0, 1, 1, 10, 20, 30, 40, 50, 54};
  s.column = {41, 40, 1, 2, 2, 1, 20, 2, 1, 2};
  return s;
}

HistoryPeriod March() {
  HistoryPeriod p;
  p.startYear = 2024, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2024, p.endMonth = 4, p.endDay = 1;
  return p;
}

// The logger's next minute: ticks after the month's last one, still in March
// (31 March 23:59, seconds counting up), so they land in the same file.
int64_t g_tickTime = kMarch1 + 60 * int64_t(kMinutes - 1);

double Tick(int minute) {
  kdw::bench::SetMeterValues(m_ORVA_Memory[0], minute, kFeeders, false);
  const auto t0 = Clock::now();
  WriteTrendRecords(0, g_tickTime);
  g_tickTime = std::min(g_tickTime + 1, kMarch1 + 60 * int64_t(kMinutes) - 1);
  return Ms(Clock::now() - t0);
}

double Median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// The sqlite3 program runs the Search's ten statements on the same file.
double RunSqlite3() {
  const HistoryPointSelection s = TenPoints();
  const HistoryPeriod p = March();
  std::vector<std::string> statements;
  for (int j = 0; j < s.count; ++j)
    statements.push_back(MonthQuery(MonthPart::First, TimeLiteral(p.startDay, 0, 0, 0), "",
                                    s.feeder[size_t(j)], s.column[size_t(j)]));
  return kdw::bench::Sqlite3Ms(kRunFile, statements);
}

void BM_SearchWithLoggerTicks(benchmark::State& state) {
  PrepareRunFile();
  const HistoryPointSelection s = TenPoints();
  const HistoryPeriod p = March();
  const PeriodPlan plan = PlanHistoryPeriod(p);
  // A few ticks alone first (the first one opens the copied file).
  std::vector<double> alone;
  for (int i = 0; i < 20; ++i) alone.push_back(Tick(i));
  alone.erase(alone.begin());
  double longestDuring = 0, searchMs = 0, sqliteMs = 0;
  int ticksDuring = 0, rows = 0;
  for (auto _ : state) {
    HistorySampleStore store;
    std::atomic<bool> done{false};
    const auto t0 = Clock::now();
    std::thread search([&] {
      SearchHistory(0, s, p, plan, store);
      done = true;
    });
    int k = 0;
    while (!done) {
      const auto next = t0 + std::chrono::milliseconds(50 + 1000 * k);
      while (!done && Clock::now() < next) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      if (done) break;
      longestDuring = std::max(longestDuring, Tick(k));
      ++ticksDuring;
      ++k;
    }
    search.join();
    const double e = Ms(Clock::now() - t0);
    state.SetIterationTime(e / 1000);
    searchMs += e;
    rows = store.maxRows;
    if (!store.skipped.empty()) state.SkipWithError(store.skipped[0].error.c_str());
    sqliteMs += RunSqlite3();
  }
  const double n = double(state.iterations());
  state.counters["rows"] = rows;
  state.counters["tick_alone_median_ms"] = Median(alone);
  state.counters["tick_alone_max_ms"] = *std::max_element(alone.begin(), alone.end());
  state.counters["ticks_during"] = ticksDuring;
  state.counters["tick_during_max_ms"] = longestDuring;
  state.counters["search_ms"] = searchMs / n;
  state.counters["sqlite3_ms"] = sqliteMs / n;
  state.counters["ratio"] = searchMs / sqliteMs;
}
BENCHMARK(BM_SearchWithLoggerTicks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);

// From the cancel to the end of the Search's thread, the cancel 300 ms into
// the read.
void BM_CancelledSearchEnds(benchmark::State& state) {
  PrepareRunFile();
  const HistoryPointSelection s = TenPoints();
  const HistoryPeriod p = March();
  const PeriodPlan plan = PlanHistoryPeriod(p);
  double longest = 0;
  for (auto _ : state) {
    HistorySampleStore store;
    HistoryProgress progress;
    std::thread search([&] { SearchHistory(0, s, p, plan, store, {}, &progress); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const auto t0 = Clock::now();
    progress.cancel = true;
    search.join();
    const double e = Ms(Clock::now() - t0);
    state.SetIterationTime(e / 1000);
    longest = std::max(longest, e);
    if (!store.cancelled) state.SkipWithError("the Search was not cancelled");
  }
  state.counters["cancel_max_ms"] = longest;
}
BENCHMARK(BM_CancelledSearchEnds)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace

BENCHMARK_MAIN();
