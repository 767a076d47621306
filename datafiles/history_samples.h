#pragma once
// The data side of the historical trend viewer: the period a Search covers,
// the samples read from the device's monthly trend databases (Trend/NN/YYMM.db,
// written by the minute logger), their alignment to one sample per minute,
// and the hourly statistics of both series. Free of any user interface: a
// Search may run on any thread; it reads files only, read-only.
//
// A sample whose value is 0 counts as no sample in the hourly statistics.
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace kdw::history {

constexpr int kSlots = 10;                // points of one Search
constexpr int kSlotSamples = 550000;      // samples one point keeps at most
constexpr int kQueryRowLimit = 549999;    // rows taken from one month's query
constexpr int kSlotHours = 10000;         // hours of one hourly series
constexpr int kMaxPeriodDays = 366;

// The chosen points: feeder 0 the meter's input, n feeder n, 100 the relay;
// column the point index whose Data column is read; -1 for no point.
struct HistoryPointSelection {
  int count = 0;
  std::array<int, kSlots> feeder;
  std::array<int, kSlots> column;
  HistoryPointSelection() { Clear(); }
  void Clear() {
    count = 0;
    feeder.fill(-1);
    column.fill(-1);
  }
};

// The four pickers: the date of the start and end date pickers and the clock
// of the start and end time pickers (local time, year 2000 to 2099).
struct HistoryPeriod {
  int startYear = 2000, startMonth = 1, startDay = 1;
  int startHour = 0, startMinute = 0, startSecond = 0;
  int endYear = 2000, endMonth = 1, endDay = 1;
  int endHour = 0, endMinute = 0, endSecond = 0;
};

enum class PeriodVerdict {
  Search,       // read the months
  ChooseAgain,  // the end lies before the start: "다시 선택해 주세요."
  TooLong,      // more than 366 days: "The maximum period is one year."
  TooShort,     // less than one minute: nothing happens
};

struct PeriodPlan {
  PeriodVerdict verdict = PeriodVerdict::TooShort;
  int totalMinutes = 0;  // minutes of the period
  int monthCount = 0;    // month files the period touches
};

inline constexpr const char* kChooseAgainText = "다시 선택해 주세요.";
inline constexpr const char* kMaximumPeriodText = "The maximum period is one year.";

// Checks the period the way the Search does: whole days between the two dates
// plus the minutes between the two clocks (each rounded to the half second,
// then truncated toward zero).
PeriodPlan PlanHistoryPeriod(const HistoryPeriod& period);

// Days of month m (1..12) of the two-digit year y (2000 + y).
int DaysInMonth(int y, int m);

// "%2d%02d%02d%02d": the Time literal of a day and a clock (a day below 10
// starts with a blank).
std::string TimeLiteral(int day, int hour, int minute, int second);

// The statements of a month's read of one point (its Time and its column
// Data(column + 1)): the only month of a period (from the start literal to the
// end literal), the first of several (from the start), one strictly between
// (the whole month) and the last (up to the end). The rows come in the order
// they were logged.
enum class MonthPart { Only, First, Between, Last };
std::string MonthQuery(MonthPart part, const std::string& startLiteral,
                       const std::string& endLiteral, int feeder, int column);
constexpr int kPointsPerRow = 100;   // Data01 .. Data100

// A month file that exists but could not be read; the Search went on.
struct SkippedMonth {
  int year2 = 0;  // two-digit year
  int month = 0;
  std::string file;
  std::string error;
};

// Hourly statistics of one series: per slot the average, last value, minimum
// and maximum of each hour, and each hour's stamps.
struct HourlySeries {
  int count = 0;
  std::array<std::vector<float>, kSlots> average, last, minimum, maximum;
  std::vector<uint16_t> month;    // two-digit year x 100 + month
  std::vector<int32_t> dayHour;   // day x 1000000 + hour x 10000
  void Clear();
  // 0 average, 1 last value, 2 minimum, 3 maximum.
  float Statistic(int statistic, int slot, int hour) const;
};

class HistorySampleStore {
 public:
  // Rows as read, per slot, in the order they were logged: ascending time,
  // except that after the clock went back a minute comes again.
  std::array<std::vector<float>, kSlots> rowValue;
  std::array<std::vector<uint16_t>, kSlots> rowMonth;
  std::array<std::vector<int32_t>, kSlots> rowTime;   // DDhhmmss
  int maxRows = 0;

  // One sample per minute of the period, and one more for each row of a
  // minute already passed (the clock went back); the stamps are those of
  // the first point, which decides the alignment.
  int totalMinutes = 0;  // samples in the per-minute series
  std::array<std::vector<float>, kSlots> minuteValue;
  std::vector<uint16_t> minuteMonth;
  std::vector<int32_t> minuteTime;

  HourlySeries rowHours;
  HourlySeries minuteHours;

  std::vector<SkippedMonth> skipped;
  bool cancelled = false;

  void Clear();
  int RowCount(int slot) const { return int(rowValue[size_t(slot)].size()); }
  // Value of row i of a slot; 0 beyond the slot's rows.
  float RowValue(int slot, int i) const;
  // The stamps of row i: the first point's, or for rows beyond its own those
  // of the first point that has row i.
  void RowStamp(int i, uint16_t& month, int32_t& dayTime) const;
  // Bytes held.
  size_t MemoryBytes() const;
};

// How far a Search is, and the operator's cancel; shared with the thread
// that shows it.
struct HistoryProgress {
  std::atomic<int> done{0};
  std::atomic<int> total{0};
  std::atomic<bool> cancel{false};
};

struct HistoryReadOptions {
  std::string trendFolder = "./Trend";   // under the current directory
  int busyTimeoutMs = 60000;             // wait for a file another program locked
  // Called on the Search's thread after each point of a month, the month's
  // read still open; the view passes none.
  std::function<void(int point)> onPointRead;
};

// "<folder>/NN/YYMM.db" of a device (NN = device + 1).
std::string HistoryMonthFile(const std::string& trendFolder, int device, int year2, int month);

// Reads the rows of the chosen points over `plan.monthCount` months from the
// start date's month into the store (cleared first). A missing month file is
// passed over; a file that cannot be opened or read is listed in
// store.skipped and the Search goes on with the next month; so is a path that
// is no regular file (a FIFO is never opened). Each month is read in one read
// transaction: every point sees the same rows, and the minute logger commits
// meanwhile without waiting (the files are in write-ahead-log mode). Nothing
// is created or written: a month file without its -wal and -shm is read
// without locks. A cancel stops the read within milliseconds and sets
// store.cancelled.
void ReadHistoryRows(int device, const HistoryPointSelection& selection,
                     const HistoryPeriod& period, const PeriodPlan& plan,
                     HistorySampleStore& store, const HistoryReadOptions& options = {},
                     HistoryProgress* progress = nullptr);

// One sample per minute from the start minute, over plan.totalMinutes
// minutes; a minute without a row of the first point gets 0 with its own
// stamps. A row of the first point older than the minute being filled (the
// clock went back, or a second row in one minute) is a sample of its own,
// in the order logged, and the minutes after it follow it again: both
// passes of a repeated minute are shown, the first one first.
void AlignHistoryPerMinute(const HistoryPeriod& period, int totalMinutes, HistorySampleStore& store);

// The hourly statistics of the rows and of the per-minute samples. Hours are
// told apart by year, month, day and hour, and a stamp before the one
// before it (the clock went back) starts a new hour; the last hour is
// stored too.
void AggregateHourly(HistorySampleStore& store);

// The whole Search: read, and when any row was read, align and aggregate.
void SearchHistory(int device, const HistoryPointSelection& selection, const HistoryPeriod& period,
                   const PeriodPlan& plan, HistorySampleStore& store,
                   const HistoryReadOptions& options = {}, HistoryProgress* progress = nullptr);

// The chart label of a stamp: "YY-MM-DD hh:mm:ss".
std::string StampLabel(uint16_t month, int32_t dayTime);

}  // namespace kdw::history
