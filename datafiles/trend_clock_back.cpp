#include "datafiles/trend_clock_back.h"

#include <algorithm>
#include <utility>

#include "comm/device_list.h"

namespace kdw {

namespace {

// "2027-03-05 09:02" or "2027-03-05 11:02 to 2027-03-05 11:05".
std::string RunText(int64_t first, int64_t last) {
  return first == last ? WallMinuteText(first) : WallMinuteText(first) + " to " + WallMinuteText(last);
}

}  // namespace

std::string ClockBackText(int device, int64_t from, int64_t to, const MinuteRuns& logged) {
  std::vector<std::pair<int64_t, int64_t>> runs;
  int64_t count = 0;
  for (auto run = logged.begin(); run != logged.end(); ++run) {
    if (run->second < to) continue;
    runs.emplace_back(std::max(run->first, to), run->second);
    count += runs.back().second - runs.back().first + 1;
  }
  if (runs.empty()) return std::string();
  const int64_t first = runs.front().first, last = runs.back().second;
  if (from < 0) from = last;
  const LocalTime a = WallMinuteTime(first), b = WallMinuteTime(last);
  std::string text = "에러발생 : " + TrendMonthsName(device, a.year, a.month, b.year, b.month) +
                     ": the clock went back from " + WallMinuteText(from) + " to " + WallMinuteText(to) + ": ";
  if (count == 1)
    return text + "the minute of " + WallMinuteText(first) +
           ", logged already, is logged a second time when the clock passes it again";
  text += "the " + std::to_string(count) + " minutes ";
  if (runs.size() == 1) {
    text += "from " + WallMinuteText(first) + " to " + WallMinuteText(last);
  } else {
    // The runs they make, the clock's gaps between them left out.
    constexpr size_t kRunsNamed = 4;
    const size_t named = runs.size() <= kRunsNamed + 1 ? runs.size() : kRunsNamed;
    for (size_t i = 0; i < named; ++i) {
      if (i > 0) text += i + 1 == runs.size() ? " and " : ", ";
      text += RunText(runs[i].first, runs[i].second);
    }
    if (named < runs.size()) {
      int64_t rest = 0;
      for (size_t i = named; i < runs.size(); ++i) rest += runs[i].second - runs[i].first + 1;
      text += " and " + std::to_string(rest) + " more up to " + WallMinuteText(last);
    }
  }
  return text + ", logged already, are logged a second time when the clock passes them again";
}


TrendClockBack::Step TrendClockBack::StepOf(Pass& pass, const TrendTick& tick, int device, int64_t minute) {
  // The clock went back while the device logged, or its month holds minutes
  // from before at or after this one (the clock set back while the program
  // was closed, or before the device logged this month).
  Step step;
  step.whileLogging = pass.last >= 0 && minute <= pass.last;
  const int month = tick.year * 100 + tick.month;
  if (!pass.months.count(month)) {
    int64_t fileLast = -1;
    if (LastLoggedMinute(tick, device, fileLast)) {
      pass.months.insert(month);
      step.before = fileLast >= minute;
    }
  }
  return step;
}

std::vector<std::string> TrendClockBack::Notice(const TrendTick& tick) {
  std::vector<std::string> told;
  const int64_t minute = WallMinute(tick);
  if (minute < 0) return told;
  for (const TrendDeviceSnapshot& device : tick.devices) {
    const int d = device.device;
    if (d < 0 || d >= kMaxDevices) continue;
    // Minutes in a folder another copy writes are that copy's: no clock
    // step (the write says whose folder it is).
    if (!TrendDeviceFolderClaim(tick.folder, d).empty()) continue;
    Pass& pass = passes_[size_t(d)];
    const Step step = StepOf(pass, tick, d, minute);
    if (step.whileLogging || step.before) {
      // Every month file of the device from this month on says which of
      // its minutes from here on it holds already, whichever run logged
      // them; this run's own minutes still waiting for their file count too.
      AddLoggedMinutesFrom(tick, d, minute, pass.logged, pass.months);
      // Back from the device's last minute, or from the latest one logged
      // before.
      if (std::string text = ClockBackText(d, step.whileLogging ? pass.last : -1, minute, pass.logged);
          !text.empty())
        told.push_back(std::move(text));
    }
    AddMinute(pass.logged, minute);
    pass.last = minute;
  }
  return told;
}

void TrendClockBack::Move(const std::array<int, 100>& moves) {
  std::array<Pass, 100> passes{};
  for (size_t d = 0; d < passes_.size(); ++d) {
    const int to = moves[d];
    if (to >= 0 && to < int(passes.size())) passes[size_t(to)] = std::move(passes_[d]);
  }
  passes_ = std::move(passes);
}

}  // namespace kdw
