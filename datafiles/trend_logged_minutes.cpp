#include "datafiles/trend_logged_minutes.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iterator>
#include <vector>

#include "datafiles/sqlite_db.h"

namespace kdw {

int64_t WallMinute(const TrendTick& tick) {
  if (tick.year == 0) return -1;
  struct tm t = {};
  t.tm_year = tick.year - 1900;
  t.tm_mon = tick.month - 1;
  t.tm_mday = tick.trendTime / 1000000;
  t.tm_hour = tick.trendTime / 10000 % 100;
  t.tm_min = tick.trendTime / 100 % 100;
  return int64_t(::timegm(&t)) / 60;
}

LocalTime WallMinuteTime(int64_t minute) {
  const time_t seconds = time_t(minute * 60);
  struct tm t = {};
  ::gmtime_r(&seconds, &t);
  LocalTime lt;
  lt.year = t.tm_year + 1900;
  lt.month = t.tm_mon + 1;
  lt.day = t.tm_mday;
  lt.hour = t.tm_hour;
  lt.minute = t.tm_min;
  return lt;
}

std::string WallMinuteText(int64_t minute) {
  const LocalTime lt = WallMinuteTime(minute);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", lt.year, lt.month, lt.day, lt.hour,
                lt.minute);
  return text;
}

void AddMinute(MinuteRuns& runs, int64_t minute) {
  auto next = runs.upper_bound(minute);
  if (next != runs.begin()) {
    auto run = std::prev(next);
    if (minute <= run->second) return;  // in it already
    if (minute == run->second + 1) {
      run->second = minute;
      if (next != runs.end() && next->first == minute + 1) {
        run->second = next->second;
        runs.erase(next);
      }
      return;
    }
  }
  if (next != runs.end() && next->first == minute + 1) {
    const int64_t last = next->second;
    runs.erase(next);
    runs.emplace(minute, last);
    return;
  }
  runs.emplace(minute, minute);
  // Runs are few (one more for each step of the clock); a program that
  // runs for years keeps the latest.
  constexpr size_t kMaxRuns = 100000;
  if (runs.size() > kMaxRuns) runs.erase(runs.begin());
}

int64_t RowMinute(int year, int month, int64_t time) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = int(time / 1000000);
  t.tm_hour = int(time / 10000 % 100);
  t.tm_min = int(time / 100 % 100);
  return int64_t(::timegm(&t)) / 60;
}

namespace {

// How long a month held by another program is waited for when the logger
// only reads it.
constexpr int kReadWaitMs = 200;

}  // namespace

bool LastLoggedMinute(const TrendTick& tick, int device, int64_t& last) {
  last = -1;
  const std::string path = tick.folder + TrendFilePath(device, tick.year, tick.month).substr(1);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  try {
    SqliteDb db;
    db.SetBusyTimeoutMs(kReadWaitMs);
    db.OpenDatabaseReadOnly(path);
    SqliteQuery q = db.RunSqlQuery("select Time from orva order by rowid desc limit 1");
    if (!q.AtEnd()) last = RowMinute(tick.year, tick.month, std::atoll(q.ColumnText(0)));
    return true;
  } catch (const SqliteException&) {
    return false;
  }
}

namespace {

// A month file, its year and month.
struct LoggedMonth {
  std::string path;
  int year = 0, month = 0;
};

// The minutes the month file at `path` holds from `from` on (a missing or
// unreadable file holds none).
std::vector<int64_t> LoggedMinutesFrom(const std::string& path, int year, int month, int64_t from) {
  std::vector<int64_t> minutes;
  try {
    SqliteDb db;
    db.SetBusyTimeoutMs(kReadWaitMs);
    db.OpenDatabaseReadOnly(path);
    for (SqliteQuery q = db.RunSqlQuery("select distinct Time / 100 from orva"); !q.AtEnd(); q.StepToNextRow()) {
      const int64_t m = RowMinute(year, month, int64_t(std::atoll(q.ColumnText(0))) * 100);
      if (m >= from) minutes.push_back(m);
    }
  } catch (const SqliteException&) {
  }
  return minutes;
}

// The device's month files from the tick's month on: the tick's own and
// every later one in its folder (YY read in the tick's century).
std::vector<LoggedMonth> LoggedMonthsFrom(const TrendTick& tick, int device) {
  std::vector<LoggedMonth> months;
  char folder[32];
  std::snprintf(folder, sizeof folder, "/Trend/%02d", device + 1);
  const std::string dir = tick.folder + folder;
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return months;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() != 7 || name.compare(4, 3, ".db") != 0 ||
        name.find_first_not_of("0123456789") != 4)
      continue;
    const int yy = std::atoi(name.substr(0, 2).c_str()), mm = std::atoi(name.substr(2, 2).c_str());
    const int year = tick.year - tick.year % 100 + yy;
    if (mm < 1 || mm > 12 || year * 100 + mm < tick.year * 100 + tick.month) continue;
    months.push_back({dir + "/" + name, year, mm});
  }
  ::closedir(listing);
  return months;
}

}  // namespace

void AddLoggedMinutesFrom(const TrendTick& tick, int device, int64_t from, MinuteRuns& runs,
                          std::set<int>& months) {
  for (const LoggedMonth& m : LoggedMonthsFrom(tick, device)) {
    for (const int64_t logged : LoggedMinutesFrom(m.path, m.year, m.month, from)) AddMinute(runs, logged);
    months.insert(m.year * 100 + m.month);
  }
}

}  // namespace kdw
