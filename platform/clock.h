#pragma once
// Millisecond tick, local time and sleeping, with a seam for tests.
//
// The tick is a 32-bit millisecond counter that wraps; take differences with
// TickDiff so they stay right across the wrap. Tests install a ClockSource to
// run time faster, start the tick near the wrap or cross an hour or midnight.
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>

namespace kdw {

struct LocalTime {
  int year = 0;       // e.g. 2024
  int month = 0;      // 1..12
  int day = 0;        // 1..31
  int dayOfWeek = 0;  // 0 = Sunday
  int hour = 0;
  int minute = 0;
  int second = 0;
  int millisecond = 0;
};

class ClockSource {
 public:
  virtual ~ClockSource() = default;
  virtual uint32_t Tick() = 0;          // milliseconds, wrapping
  virtual int64_t Now() = 0;            // seconds since 1970 (UTC)
  virtual void Sleep(int milliseconds) = 0;
  // The real time, in microseconds, that `milliseconds` ticks of this source
  // last, so that a wait can sleep on a condition variable until its tick is
  // due. -1 (the default): the source's time does not run on its own, and
  // such waits go through Sleep in short steps.
  virtual int64_t RealMicroseconds(int milliseconds) {
    (void)milliseconds;
    return -1;
  }
};

// Installs a source for every later call; nullptr returns to the real clock.
// The caller keeps the source alive while it is installed.
void SetClockSource(ClockSource* source);

uint32_t TickCount();
inline uint32_t TickDiff(uint32_t later, uint32_t earlier) { return later - earlier; }
int64_t CurrentTime();
void SleepMs(int milliseconds);

// A moment to measure a pause from: the tick and the real time (steady
// clock, microseconds) when it was taken.
struct Moment {
  uint32_t tick = 0;
  int64_t realMicros = 0;
};
Moment MomentNow();

// A sleep that another thread can cut short. A thread sleeps on it until a
// tick is due or its own condition holds; Wake makes every sleeper look at
// its condition again at once. Conditions are tested under the object's lock,
// so a condition made true before Wake is never missed. One wake-up per
// sleep: nothing polls.
class WakeableSleep {
 public:
  // Sleeps until the tick reaches `dueTick`: true then; false as soon as
  // stop() holds (tested first, and after every Wake).
  bool SleepUntil(uint32_t dueTick, const std::function<bool()>& stop);
  // The same for `milliseconds` from now.
  bool SleepFor(int milliseconds, const std::function<bool()>& stop);
  // Sleeps until `milliseconds` of the clock have passed since `from`, to
  // the microsecond where the clock runs on its own: the time already gone
  // since then (part of a millisecond too) is not slept again. A clock that
  // moves only when slept counts from `from`'s tick.
  bool SleepSince(const Moment& from, int milliseconds, const std::function<bool()>& stop);
  // Sleeps, with no deadline, until done() holds.
  void WaitUntil(const std::function<bool()>& done);
  // Makes every sleeper test its condition again.
  void Wake();

 private:
  std::mutex mutex_;
  std::condition_variable wake_;
};

// Local time of the current moment (of the installed source).
LocalTime GetLocalTime();
// Local time of a calendar time; false when it cannot be converted.
bool ToLocalTime(int64_t secondsSince1970, LocalTime& out);

}  // namespace kdw
