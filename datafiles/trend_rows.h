#pragma once
// A minute's trend rows: what the user-interface thread takes of each
// device at the tick (TakeTrendTick copies the registers the rows are made
// of, at one instant of each device's register image, so no value is made of
// two polls), the rows of `orva` built from it per model, the insert
// statements that store them, and the names of the month files
// (Trend/NN/YYMM.db, NN the device index + 1, YY and MM the year modulo 100
// and the month of the row time). Each file holds one table `orva`: `Time`
// (DDhhmmss), `Feeder` (0 a meter's input, k + 1 its feeder k, 100 a relay)
// and `Data01` .. `Data100`.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

// Largest feeder count per model: the logger never reads beyond it.
int MaxFeedersOfType(int deviceType);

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

// One device's part of a tick: what its rows are made of, taken from the
// frame's state and copied out of its register image at the tick.
struct TrendDeviceSnapshot {
  int device = 0;
  int deviceType = 0;
  int feeders = 0;      // FeederCount, bounded by the model's blocks
  bool linkUp = false;  // DeviceLinkState 1
  // The rows are those of a device online (Data100 1): the link is up and
  // every word the rows take was sent by the device since its link last
  // came up, and no Read failed to get it since (RegisterImage::Live).
  // Until then they are written as a device's that is not online. The
  // marks and the words are seen at one instant of the image.
  bool online = false;
  // While the link is up and the rows are not live: a block of registers
  // the rows take that the polling asked for and the device refused at two
  // polls in a row, with no reply between (RegisterImage::Refused; first
  // and last register, -1 when none), and the device's name to tell it by.
  int refusedFirst = -1, refusedLast = -1;
  std::string name;
  // Registers 0 .. words.size() - 1; the registers no row reads are 0.
  std::vector<uint16_t> words;
  uint16_t Get(int reg) const {
    return reg >= 0 && size_t(reg) < words.size() ? words[size_t(reg)] : 0;
  }
};

// A minute's tick: the time, the folder the Trend folder is in (the current
// directory at the tick) and the devices that take part, in index order.
struct TrendTick {
  int64_t time = 0;
  int trendTime = 0;  // DDhhmmss of the local time
  int year = 0, month = 0;
  std::string folder;
  std::vector<TrendDeviceSnapshot> devices;
};

// Both on the user-interface thread (they read the device list, FeederCount
// and the link states). A device count above 100 gives no device; a time
// that has no local time gives no device either.
TrendDeviceSnapshot TakeTrendDeviceSnapshot(int device);
TrendTick TakeTrendTick(int64_t time);
// The same into snapshots taken before, reusing their buffers.
void TakeTrendDeviceSnapshot(int device, TrendDeviceSnapshot& into);
void TakeTrendTick(int64_t time, TrendTick& into);
// The same without devices: the time and the folder only.
TrendTick TrendTickAt(int64_t time);

// The registers [first, end) whose words the rows of a device of
// `deviceType` with `feeders` feeders take: its rows are online while every
// one of them is live.
std::vector<std::pair<int, int>> TrendTakenRegisters(int deviceType, int feeders);

// The rows the device contributes at one tick (none for an unknown type),
// handed over one by one, or gathered.
void ForEachTrendRow(const TrendDeviceSnapshot& device, int trendTime,
                     const std::function<void(const TrendRow&)>& emit);
void ForEachTrendRow(int device, int trendTime, const std::function<void(const TrendRow&)>& emit);
std::vector<TrendRow> BuildTrendRows(int device, int trendTime);

// The insert statement of a row, its values as quoted texts.
std::string TrendInsertStatement(const TrendRow& row);
// The same insert with 102 parameters, the values bound as texts.
const std::string& TrendInsertTemplate();

// DDhhmmss of a local time, and the monthly file of device `device`.
int TrendTimeOf(int day, int hour, int minute, int second);
std::string TrendFilePath(int device, int year, int month);
// The month file as the logger's messages name it: "Trend/NN/YYMM.db".
std::string TrendMonthName(int device, int year, int month);

// Whether this copy may write device `device`'s folder under `folder`
// (Trend/ and Trend/NN, each locked for this copy when first claimed):
// empty when it may, else why not (another copy holds it).
std::string TrendDeviceFolderClaim(const std::string& folder, int device);

// "Trend/NN/YYMM.db", or "Trend/NN/YYMM.db to YYMM.db" when the months
// differ.
std::string TrendMonthsName(int device, int firstYear, int firstMonth, int lastYear, int lastMonth);

}  // namespace kdw
