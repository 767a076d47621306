// The month files the trend logger reads back to tell a step of the clock
// back: a device folder holding the tick's month file made from the fuzz
// input (its raw bytes, or a trend table of fuzzed rows) beside other names
// (later and earlier months, names that only look like months, leftovers of
// other programs), some of them copies of that file. The logger's last
// logged minute, the minutes from the tick on, the clock step's message, and
// the names it parses or makes for such folders and files, are read from it.
// Nothing may crash, overflow or hang; the runs of minutes are ordered and
// apart, from the minute asked for on, and the months found are the tick's
// and later ones.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "comm/device_files.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_clock_back.h"
#include "datafiles/trend_folders.h"
#include "datafiles/trend_logged_minutes.h"
#include "datafiles/trend_rows.h"
#include "tests/comm/fuzz/fuzz_sqlite.h"

namespace fs = std::filesystem;

namespace {

std::string TwoDigits(int n) { return std::string(1, char('0' + n / 10 % 10)) + char('0' + n % 10); }

// A name for the device folder: a month file's (YYMM.db, month 0 to 13), an
// hourly trend text file's (NN_Trend_PP_YYYYMMDD_HH.txt, NN any digits), or
// any short name (no folder separator, no zero byte).
std::string PickName(FuzzedDataProvider& in) {
  switch (in.ConsumeIntegralInRange<int>(0, 2)) {
    case 0:
      return TwoDigits(in.ConsumeIntegralInRange<int>(0, 99)) + TwoDigits(in.ConsumeIntegralInRange<int>(0, 13)) +
             ".db";
    case 1:
      return std::to_string(in.ConsumeIntegralInRange<int>(0, 1000)) + "_Trend_0" +
             char('0' + in.ConsumeIntegralInRange<int>(1, 3)) + "_20240315_" +
             TwoDigits(in.ConsumeIntegralInRange<int>(0, 23)) + ".txt";
    default: {
      std::string name = in.ConsumeRandomLengthString(16);
      for (char& c : name)
        if (c == '/' || c == '\0') c = '_';
      if (name.empty() || name == "." || name == "..") name = "x";
      return name;
    }
  }
}

// The logger's table `orva` as its first `columns` columns declare it
// (Time, Feeder, Data01, ...): the readers take Time alone, and SQLite
// parses a table's whole declaration at every open (up to ten an input).
std::string TrendTableFirstColumns(int columns) {
  const std::string& whole = TrendTableCreateStatement();
  size_t end = 0;
  for (int k = 0; k < columns && end != std::string::npos; ++k) end = whole.find(',', end + 1);
  return end == std::string::npos ? whole : whole.substr(0, end) + ")";
}

void CheckRuns(const kdw::MinuteRuns& runs, int64_t from) {
  int64_t previous = INT64_MIN;
  for (const auto& [first, last] : runs) {
    if (first > last || first < from) std::abort();
    if (previous != INT64_MIN && first <= previous + 1) std::abort();   // runs apart, in order
    previous = last;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // The tick: a minute of a month of this century.
  kdw::TrendTick tick;
  tick.folder = kdw::fuzz::ScratchDir() + "/w";
  tick.year = 2000 + in.ConsumeIntegralInRange<int>(0, 99);
  tick.month = in.ConsumeIntegralInRange<int>(1, 12);
  tick.trendTime = kdw::TrendTimeOf(in.ConsumeIntegralInRange<int>(1, 28), in.ConsumeIntegralInRange<int>(0, 23),
                                    in.ConsumeIntegralInRange<int>(0, 59), 0);
  tick.devices.resize(1);
  const int64_t minute = kdw::WallMinute(tick);
  const int stepBack = in.ConsumeIntegralInRange<int>(0, 3000);

  // The device folder stays (this process holds it); what it holds goes.
  const fs::path folder = tick.folder + "/Trend/01";
  std::error_code ec;
  fs::create_directories(folder, ec);
  for (const auto& entry : fs::directory_iterator(folder, ec)) fs::remove_all(entry.path(), ec);

  std::vector<std::string> names;
  std::vector<bool> copies;
  const int others = in.ConsumeIntegralInRange<int>(0, 3);
  for (int i = 0; i < others; ++i) {
    names.push_back(PickName(in));
    copies.push_back(in.ConsumeBool());
  }
  // Time (DDhhmmss) around the tick's, feeders 0..2, a value.
  const std::string own = folder / (TwoDigits(tick.year % 100) + TwoDigits(tick.month) + ".db");
  const int rows = kdw::fuzz::MakeFuzzedDatabase(in, own, TrendTableFirstColumns(3), 3,
                                                 {{tick.trendTime, 20000}, {1, 1}, {50, 50}});
  for (size_t i = 0; i < names.size(); ++i) {
    const fs::path path = folder / names[i];
    if (fs::exists(fs::symlink_status(path, ec))) continue;   // the same name twice
    if (copies[i]) fs::copy_file(own, path, fs::copy_options::overwrite_existing, ec);
    else if (names[i].size() == 7 && i % 2 == 1) fs::create_directory(path, ec);   // a folder named as a month
    else kdw::fuzz::WriteWholeFile(path.string(), "", 0);
  }

  int64_t last = -2;
  const bool read = kdw::LastLoggedMinute(tick, 0, last);
  if (rows >= 0 && !read) std::abort();   // a well-formed month is always read
  if (rows == 0 && last != -1) std::abort();

  kdw::MinuteRuns runs;
  std::set<int> months;
  const int64_t from = minute - stepBack;
  kdw::AddLoggedMinutesFrom(tick, 0, from, runs, months);
  CheckRuns(runs, from);
  if (!months.count(tick.year * 100 + tick.month)) std::abort();
  for (int m : months)
    if (m < tick.year * 100 + tick.month || m % 100 < 1 || m % 100 > 12 || m / 100 / 100 != tick.year / 100)
      std::abort();
  (void)kdw::ClockBackText(0, read ? last : -1, from, runs);

  // The tick's minute and then the month's first: the clock went back
  // while logging, told from what the month files hold.
  kdw::TrendClockBack clock;
  (void)clock.Notice(tick);
  tick.trendTime = kdw::TrendTimeOf(1, 0, 0, 0);
  (void)clock.Notice(tick);

  // The names parsed and made for the files and folders found.
  for (const std::string& name : names) {
    const int device = kdw::TrendLogFileDevice(name);
    if (device < -1 || device >= 100) std::abort();
  }
  // A removed device's name, as long as a device list holds it, in the
  // name of its set-aside folder.
  const std::string aside = kdw::SetAsideTrendFolderName(0, in.ConsumeRandomLengthString(400), 1700000000);
  if (aside.size() > 255 || aside.find('/') != std::string::npos) std::abort();
  return 0;
}
