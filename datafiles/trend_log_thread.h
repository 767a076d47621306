#pragma once
// The minute trend logger's own thread: the user-interface thread only takes
// each minute's snapshot (TakeTrendTick, see trend_rows.h) and hands it over;
// the thread writes it into the month files (TrendWriter, see
// trend_month_writer.h), so the window never waits for a file. A month file
// another program holds, or one that fails, holds up only its own device: its
// minutes wait in a queue of their own and are written, oldest first, once
// the file takes them. Steps of the clock back are told (TrendClockBack, see
// trend_clock_back.h), and the folders follow their devices when the list
// changes (see trend_folders.h).
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/trend_clock_back.h"
#include "datafiles/trend_folders.h"
#include "datafiles/trend_month_writer.h"
#include "datafiles/trend_refused_blocks.h"
#include "datafiles/trend_rows.h"

namespace kdw {

// The logger's own thread: the user-interface thread hands it each minute's
// tick (Submit never waits for a file) and collects the failures to show
// (TakeFailures). The thread starts with the first tick.
//
// Each round writes first the minute of every device that has nothing
// waiting, so those minutes are written on time however long another file is
// held; a file that is held (its wait is at most kHeldFileWaitMs a round) or
// fails keeps the device's minute in the device's own queue. Then the queued
// minutes are written, device by device and oldest first, until a file
// refuses or the next tick arrives (the next round goes on from that device).
// A queue keeps the device's latest kMaxWaitingMinutes minutes; an older one
// is dropped. The first failure of a file is told at once; the minutes
// finally not written are told per device, with their count and the first
// and last of them, once the device writes again (or stops logging, or the
// logger stops), and at the latest once a day while they go on. Every line
// names the device's folder and month file (Trend/NN/YYMM.db). When the
// clock goes back (set back, or the end of summer time), the minutes it
// passes again are logged a second time, keyed alike, each after the first
// (the Historical Trend reads them in the order they were logged); this is
// told once per step back and device, with the minutes logged twice: those
// logged before, by this run or an earlier one, never a gap the clock
// skipped. The first minute of a month the logger meets is compared with
// the last one the month file holds, so a clock set back while the program
// was closed is told as well. Stop
// (and the destructor) gives what is queued a last try, waiting for held
// files at most kLastAttemptMs in all, tells the minutes left unwritten, and
// joins: the failures taken after Stop are the logger's last word.
class TrendLogThread {
 public:
  TrendLogThread();
  ~TrendLogThread();
  TrendLogThread(const TrendLogThread&) = delete;
  TrendLogThread& operator=(const TrendLogThread&) = delete;

  void Submit(TrendTick tick);
  // The device list changed (see DeviceListChange): after the ticks handed
  // over before it, the thread writes what waits, closes its files, moves
  // the folders, and the minutes still waiting follow their devices (a
  // removed device's are told as not written). Ticks handed over after it
  // carry the new positions.
  void MoveDevices(DeviceListChange move);
  std::vector<std::string> TakeFailures();
  // The last tick written, whose buffers the next snapshot reuses (empty
  // when there is none).
  TrendTick TakeWrittenTick();
  // True once every submitted tick has had its round (tests, benchmarks);
  // minutes of held files may still wait in their queues.
  bool WaitIdle(int timeoutMs);
  // Idempotent; `lastAttemptMs` bounds the wait for held files (tests).
  void Stop(int lastAttemptMs = kLastAttemptMs);
  // Milliseconds the thread spent writing its last tick.
  double LastTickMs() const { return lastTickMs_.load(); }
  // Minutes of the device waiting in its queue (the thread's own count).
  int WaitingMinutes(int device) const;
  // The longest wait for a held file (kHeldFileWaitMs unless set; tests),
  // before the first Submit.
  void SetHeldFileWaitMs(int ms) { writer_.LimitWaitMs(ms); }

  // Ticks handed over and not yet taken by the thread; beyond, the oldest is
  // dropped and its minutes told as not written.
  static constexpr size_t kMaxQueuedTicks = 60;
  // Minutes a device keeps waiting for its file.
  static constexpr size_t kMaxWaitingMinutes = 60;
  // The longest wait for a held file within a round.
  static constexpr int kHeldFileWaitMs = 1000;
  // The longest wait for held files at the end, all of them together.
  static constexpr int kLastAttemptMs = 3000;
  // Failures kept for TakeFailures; beyond, they are counted.
  static constexpr size_t kMaxFailures = 200;
  // A run of lost minutes is told once it lasts this many minutes.
  static constexpr int kLossReportMinutes = 24 * 60;

 private:
  // Minutes of one device not written, from `first` to `last` (seconds
  // since 1970).
  struct Loss {
    int count = 0;
    int64_t first = 0, last = 0;
  };
  struct WaitingMinute {
    TrendTick tick;  // time and folder, no devices
    TrendDeviceSnapshot device;
  };
  struct DeviceQueue {
    std::deque<WaitingMinute> minutes;
    std::atomic<int> size{0};
  };
  void Run();
  void WriteRound(TrendTick& tick);
  void ApplyMove(const DeviceListChange& move);
  // Writes the device's queue oldest first; true when it is empty.
  bool WriteWaiting(int device);
  void Wait(int device, const TrendTick& tick, TrendDeviceSnapshot&& snapshot);
  void Failed(int device, std::string failure);
  void Lost(int device, int64_t time);
  void TellLoss(int device);
  bool TickWaiting();
  void AddFailure(std::string failure);  // with mutex_ held

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TrendTick> queue_;
  // Folder moves, each after the number of queued ticks it waits for.
  struct PendingMove {
    size_t ticksBefore = 0;
    DeviceListChange move;
  };
  std::deque<PendingMove> moves_;
  TrendTick written_;
  std::vector<std::string> failures_;
  size_t failuresNotKept_ = 0;
  std::array<Loss, 100> lost_{};  // with mutex_ held
  bool writing_ = false;
  bool stopping_ = false;
  std::atomic<double> lastTickMs_{0};
  // The thread's own.
  std::array<DeviceQueue, 100> waiting_;
  int nextWaiting_ = 0;  // where the next round starts on the queues
  TrendClockBack clockBack_;
  TrendRefusedBlocks refused_;
  TrendWriter writer_;
  std::thread thread_;
};

// Makes the Trend folder, takes the tick now and hands it to the thread.
void SubmitTrendsForAllDevices(TrendLogThread& logger);

}  // namespace kdw
