#pragma once
// The minute trend logger: once a minute the current values of every device
// whose trend flag is 1 go into that device's monthly trend database,
// Trend/NN/YYMM.db under the current directory (NN the device index + 1, YY
// and MM the year modulo 100 and the month of the row time). Each file holds
// one table `orva`: `Time` (DDhhmmss), `Feeder` (0 a meter's input, k + 1 its
// feeder k, 100 a relay) and `Data01` .. `Data100`.
//
// Runs on the user-interface thread. Failures are shown to the operator with
// "에러발생 : " and the error's text; nothing of the device's tick is stored
// then (one transaction per device and tick).
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// Largest feeder count per model: the logger never reads beyond it.
int MaxFeedersOfType(int deviceType);

// Writes the rows of device `device` for the time `time` (seconds since 1970)
// into its monthly file under the current directory.
void WriteTrendRecords(int device, int64_t time);

// Makes the Trend folder, takes the current time once and writes the rows of
// every device in the list whose trend flag is exactly 1.
void LogTrendsForAllDevices();

// printf-style formatting into a caller's buffer of 5000 (long) or 1000
// characters, always terminated; returns what vsnprintf returns. Floating
// formats follow LC_NUMERIC, which the program keeps at "C".
int FormatLongSqlText(char* buffer, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
int FormatSqlText(char* buffer, const char* format, ...) __attribute__((format(printf, 2, 3)));
constexpr int kLongSqlTextSize = 5000;
constexpr int kSqlTextSize = 1000;

namespace kdw {

// One row of `orva` as the texts of its 102 values, in column order.
struct TrendRow {
  int time = 0;
  int feeder = 0;
  std::array<std::string, 100> data;  // Data01 .. Data100; "0" unless set
  TrendRow();
  void Set(int column, std::string text) { data[size_t(column - 1)] = std::move(text); }
};

// The rows the device contributes at one tick (none for an unknown type),
// handed over one by one, or gathered.
void ForEachTrendRow(int device, int trendTime, const std::function<void(const TrendRow&)>& emit);
std::vector<TrendRow> BuildTrendRows(int device, int trendTime);

// The insert statement of a row, its values as quoted texts.
std::string TrendInsertStatement(const TrendRow& row);
// The same insert with 102 parameters, the values bound as texts.
const std::string& TrendInsertTemplate();

// How long the logger waits for a database that another process has locked:
// 60,000 ms; tests shorten it.
void SetTrendBusyTimeoutMs(int ms);

// DDhhmmss of a local time, and the monthly file of device `device`.
int TrendTimeOf(int day, int hour, int minute, int second);
std::string TrendFilePath(int device, int year, int month);

}  // namespace kdw
