#pragma once
// A 7460 logged every minute by the minute logger, and the sqlite3 program
// run on the month file it makes: what the history benchmarks search and
// measure against.
#include <stdlib.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/trend_month_writer.h"

namespace kdw::bench {

// The meter's registers at a minute of a day's load curve: the input's
// Tot Ave(LL) and Tot Ave(LN); per feeder Tot Current (hundredths), Tot W and
// R V. With `growing`, feeder k carries k + 1 times the load.
inline void SetMeterValues(RegisterImage& image, int minute, int feeders, bool growing) {
  const double day = 2 * M_PI * (minute % 1440) / 1440.0;
  image.Set32(2366, uint32_t(38000 + 400 * std::sin(day) + (minute * 7919 % 97)));
  image.Set32(2364, uint32_t(22000 + 230 * std::sin(day)));
  for (int k = 0; k < feeders; ++k) {
    const int f = 2420 + 64 * k;
    const double scale = growing ? k + 1 : 1;
    const double load = scale * (1.0 + 0.6 * std::sin(day - 1.2 + k) + 0.05 * ((minute * 31 + k) % 17) / 17.0);
    image.Set32(f + 2, uint32_t(1500 * load));
    image.Set32(f + 4, uint32_t(3000 * load));
    image.Set32(f + 16, uint32_t(22000 + 150 * std::sin(day + k)));
  }
}

// Device 0 as a linked, logged 7460 of `feeders` feeders, times in UTC.
inline void SetUpLoggedMeter(int feeders) {
  setenv("TZ", "UTC0", 1);
  tzset();
  Devices().Reset();
  Devices().DeviceCount = 1;
  Devices().Rows[0].DeviceType = 2;
  Devices().Rows[0].TrendFlag = 1;
  Frame().FeederCount[0] = feeders;
  DeviceLinkState[0] = 1;
}

// Logs `minutes` minutes from `start` (Unix seconds) into ./Trend, one
// WriteTrendRecords a minute, and says how long it took.
inline void LogMinutes(int64_t start, int minutes, int feeders, bool growing) {
  const auto t0 = std::chrono::steady_clock::now();
  for (int m = 0; m < minutes; ++m) {
    SetMeterValues(m_ORVA_Memory[0], m, feeders, growing);
    WriteTrendRecords(0, start + 60 * int64_t(m));
  }
  // The month whole in its database file (the logger keeps it open and its
  // newest minutes in the -wal), so the file can be moved or copied alone.
  CloseTrendFiles();
  const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::fprintf(stderr, "logged %d minutes in %.1f s\n", minutes, s);
}

// The sqlite3 program runs the statements on the file (read only), its
// output thrown away. Returns milliseconds.
inline double Sqlite3Ms(const std::string& file, const std::vector<std::string>& statements) {
  std::ofstream script("queries.sql", std::ios::trunc);
  for (const std::string& s : statements) script << s << ";\n";
  script.close();
  const auto t0 = std::chrono::steady_clock::now();
  const int rc = std::system(("sqlite3 -readonly " + file + " < queries.sql > /dev/null").c_str());
  const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  if (rc != 0) std::fprintf(stderr, "sqlite3 failed: %d\n", rc);
  return ms;
}

}  // namespace kdw::bench
