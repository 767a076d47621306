// Memory of the program across device list changes (Device > Add/Remove,
// OK) with pages open: whether a change leaves memory behind.
//
// The main frame runs on a list of 60 meters served by the simulator (real
// workers, real links: a change stops them, and the new ones reconnect and
// poll again, as in the field), each with its trend history and traffic
// log on; 20 pages (Status All, Setup, RealTime Trend, a feeder,
// Historical Trend) are open on the last 20 devices. Then, through the
// device list editor and the frame's own OK handling:
//
//  ListChange/opened       the list as started, the pages open, settled.
//  ListChange/rename/N     change N: one device with an open page renamed.
//  ListChange/delete_add/N change N: the first device deleted (every later
//                          device, its pages, images, trend folders and
//                          logs move up a row) and a new device added at
//                          the end, in one OK.
//  ListChange/trimmed      the frame still running, after malloc_trim(0).
//
// After each change the new workers are given time to link every device
// and the pages to take their replies; the frame's minute timer writes the
// trend minutes as it does in the field (each minute reopens the month files
// a change closed). Then the row's counters are taken:
//   rss_MB       resident set of the process (VmRSS)
//   heap_MB      bytes malloc holds in use (mallinfo2: uordblks + hblkhd)
//   arena_MB     bytes malloc holds from the system (arena + hblkhd)
//   arenas       malloc arenas (main and those of threads)
//   qobjects     objects below the main frame
//   widgets      every widget of the application
//   threads      threads of the process
// A change that leaves something behind shows as heap_MB (or qobjects,
// widgets, threads) climbing from row to row; a high-water mark shows as
// rss_MB and arena_MB levelling off while heap_MB stays flat.
//
// Every row takes the time of the OK handling itself (manual time). With
// KDW_BENCH_SMAPS_DIR set, each row also leaves a copy of /proc/self/smaps
// there (<row>.txt), to see which mapping a change made grow.
#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QTemporaryDir>

#include "app/child_frame.h"
#include "app/device_list_editor.h"
#include "app/device_tree.h"
#include "app/main_frame.h"
#include "app/menu_commands.h"
#include "app/message_box.h"
#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/worker_control.h"
#include "controls/grid/GridCtrl.h"
#include "datafiles/trend_log_thread.h"
#include "tests/support/devsim.h"

namespace {

constexpr int kDevices = 60;
constexpr int kPages = 20;
constexpr int kChanges = 20;

QApplication* App() {
  static int argc = 1;
  static char name[] = "bench_list_change";
  static char* argv[] = {name, nullptr};
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static auto* app = new QApplication(argc, argv);
  return app;
}

void Wait(int ms) {
  QElapsedTimer clock;
  clock.start();
  while (clock.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

bool WaitFor(const std::function<bool()>& done, int ms) {
  QElapsedTimer clock;
  clock.start();
  while (!done()) {
    if (clock.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  }
  return true;
}

long ProcStatusKb(const char* field) {
  FILE* f = std::fopen("/proc/self/status", "r");
  if (!f) return -1;
  char line[256];
  long kb = -1;
  const size_t n = std::strlen(field);
  while (std::fgets(line, sizeof line, f))
    if (std::strncmp(line, field, n) == 0 && line[n] == ':') kb = std::strtol(line + n + 1, nullptr, 10);
  std::fclose(f);
  return kb;
}

// The number of arenas malloc_info reports.
int MallocArenas() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  if (!f) return -1;
  malloc_info(0, f);
  std::fclose(f);
  int arenas = 0;
  for (const char* p = text; (p = std::strstr(p, "<heap nr=")) != nullptr; ++p) ++arenas;
  std::free(text);
  return arenas;
}

struct Soak {
  std::unique_ptr<kdw::test::DevSim> sim;
  QTemporaryDir dir;
  QString previousFolder;
  std::unique_ptr<CMainFrame> frame;
  kdw::MenuDialogs previousDialogs;
  std::string error;
  int renames = 0;

  bool Start() {
    App();
    kdw::SetMessageFunction([](const kdw::MessageRequest&) { return kdw::MessageAnswer::Ok; });
    std::vector<std::string> units;
    for (int i = 0; i < kDevices; ++i) units.push_back(std::to_string(i + 1) + ":7460");
    sim = std::make_unique<kdw::test::DevSim>(units);
    if (!sim->Ok()) {
      error = sim->Error();
      return false;
    }
    if (!dir.isValid()) {
      error = "no temporary folder";
      return false;
    }
    // The trend files and traffic logs go below the current folder.
    previousFolder = QDir::currentPath();
    QDir::setCurrent(dir.path());
    DeviceList list;
    list.DeviceCount = kDevices;
    for (int i = 0; i < kDevices; ++i) {
      DeviceConfig& row = list.Rows[i];
      row = DeviceConfig::DefaultRow(i);
      row.Name = "Meter" + std::to_string(i + 1);
      row.UnitId = i + 1;
      row.DeviceType = 2;
      row.LinkType = 1;
      row.IpAddress = "127.0.0.1";
      row.TcpPort = sim->TcpPort();
      row.ScanPeriod = 1;
      row.ScanDelay = 20;
      row.TrendFlag = 1;
      row.LogFileFlag = 1;
    }
    if (!SaveDeviceList((dir.path() + "/KDW_Config.ini").toStdString(), list)) {
      error = "cannot save the device list";
      return false;
    }
    CMainFrame::Options options;
    options.programDirectory = dir.path();
    frame = std::make_unique<CMainFrame>(options);
    frame->show();
    previousDialogs = kdw::SetMenuDialogs({});
    if (!Settle()) return false;
    // The pages, on the last devices.
    static const int kKinds[] = {17, 31, 22, 16, 49};
    for (int p = 0; p < kPages; ++p) {
      const int device = kDevices - kPages + p;
      const int kind = kKinds[p % 5];
      Frame().SelectedDevice = device;
      Frame().SelectedFeeder[device] = 1;
      ChildFrameTitle = kdw::TreePageTitle(device, kind, kind == 16 ? 1 : -1);
      frame->OpenDeviceView(kind, device + 1);
    }
    if (frame->MdiArea()->subWindowList().size() != kPages) {
      error = "the pages did not open";
      return false;
    }
    return Settle();
  }

  // Every device linked, the pages fed, the trend minutes written.
  bool Settle() {
    if (!WaitFor([] {
          for (int d = 0; d < kDevices; ++d)
            if (DeviceLinkState[d].load() != 1) return false;
          return true;
        }, 60000)) {
      error = "the devices did not link";
      return false;
    }
    Wait(3000);
    // The minutes the frame's own timer handed over are written.
    if (!frame->TrendLogger().WaitIdle(30000)) {
      error = "the trend minutes were not written";
      return false;
    }
    Wait(500);
    return true;
  }

  // Device > Add/Remove with `edit` pressing the editor's buttons, then OK;
  // returns the seconds the OK handling took.
  double Change(const std::function<void(CDlgOrvaComSetting&)>& edit) {
    kdw::MenuDialogs dialogs;
    dialogs.deviceListEditor = [edit](QWidget* owner) {
      CDlgOrvaComSetting editor(owner);
      edit(editor);
      editor.OnOK();
      return editor.result() == QDialog::Accepted;
    };
    kdw::SetMenuDialogs(dialogs);
    QElapsedTimer clock;
    clock.start();
    frame->OnAddRemove();
    return double(clock.nsecsElapsed()) / 1e9;
  }

  void Report(benchmark::State& state, const std::string& row) const {
    const struct mallinfo2 m = mallinfo2();
    auto mb = [](double bytes) { return bytes / (1024.0 * 1024.0); };
    state.counters["rss_MB"] = double(ProcStatusKb("VmRSS")) / 1024.0;
    state.counters["heap_MB"] = mb(double(m.uordblks + m.hblkhd));
    state.counters["arena_MB"] = mb(double(m.arena + m.hblkhd));
    state.counters["arenas"] = MallocArenas();
    state.counters["qobjects"] = double(frame->findChildren<QObject*>().size());
    state.counters["widgets"] = double(QApplication::allWidgets().size());
    state.counters["threads"] = double(ProcStatusKb("Threads"));
    // For a closer look: the process's mappings at each row, one file a row.
    if (const char* folder = std::getenv("KDW_BENCH_SMAPS_DIR")) {
      std::ifstream in("/proc/self/smaps");
      std::ofstream(std::string(folder) + "/" + row + ".txt") << in.rdbuf();
    }
  }

  ~Soak() {
    frame.reset();
    kdw::SetMenuDialogs(std::move(previousDialogs));
    kdw::SetMessageFunction({});
    if (!previousFolder.isEmpty()) QDir::setCurrent(previousFolder);
  }
};

Soak*& Session() {
  static Soak* soak = nullptr;
  return soak;
}

// The running session; started by the first row that needs it.
Soak* Running(benchmark::State& state) {
  if (!Session()) {
    Session() = new Soak;
    if (!Session()->Start()) {
      state.SkipWithError(Session()->error.c_str());
      delete Session();
      Session() = nullptr;
    }
  }
  return Session();
}

void Opened(benchmark::State& state) {
  for (auto _ : state) {
    Soak* soak = Running(state);
    if (!soak) return;
    state.SetIterationTime(0);
    soak->Report(state, "opened");
  }
}

void Rename(benchmark::State& state) {
  for (auto _ : state) {
    Soak* soak = Running(state);
    if (!soak) return;
    // A device with an open page; its page is retitled.
    const int row = kDevices - kPages + 1 + int(state.range(0) - 1) % kPages;
    const std::string name = "Meter" + std::to_string(row) + " r" + std::to_string(++soak->renames);
    state.SetIterationTime(soak->Change([row, name](CDlgOrvaComSetting& editor) {
      editor.Grid()->SetItemText(row, CDlgOrvaComSetting::kColName, QString::fromStdString(name));
    }));
    if (Devices().Rows[row - 1].Name != name) {
      state.SkipWithError("the rename did not reach the list");
      return;
    }
    if (!soak->Settle()) {
      state.SkipWithError(soak->error.c_str());
      return;
    }
    soak->Report(state, "rename_" + std::to_string(state.range(0)));
  }
}

void DeleteAdd(benchmark::State& state) {
  for (auto _ : state) {
    Soak* soak = Running(state);
    if (!soak) return;
    const std::string second = Devices().Rows[1].Name;
    const int unit = Devices().Rows[0].UnitId;
    state.SetIterationTime(soak->Change([](CDlgOrvaComSetting& editor) {
      editor.OnCellClick(1, CDlgOrvaComSetting::kColNumber);
      editor.OnDelete();
      editor.OnAdd();
    }));
    // The new device is the unit that left, as Connect Setup would set it
    // (before the new workers start, half a second after OK).
    DeviceConfig& added = Devices().Rows[kDevices - 1];
    added.LinkType = 1;
    added.IpAddress = "127.0.0.1";
    added.TcpPort = soak->sim->TcpPort();
    added.UnitId = unit;
    added.ScanPeriod = 1;
    added.ScanDelay = 20;
    if (Devices().RowsInUse() != kDevices || Devices().Rows[0].Name != second ||
        soak->frame->MdiArea()->subWindowList().size() != kPages) {
      state.SkipWithError("the delete and add did not reach the list");
      return;
    }
    if (!soak->Settle()) {
      state.SkipWithError(soak->error.c_str());
      return;
    }
    soak->Report(state, "delete_add_" + std::to_string(state.range(0)));
  }
}

void Trimmed(benchmark::State& state) {
  for (auto _ : state) {
    Soak* soak = Running(state);
    if (!soak) return;
    malloc_trim(0);
    state.SetIterationTime(0);
    soak->Report(state, "trimmed");
    delete soak;
    Session() = nullptr;
  }
}

BENCHMARK(Opened)->Name("ListChange/opened")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(Rename)
    ->Name("ListChange/rename")
    ->DenseRange(1, kChanges)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(DeleteAdd)
    ->Name("ListChange/delete_add")
    ->DenseRange(1, kChanges)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);
BENCHMARK(Trimmed)->Name("ListChange/trimmed")->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
