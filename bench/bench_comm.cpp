// Device workers against the device simulator on loopback: exchanges per
// second for 1 and for 100 workers, beside the floor set by the worker's
// pauses; a full start and stop of 100 devices; 100 devices of which half
// are silent.
//
// One exchange of a worker costs at least: the scan delay, the 10 ms a TCP
// send keeps its sender (counted from the send's start), the 10 ms wait after
// the send, the 10 ms after a good reply and the 10 ms after the link check,
// so one device can do at most 1000 / (scan delay + 40) exchanges per second.
// The sends of all devices are spaced 10 ms apart from their starts (the next
// sender waits in the global send lock), so together they can do at most 100
// per second. The floor is the smaller of N times the first and the second.
//
// The rate is counted from the first exchange the simulator counts in the
// window to the last, over the time between them, so that one device's few
// exchanges per second are not rounded to the window's edges. A count that
// stands still for 10 s before the window, or a simulator that stops
// answering, ends the run with an error saying which.
#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "comm/comm_state.h"
#include "comm/comm_thread.h"
#include "comm/modbus_frame.h"
#include "comm/poll_lists.h"
#include "comm/request_queue.h"
#include "comm/worker_control.h"
#include "tests/support/devsim.h"

namespace {

// How long the simulator's count of unit 1 may stand still before the
// exchanges of a run begin: far beyond a worker's pauses between polls.
constexpr auto kFirstCountLimit = std::chrono::seconds(10);

std::string SimulatorGone() {
  return "the device simulator no longer answers its control channel: the count of unit 1's "
         "exchanges cannot be read (was it stopped?)";
}

// Waits, at most kFirstCountLimit, until the simulator counts another
// exchange of unit 1. Empty when it did; else why not.
std::string WaitForCountToStep(kdw::test::DevSim& sim, int devices) {
  const auto deadline = std::chrono::steady_clock::now() + kFirstCountLimit;
  const long first = sim.Count(1);
  if (first < 0) return SimulatorGone();
  for (;;) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const long c = sim.Count(1);
    if (c < 0) return SimulatorGone();
    if (c != first) return {};
    if (std::chrono::steady_clock::now() >= deadline) {
      int linked = 0;
      for (int d = 0; d < devices; ++d) linked += DeviceLinkState[d].load() == 1 ? 1 : 0;
      return "the device simulator counted no exchange of unit 1 in " +
             std::to_string(std::chrono::duration_cast<std::chrono::seconds>(kFirstCountLimit).count()) +
             " s (its count stayed at " + std::to_string(first) + "; " + std::to_string(linked) + " of " +
             std::to_string(devices) + " workers linked)";
    }
  }
}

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
    using Clock = std::chrono::steady_clock;
    // Until the count steps: the first exchange counted. A worker polls
    // within its scan delay and pauses (a fraction of a second); a count
    // that stands still for kFirstCountLimit, or a simulator that no longer
    // answers, ends the run with a message saying so.
    const std::string failed = WaitForCountToStep(sim, devices);
    if (!failed.empty()) {
      state.SkipWithError(failed.c_str());
      break;
    }
    long first = sim.Count(1), last = first;
    if (first < 0) {
      state.SkipWithError(SimulatorGone().c_str());
      break;
    }
    const auto tFirst = Clock::now();
    auto tLast = tFirst;
    bool gone = false;
    while (Clock::now() - tFirst < std::chrono::seconds(5)) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      const long c = sim.Count(1);
      if (c < 0) {
        gone = true;
        break;
      }
      if (c != last) {
        last = c;
        tLast = Clock::now();
      }
    }
    if (gone) {
      state.SkipWithError(SimulatorGone().c_str());
      break;
    }
    const double seconds = std::chrono::duration<double>(tLast - tFirst).count();
    state.SetIterationTime(seconds);
    rate = seconds > 0 ? static_cast<double>(last - first) / seconds : 0;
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

// A loopback port where nobody listens: connects are refused at once.
int RefusedPort() {
  int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in sa{};
  sa.sin_family = AF_INET;
  sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bind(fd, reinterpret_cast<sockaddr*>(&sa), sizeof sa);
  socklen_t len = sizeof sa;
  getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
  close(fd);
  return ntohs(sa.sin_port);
}

// Context switches of every thread of this process so far.
long ContextSwitches() {
  long total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return 0;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string path = std::string("/proc/self/task/") + e->d_name + "/status";
    FILE* f = std::fopen(path.c_str(), "r");
    if (!f) continue;
    char line[256];
    while (std::fgets(line, sizeof line, f)) {
      long n = 0;
      if (std::sscanf(line, "voluntary_ctxt_switches: %ld", &n) == 1 ||
          std::sscanf(line, "nonvoluntary_ctxt_switches: %ld", &n) == 1)
        total += n;
    }
    std::fclose(f);
  }
  closedir(dir);
  return total;
}

void ResetAll() {
  ResetCommState();
  ResetAllFrameStates();
  ResetCommWorkAreas();
  InitAllQueuesAndRings();
  FillAllPollTables();
}

double SecondsSince(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// A full start and a full stop of 100 devices through the worker control, as
// the main frame does them: against the simulator (every worker connected
// and polling when the stop comes) and against a port that refuses every
// connection. Reports the mean spacing of the start, the time the stop takes
// and the context switches per second of the running workers.
void BM_StartAndClose(benchmark::State& state) {
  const bool running = state.range(0) != 0;
  kdw::test::DevSim sim({"1:8600"});
  if (!sim.Ok()) {
    state.SkipWithError(sim.Error().c_str());
    return;
  }
  ResetAll();
  const int port = running ? sim.TcpPort() : RefusedPort();
  static DeviceList list;
  list.Reset();
  list.DeviceCount = kMaxDevices;
  for (int i = 0; i < kMaxDevices; ++i) {
    DeviceConfig& d = list.Rows[i];
    d = DeviceConfig::DefaultRow(i);
    d.UnitId = 1;
    d.DeviceType = 0;
    d.LinkType = 1;
    d.IpAddress = "127.0.0.1";
    d.TcpPort = port;
    d.LogFileFlag = 0;
  }
  double startS = 0, closeS = 0, switchesPerS = 0;
  for (auto _ : state) {
    CommWorkerControl control(list);
    const auto t0 = std::chrono::steady_clock::now();
    control.StartAllCommThreadsAndWait();
    startS = SecondsSince(t0);
    if (running) {
      for (int i = 0; i < 1000; ++i) {
        bool all = true;
        for (int d = 0; d < kMaxDevices && all; ++d) all = DeviceLinkState[d].load() == 1;
        if (all) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    const long before = ContextSwitches();
    const auto s0 = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(3));
    switchesPerS = static_cast<double>(ContextSwitches() - before) / SecondsSince(s0);
    const auto c0 = std::chrono::steady_clock::now();
    control.StopAllCommThreads();
    closeS = SecondsSince(c0);
    state.SetIterationTime(closeS);
  }
  state.counters["start_spacing_ms"] = startS * 1000.0 / kMaxDevices;
  state.counters["close_s"] = closeS;
  state.counters["ctx_switches_per_s"] = switchesPerS;
}

BENCHMARK(BM_StartAndClose)
    ->ArgNames({"running"})
    ->Arg(0)
    ->Arg(1)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

// 100 devices on the simulator, some of them silent: the healthy devices'
// exchanges per second, and how many of them were declared down (their
// worker ended) while the silent ones took their receive turns. The silent
// devices hold the receive turn for 300 ms at each try, so with 50 of them a
// round of turns lasts far longer than the 10 s link check.
void BM_SilentDevices(benchmark::State& state) {
  const int silent = static_cast<int>(state.range(0));
  const int seconds = static_cast<int>(state.range(1));
  kdw::test::DevSim sim({"1:8600", "2:8600"});
  if (!sim.Ok() || sim.Command("silent 2 on") != "OK") {
    state.SkipWithError("simulator");
    return;
  }
  ResetAll();
  static PollList list;
  list.Clear();
  for (int i = 0; i < 5; ++i) list.Add(static_cast<uint16_t>(10 * i), 10, kReqReadHolding);

  const int devices = kMaxDevices;
  std::vector<std::unique_ptr<CCommThread>> workers;
  for (int d = 0; d < devices; ++d) {
    SetPollListOverride(d, &list);
    auto w = std::make_unique<CCommThread>();
    w->deviceIndex = d;
    w->deviceType = 0;
    w->linkType = 1;
    w->tcpPort = sim.TcpPort();
    w->unitId = d < silent ? 2 : 1;   // the first `silent` devices never answer
    w->scanDelay = 100;
    w->scanPeriod = 0;
    workers.push_back(std::move(w));
  }
  for (auto& w : workers) StartCommThread(w.get());
  std::this_thread::sleep_for(std::chrono::milliseconds(2000));

  int healthyDown = 0, silentDown = 0;
  double rate = 0;
  for (auto _ : state) {
    std::vector<bool> down(devices, false);
    const long before = sim.Count(1);
    const auto t0 = std::chrono::steady_clock::now();
    while (SecondsSince(t0) < seconds) {
      for (int d = 0; d < devices; ++d)
        if (CommThreadRunning[d].load() == 0) down[static_cast<size_t>(d)] = true;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    const double s = SecondsSince(t0);
    const long after = sim.Count(1);
    if (before < 0 || after < 0) {
      state.SkipWithError(SimulatorGone().c_str());
      break;
    }
    rate = static_cast<double>(after - before) / s;
    state.SetIterationTime(s);
    for (int d = 0; d < devices; ++d) {
      if (!down[static_cast<size_t>(d)]) continue;
      (d < silent ? silentDown : healthyDown) += 1;
    }
  }
  for (auto& w : workers) StopCommThread(w.get());
  for (int d = 0; d < devices; ++d) SetPollListOverride(d, nullptr);
  state.counters["healthy_exchanges_per_s"] = rate;
  state.counters["healthy_declared_down"] = healthyDown;
  state.counters["silent_declared_down"] = silentDown;
}

BENCHMARK(BM_SilentDevices)
    ->ArgNames({"silent", "seconds"})
    ->Args({0, 20})
    ->Args({50, 120})
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
