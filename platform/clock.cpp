#include "platform/clock.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <ctime>
#include <thread>

namespace kdw {
namespace {

std::atomic<ClockSource*> g_source{nullptr};

uint32_t RealTick() {
  using namespace std::chrono;
  return static_cast<uint32_t>(
      duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

}  // namespace

void SetClockSource(ClockSource* source) { g_source.store(source); }

uint32_t TickCount() {
  ClockSource* s = g_source.load();
  return s ? s->Tick() : RealTick();
}

int64_t CurrentTime() {
  ClockSource* s = g_source.load();
  return s ? s->Now() : static_cast<int64_t>(std::time(nullptr));
}

void SleepMs(int milliseconds) {
  if (milliseconds < 0) milliseconds = 0;
  ClockSource* s = g_source.load();
  if (s) {
    s->Sleep(milliseconds);
    return;
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

bool WakeableSleep::SleepUntil(uint32_t dueTick, const std::function<bool()>& stop) {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop && stop()) return false;
    const uint32_t left = TickDiff(dueTick, TickCount());
    if (left == 0 || left > 0x80000000u) return true;   // due, or past due
    ClockSource* s = g_source.load();
    const int ms = static_cast<int>(left);
    const int64_t real = s ? s->RealMicroseconds(ms) : int64_t(ms) * 1000;
    if (real < 0) {
      // A source whose time moves only when slept: step through it.
      lock.unlock();
      s->Sleep(std::min(ms, 10));
      lock.lock();
      continue;
    }
    // Ends at or after the due tick: the tick counts whole milliseconds.
    wake_.wait_for(lock, std::chrono::microseconds(real));
  }
}

Moment MomentNow() {
  using namespace std::chrono;
  const int64_t real = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  return Moment{TickCount(), real};
}

bool WakeableSleep::SleepSince(const Moment& from, int milliseconds, const std::function<bool()>& stop) {
  using namespace std::chrono;
  milliseconds = std::max(milliseconds, 0);
  ClockSource* s = g_source.load();
  const int64_t length = s ? s->RealMicroseconds(milliseconds) : int64_t(milliseconds) * 1000;
  if (length < 0) return SleepUntil(from.tick + static_cast<uint32_t>(milliseconds), stop);
  const steady_clock::time_point due{microseconds(from.realMicros + length)};
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    if (stop && stop()) return false;
    if (steady_clock::now() >= due) return true;
    wake_.wait_until(lock, due);
  }
}

bool WakeableSleep::SleepFor(int milliseconds, const std::function<bool()>& stop) {
  return SleepUntil(TickCount() + static_cast<uint32_t>(std::max(milliseconds, 0)), stop);
}

void WakeableSleep::WaitUntil(const std::function<bool()>& done) {
  std::unique_lock<std::mutex> lock(mutex_);
  wake_.wait(lock, done);
}

void WakeableSleep::Wake() {
  std::lock_guard<std::mutex> lock(mutex_);
  wake_.notify_all();
}

bool ToLocalTime(int64_t secondsSince1970, LocalTime& out) {
  std::time_t t = static_cast<std::time_t>(secondsSince1970);
  std::tm tm{};
  if (!localtime_r(&t, &tm)) return false;
  out.year = tm.tm_year + 1900;
  out.month = tm.tm_mon + 1;
  out.day = tm.tm_mday;
  out.dayOfWeek = tm.tm_wday;
  out.hour = tm.tm_hour;
  out.minute = tm.tm_min;
  out.second = tm.tm_sec;
  out.millisecond = 0;
  return true;
}

LocalTime GetLocalTime() {
  LocalTime lt;
  ClockSource* s = g_source.load();
  if (s) {
    ToLocalTime(s->Now(), lt);
    return lt;
  }
  using namespace std::chrono;
  auto now = system_clock::now();
  auto secs = duration_cast<seconds>(now.time_since_epoch()).count();
  ToLocalTime(secs, lt);
  lt.millisecond = static_cast<int>(
      duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
  return lt;
}

}  // namespace kdw
