#pragma once
// Millisecond tick, local time and sleeping, with a seam for tests.
//
// The tick is a 32-bit millisecond counter that wraps; take differences with
// TickDiff so they stay right across the wrap. Tests install a ClockSource to
// run time faster, start the tick near the wrap or cross an hour or midnight.
#include <cstdint>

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
};

// Installs a source for every later call; nullptr returns to the real clock.
// The caller keeps the source alive while it is installed.
void SetClockSource(ClockSource* source);

uint32_t TickCount();
inline uint32_t TickDiff(uint32_t later, uint32_t earlier) { return later - earlier; }
int64_t CurrentTime();
void SleepMs(int milliseconds);

// Local time of the current moment (of the installed source).
LocalTime GetLocalTime();
// Local time of a calendar time; false when it cannot be converted.
bool ToLocalTime(int64_t secondsSince1970, LocalTime& out);

}  // namespace kdw
