#include "comm/worker_control.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_link.h"
#include "comm/frame_state.h"
#include "platform/clock.h"

namespace {

bool ValidDevice(int device) { return device >= 0 && device < kMaxDevices; }

void CopySettings(const DeviceConfig& row, int device, void* owner, CCommThread& w) {
  w.owner = owner;
  w.unitId = row.UnitId;
  w.deviceType = row.DeviceType;
  w.linkType = row.LinkType;
  w.comPort = row.ComPort;
  w.baudIndex = row.BaudIndex;
  w.dataBits = row.DataBits;
  w.parity = row.Parity;
  w.stopBits = row.StopBits;
  w.ipAddress = row.IpAddress;
  w.tcpPort = row.TcpPort;
  w.modbusMode = row.ModbusMode;
  w.viewMode = row.ViewMode;
  w.scanPeriod = row.ScanPeriod;
  w.scanDelay = row.ScanDelay;
  w.logFileFlag = row.LogFileFlag;
  w.deviceIndex = device;
}

}  // namespace

CommWorkerControl::CommWorkerControl(DeviceList& list, void* owner)
    : list_(list), owner_(owner) {}

CommWorkerControl::~CommWorkerControl() {
  StopReconnectWatchdog();
  StopAllCommThreads();
}

// ---- full start ----------------------------------------------------------

void CommWorkerControl::StartAllCommThreads() {
  allStarted_.store(0);
  // The rows are taken here, on the caller's thread, so the list may be
  // edited while the workers start behind it.
  const int n = list_.WorkerRows();
  std::vector<DeviceConfig> rows(list_.Rows, list_.Rows + n);
  std::lock_guard<std::mutex> startLock(startMutex_);
  // A start still running is cancelled and gathered first.
  const uint64_t generation = ++startGeneration_;
  startSleep_.Wake();
  if (starter_.joinable()) starter_.join();
  startRunning_.store(true);
  starter_ = std::thread(
      [this, generation, rows = std::move(rows)] { RunFullStart(generation, rows); });
}

void CommWorkerControl::StartAllCommThreadsAndWait() {
  allStarted_.store(0);
  const int n = list_.WorkerRows();
  std::vector<DeviceConfig> rows(list_.Rows, list_.Rows + n);
  uint64_t generation;
  {
    std::lock_guard<std::mutex> startLock(startMutex_);
    generation = ++startGeneration_;
    startSleep_.Wake();
    if (starter_.joinable()) starter_.join();
    startRunning_.store(true);
  }
  RunFullStart(generation, rows);
}

bool CommWorkerControl::StartInProgress() const { return startRunning_.load(); }

bool CommWorkerControl::WaitForStart(int timeoutMs) {
  std::unique_lock<std::mutex> lock(startDoneMutex_);
  return startDone_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                             [this] { return !startRunning_.load(); });
}

bool CommWorkerControl::StartCancelled(uint64_t generation) const {
  return startGeneration_.load() != generation;
}

void CommWorkerControl::CancelStart() {
  std::lock_guard<std::mutex> startLock(startMutex_);
  ++startGeneration_;
  startSleep_.Wake();
  if (starter_.joinable()) starter_.join();
}

void CommWorkerControl::RunFullStart(uint64_t generation, const std::vector<DeviceConfig>& rows) {
  const int n = static_cast<int>(rows.size());
  workerRows_.store(n);

  bool cancelled = false;
  // Worker i starts (i + 1) x 100 ms after the beginning, so the connection
  // attempts do not all begin at once; each pause sleeps to that deadline, so
  // a late wake-up or a slow launch does not push the later ones back. A
  // stop or a new start wakes the pause at once.
  const uint32_t begin = kdw::TickCount();
  for (int i = 0; i < kMaxDevices && !cancelled; ++i) {
    if (i < n) {
      const uint32_t due = begin + static_cast<uint32_t>(kStartSpacingMs) * static_cast<uint32_t>(i + 1);
      startSleep_.SleepUntil(due, [this, generation] { return StartCancelled(generation); });
      std::lock_guard<std::mutex> lock(mutex_);
      if (StartCancelled(generation)) {
        cancelled = true;
        break;
      }
      StopAndDeleteLocked(i);  // a worker left from before never runs twice
      CreateAndStartLocked(i, rows[static_cast<size_t>(i)]);
    } else {
      std::lock_guard<std::mutex> lock(mutex_);
      if (StartCancelled(generation)) {
        cancelled = true;
        break;
      }
      connected_[i].store(0);
      StopAndDeleteLocked(i);
    }
  }
  {
    // A start that was cancelled leaves AllStarted 0 and the running mark to
    // whoever cancelled it.
    std::lock_guard<std::mutex> lock(startDoneMutex_);
    if (!cancelled && !StartCancelled(generation)) {
      allStarted_.store(1);
      startRunning_.store(false);
    }
  }
  startDone_.notify_all();
}

// ---- stop, connect, disconnect -------------------------------------------

void CommWorkerControl::StopAllCommThreads() { StopAll(StopCause::ListChanged); }

void CommWorkerControl::StopAll(StopCause cause) {
  allStarted_.store(0);
  CancelStart();
  {
    std::lock_guard<std::mutex> lock(startDoneMutex_);
    startRunning_.store(false);
  }
  startDone_.notify_all();

  std::lock_guard<std::mutex> lock(mutex_);
  // Every worker winds down at once; then each is gathered in turn.
  for (auto& w : workers_) {
    if (!w) continue;
    w->stopCause.store(cause);
    w->RequestStop();
  }
  for (int i = 0; i < kMaxDevices; ++i) {
    if (connected_[i].load() == 1 && workers_[i]) {
      kdw::SleepMs(kStopSpacingMs);
    }
    StopAndDeleteLocked(i);
  }
}

void CommWorkerControl::FinishAndStopAllCommThreads(int graceMs, int sendWaitMs) {
  allStarted_.store(0);
  CancelStart();
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& w : workers_) {
      if (!w) continue;
      w->stopCause.store(StopCause::Closed);
      w->finishing.store(true);
    }
    // A worker that had not yet taken its next request sees `finishing` and
    // takes none; one that had waits here until its exchange is over: a
    // request sent gets `graceMs` from its own send, one still waiting to go
    // out gets `sendWaitMs` from now to go out.
    const uint32_t begin = kdw::TickCount();
    const auto grace = static_cast<uint32_t>(std::max(graceMs, 0));
    const auto sendWait = static_cast<uint32_t>(std::max(sendWaitMs, 0));
    for (auto& w : workers_) {
      while (w && !w->threadEnded.load()) {
        const int stage = w->handStage.load();
        if (stage == CCommThread::kHandIdle) break;
        const uint32_t now = kdw::TickCount();
        if (stage == CCommThread::kHandSent) {
          if (kdw::TickDiff(now, w->sentTick.load()) >= grace) break;
        } else if (kdw::TickDiff(now, begin) >= sendWait) {
          break;
        }
        kdw::SleepMs(5);
      }
    }
  }
  StopAll(StopCause::Closed);
}

void CommWorkerControl::ConnectSelectedDevice(int device) {
  if (!ValidDevice(device) || device >= list_.RowsInUse()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_[device].load() != 0) return;
  StopAndDeleteLocked(device);
  CreateAndStartLocked(device, list_.Rows[device]);
}

void CommWorkerControl::ConnectSelectedDevice() { ConnectSelectedDevice(Frame().SelectedDevice); }

void CommWorkerControl::DisconnectSelectedDevice(int device) {
  if (!ValidDevice(device)) return;
  std::lock_guard<std::mutex> lock(mutex_);
  if (connected_[device].load() != 1) return;
  connected_[device].store(0);
  if (workers_[device]) workers_[device]->stopCause.store(StopCause::Disconnected);
  StopAndDeleteLocked(device);
  // What is still queued would go out at the next Connect, however late:
  // it is dropped now, told by the worker's stop report (or by the loss
  // that ended the worker before).
  LinkLost(device, {}, true);
}

void CommWorkerControl::DisconnectSelectedDevice() {
  DisconnectSelectedDevice(Frame().SelectedDevice);
}

void CommWorkerControl::CreateAndStartLocked(int device, const DeviceConfig& row) {
  auto w = std::make_unique<CCommThread>();
  CopySettings(row, device, owner_, *w);
  StartCommThread(w.get());
  workers_[device] = std::move(w);
  connected_[device].store(1);
}

void CommWorkerControl::StopAndDeleteLocked(int device) {
  if (!workers_[device]) return;
  StopCommThread(workers_[device].get());
  workers_[device].reset();
}

int CommWorkerControl::Connected(int device) const {
  return ValidDevice(device) ? connected_[device].load() : 0;
}

bool CommWorkerControl::HasWorker(int device) const {
  std::lock_guard<std::mutex> lock(mutex_);
  return ValidDevice(device) && workers_[device] != nullptr;
}

// ---- watchdog --------------------------------------------------------------

void CommWorkerControl::StartReconnectWatchdog() {
  if (watchdogStarted_.exchange(true)) return;
  watchdogStop_.store(false);
  watchdog_ = std::thread([this] { WatchdogLoop(); });
}

void CommWorkerControl::StopReconnectWatchdog() {
  watchdogStop_.store(true);
  watchdogSleep_.Wake();
  if (watchdog_.joinable()) watchdog_.join();
}

bool CommWorkerControl::WatchdogPause(int ms) {
  return watchdogSleep_.SleepFor(ms, [this] { return watchdogStop_.load(); });
}

void CommWorkerControl::WatchdogLoop() {
  while (WatchdogPause(kWatchdogPeriodMs)) {
    if (allStarted_.load() != 1) continue;
    for (int i = 0; i < kMaxDevices; ++i) {
      if (connected_[i].load() != 1 || i >= workerRows_.load() ||
          CommThreadRunning[i].load() != 0) {
        continue;
      }
      if (!WatchdogPause(kWatchdogRestartGapMs)) return;
      std::lock_guard<std::mutex> lock(mutex_);
      // Looked at again under the lock: a stop or disconnect may have come
      // in the meantime and deleted the object.
      if (allStarted_.load() == 1 && connected_[i].load() == 1 && workers_[i] &&
          CommThreadRunning[i].load() == 0) {
        StartCommThread(workers_[i].get());
      }
    }
  }
}
