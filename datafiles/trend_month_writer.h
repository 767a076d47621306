#pragma once
// The month writer: writes a tick's rows into each device's month file,
// Trend/NN/YYMM.db under the tick's folder, one transaction per device and
// tick. A new month is made whole (its table made, in write-ahead-log mode)
// under a hidden name of its own beside it, .YYMM.db.making-<process id>-<n>,
// and then takes its name unless another program's month took it first: a
// month under its name is always whole, and a killed maker leaves only its
// hidden file, which the next maker removes. Each month file stays open while
// its month lasts, in write-ahead-log mode with synchronous writes off and a
// small page cache: a commit reaches the file's log at once, so a killed
// program loses at most the minute being written. Failures carry
// "에러발생 : ", the month file (Trend/NN/YYMM.db) and the error's text;
// nothing of the device's tick is stored then, and the next minute is written
// as usual.
#include <array>
#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "datafiles/trend_rows.h"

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

namespace kdw {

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

// How long the logger waits for a database that another process has locked:
// 60,000 ms (the logger's own thread waits at most
// TrendLogThread::kHeldFileWaitMs a round); tests shorten it.
void SetTrendBusyTimeoutMs(int ms);

}  // namespace kdw
