#include "datafiles/history_samples.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "datafiles/sqlite_db.h"
#include "datafiles/trend_rows.h"

namespace kdw::history {

namespace {

// Days since 1970-01-01 of a civil date.
int64_t DaysFromCivil(int y, int m, int d) {
  y -= m <= 2;
  const int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = unsigned(y - era * 400);
  const unsigned doy = (153 * unsigned(m + (m > 2 ? -3 : 9)) + 2) / 5 + unsigned(d) - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + int64_t(doe) - 719468;
}

// Whole days, hours and minutes of a span in seconds, half a second added
// away from zero, each truncated toward zero.
struct Span {
  int64_t days, hours, minutes;
};
Span SpanOf(double seconds) {
  const double s = seconds >= 0 ? seconds + 0.5 : seconds - 0.5;
  return {int64_t(std::trunc(s / 86400)), int64_t(std::trunc(s / 3600)), int64_t(std::trunc(s / 60))};
}

int TwoDigitYear(int year) { return year < 2000 ? 0 : year - 2000; }

// Waits for a locked file the way a busy timeout does, but gives up at once
// when the Search is cancelled.
struct BusyWait {
  int timeoutMs;
  const HistoryProgress* progress;
  std::chrono::steady_clock::time_point start;
};
int OnBusy(void* context, int attempt) {
  auto* wait = static_cast<BusyWait*>(context);
  if (attempt == 0) wait->start = std::chrono::steady_clock::now();
  if (wait->progress && wait->progress->cancel.load()) return 0;
  const auto waited = std::chrono::steady_clock::now() - wait->start;
  if (waited >= std::chrono::milliseconds(wait->timeoutMs)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(5));
  return 1;
}
// Ends a long scan when the Search is cancelled.
int OnProgress(void* context) {
  auto* progress = static_cast<const HistoryProgress*>(context);
  return progress->cancel.load() ? 1 : 0;
}

bool Cancelled(const HistoryProgress* progress) { return progress && progress->cancel.load(); }

// Adds sample x to the open hour of one slot.
struct HourAccumulator {
  double sum = 0;
  int nonZero = 0;
  float average = 0, last = 0, minimum = 0, maximum = 0;
  void Open(float x) {
    sum = x;
    nonZero = x != 0 ? 1 : 0;
    average = x;
    last = minimum = maximum = x;
  }
  void Add(float x) {
    if (x != 0) {
      sum += x;
      ++nonZero;
      average = float(sum / nonZero);
      if (x < minimum) minimum = x;
      if (x > maximum) maximum = x;
    }
    last = x;
  }
};

template <typename Stamp, typename Value>
void HourlyPass(int samples, const Stamp& stampOf, const Value& valueOf, HourlySeries& out) {
  out.Clear();
  std::array<HourAccumulator, kSlots> acc;
  bool open = false;
  int key[4] = {0, 0, 0, 0};  // year, month, day, hour
  int64_t previous = 0;       // the last stamp, YYMMDDhhmmss
  auto store = [&] {
    if (out.count >= kSlotHours) return;
    for (int j = 0; j < kSlots; ++j) {
      out.average[size_t(j)].push_back(acc[size_t(j)].average);
      out.last[size_t(j)].push_back(acc[size_t(j)].last);
      out.minimum[size_t(j)].push_back(acc[size_t(j)].minimum);
      out.maximum[size_t(j)].push_back(acc[size_t(j)].maximum);
    }
    out.month.push_back(uint16_t(key[0] * 100 + key[1]));
    out.dayHour.push_back((key[2] * 100 + key[3]) * 10000);
    ++out.count;
  };
  for (int i = 0; i < samples; ++i) {
    uint16_t month;
    int32_t dayTime;
    stampOf(i, month, dayTime);
    const int k[4] = {month / 100, month % 100, dayTime / 1000000, dayTime % 1000000 / 10000};
    // A stamp before the last one (the clock went back) starts its hour
    // anew: each pass of a repeated hour is an hour of its own.
    const int64_t stamp = int64_t(month) * 100000000 + dayTime;
    const bool back = open && stamp < previous;
    previous = stamp;
    const bool same = open && !back && k[0] == key[0] && k[1] == key[1] && k[2] == key[2] &&
                      k[3] == key[3];
    if (same) {
      for (int j = 0; j < kSlots; ++j) acc[size_t(j)].Add(valueOf(j, i));
      continue;
    }
    if (open) store();
    open = true;
    for (int n = 0; n < 4; ++n) key[n] = k[n];
    for (int j = 0; j < kSlots; ++j) acc[size_t(j)].Open(valueOf(j, i));
  }
  if (open) store();
}

}  // namespace

PeriodPlan PlanHistoryPeriod(const HistoryPeriod& p) {
  PeriodPlan plan;
  const int64_t dateDays = DaysFromCivil(p.endYear, p.endMonth, p.endDay) -
                           DaysFromCivil(p.startYear, p.startMonth, p.startDay);
  const Span d = SpanOf(double(dateDays) * 86400);
  const int startClock = p.startHour * 3600 + p.startMinute * 60 + p.startSecond;
  const int endClock = p.endHour * 3600 + p.endMinute * 60 + p.endSecond;
  const Span t = SpanOf(double(endClock - startClock));
  if (d.days < 0) {
    plan.verdict = PeriodVerdict::ChooseAgain;
    return plan;
  }
  if (d.days == 0 && t.hours < 0) {
    plan.verdict = PeriodVerdict::ChooseAgain;
    return plan;
  }
  if (d.days - t.days > kMaxPeriodDays) {
    plan.verdict = PeriodVerdict::TooLong;
    return plan;
  }
  plan.monthCount = p.endMonth + (p.startYear < p.endYear ? 12 * (p.endYear - p.startYear) : 0) -
                    p.startMonth + 1;
  const int64_t minutes = d.minutes + t.minutes;
  if (minutes < 1) {
    plan.verdict = PeriodVerdict::TooShort;
    return plan;
  }
  plan.totalMinutes = int(minutes);
  plan.verdict = PeriodVerdict::Search;
  return plan;
}

int DaysInMonth(int y, int m) {
  static const int16_t kDays[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (m < 1 || m > 12) return 0;
  if (m == 2) return ((y % 4 == 0 && y % 100 != 0) || y % 400 == 0) ? 29 : 28;
  return kDays[m - 1];
}

std::string TimeLiteral(int day, int hour, int minute, int second) {
  char text[32];
  std::snprintf(text, sizeof text, "%2d%02d%02d%02d", day, hour, minute, second);
  return text;
}

std::string MonthQuery(MonthPart part, const std::string& startLiteral,
                       const std::string& endLiteral, int feeder, int column) {
  // Only the two columns a point needs: sorting whole rows of 102 columns by
  // time would cost several times the scan.
  char what[48];
  std::snprintf(what, sizeof what, "select Time, Data%02d from orva where ", column + 1);
  char sql[kSqlTextSize];
  switch (part) {
    case MonthPart::Only:
      FormatSqlText(sql, "%sTime >= '%s' and Time < '%s' and Feeder = '%d' order by rowid", what,
                    startLiteral.c_str(), endLiteral.c_str(), feeder);
      break;
    case MonthPart::First:
      FormatSqlText(sql, "%sTime >= '%s' and Feeder = '%d' order by rowid", what,
                    startLiteral.c_str(), feeder);
      break;
    case MonthPart::Between:
      FormatSqlText(sql, "%sFeeder = '%d' order by rowid", what, feeder);
      break;
    case MonthPart::Last:
      FormatSqlText(sql, "%sTime < '%s' and Feeder = '%d' order by rowid", what,
                    endLiteral.c_str(), feeder);
      break;
  }
  return sql;
}

void HourlySeries::Clear() {
  count = 0;
  for (int j = 0; j < kSlots; ++j) {
    average[size_t(j)].clear();
    last[size_t(j)].clear();
    minimum[size_t(j)].clear();
    maximum[size_t(j)].clear();
  }
  month.clear();
  dayHour.clear();
}

float HourlySeries::Statistic(int statistic, int slot, int hour) const {
  if (slot < 0 || slot >= kSlots || hour < 0 || hour >= count) return 0;
  switch (statistic) {
    case 0: return average[size_t(slot)][size_t(hour)];
    case 1: return last[size_t(slot)][size_t(hour)];
    case 2: return minimum[size_t(slot)][size_t(hour)];
    case 3: return maximum[size_t(slot)][size_t(hour)];
    default: return 0;
  }
}

void HistorySampleStore::Clear() {
  for (int j = 0; j < kSlots; ++j) {
    rowValue[size_t(j)].clear();
    rowMonth[size_t(j)].clear();
    rowTime[size_t(j)].clear();
    minuteValue[size_t(j)].clear();
  }
  maxRows = 0;
  totalMinutes = 0;
  minuteMonth.clear();
  minuteTime.clear();
  rowHours.Clear();
  minuteHours.Clear();
  skipped.clear();
  cancelled = false;
}

float HistorySampleStore::RowValue(int slot, int i) const {
  if (slot < 0 || slot >= kSlots || i < 0 || i >= RowCount(slot)) return 0;
  return rowValue[size_t(slot)][size_t(i)];
}

void HistorySampleStore::RowStamp(int i, uint16_t& month, int32_t& dayTime) const {
  for (int j = 0; j < kSlots; ++j)
    if (i >= 0 && i < RowCount(j)) {
      month = rowMonth[size_t(j)][size_t(i)];
      dayTime = rowTime[size_t(j)][size_t(i)];
      return;
    }
  month = 0;
  dayTime = 0;
}

size_t HistorySampleStore::MemoryBytes() const {
  size_t bytes = sizeof *this;
  auto add = [&bytes](const auto& v) { bytes += v.capacity() * sizeof(v[0]); };
  for (int j = 0; j < kSlots; ++j) {
    add(rowValue[size_t(j)]);
    add(rowMonth[size_t(j)]);
    add(rowTime[size_t(j)]);
    add(minuteValue[size_t(j)]);
    for (const HourlySeries* h : {&rowHours, &minuteHours}) {
      add(h->average[size_t(j)]);
      add(h->last[size_t(j)]);
      add(h->minimum[size_t(j)]);
      add(h->maximum[size_t(j)]);
    }
  }
  add(minuteMonth);
  add(minuteTime);
  for (const HourlySeries* h : {&rowHours, &minuteHours}) {
    add(h->month);
    add(h->dayHour);
  }
  return bytes;
}

std::string HistoryMonthFile(const std::string& trendFolder, int device, int year2, int month) {
  char name[64];
  std::snprintf(name, sizeof name, "/%02d/%02d%02d.db", device + 1, year2, month);
  return trendFolder + name;
}

namespace {

// What lies at a month's path, looked at without blocking (a FIFO is never
// opened) and without reading beyond the database header.
struct MonthFileLook {
  bool exists = false;
  bool regular = false;
  bool writeAheadLog = false;  // the header asks for the write-ahead log
  bool sideFiles = false;      // its -wal and -shm are both there
  bool shm = false;            // its -shm is there
  off_t size = 0;
  int64_t modifiedNs = 0;
  off_t walSize = -1;          // -1: no -wal
  int64_t walModifiedNs = 0;
  bool walRegular = false;
  off_t journalSize = -1;      // -1: no -journal
  int64_t journalModifiedNs = 0;
  bool journalRegular = false;
  bool SameAs(const MonthFileLook& o) const {
    return exists == o.exists && regular == o.regular && writeAheadLog == o.writeAheadLog &&
           sideFiles == o.sideFiles && shm == o.shm && size == o.size &&
           modifiedNs == o.modifiedNs && walSize == o.walSize && walModifiedNs == o.walModifiedNs &&
           journalSize == o.journalSize && journalModifiedNs == o.journalModifiedNs;
  }
  // A -wal holding something without the -shm that indexes it.
  bool LogWithoutIndex() const { return walSize > 0 && !shm; }
  // A rollback journal beside the month: a program was ended inside a
  // transaction of it (or is inside one), and the file may hold part of it.
  bool Journal() const { return journalSize > 0; }
};

bool Exists(const std::string& path) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}

// A private copy of a month and its -wal in a folder of its own, removed
// with the object: SQLite makes the log's index beside the copy, so nothing
// is made or changed beside the month itself.
class MonthCopy {
 public:
  ~MonthCopy() {
    if (folder_.empty()) return;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
  }
  // "" or why the copy could not be made; `side` the side file copied with
  // the month ("-wal" or "-journal").
  std::string Make(const std::string& file, const char* side = "-wal") {
    const std::string what = std::string(side) == "-wal" ? "its log" : "its journal";
    std::error_code ec;
    std::string pattern = (std::filesystem::temp_directory_path(ec) / "kdw_month_XXXXXX").string();
    if (ec || !::mkdtemp(pattern.data())) return what + " could not be copied to be read";
    folder_ = pattern;
    std::filesystem::copy_file(file, Database(), ec);
    if (!ec) std::filesystem::copy_file(file + side, Database() + side, ec);
    if (ec) return what + " could not be copied to be read: " + ec.message();
    // The copies are the reader's own, whatever the month's modes: SQLite
    // rolls the journal back into its copy.
    for (const std::string& copy : {Database(), Database() + side}) ::chmod(copy.c_str(), 0600);
    return {};
  }
  std::string Database() const { return folder_ + "/month.db"; }

 private:
  std::string folder_;
};

MonthFileLook LookAtMonthFile(const std::string& file) {
  MonthFileLook look;
  struct stat info;
  if (::stat(file.c_str(), &info) != 0) return look;
  look.exists = true;
  if (!S_ISREG(info.st_mode)) return look;
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    look.regular = true;  // SQLite names the failure
    return look;
  }
  if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
    look.regular = true;
    look.size = info.st_size;
    look.modifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    unsigned char header[20];
    if (::pread(fd, header, sizeof header, 0) == ssize_t(sizeof header) &&
        std::memcmp(header, "SQLite format 3", 16) == 0)
      look.writeAheadLog = header[18] == 2 && header[19] == 2;
  }
  ::close(fd);
  look.shm = Exists(file + "-shm");
  if (::stat((file + "-wal").c_str(), &info) == 0) {
    look.walSize = info.st_size;
    look.walModifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    look.walRegular = S_ISREG(info.st_mode);
  }
  look.sideFiles = look.walSize >= 0 && look.shm;
  if (::stat((file + "-journal").c_str(), &info) == 0) {
    look.journalSize = info.st_size;
    look.journalModifiedNs = int64_t(info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    look.journalRegular = S_ISREG(info.st_mode);
  }
  return look;
}

struct MonthRead {
  int year2 = 0, month = 0;
  MonthPart part = MonthPart::Only;
  const std::string* startLiteral = nullptr;
  const std::string* endLiteral = nullptr;
  int points = 0;
};

// How a month is opened: read-only sharing its side files, read-only
// without them (immutable), or a private copy opened for writing, so that
// SQLite can roll back the journal that came with it.
enum class MonthOpen { Shared, Immutable, Copy };

// Reads one month of every point inside one read transaction, so all points
// see the same rows even while the logger adds a minute.
void ReadMonth(const std::string& file, MonthOpen open, const MonthRead& m,
               const HistoryPointSelection& selection, HistorySampleStore& store,
               const HistoryReadOptions& options, HistoryProgress* progress) {
  SqliteDb db;
  db.SetBusyTimeoutMs(options.busyTimeoutMs);
  BusyWait wait{options.busyTimeoutMs, progress, {}};
  try {
    if (open == MonthOpen::Copy)
      db.OpenDatabase(file);
    else
      db.OpenDatabaseReadOnly(file, open == MonthOpen::Immutable);
    sqlite3_busy_handler(db.DatabaseHandle(), OnBusy, &wait);
    if (progress) sqlite3_progress_handler(db.DatabaseHandle(), 20000, OnProgress, progress);
    db.RunSqlQuery("BEGIN TRANSACTION");
    // A month whose first minute never got its table written (the program
    // was ended while it made the file) holds no minute: it reads as empty.
    if (!db.TrendTableExists()) {
      db.RunSqlQuery("END TRANSACTION");
      db.CloseDatabase();
      if (progress) progress->done.fetch_add(m.points);
      return;
    }
    const uint16_t monthStamp = uint16_t(m.year2 * 100 + m.month);
    for (int j = 0; j < m.points && !Cancelled(progress); ++j) {
      const int feeder = selection.feeder[size_t(j)];
      const int column = selection.column[size_t(j)];
      if (feeder >= 0 && column >= 0) {
        auto& values = store.rowValue[size_t(j)];
        auto& stamps = store.rowMonth[size_t(j)];
        auto& times = store.rowTime[size_t(j)];
        if (column >= kPointsPerRow)
          throw SqliteException(kSqlDbError, "Invalid field index requested");
        SqliteQuery q =
            db.RunSqlQuery(MonthQuery(m.part, *m.startLiteral, *m.endLiteral, feeder, column));
        sqlite3_stmt* row = q.StatementHandle();
        int taken = 0;
        while (!q.AtEnd() && taken < kQueryRowLimit && int(values.size()) < kSlotSamples) {
          times.push_back(sqlite3_column_int(row, 0));
          values.push_back(float(sqlite3_column_double(row, 1)));
          stamps.push_back(monthStamp);
          ++taken;
          if ((taken & 1023) == 0 && Cancelled(progress)) break;
          q.StepToNextRow();
        }
        q.FinalizeStatement();
      }
      if (progress) progress->done.fetch_add(1);
      if (options.onPointRead) options.onPointRead(j);
    }
    db.RunSqlQuery("END TRANSACTION");
    db.CloseDatabase();
  } catch (const SqliteException&) {
    try {
      db.CloseDatabase();
    } catch (const SqliteException&) {
    }
    throw;
  }
}

// Times a month is read again when it changed under a read that could not
// lock it.
constexpr int kMonthAttempts = 3;

}  // namespace

void ReadHistoryRows(int device, const HistoryPointSelection& selection,
                     const HistoryPeriod& period, const PeriodPlan& plan,
                     HistorySampleStore& store, const HistoryReadOptions& options,
                     HistoryProgress* progress) {
  store.Clear();
  const int points = selection.count < 0 ? 0 : (selection.count > kSlots ? kSlots : selection.count);
  const int months = plan.monthCount < 0 ? 0 : plan.monthCount;
  if (progress) {
    progress->total = points * months;
    progress->done = 0;
  }
  if (device < 0 || device > 99 || points == 0) return;

  const std::string startLiteral =
      TimeLiteral(period.startDay, period.startHour, period.startMinute, period.startSecond);
  const std::string endLiteral =
      TimeLiteral(period.endDay, period.endHour, period.endMinute, period.endSecond);

  int year2 = TwoDigitYear(period.startYear);
  int month = period.startMonth;
  for (int h = 0; h < months; ++h) {
    if (Cancelled(progress)) break;
    const std::string file = HistoryMonthFile(options.trendFolder, device, year2, month);
    MonthRead m;
    m.year2 = year2;
    m.month = month;
    m.part = months == 1 ? MonthPart::Only
             : h == 0    ? MonthPart::First
             : h + 1 < months ? MonthPart::Between
                              : MonthPart::Last;
    m.startLiteral = &startLiteral;
    m.endLiteral = &endLiteral;
    m.points = points;
    // Rows taken from this month, so that a failure part-way leaves none of
    // them behind.
    std::array<size_t, kSlots> kept;
    for (int j = 0; j < kSlots; ++j) kept[size_t(j)] = store.rowValue[size_t(j)].size();
    auto dropMonth = [&] {
      for (int j = 0; j < kSlots; ++j) {
        store.rowValue[size_t(j)].resize(kept[size_t(j)]);
        store.rowMonth[size_t(j)].resize(kept[size_t(j)]);
        store.rowTime[size_t(j)].resize(kept[size_t(j)]);
      }
      if (progress) progress->done = h * points;
    };
    auto skip = [&](const std::string& error) {
      dropMonth();
      if (!Cancelled(progress)) store.skipped.push_back({year2, month, file, error});
    };
    for (int attempt = 1;; ++attempt) {
      const MonthFileLook before = LookAtMonthFile(file);
      if (!before.exists) break;  // a missing month is passed over
      if (!before.regular) {
        skip("it is not a regular file");
        break;
      }
      // A logged file has its -wal and -shm beside it and is read sharing
      // them. A -wal without its -shm (copied without it, or left so) holds
      // minutes the file does not: the two are copied aside and the copy is
      // read with its log. A write-ahead-log file without a log (copied
      // alone, or in a folder the operator can only read) is read without
      // locks, so that no side file is made. Both are read again should the
      // month change meanwhile.
      // A month with a rollback journal (its writer was ended inside a
      // transaction, or is inside one) is copied aside with its journal, and
      // the copy, rolled back, is read: a reader that may not write could
      // not roll it back.
      const bool logWithoutIndex = before.LogWithoutIndex();
      const bool journal = !logWithoutIndex && before.Journal();
      const bool immutable =
          !logWithoutIndex && !journal && before.writeAheadLog && !before.sideFiles;
      if (logWithoutIndex && !before.walRegular) {
        skip("its log is not a regular file");
        break;
      }
      if (journal && !before.journalRegular) {
        skip("its journal is not a regular file");
        break;
      }
      try {
        if (logWithoutIndex || journal) {
          MonthCopy copy;
          const std::string error = copy.Make(file, journal ? "-journal" : "-wal");
          if (!error.empty()) {
            skip(error);
            break;
          }
          ReadMonth(copy.Database(), MonthOpen::Copy, m, selection, store, options, progress);
        } else {
          ReadMonth(file, immutable ? MonthOpen::Immutable : MonthOpen::Shared, m, selection,
                    store, options, progress);
        }
      } catch (const SqliteException& e) {
        skip(e.ErrorText());
        break;
      }
      if ((!immutable && !logWithoutIndex && !journal) || Cancelled(progress) ||
          LookAtMonthFile(file).SameAs(before))
        break;
      if (attempt == kMonthAttempts) {
        skip("it changed while it was read");
        break;
      }
      dropMonth();
    }
    if (progress) progress->done = (h + 1) * points;
    if (++month > 12) {
      month = 1;
      ++year2;
    }
  }
  store.cancelled = Cancelled(progress);
  for (int j = 0; j < kSlots; ++j)
    if (store.RowCount(j) > store.maxRows) store.maxRows = store.RowCount(j);
}

void AlignHistoryPerMinute(const HistoryPeriod& period, int totalMinutes, HistorySampleStore& store) {
  if (totalMinutes < 0) totalMinutes = 0;
  if (totalMinutes > kSlotSamples) totalMinutes = kSlotSamples;
  for (int j = 0; j < kSlots; ++j) {
    store.minuteValue[size_t(j)].clear();
    store.minuteValue[size_t(j)].reserve(size_t(totalMinutes));
  }
  store.minuteMonth.clear();
  store.minuteMonth.reserve(size_t(totalMinutes));
  store.minuteTime.clear();
  store.minuteTime.reserve(size_t(totalMinutes));

  // The minute due next, as one comparable number too: year, month, day,
  // hour, minute.
  struct Minute {
    int y, mo, d, hr, mi;
    int64_t Key() const { return ((((int64_t(y) * 100 + mo) * 100 + d) * 100 + hr) * 100) + mi; }
    void Next() {
      if (++mi < 60) return;
      mi = 0;
      if (++hr < 24) return;
      hr = 0;
      if (++d <= DaysInMonth(y, mo)) return;
      d = 1;
      if (++mo > 12) {
        mo = 1;
        ++y;
      }
    }
  };
  Minute due{TwoDigitYear(period.startYear), period.startMonth, period.startDay, period.startHour,
             period.startMinute};
  Minute end = due;
  for (int k = 0; k < totalMinutes; ++k) end.Next();
  const int64_t startKey = due.Key(), endKey = end.Key();

  const int rows0 = store.RowCount(0);
  const auto& months0 = store.rowMonth[0];
  const auto& times0 = store.rowTime[0];
  auto full = [&store] { return int(store.minuteTime.size()) >= kSlotSamples; };
  auto gap = [&store](const Minute& m) {
    for (int j = 0; j < kSlots; ++j) store.minuteValue[size_t(j)].push_back(0.0f);
    store.minuteMonth.push_back(uint16_t(m.y * 100 + m.mo));
    store.minuteTime.push_back(((m.d * 100 + m.hr) * 100 + m.mi) * 100);
  };
  // The rows come in the order they were logged. A row of the minute due (or
  // a later one, the minutes between left at 0) takes its place; a row of a
  // minute already passed (the clock went back, or a second row in one
  // minute) comes next, in its order, and the minutes after it are due
  // again from there.
  for (int i = 0; i < rows0 && !full(); ++i) {
    const int t = times0[size_t(i)];
    const Minute row{months0[size_t(i)] / 100, months0[size_t(i)] % 100, t / 1000000,
                     t / 10000 % 100, t / 100 % 100};
    // A Time that is no minute of its month (not the logger's) has no place.
    if (row.d < 1 || row.d > DaysInMonth(row.y, row.mo) || row.hr > 23 || row.mi > 59) continue;
    const int64_t key = row.Key();
    if (key < startKey || key >= endKey) continue;
    while (due.Key() < key && !full()) {
      gap(due);
      due.Next();
    }
    if (full()) break;
    for (int j = 0; j < kSlots; ++j) store.minuteValue[size_t(j)].push_back(store.RowValue(j, i));
    store.minuteMonth.push_back(months0[size_t(i)]);
    store.minuteTime.push_back(t);
    due = row;
    due.Next();
  }
  while (due.Key() < endKey && !full()) {
    gap(due);
    due.Next();
  }
  store.totalMinutes = int(store.minuteTime.size());
}

void AggregateHourly(HistorySampleStore& store) {
  HourlyPass(
      store.maxRows, [&store](int i, uint16_t& m, int32_t& t) { store.RowStamp(i, m, t); },
      [&store](int j, int i) { return store.RowValue(j, i); }, store.rowHours);
  HourlyPass(
      store.totalMinutes,
      [&store](int i, uint16_t& m, int32_t& t) {
        m = store.minuteMonth[size_t(i)];
        t = store.minuteTime[size_t(i)];
      },
      [&store](int j, int i) { return store.minuteValue[size_t(j)][size_t(i)]; },
      store.minuteHours);
}

void SearchHistory(int device, const HistoryPointSelection& selection, const HistoryPeriod& period,
                   const PeriodPlan& plan, HistorySampleStore& store,
                   const HistoryReadOptions& options, HistoryProgress* progress) {
  ReadHistoryRows(device, selection, period, plan, store, options, progress);
  if (store.cancelled || store.maxRows <= 0) return;
  AlignHistoryPerMinute(period, plan.totalMinutes, store);
  AggregateHourly(store);
}

std::string StampLabel(uint16_t month, int32_t s) {
  char text[48];
  std::snprintf(text, sizeof text, "%02d-%02d-%02d %02d:%02d:%02d", month / 100, month % 100,
                s / 1000000, s % 1000000 / 10000, s % 10000 / 100, s % 100);
  return text;
}

}  // namespace kdw::history
