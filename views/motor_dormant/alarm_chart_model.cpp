#include "views/motor_dormant/alarm_chart_model.h"

#include <cstdio>
#include <filesystem>

#include "datafiles/number_text.h"
#include "datafiles/sqlite_db.h"

namespace kdw::dormant {

const std::array<const char*, kAlarmKinds> kAlarmKindNames = {
    "Drive bearing",     "Anti drive bearing", "Mechanical Unbalance", "Stator Electrical",
    "V Unbalance Alarm", "I Unbalance Alarm",  "V THD Alarm",          "I THD Alarm",
    "V High Alarm",      "V Low Alarm",        "I High Alarm",         "I Low Alarm"};

std::string AlarmQuerySql(int device, const Day& start, const Day& end) {
  char sql[1000];
  std::snprintf(sql, sizeof sql,
                "select * from ORVA_DEVICE_%02d where a_time >= %02d%02d%02d%02d%02d and a_time <= "
                "%02d%02d%02d%02d%02d order by a_time asc",
                device + 1, start.year % 100, start.month, start.day, 0, 0, end.year % 100, end.month,
                end.day, 23, 59);
  return sql;
}

std::string AlarmPointLabel(uint32_t t) {
  char text[40];
  std::snprintf(text, sizeof text, "20%02u-%02u-%02u_%02u-%02u", t / 100000000u, t / 1000000u % 100,
                t / 10000u % 100, t / 100u % 100, t % 100);
  return text;
}

namespace {

// A whole unsigned integer no larger than `max`; anything else is refused.
bool ReadUnsigned(const char* text, uint32_t max, uint32_t& out) {
  const std::string_view s(text ? text : "");
  const ParsedInt p = ParseIntPrefix(s);
  if (!p.fits || p.value < 0 || p.value > int64_t(max)) return false;
  // The whole field must be the number (a REAL column reads as "12.0").
  const std::string whole = std::to_string(p.value);
  if (s != whole && s != whole + ".0") return false;
  out = uint32_t(p.value);
  return true;
}

// The a_time (YYMMDDhhmm) of a day's clock, as the query states it.
int64_t AlarmTime(const Day& d, int hour, int minute) {
  return int64_t(d.year % 100) * 100000000 + int64_t(d.month) * 1000000 + int64_t(d.day) * 10000 + hour * 100 +
         minute;
}

}  // namespace

AlarmSearch SearchAlarmRecords(const std::string& currentDir, int device, const Day& start, const Day& end) {
  AlarmSearch result;
  const std::filesystem::path path =
      std::filesystem::path(currentDir) / kAlarmDatabaseFolder / kAlarmDatabaseName;
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) return result;
  try {
    SqliteDb db;
    db.OpenDatabaseReadOnly(path.string());
    SqliteQuery q = db.RunSqlQuery(AlarmQuerySql(device, start, end));
    result.ran = true;
    if (q.ColumnCount() < 17) return result;   // a table without the 17 columns gives nothing
    const int64_t first = AlarmTime(start, 0, 0), last = AlarmTime(end, 23, 59);
    while (!q.AtEnd()) {
      AlarmRecord r;
      uint32_t v = 0;
      if (!ReadUnsigned(q.ColumnText(0), 0xFFFFFFFFu, r.time)) return result;
      for (int k = 0; k < 16; ++k) {
        if (!ReadUnsigned(q.ColumnText(k + 1), 0xFFFFu, v)) return result;
        r.values[size_t(k)] = uint16_t(v);
      }
      // A table whose a_time is text compares it as text: a time of another
      // length may pass the query without lying in the days asked for.
      if (int64_t(r.time) >= first && int64_t(r.time) <= last) result.records.push_back(r);
      q.StepToNextRow();
    }
    result.complete = true;
  } catch (const SqliteException&) {
    result.ran = false;
    result.records.clear();
  }
  return result;
}

}  // namespace kdw::dormant
