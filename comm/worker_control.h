#pragma once
// Starting and stopping the device workers, and the reconnect watchdog.
//
// The main frame owns one CommWorkerControl. It holds one CCommThread per
// configured device and decides when workers run: a full start (at start-up
// and after the device list changed), a full stop (before such a change and
// at shutdown), connect and disconnect of one device, and the watchdog, which
// every 5 s restarts, 1 s apart, each worker that ended on its own while its
// device is still meant to be connected.
//
// Every operation that creates, starts, stops or deletes a worker object takes
// one lock, so the watchdog never touches an object that a stop is deleting.
// No thread is ever killed: a stop clears the worker's run flag and joins it.
//
// A full start spaces the workers 100 ms apart. StartAllCommThreads runs that
// spaced start on a helper thread and returns at once, so the window answers
// while the workers start behind it; StartAllCommThreadsAndWait does the same
// on the caller's thread. A stop cancels a start still in progress first.
//
// No Qt here.
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "comm/comm_thread.h"
#include "comm/device_list.h"
#include "platform/clock.h"

class CommWorkerControl {
 public:
  // The spacing of a full start and the watchdog's period and restart gap, in
  // milliseconds.
  static constexpr int kStartSpacingMs = 100;
  static constexpr int kStopSpacingMs = 10;
  static constexpr int kWatchdogPeriodMs = 5000;
  static constexpr int kWatchdogRestartGapMs = 1000;

  // `list` is the device list the workers take their settings from; `owner`
  // is handed to each worker object (the main frame).
  explicit CommWorkerControl(DeviceList& list = Devices(), void* owner = nullptr);
  // Stops the watchdog and every worker.
  ~CommWorkerControl();
  CommWorkerControl(const CommWorkerControl&) = delete;
  CommWorkerControl& operator=(const CommWorkerControl&) = delete;

  // Full start behind the caller: AllStarted 0 at once, then on a helper
  // thread, 100 ms apart, a worker for each of the first WorkerRows() rows
  // (Connected 1) and Connected 0 for the other slots; AllStarted 1 at the
  // end. A start still running is cancelled and replaced.
  void StartAllCommThreads();
  // The same on the caller's thread; returns when every worker was started.
  void StartAllCommThreadsAndWait();
  // True while a full start is still going through the slots.
  bool StartInProgress() const;
  // Waits (at most timeoutMs) for a full start to finish; true when none runs.
  bool WaitForStart(int timeoutMs);

  // AllStarted 0; cancels a running full start; stops and deletes every
  // worker (Connected is kept, so the watchdog restarts nothing until the
  // next full start).
  void StopAllCommThreads();
  // The stop at the program's close: no worker takes a further request, the
  // request each has in hand gets its reply window and settles as it fares:
  // kFinishGraceMs from its own send, however long it waited for the send
  // lock, as long as it went out within kFinishSendWaitMs of the close; then
  // every worker stops as StopAllCommThreads stops them. What is still
  // queued stays queued, for the caller to tell as not sent; a request that
  // had not gone out yet is told so by its worker's stop report.
  static constexpr int kFinishGraceMs = 2500;      // the 2 s reply window and the pauses after a reply
  static constexpr int kFinishSendWaitMs = 5000;   // 100 devices' turns at the send lock, with room
  void FinishAndStopAllCommThreads(int graceMs = kFinishGraceMs, int sendWaitMs = kFinishSendWaitMs);

  // For the device (the tree's SelectedDevice): when it is not connected,
  // creates its worker from its current DeviceConfig row and starts it.
  void ConnectSelectedDevice(int device);
  void ConnectSelectedDevice();  // Frame().SelectedDevice
  // When it is connected: Connected 0, stop and delete its worker; the
  // requests still queued for it are dropped. The worker's stop report tells
  // the request it had in hand, a command it cut and those dropped.
  void DisconnectSelectedDevice(int device);
  void DisconnectSelectedDevice();

  // Starts the watchdog thread once (a second call does nothing).
  void StartReconnectWatchdog();
  // Asks the watchdog to end and joins it.
  void StopReconnectWatchdog();

  int Connected(int device) const;
  int AllStarted() const { return allStarted_.load(); }
  bool HasWorker(int device) const;
  // Runs f(worker) under the control lock when the device has a worker;
  // false when it has none. For indicators and tests.
  template <class F>
  bool WithWorker(int device, F&& f) const {
    std::lock_guard<std::mutex> lock(mutex_);
    if (device < 0 || device >= kMaxDevices || !workers_[device]) return false;
    f(*workers_[device]);
    return true;
  }

 private:
  // Under mutex_.
  void CreateAndStartLocked(int device, const DeviceConfig& row);
  void StopAndDeleteLocked(int device);
  // Stops and deletes every worker, each told why (its stop report says so).
  void StopAll(StopCause cause);
  void CancelStart();
  void RunFullStart(uint64_t generation, const std::vector<DeviceConfig>& rows);
  bool StartCancelled(uint64_t generation) const;
  void WatchdogLoop();
  // Sleeps ms; false at once when the watchdog is asked to stop.
  bool WatchdogPause(int ms);

  DeviceList& list_;
  void* owner_;
  mutable std::mutex mutex_;  // serialises every change to the workers
  std::unique_ptr<CCommThread> workers_[kMaxDevices];
  std::atomic<int> connected_[kMaxDevices]{};
  std::atomic<int> allStarted_{0};
  std::atomic<int> workerRows_{0};  // rows of the last full start

  // The helper thread of a full start.
  std::mutex startMutex_;  // guards starter_; taken before mutex_, never after
  std::thread starter_;
  std::atomic<uint64_t> startGeneration_{0};
  std::atomic<bool> startRunning_{false};
  kdw::WakeableSleep startSleep_;  // the spacing pauses; a cancel wakes them
  std::mutex startDoneMutex_;
  std::condition_variable startDone_;

  // The watchdog.
  std::atomic<bool> watchdogStarted_{false};
  std::atomic<bool> watchdogStop_{false};
  kdw::WakeableSleep watchdogSleep_;  // its pauses; a stop wakes it
  std::thread watchdog_;
};
