// A history Search over a month database made from the fuzz input (its raw
// bytes, or a trend table of fuzzed rows). Nothing may crash, overflow or
// hang; every slot holds at most its limit of rows, and the per-minute series
// holds a sample per minute of the period at least.
#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "datafiles/history_samples.h"
#include "datafiles/sqlite_db.h"
#include "tests/comm/fuzz/fuzz_sqlite.h"

using namespace kdw::history;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The period: within March 2024 (the only month read) or from February to
  // April (March read whole, the other months missing).
  HistoryPeriod period;
  const bool within = in.ConsumeBool();
  period.startYear = period.endYear = 2024;
  period.startMonth = within ? 3 : 2;
  period.endMonth = within ? 3 : 4;
  period.startDay = in.ConsumeIntegralInRange<int>(1, 14);
  period.endDay = in.ConsumeIntegralInRange<int>(15, 28);
  period.startHour = in.ConsumeIntegralInRange<int>(0, 23);
  period.endHour = in.ConsumeIntegralInRange<int>(0, 23);
  HistoryPointSelection selection;
  selection.count = in.ConsumeIntegralInRange<int>(1, 3);
  for (int i = 0; i < selection.count; ++i) {
    selection.feeder[size_t(i)] = in.ConsumeIntegralInRange<int>(0, 2);
    selection.column[size_t(i)] = in.ConsumeIntegralInRange<int>(0, 2);
  }
  const PeriodPlan plan = PlanHistoryPeriod(period);
  if (plan.verdict != PeriodVerdict::Search) std::abort();

  HistoryReadOptions options;
  options.trendFolder = kdw::fuzz::ScratchDir() + "/Trend";
  options.busyTimeoutMs = 0;
  // Time (DDhhmmss) around the 15th, 00:00:00, feeders 0..2, three points.
  kdw::fuzz::MakeFuzzedDatabase(in, HistoryMonthFile(options.trendFolder, 0, 24, 3), TrendTableCreateStatement(),
                                102, {{15000000, 20000}, {1, 1}, {50, 50}, {50, 50}, {50, 50}});

  // One store for every input: a search clears the store it is given, and
  // the series keep their room, so an input does not pay for allocating a
  // month of minutes anew (and a store searched twice is checked the same).
  static HistorySampleStore store;
  SearchHistory(0, selection, period, plan, store, options);
  bool anyRows = false;
  for (int s = 0; s < kSlots; ++s) {
    if (store.RowCount(s) > kSlotSamples) std::abort();
    if (store.rowMonth[size_t(s)].size() != size_t(store.RowCount(s)) ||
        store.rowTime[size_t(s)].size() != size_t(store.RowCount(s)))
      std::abort();
    if (s >= selection.count && store.RowCount(s) != 0) std::abort();
    anyRows = anyRows || store.RowCount(s) > 0;
  }
  if (anyRows) {
    // One sample per minute of the period, and more after a row of a minute
    // already passed (rows out of time order: the clock went back), up to
    // the limit of a slot.
    const size_t samples = store.minuteTime.size();
    const size_t least = size_t(std::min(plan.totalMinutes, kSlotSamples));
    if (samples < least || samples > size_t(kSlotSamples) ||
        size_t(store.totalMinutes) != samples || store.minuteMonth.size() != samples)
      std::abort();
    for (int s = 0; s < kSlots; ++s)
      if (store.minuteValue[size_t(s)].size() != samples) std::abort();
  }
  return 0;
}
