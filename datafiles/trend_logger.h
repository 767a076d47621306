#pragma once
// The minute trend logger: once a minute the current values of every device
// whose trend flag is 1 go into that device's monthly trend database,
// Trend/NN/YYMM.db under the current directory (NN the device index + 1, YY
// and MM the year modulo 100 and the month of the row time). Each file holds
// one table `orva`: `Time` (DDhhmmss), `Feeder` (0 a meter's input, k + 1 its
// feeder k, 100 a relay) and `Data01` .. `Data100`.
//
// The user-interface thread only takes the tick's snapshot (TakeTrendTick, a
// copy of the registers the rows are made of, taken at the tick) and hands it
// to the logger's own thread (TrendLogThread), which writes it; the window
// never waits for a file. Each month file stays open while its month lasts
// (TrendWriter), in write-ahead-log mode with synchronous writes off: a commit
// reaches the file's log at once, so a killed program loses at most the
// minute being written. Failures carry "에러발생 : " and the error's text;
// nothing of the device's tick is stored then (one transaction per device and
// tick), and the next minute is written as usual.
#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  // Closes every file (each is checkpointed into its database).
  void CloseAll();
  // From any thread: a wait for a locked file ends at once (shutdown).
  void StopWaiting() { stopWaiting_ = true; }

 private:
  struct OpenMonth;
  std::array<std::unique_ptr<OpenMonth>, 100> files_;
  std::atomic<bool> stopWaiting_{false};
};

// The logger's own thread: the user-interface thread hands it each minute's
// tick (Submit never waits for a file) and collects the failures to show
// (TakeFailures). The thread starts with the first tick; Stop (and the
// destructor) writes what is queued without waiting for locked files, then
// joins.
class TrendLogThread {
 public:
  TrendLogThread() = default;
  ~TrendLogThread();
  TrendLogThread(const TrendLogThread&) = delete;
  TrendLogThread& operator=(const TrendLogThread&) = delete;

  void Submit(TrendTick tick);
  std::vector<std::string> TakeFailures();
  // The last tick written, whose buffers the next snapshot reuses (empty
  // when there is none).
  TrendTick TakeWrittenTick();
  // True once every submitted tick is written (tests, benchmarks).
  bool WaitIdle(int timeoutMs);
  void Stop();
  // Milliseconds the thread spent writing its last tick.
  double LastTickMs() const { return lastTickMs_.load(); }

  // Ticks kept waiting at most; beyond, the oldest is dropped and reported.
  static constexpr size_t kMaxQueuedTicks = 60;

 private:
  void Run();

  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  std::deque<TrendTick> queue_;
  TrendTick written_;
  std::vector<std::string> failures_;
  bool writing_ = false;
  bool stopping_ = false;
  std::atomic<double> lastTickMs_{0};
  TrendWriter writer_;  // used by the thread only
  std::thread thread_;
};

// Makes the Trend folder, takes the tick now and hands it to the thread.
void SubmitTrendsForAllDevices(TrendLogThread& logger);

// The insert statement of a row, its values as quoted texts.
std::string TrendInsertStatement(const TrendRow& row);
// The same insert with 102 parameters, the values bound as texts.
const std::string& TrendInsertTemplate();

// How long the logger waits for a database that another process has locked:
// 60,000 ms; tests shorten it.
void SetTrendBusyTimeoutMs(int ms);

// DDhhmmss of a local time, and the monthly file of device `device`.
int TrendTimeOf(int day, int hour, int minute, int second);
std::string TrendFilePath(int device, int year, int month);

}  // namespace kdw
