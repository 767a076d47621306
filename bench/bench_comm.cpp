// Device workers against the device simulator on loopback: exchanges per
// second for 1 and for 100 workers, beside the floor set by the worker's
// pauses.
//
// One exchange of a worker costs at least: the scan delay, the 10 ms pause
// after a TCP send (taken inside the global send lock), the 10 ms wait after
// the send, the 10 ms after a good reply and the 10 ms after the link check,
// so one device can do at most 1000 / (scan delay + 40) exchanges per second.
// All devices share the send lock and its 10 ms, so together they can do at
// most 100 per second. The floor is the smaller of N times the first and the
// second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/comm_thread.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/request_queue.h"
#include "tests/support/devsim.h"

namespace {

void BM_Workers(benchmark::State& state) {
  const int devices = static_cast<int>(state.range(0));
  const int scanDelay = static_cast<int>(state.range(1));
  kdw::test::DevSim sim({"1:8600"});
  if (!sim.Ok()) {
    state.SkipWithError(sim.Error().c_str());
    return;
  }
  ResetCommState();
  ResetAllFrameStates();
  ResetCommWorkAreas();
  InitAllQueuesAndRings();
  FillAllPollTables();
  static PollList list;
  list.Clear();
  for (int i = 0; i < 20; ++i) list.Add(static_cast<uint16_t>(10 * i), 10, kReqReadHolding);

  std::vector<std::unique_ptr<CCommThread>> workers;
  for (int d = 0; d < devices; ++d) {
    SetPollListOverride(d, &list);
    auto w = std::make_unique<CCommThread>();
    w->deviceIndex = d;
    w->deviceType = 0;
    w->linkType = 1;
    w->tcpPort = sim.TcpPort();
    w->unitId = 1;
    w->scanDelay = scanDelay;
    w->scanPeriod = 0;   // rebuild at once: no idle passes
    StartCommThread(w.get());
    workers.push_back(std::move(w));
  }
  // Every worker connects 1 s after its start; let them settle.
  auto connected = [&] {
    for (int d = 0; d < devices; ++d)
      if (DeviceLinkState[d].load() != 1) return false;
    return true;
  };
  for (int i = 0; i < 500 && !connected(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  std::this_thread::sleep_for(std::chrono::milliseconds(1000));

  const double perDevice = 1000.0 / (std::max(scanDelay, 10) + 40);
  const double floor = std::min(devices * perDevice, 100.0);
  double rate = 0;
  for (auto _ : state) {
    const long before = sim.Count(1);
    const auto t0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(5));
    const long after = sim.Count(1);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    state.SetIterationTime(seconds);
    rate = static_cast<double>(after - before) / seconds;
  }
  for (auto& w : workers) StopCommThread(w.get());
  for (int d = 0; d < devices; ++d) SetPollListOverride(d, nullptr);
  state.counters["exchanges_per_s"] = rate;
  state.counters["floor_per_s"] = floor;
  state.counters["of_floor_pct"] = 100.0 * rate / floor;
}

BENCHMARK(BM_Workers)
    ->ArgNames({"devices", "scan_delay_ms"})
    ->Args({1, 10})
    ->Args({1, 100})
    ->Args({100, 10})
    ->Args({100, 100})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
