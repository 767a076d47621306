#pragma once
// The minutes a device's month files hold, as the logger reads them back to
// tell a step of the clock back. A minute is a local date and clock read as
// if it were UTC, counted in minutes since 1970: the minutes a file is keyed
// on (Time, DDhhmmss, in its month) compare and count alike in any zone.
#include <cstdint>
#include <map>
#include <set>
#include <string>

#include "datafiles/trend_rows.h"
#include "platform/clock.h"

namespace kdw {

// Runs of minutes, first -> last.
using MinuteRuns = std::map<int64_t, int64_t>;

// The tick's minute; -1 for a tick without a local time.
int64_t WallMinute(const TrendTick& tick);
// The minute of a row's Time (DDhhmmss) in the month `year`/`month`.
int64_t RowMinute(int year, int month, int64_t time);
// The minute's date and clock, and as "2027-03-05 09:02".
LocalTime WallMinuteTime(int64_t minute);
std::string WallMinuteText(int64_t minute);

// Adds a minute to runs of minutes (the latest 100,000 runs are kept).
void AddMinute(MinuteRuns& runs, int64_t minute);

// The last minute the device's month file of the tick holds (-1: none, or
// no file); false when the file could not be read.
bool LastLoggedMinute(const TrendTick& tick, int device, int64_t& last);

// Adds to `runs` every minute from `from` on that the device's month files
// hold from the tick's month on (the tick's own and every later one in its
// folder, YY read in the tick's century; a missing or unreadable file holds
// none), and each month found (year * 100 + month) to `months`.
void AddLoggedMinutesFrom(const TrendTick& tick, int device, int64_t from, MinuteRuns& runs,
                          std::set<int>& months);

}  // namespace kdw
