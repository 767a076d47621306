#pragma once
// What the ZHV alarm event chart (CDlgWaveFormZHV) reads, without widgets:
// the alarm kinds, the alarm records of one device over a range of days from
// the alarm database (SQLite, DB/ORVA.db under the current directory, opened
// read-only), and the point labels.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace kdw::dormant {

inline constexpr int kAlarmKinds = 12;
extern const std::array<const char*, kAlarmKinds> kAlarmKindNames;
inline constexpr const char* kAlarmDatabaseFolder = "DB";
inline constexpr const char* kAlarmDatabaseName = "ORVA.db";

// A row of table ORVA_DEVICE_NN: a_time (YYMMDDhhmm), then values 1 to 16.
struct AlarmRecord {
  uint32_t time = 0;
  std::array<uint16_t, 16> values{};
};

struct Day {
  int year = 0, month = 0, day = 0;   // year with century
};

// The query of device (0-based) from the start day's 00:00 to the end day's
// 23:59, oldest first.
std::string AlarmQuerySql(int device, const Day& start, const Day& end);
// "20YY-MM-DD_hh-mm" of an a_time.
std::string AlarmPointLabel(uint32_t time);

struct AlarmSearch {
  bool ran = false;        // the database was there and the query ran
  bool complete = false;   // every field of every row was read
  std::vector<AlarmRecord> records;   // the rows read, in order
};
// Runs the search in <folder>/DB/ORVA.db. A missing file, a failure to open
// it or to run the query gives ran = false. A field that is not an unsigned
// integer of its width ends the search at that row (complete = false).
// A row whose time lies outside the days asked for (only a table that holds
// a_time as text lets one through the query) is passed over.
AlarmSearch SearchAlarmRecords(const std::string& currentDir, int device, const Day& start, const Day& end);

}  // namespace kdw::dormant
