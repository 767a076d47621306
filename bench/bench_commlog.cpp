// The traffic log, the poll-list builders and the device list file.
#include <benchmark/benchmark.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "comm/comm_log.h"
#include "comm/device_list.h"
#include "comm/poll_lists.h"
#include "comm/register_image.h"

namespace {

std::filesystem::path ScratchDir() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kdw-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  return pattern;
}

// One 60-byte sent frame (three lines) appended to the device's daily file,
// opened and closed for every line as the log does.
void BM_LogSentFrameToFile(benchmark::State& state) {
  const std::filesystem::path dir = ScratchDir();
  const std::filesystem::path old = std::filesystem::current_path();
  std::filesystem::current_path(dir);
  std::vector<uint8_t> frame(60, 0x5A);
  for (auto _ : state) LogCommTraffic(true, 0, frame.data(), 60, kLogSent);
  state.SetItemsProcessed(state.iterations() * 3);  // lines
  std::filesystem::current_path(old);
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_LogSentFrameToFile);

// The same frame for the viewer only (the sink just counts the lines).
void BM_LogSentFrameToViewer(benchmark::State& state) {
  size_t lines = 0;
  SetViewerSink([&lines](int, const std::string&) { ++lines; });
  SetViewerDevice(0);
  SetViewerOpen(true);
  SetViewerDisplayRunning(true);
  std::vector<uint8_t> frame(60, 0x5A);
  for (auto _ : state) LogCommTraffic(false, 0, frame.data(), 60, kLogSent);
  benchmark::DoNotOptimize(lines);
  ResetCommLogState();
  state.SetItemsProcessed(state.iterations() * 4);
}
BENCHMARK(BM_LogSentFrameToViewer);

// The largest rebuild: a 7240 with 99 feeders in the simple view (139 blocks).
void BM_Rebuild7240Simple99(benchmark::State& state) {
  m_ORVA_Memory[0].Set(10001, 99);
  PollList working;
  for (auto _ : state) {
    RebuildWorkingList(0, 3, 1, working);
    benchmark::DoNotOptimize(working.count);
  }
  m_ORVA_Memory[0].Clear();
}
BENCHMARK(BM_Rebuild7240Simple99);

// Loading and saving a list of 100 devices.
void BM_DeviceList100(benchmark::State& state) {
  const std::filesystem::path dir = ScratchDir();
  const std::string path = (dir / "KDW_Config.ini").string();
  DeviceList list;
  list.DeviceCount = 100;
  for (int i = 0; i < 100; ++i) list.Rows[i].Name = "Device " + std::to_string(i + 1);
  SaveDeviceList(path, list);
  const bool save = state.range(0) != 0;
  for (auto _ : state) {
    if (save) {
      SaveDeviceList(path, list);
    } else {
      LoadDeviceList(path, list);
    }
  }
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_DeviceList100)->Arg(0)->Arg(1)->ArgNames({"save"});

}  // namespace

BENCHMARK_MAIN();
