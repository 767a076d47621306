#pragma once
// Tells when the clock went back over minutes a device's month files hold
// (set back, while the program ran or not, or the end of summer time): the
// minutes it passes again are logged a second time, keyed alike, and the
// operator is told once per step back and device which minutes those are
// (logged before, by this run or an earlier one; never a gap the clock
// skipped). The first minute of a month is compared with the last one its
// file holds, so a clock set back while the program was closed is told too.
#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "datafiles/trend_logged_minutes.h"
#include "datafiles/trend_rows.h"

namespace kdw {

// The message of a step back from `from` (-1: the latest minute logged) to
// `to` over the minutes logged already (`logged`); empty when none of them
// comes again.
std::string ClockBackText(int device, int64_t from, int64_t to, const MinuteRuns& logged);

// The minutes each device logged, as far as the logger knows, and the
// messages of the steps back. Used by one thread at a time.
class TrendClockBack {
 public:
  // Notes the tick's minute for each of its devices; the message of each
  // device whose clock went back to a minute logged already, in device
  // order.
  std::vector<std::string> Notice(const TrendTick& tick);
  // The device list changed: what is known of each device follows it to
  // its new position (`moves`: old position -> new, -1 gone).
  void Move(const std::array<int, 100>& moves);

 private:
  // What the device's months hold, as far as known: the last tick's minute,
  // the runs of minutes logged since the device began logging or found in
  // its month files, and the months (year * 100 + month) whose last logged
  // minute was read.
  struct Pass {
    int64_t last = -1;
    MinuteRuns logged;
    std::set<int> months;
  };
  // Whether the minute steps back: while the device logged (from
  // `pass.last`), or below what its month file holds from before (`before`).
  struct Step {
    bool whileLogging = false;
    bool before = false;
  };
  static Step StepOf(Pass& pass, const TrendTick& tick, int device, int64_t minute);

  std::array<Pass, 100> passes_{};
};

}  // namespace kdw
