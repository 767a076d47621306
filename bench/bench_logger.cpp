// One minute tick of the trend logger for 100 meters of 54 feeders each:
// 100 files, 5,500 rows. It runs on the user-interface thread, so it should
// stay well under 300 ms.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <random>
#include <string>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/trend_logger.h"
#include "platform/clock.h"

namespace {

class StepClock : public kdw::ClockSource {
 public:
  int64_t now = 1804230181;  // 5 March 2027
  uint32_t Tick() override { return 0; }
  int64_t Now() override { return now; }
  void Sleep(int) override {}
};

struct Setup {
  std::filesystem::path dir;
  std::filesystem::path old;
  StepClock clock;

  Setup() {
    setenv("TZ", "UTC0", 1);
    tzset();
    std::string pattern = (std::filesystem::temp_directory_path() / "kdw_bench_XXXXXX").string();
    dir = mkdtemp(pattern.data());
    old = std::filesystem::current_path();
    std::filesystem::current_path(dir);
    kdw::SetClockSource(&clock);
    Devices().Reset();
    Devices().DeviceCount = 100;
    std::mt19937 gen(1);
    for (int d = 0; d < 100; ++d) {
      Devices().Rows[d].DeviceType = 2;  // 7460
      Devices().Rows[d].TrendFlag = 1;
      Frame().FeederCount[d] = 54;
      DeviceLinkState[d] = 1;
      for (int reg = 0; reg < 9000; ++reg) m_ORVA_Memory[d].Set(reg, uint16_t(gen()));
    }
  }
  ~Setup() {
    kdw::SetClockSource(nullptr);
    std::filesystem::current_path(old);
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

// Steady state: the month files exist; every tick appends 5,500 rows.
void BM_LoggerTick100Meters54Feeders(benchmark::State& state) {
  Setup setup;
  LogTrendsForAllDevices();  // makes the files and their tables
  for (auto _ : state) {
    setup.clock.now += 60;
    LogTrendsForAllDevices();
  }
  state.SetItemsProcessed(state.iterations() * 5500);
}
BENCHMARK(BM_LoggerTick100Meters54Feeders)->Unit(benchmark::kMillisecond)->MinTime(3.0);

// The first tick of a month: 100 files and tables are made as well.
void BM_LoggerFirstTickOfAMonth(benchmark::State& state) {
  Setup setup;
  for (auto _ : state) {
    setup.clock.now += 86400LL * 32;  // a new month file every time
    LogTrendsForAllDevices();
  }
}
BENCHMARK(BM_LoggerFirstTickOfAMonth)->Unit(benchmark::kMillisecond)->Iterations(5);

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
