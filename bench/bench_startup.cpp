// Start-up and shutdown of the main frame with 100 configured devices.
//
//  StartupToResponsiveWindow: from creating the frame (device list load, poll
//    lists, queues, worker start behind the window) to the shown window having
//    handled a posted event.
//  CloseWith100Devices/<running|refused>: 11 s after start (all 100 workers
//    launched), the time to destroy the frame: watchdog and every worker
//    stopped and joined. "running": the simulator answers all 100 units;
//    "refused": nothing listens, so the workers keep trying to connect.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include "app/main_frame.h"
#include "app/message_box.h"
#include "comm/device_list.h"
#include "comm/worker_control.h"
#include "tests/support/devsim.h"

namespace {

QApplication* App() {
  static int argc = 1;
  static char name[] = "bench_startup";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static auto* app = new QApplication(argc, argv);
  return app;
}

// A device list of 100 devices of every model on 127.0.0.1:port, units 1..100.
bool WriteList(const QString& folder, int port) {
  DeviceList list;
  list.DeviceCount = 100;
  for (int i = 0; i < 100; ++i) {
    DeviceConfig& row = list.Rows[i];
    row = DeviceConfig::DefaultRow(i);
    row.Name = "Device" + std::to_string(i + 1);
    row.UnitId = i + 1;
    row.DeviceType = i % 5;
    row.LinkType = 1;
    row.IpAddress = "127.0.0.1";
    row.TcpPort = port;
    row.ScanPeriod = 1;
    row.ScanDelay = 20;
  }
  return SaveDeviceList((folder + "/KDW_Config.ini").toStdString(), list);
}

std::unique_ptr<kdw::test::DevSim> StartSimulator() {
  std::vector<std::string> units;
  const char* models[] = {"8600", "8620", "7460", "7240", "7472"};
  for (int i = 0; i < 100; ++i) units.push_back(std::to_string(i + 1) + ":" + models[i % 5]);
  return std::make_unique<kdw::test::DevSim>(units);
}

void Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A loopback port where nothing listens.
int ClosedPort() { return 9; }

void StartupToResponsiveWindow(benchmark::State& state) {
  App();
  kdw::SetMessageFunction([](const kdw::MessageRequest&) { return kdw::MessageAnswer::Ok; });
  auto sim = StartSimulator();
  if (!sim->Ok()) {
    state.SkipWithError(sim->Error().c_str());
    return;
  }
  QTemporaryDir dir;
  WriteList(dir.path(), sim->TcpPort());
  for (auto _ : state) {
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    QElapsedTimer clock;
    clock.start();
    auto frame = std::make_unique<CMainFrame>(options);
    frame->show();
    bool answered = false;
    QTimer::singleShot(0, frame.get(), [&] { answered = true; });
    while (!answered) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
    frame.reset();
  }
  kdw::SetMessageFunction({});
}
BENCHMARK(StartupToResponsiveWindow)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(5);

void CloseWith100Devices(benchmark::State& state) {
  App();
  kdw::SetMessageFunction([](const kdw::MessageRequest&) { return kdw::MessageAnswer::Ok; });
  const bool running = state.range(0) == 1;
  std::unique_ptr<kdw::test::DevSim> sim;
  if (running) {
    sim = StartSimulator();
    if (!sim->Ok()) {
      state.SkipWithError(sim->Error().c_str());
      return;
    }
  }
  QTemporaryDir dir;
  WriteList(dir.path(), running ? sim->TcpPort() : ClosedPort());
  for (auto _ : state) {
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    auto frame = std::make_unique<CMainFrame>(options);
    frame->show();
    Wait(11000);   // every worker launched (100 ms apart)
    int running_workers = 0;
    for (int i = 0; i < 100; ++i) running_workers += frame->Workers()->HasWorker(i) ? 1 : 0;
    state.counters["workers"] = running_workers;
    QElapsedTimer clock;
    clock.start();
    frame->close();
    frame.reset();
    state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
  }
  kdw::SetMessageFunction({});
  state.SetLabel(running ? "running" : "refused");
}
BENCHMARK(CloseWith100Devices)->Arg(1)->Arg(0)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
