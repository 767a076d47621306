// The historical trend viewer's Search: 10 points over one month of a
// 3-feeder 7460 logged every minute by the minute logger (30 days, 4 rows a
// minute: 172,800 rows), against the same ten queries run by the sqlite3
// command-line program on the same file in the same run.
//
// The month file is made once by the real logger (WriteTrendRecords once per
// minute) and kept under the build folder (bench-data/history/Trend/01/2403.db),
// so that later runs, and a picture of the viewer, reuse it.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>

#include <QApplication>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/document.h"
#include "bench/trend_month.h"
#include "controls/chart/chart_control.h"
#include "datafiles/history_samples.h"
#include "views/trend/dlg_wave_form_zhv_history.h"

namespace {

using namespace kdw::history;
namespace fs = std::filesystem;

const fs::path kFolder = fs::path(KDW_BINARY_DIR) / "bench-data" / "history";
const char* kMonthFile = "./Trend/01/2403.db";

// 1 March 2024 00:00 UTC.
constexpr int64_t kMarch1 = 1709251200;
constexpr int kMinutes = 30 * 1440;

// Makes the month file with the minute logger unless it is there already.
void EnsureMonthFile() {
  fs::create_directories(kFolder);
  fs::current_path(kFolder);
  setenv("TZ", "UTC0", 1);
  tzset();
  if (fs::exists(kMonthFile)) return;
  fs::create_directories("Trend");
  kdw::bench::SetUpLoggedMeter(3);
  kdw::bench::LogMinutes(kMarch1, kMinutes, 3, true);
}

// Input Tot Ave(LL) and Tot Ave(LN); per feeder Tot Current, Tot W, R V.
HistoryPointSelection TenPoints() {
  HistoryPointSelection s;
  s.count = 10;
  s.feeder = {0, 0, 1, 1, 1, 2, 2, 2, 3, 3};
  s.column = {41, 40, 1, 2, 20, 1, 2, 20, 1, 2};
  return s;
}

HistoryPeriod March() {
  HistoryPeriod p;
  p.startYear = 2024, p.startMonth = 3, p.startDay = 1;
  p.endYear = 2024, p.endMonth = 3, p.endDay = 31;
  return p;
}

// The sqlite3 program runs the ten statements on the file. Returns seconds.
double RunSqlite3() {
  const HistoryPointSelection s = TenPoints();
  const HistoryPeriod p = March();
  const std::string start = TimeLiteral(p.startDay, 0, 0, 0), end = TimeLiteral(p.endDay, 0, 0, 0);
  std::vector<std::string> statements;
  for (int j = 0; j < s.count; ++j)
    statements.push_back(MonthQuery(MonthPart::Only, start, end, s.feeder[size_t(j)], s.column[size_t(j)]));
  return kdw::bench::Sqlite3Ms(kMonthFile, statements) / 1000;
}

void BM_HistorySearchVsSqlite3(benchmark::State& state) {
  EnsureMonthFile();
  const HistoryPointSelection s = TenPoints();
  const HistoryPeriod p = March();
  const PeriodPlan plan = PlanHistoryPeriod(p);
  HistorySampleStore store;
  double ours = 0, cli = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    SearchHistory(0, s, p, plan, store);
    const double e = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(e);
    ours += e;
    cli += RunSqlite3();
  }
  const double n = double(state.iterations());
  state.counters["rows"] = store.maxRows;
  state.counters["search_ms"] = 1000 * ours / n;
  state.counters["sqlite3_ms"] = 1000 * cli / n;
  state.counters["ratio"] = ours / cli;
  state.counters["store_MB"] = double(store.MemoryBytes()) / 1e6;
}
BENCHMARK(BM_HistorySearchVsSqlite3)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

long ResidentKb() {
  std::ifstream in("/proc/self/status");
  std::string key;
  while (in >> key) {
    if (key == "VmRSS:") {
      long kb = 0;
      in >> kb;
      return kb;
    }
    in.ignore(1 << 12, '\n');
  }
  return 0;
}

// The view itself: Search on its thread, then the per-row plot; its memory
// (samples and chart data) after the Search.
void BM_HistoryViewSearchAndPlot(benchmark::State& state) {
  EnsureMonthFile();
  static int argc = 1;
  static char name[] = "bench_history";
  static char* argv[] = {name, nullptr};
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  static QApplication app(argc, argv);
  Devices().Reset();
  Devices().DeviceCount = 1;
  Devices().Rows[0].DeviceType = 2;
  Frame().SelectedDevice = 0;
  const long before = ResidentKb();
  auto* view = new CDlgWaveFormZHV_History();
  view->Create(std::make_shared<CORVA_DedodudDoc>(), 49);
  view->resize(1280, 800);
  view->SetHistoryPoints(TenPoints(), {});
  view->SetPeriod(March());
  for (auto _ : state) {
    view->LoadHistoricalTrend();
    view->WaitForSearch(600000);
  }
  state.counters["points"] = view->Chart()->Data().PointCount();
  state.counters["view_MB"] = double(view->MemoryBytes()) / 1e6;
  state.counters["rss_growth_MB"] = double(ResidentKb() - before) / 1e3;
  delete view;
}
BENCHMARK(BM_HistoryViewSearchAndPlot)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
