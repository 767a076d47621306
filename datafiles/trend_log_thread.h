#pragma once
// The minute trend logger: once a minute the current values of every device
// whose trend flag is 1 go into that device's monthly trend database,
// Trend/NN/YYMM.db under the current directory (NN the device index + 1, YY
// and MM the year modulo 100 and the month of the row time). Each file holds
// one table `orva`: `Time` (DDhhmmss), `Feeder` (0 a meter's input, k + 1 its
// feeder k, 100 a relay) and `Data01` .. `Data100`.
//
// The user-interface thread only takes the tick's snapshot (TakeTrendTick, a
// copy of the registers the rows are made of, taken at the tick at one
// instant of each device's register image, so no value is made of two polls)
// and hands it to the logger's own thread (TrendLogThread), which writes it;
// the window never waits for a file. A month file another program holds, or
// one that fails, holds up only its own device: its minutes wait in a queue
// of their own and are written, oldest first, once the file takes them.
// A new month is made whole (its table made, in write-ahead-log mode) under a
// hidden name of its own beside it, .YYMM.db.making-<process id>-<n>, and
// then takes its name unless another program's month took it first: a month
// under its name is always whole, and a killed maker leaves only its hidden
// file, which the next maker removes. Each month file stays open while its
// month lasts (TrendWriter), in write-ahead-log mode with synchronous writes
// off and a small page cache: a commit reaches the file's log at once, so a
// killed program loses at most the minute being written. Failures carry
// "에러발생 : ", the month file (Trend/NN/YYMM.db) and the error's text;
// nothing of the device's tick is stored then (one transaction per device and
// tick), and the next minute is written as usual.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "datafiles/trend_folders.h"

// Largest feeder count per model: the logger never reads beyond it.
int MaxFeedersOfType(int deviceType);

// Writes the rows of device `device` for the time `time` (seconds since 1970)
// into its monthly file under the current directory, on the calling thread;
// a failure goes to the data message handler.
void WriteTrendRecords(int device, int64_t time);

// Makes the Trend folder, takes the current time once and writes the rows of
// every device in the list whose trend flag is exactly 1, on the calling
// thread; each failure goes to the data message handler.
void LogTrendsForAllDevices();

// Closes the month files those two keep open (each is checkpointed into its
// database), as the end of the program does.
void CloseTrendFiles();

// printf-style formatting into a caller's buffer of 5000 (long) or 1000
// characters, always terminated; returns what vsnprintf returns. Floating
// formats follow LC_NUMERIC, which the program keeps at "C".
int FormatLongSqlText(char* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int FormatSqlText(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
constexpr int kLongSqlTextSize = 5000;
constexpr int kSqlTextSize = 1000;

namespace kdw {

// One row of `orva` as the texts of its 102 values, in column order.
struct TrendRow {
  int time = 0;
  int feeder = 0;
  std::array<std::string, 100> data;  // Data01 .. Data100; "0" unless set
  TrendRow();
  void Set(int column, std::string text) { data[size_t(column - 1)] = std::move(text); }
};

// One device's part of a tick: what its rows are made of, taken from the
// frame's state and copied out of its register image at the tick.
struct TrendDeviceSnapshot {
  int device = 0;
  int deviceType = 0;
  int feeders = 0;      // FeederCount, bounded by the model's blocks
  bool online = false;  // DeviceLinkState 1
  // Registers 0 .. words.size() - 1; the registers no row reads are 0.
  std::vector<uint16_t> words;
  uint16_t Get(int reg) const {
    return reg >= 0 && size_t(reg) < words.size() ? words[size_t(reg)] : 0;
  }
};

// A minute's tick: the time, the folder the Trend folder is in (the current
// directory at the tick) and the devices that take part, in index order.
struct TrendTick {
  int64_t time = 0;
  int trendTime = 0;  // DDhhmmss of the local time
  int year = 0, month = 0;
  std::string folder;
  std::vector<TrendDeviceSnapshot> devices;
};

// Both on the user-interface thread (they read the device list, FeederCount
// and the link states). A device count above 100 gives no device; a time
// that has no local time gives no device either.
TrendDeviceSnapshot TakeTrendDeviceSnapshot(int device);
TrendTick TakeTrendTick(int64_t time);
// The same into snapshots taken before, reusing their buffers.
void TakeTrendDeviceSnapshot(int device, TrendDeviceSnapshot& into);
void TakeTrendTick(int64_t time, TrendTick& into);
// The same without devices: the time and the folder only.
TrendTick TrendTickAt(int64_t time);

// The rows the device contributes at one tick (none for an unknown type),
// handed over one by one, or gathered.
void ForEachTrendRow(const TrendDeviceSnapshot& device, int trendTime,
                     const std::function<void(const TrendRow&)>& emit);
void ForEachTrendRow(int device, int trendTime, const std::function<void(const TrendRow&)>& emit);
std::vector<TrendRow> BuildTrendRows(int device, int trendTime);

// Writes ticks into the month files and keeps each device's file open while
// its month lasts (a file that was removed or replaced meanwhile is opened
// again; any failure closes it, so the next minute starts afresh). Used by
// one thread at a time.
class TrendWriter {
 public:
  TrendWriter();
  ~TrendWriter();
  TrendWriter(const TrendWriter&) = delete;
  TrendWriter& operator=(const TrendWriter&) = delete;

  // The device's rows of the tick, all or nothing; "" or the failure's text
  // as the operator sees it ("에러발생 : ...").
  std::string WriteDevice(const TrendTick& tick, const TrendDeviceSnapshot& device);
  // Every device of the tick; the failures' texts in device order.
  std::vector<std::string> WriteTick(const TrendTick& tick);
  // Closes every file (each is checkpointed into its database), or the file
  // of one device.
  void CloseAll();
  void Close(int device);
  bool IsOpen(int device) const;
  // From any thread: no wait for a locked file lasts beyond `ms` from now
  // (the end of the program); 0 ends every wait at once.
  void StopWaitingAfterMs(int ms);
  // The longest wait for a file another connection holds, in ms (below the
  // busy timeout of SetTrendBusyTimeoutMs, which holds otherwise).
  void LimitWaitMs(int ms) { waitLimitMs_ = ms; }
  // SQLite's page cache of each open month, in KiB (0: SQLite's own
  // default, about 2 MB); for the months opened from then on.
  void SetPageCacheKb(int kb) { pageCacheKb_ = kb; }
  static constexpr int kPageCacheKb = 128;

 private:
  struct OpenMonth;
  bool MakeMonth(int folder, const std::string& name);
  int WaitMs() const;
  std::array<std::unique_ptr<OpenMonth>, 100> files_;
  // The moment every wait ends (steady clock, ns).
  std::atomic<int64_t> lastMoment_{std::numeric_limits<int64_t>::max()};
  int waitLimitMs_ = std::numeric_limits<int>::max();
  int pageCacheKb_ = kPageCacheKb;
};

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
  // The device list changed (see TrendFolderMove): after the ticks handed
  // over before it, the thread writes what waits, closes its files, moves
  // the folders, and the minutes still waiting follow their devices (a
  // removed device's are told as not written). Ticks handed over after it
  // carry the new positions.
  void MoveDevices(TrendFolderMove move);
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
  // The local minutes (see NoticeClockBack) a device's months hold, as far
  // as the thread knows: the last tick's, the runs of minutes [first, last]
  // logged since the device began logging or found in its month files, and
  // the months (year * 100 + month) whose last logged minute was read.
  struct Pass {
    int64_t last = -1;
    std::map<int64_t, int64_t> logged;
    std::set<int> months;
  };

  void Run();
  void WriteRound(TrendTick& tick);
  // A tick whose local minute is not later than the device's last one, or
  // than the last minute its month file holds from an earlier run (the clock
  // was set back, while the program ran or not, or summer time ended) tells,
  // once, which minutes the device's month files get a second time.
  void NoticeClockBack(const TrendTick& tick);
  void ApplyMove(const TrendFolderMove& move);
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
    TrendFolderMove move;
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
  std::array<Pass, 100> passes_{};
  TrendWriter writer_;
  std::thread thread_;
};

// Makes the Trend folder, takes the tick now and hands it to the thread.
void SubmitTrendsForAllDevices(TrendLogThread& logger);

// The insert statement of a row, its values as quoted texts.
std::string TrendInsertStatement(const TrendRow& row);
// The same insert with 102 parameters, the values bound as texts.
const std::string& TrendInsertTemplate();

// How long the logger waits for a database that another process has locked:
// 60,000 ms (the logger's own thread waits at most
// TrendLogThread::kHeldFileWaitMs a round); tests shorten it.
void SetTrendBusyTimeoutMs(int ms);

// DDhhmmss of a local time, and the monthly file of device `device`.
int TrendTimeOf(int day, int hour, int minute, int second);
std::string TrendFilePath(int device, int year, int month);
// The month file as the logger's messages name it: "Trend/NN/YYMM.db".
std::string TrendMonthName(int device, int year, int month);

}  // namespace kdw
