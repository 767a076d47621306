#include "datafiles/trend_log_thread.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <exception>
#include <utility>

#include "comm/device_list.h"
#include "platform/clock.h"
#include "platform/folder_lock.h"

namespace kdw {

namespace {

std::string MinuteText(int64_t time) {
  LocalTime lt;
  if (!ToLocalTime(time, lt)) return std::to_string(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", lt.year, lt.month, lt.day, lt.hour,
                lt.minute);
  return text;
}

// The month files of a run of minutes of one device: "Trend/NN/YYMM.db", or
// "Trend/NN/YYMM.db to YYMM.db" across a month's end.
std::string MonthsText(int device, int64_t first, int64_t last) {
  LocalTime a, b;
  if (!ToLocalTime(first, a) || !ToLocalTime(last, b)) {
    char folder[24];
    std::snprintf(folder, sizeof folder, "Trend/%02d", device + 1);
    return folder;
  }
  return TrendMonthsName(device, a.year, a.month, b.year, b.month);
}

}  // namespace

TrendLogThread::TrendLogThread() { writer_.LimitWaitMs(kHeldFileWaitMs); }

TrendLogThread::~TrendLogThread() { Stop(); }

void TrendLogThread::Submit(TrendTick tick) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (!thread_.joinable()) thread_ = std::thread(&TrendLogThread::Run, this);
    if (queue_.size() >= kMaxQueuedTicks) {
      // The thread has not taken a tick for an hour: the oldest goes, and
      // each of its devices is told the minute.
      const TrendTick& dropped = queue_.front();
      for (const TrendDeviceSnapshot& d : dropped.devices) {
        if (d.device < 0 || d.device >= kMaxDevices) continue;
        Loss& loss = lost_[size_t(d.device)];
        if (loss.count++ == 0 || dropped.time < loss.first) loss.first = dropped.time;
        if (loss.count == 1 || dropped.time > loss.last) loss.last = dropped.time;
      }
      queue_.pop_front();
      for (PendingMove& m : moves_)
        if (m.ticksBefore > 0) --m.ticksBefore;
    }
    queue_.push_back(std::move(tick));
  }
  wake_.notify_one();
}

void TrendLogThread::MoveDevices(DeviceListChange move) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (!thread_.joinable()) thread_ = std::thread(&TrendLogThread::Run, this);
    moves_.push_back(PendingMove{queue_.size(), std::move(move)});
  }
  wake_.notify_one();
}

void TrendLogThread::ApplyMove(const DeviceListChange& move) {
  // The minutes waiting for a file go to the folder of their device's old
  // number while it is still there.
  for (int d = 0; d < kMaxDevices; ++d)
    if (!waiting_[size_t(d)].minutes.empty()) WriteWaiting(d);
  writer_.CloseAll();
  std::vector<std::string> failures = MoveTrendFolders(move);
  // What is left waiting, and the minutes lost, follow their devices.
  std::array<std::deque<WaitingMinute>, kMaxDevices> minutes;
  std::array<Loss, kMaxDevices> lost{};
  for (int d = 0; d < kMaxDevices; ++d) {
    const int to = move.moves[size_t(d)];
    std::deque<WaitingMinute>& q = waiting_[size_t(d)].minutes;
    if (to < 0 || to >= kMaxDevices) {
      for (const WaitingMinute& m : q) Lost(d, m.tick.time);
      q.clear();
      TellLoss(d);
      continue;
    }
    for (WaitingMinute& m : q) m.device.device = to;
    minutes[size_t(to)] = std::move(q);
    std::lock_guard<std::mutex> lock(mutex_);
    lost[size_t(to)] = lost_[size_t(d)];
  }
  for (int d = 0; d < kMaxDevices; ++d) {
    waiting_[size_t(d)].minutes = std::move(minutes[size_t(d)]);
    waiting_[size_t(d)].size = int(waiting_[size_t(d)].minutes.size());
  }
  nextWaiting_ = 0;
  clockBack_.Move(move.moves);
  refused_.Move(move.moves);
  std::lock_guard<std::mutex> lock(mutex_);
  lost_ = lost;
  for (std::string& f : failures) AddFailure(std::move(f));
}

std::vector<std::string> TrendLogThread::TakeFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> failures = std::exchange(failures_, {});
  if (failuresNotKept_ > 0) {
    failures.push_back("에러발생 : " + std::to_string(failuresNotKept_) +
                       " more failures of the trend logger");
    failuresNotKept_ = 0;
  }
  return failures;
}

void TrendLogThread::AddFailure(std::string failure) {
  if (failures_.size() < kMaxFailures)
    failures_.push_back(std::move(failure));
  else
    ++failuresNotKept_;
}

int TrendLogThread::WaitingMinutes(int device) const {
  return device >= 0 && device < kMaxDevices ? waiting_[size_t(device)].size.load() : 0;
}

bool TrendLogThread::WaitIdle(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return queue_.empty() && moves_.empty() && !writing_; });
}

void TrendLogThread::Stop(int lastAttemptMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // What is queued is still written, but held files are waited for only a
  // few seconds in all.
  writer_.StopWaitingAfterMs(lastAttemptMs);
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TrendLogThread::TickWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() && !stopping_;
}

void TrendLogThread::Failed(int device, std::string failure) {
  // The first failure of a file is told; while its minutes wait, the same
  // file failing again is not told once more.
  if (!waiting_[size_t(device)].minutes.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  AddFailure(std::move(failure));
}

void TrendLogThread::Lost(int device, int64_t time) {
  std::lock_guard<std::mutex> lock(mutex_);
  Loss& loss = lost_[size_t(device)];
  if (loss.count++ == 0 || time < loss.first) loss.first = time;
  if (loss.count == 1 || time > loss.last) loss.last = time;
}

void TrendLogThread::TellLoss(int device) {
  std::lock_guard<std::mutex> lock(mutex_);
  Loss& loss = lost_[size_t(device)];
  if (loss.count == 0) return;
  const std::string files = MonthsText(device, loss.first, loss.last);
  if (loss.count == 1)
    AddFailure("에러발생 : " + files + ": the minute of " + MinuteText(loss.first) +
               " was not written");
  else
    AddFailure("에러발생 : " + files + ": " + std::to_string(loss.count) + " minutes from " +
               MinuteText(loss.first) + " to " + MinuteText(loss.last) + " were not written");
  loss = Loss{};
}

void TrendLogThread::Wait(int device, const TrendTick& tick, TrendDeviceSnapshot&& snapshot) {
  DeviceQueue& q = waiting_[size_t(device)];
  WaitingMinute m;
  m.tick.time = tick.time;
  m.tick.trendTime = tick.trendTime;
  m.tick.year = tick.year;
  m.tick.month = tick.month;
  m.tick.folder = tick.folder;
  m.device = std::move(snapshot);
  q.minutes.push_back(std::move(m));
  q.size = int(q.minutes.size());
}

bool TrendLogThread::WriteWaiting(int device) {
  DeviceQueue& q = waiting_[size_t(device)];
  while (!q.minutes.empty()) {
    const WaitingMinute& m = q.minutes.front();
    MakeAndClaimFolder(m.tick.folder + "/Trend");
    if (!writer_.WriteDevice(m.tick, m.device).empty()) return false;
    q.minutes.pop_front();
    q.size = int(q.minutes.size());
  }
  return true;
}

void TrendLogThread::WriteRound(TrendTick& tick) {
  // Made again and claimed at once, whether or not a device logs.
  MakeAndClaimFolder(tick.folder + "/Trend");
  if (std::vector<std::string> told = clockBack_.Notice(tick); !told.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string& text : told) AddFailure(std::move(text));
  }
  if (std::vector<std::string> told = refused_.Notice(tick); !told.empty()) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (std::string& text : told) AddFailure(std::move(text));
  }
  std::array<bool, kMaxDevices> logged{};
  // Every device with nothing waiting gets its minute now.
  for (TrendDeviceSnapshot& device : tick.devices) {
    const int d = device.device;
    if (d < 0 || d >= kMaxDevices) continue;
    logged[size_t(d)] = true;
    if (!waiting_[size_t(d)].minutes.empty()) {
      Wait(d, tick, std::move(device));  // behind the minutes before it
      continue;
    }
    std::string failure = writer_.WriteDevice(tick, device);
    if (failure.empty()) continue;
    Failed(d, std::move(failure));
    Wait(d, tick, std::move(device));
  }
  // Then the minutes that wait, device by device, oldest first. A tick that
  // arrives meanwhile goes first; the next round goes on from here.
  for (int i = 0; i < kMaxDevices; ++i) {
    const int d = (nextWaiting_ + i) % kMaxDevices;
    if (waiting_[size_t(d)].minutes.empty()) continue;
    if (TickWaiting()) {
      nextWaiting_ = d;
      break;
    }
    WriteWaiting(d);
  }
  for (int d = 0; d < kMaxDevices; ++d) {
    // A queue keeps the latest minutes; the oldest beyond them are lost
    // (only once the file had its chance this round).
    DeviceQueue& q = waiting_[size_t(d)];
    while (q.minutes.size() > kMaxWaitingMinutes) {
      Lost(d, q.minutes.front().tick.time);
      q.minutes.pop_front();
    }
    q.size = int(q.minutes.size());
    const bool empty = q.minutes.empty();
    // A device that no longer logs lets go of its month.
    if (!logged[size_t(d)]) writer_.Close(d);
    // Lost minutes are told once the device writes again or no longer
    // logs, and at the latest once a day.
    bool tell = empty;
    if (!tell) {
      std::lock_guard<std::mutex> lock(mutex_);
      tell = lost_[size_t(d)].count >= kLossReportMinutes;
    }
    if (tell) TellLoss(d);
  }
}

void TrendLogThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || !moves_.empty(); });
    if (!moves_.empty() && moves_.front().ticksBefore == 0) {
      const DeviceListChange move = std::move(moves_.front().move);
      moves_.pop_front();
      writing_ = true;
      lock.unlock();
      ApplyMove(move);
      lock.lock();
      writing_ = false;
      if (queue_.empty() && moves_.empty()) idle_.notify_all();
      continue;
    }
    if (queue_.empty()) break;  // stopping, and every tick has had its round
    for (PendingMove& m : moves_) --m.ticksBefore;
    {
      TrendTick tick = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      lock.unlock();
      const auto t0 = std::chrono::steady_clock::now();
      try {
        WriteRound(tick);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> failureLock(mutex_);
        AddFailure(std::string("에러발생 : ") + e.what());
      }
      lastTickMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      lock.lock();
      written_ = std::move(tick);  // its buffers serve the next snapshot
    }
    writing_ = false;
    if (queue_.empty() && moves_.empty()) idle_.notify_all();
  }
  lock.unlock();
  // The end: the waiting minutes get one more try, held files waited for
  // only until the last moment Stop set; what is left is told as not
  // written.
  for (int d = 0; d < kMaxDevices; ++d) {
    DeviceQueue& q = waiting_[size_t(d)];
    if (!q.minutes.empty() && !WriteWaiting(d)) {
      for (const WaitingMinute& m : q.minutes) Lost(d, m.tick.time);
      q.minutes.clear();
      q.size = 0;
    }
    TellLoss(d);
  }
  writer_.CloseAll();
  lock.lock();
  idle_.notify_all();
}

void SubmitTrendsForAllDevices(TrendLogThread& logger) {
  TrendTick tick = logger.TakeWrittenTick();
  TakeTrendTick(CurrentTime(), tick);
  logger.Submit(std::move(tick));
}

TrendTick TrendLogThread::TakeWrittenTick() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(written_, {});
}

}  // namespace kdw

