// Writes the seed inputs of the fuzz targets: small, valid files made by the
// program's own writers (a device list, the first rows of a settings CSV of
// each variant, a relay setting file, a history month) or as the program meets them (an
// alarm database, the report template), each in the form its target reads
// its input in. Usage: make_fuzz_seeds OUTDIR TEMPLATE.xlsx; writes
// OUTDIR/<target>/<seed>.
//
// The targets that take their choices from the end of the input (through
// FuzzedDataProvider) get the file followed by those choices, last choice
// first, so that the target reads the file itself (its "raw bytes" branch)
// or, for the workbook, also its sheet packed in a workbook.
#include <sqlite3.h>
#include <zip.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/device_list.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_logger.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "make_fuzz_seeds: %s\n", what.c_str());
  std::exit(1);
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) Fail("cannot read " + path.string());
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void WriteFile(const fs::path& path, const std::string& bytes) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  if (!out) Fail("cannot write " + path.string());
}

// The file followed by the byte of each choice the target makes, in the order
// it makes them (FuzzedDataProvider reads choices from the end).
std::string WithChoices(std::string file, const std::vector<uint8_t>& choices) {
  for (auto it = choices.rbegin(); it != choices.rend(); ++it) file += char(*it);
  return file;
}

std::string LineEnds(const std::string& crlf, const char* end) {
  std::string out;
  for (size_t at = 0; at < crlf.size();) {
    if (crlf.compare(at, 2, "\r\n") == 0) {
      out += end;
      at += 2;
    } else {
      out += crlf[at++];
    }
  }
  return out;
}

// The first `count` lines of the text, with their ends.
std::string FirstLines(const std::string& text, int count) {
  size_t end = 0;
  for (int i = 0; i < count && end != std::string::npos; ++i) {
    end = text.find('\n', end);
    if (end != std::string::npos) ++end;
  }
  return end == std::string::npos ? text : text.substr(0, end);
}

// Three devices as a plant's list holds them.
std::string DeviceListText(const fs::path& scratch) {
  DeviceList list;
  const char* names[] = {"Main Incomer 7460", "Pump 8620", "Feeder 7240"};
  const int types[] = {2, 1, 3};
  list.DeviceCount = 3;
  list.FontSize = 9;
  for (int i = 0; i < 3; ++i) {
    DeviceConfig& d = list.Rows[i];
    d.Name = names[i];
    d.UnitId = i + 1;
    d.DeviceType = types[i];
    d.LinkType = i == 1 ? 0 : 1;
    d.IpAddress = "192.168.0." + std::to_string(20 + i);
    d.ComPort = 3;
    d.CsvFileName = i == 0 ? "settings 7460.csv" : "";
    d.ReadAtStart = i == 0;
    d.TrendFlag = i != 1;
  }
  const fs::path path = scratch / "KDW_Config.ini";
  if (!SaveDeviceList(path.string(), list)) Fail("cannot save the device list");
  return ReadFile(path);
}

std::string HistoryMonth(const fs::path& scratch) {
  const fs::path path = scratch / "2403.db";
  SqliteDb db;
  db.OpenDatabase(path.string());
  db.RunSqlQuery("PRAGMA page_size = 1024");
  db.CreateTrendTable();
  // Five minutes of March 15th, 12:00, of the input and two feeders.
  for (int minute = 0; minute < 5; ++minute) {
    for (int feeder = 0; feeder < 3; ++feeder) {
      kdw::TrendRow row;
      row.time = kdw::TrendTimeOf(15, 12, minute, 0);
      row.feeder = feeder;
      for (int c = 1; c <= 100; ++c) row.Set(c, std::to_string(c * 10 + minute + feeder));
      db.RunSqlQuery(kdw::TrendInsertStatement(row));
    }
  }
  db.CloseDatabase();
  return ReadFile(path);
}

std::string AlarmDatabase(const fs::path& scratch) {
  const fs::path path = scratch / "ORVA.db";
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) Fail("cannot make the alarm database");
  std::string sql = "PRAGMA page_size = 1024; create table ORVA_DEVICE_01 (a_time INTEGER";
  for (int k = 1; k <= 16; ++k) sql += ", v" + std::to_string(k) + " INTEGER";
  sql += ");";
  // Alarms on three days of March 2024.
  for (const char* time : {"2403021015", "2403151200", "2403151201", "2403290830"}) {
    sql += std::string("insert into ORVA_DEVICE_01 values (") + time;
    for (int k = 1; k <= 16; ++k) sql += ", " + std::to_string(k % 3 == 0 ? 100 + k : 0);
    sql += ");";
  }
  if (sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) Fail(sqlite3_errmsg(db));
  sqlite3_close(db);
  return ReadFile(path);
}

std::string ZipPart(const fs::path& workbook, const char* name) {
  int error = 0;
  zip_t* z = zip_open(workbook.c_str(), ZIP_RDONLY, &error);
  zip_stat_t st;
  zip_file_t* f = z && zip_stat(z, name, 0, &st) == 0 ? zip_fopen(z, name, 0) : nullptr;
  if (!f) Fail(std::string("no ") + name + " in " + workbook.string());
  std::string data(size_t(st.size), '\0');
  if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size)) Fail("cannot read the template");
  zip_fclose(f);
  zip_discard(z);
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) Fail("usage: make_fuzz_seeds OUTDIR TEMPLATE.xlsx");
  kdw::SetDataMessageHandler([](const std::string& text) { Fail(text); });
  const fs::path out = argv[1];
  const fs::path scratch = out / ".scratch";
  fs::remove_all(out);
  fs::create_directories(scratch);

  // The device list as the program writes it (CR LF), and as other editors
  // leave it: LF, a CR alone.
  const std::string list = DeviceListText(scratch);
  for (const char* target : {"fuzz_device_list", "fuzz_profile"}) {
    WriteFile(out / target / "list-crlf.ini", list);
    WriteFile(out / target / "list-lf.ini", LineEnds(list, "\n"));
    WriteFile(out / target / "list-cr.ini", LineEnds(list, "\r"));
  }

  // Settings CSV files of both variants (the first byte picks the reader),
  // up to their first feeder rows: the whole files (6 KB, most of it feeder
  // rows alike) make every input that long, and a 20 s run reaches less.
  if (!WriteMeterCsv7460((scratch / "7460.csv").string()) || !WriteMeterCsv7240((scratch / "7240.csv").string()))
    Fail("cannot write the settings CSV files");
  WriteFile(out / "fuzz_settings_csv" / "settings-7460.csv", '\0' + FirstLines(ReadFile(scratch / "7460.csv"), 7));
  WriteFile(out / "fuzz_settings_csv" / "settings-7240.csv", '\1' + FirstLines(ReadFile(scratch / "7240.csv"), 7));

  // A relay setting file of settings that are not all zero.
  for (int reg = 68; reg <= 131; ++reg) m_ORVA_Memory[0].Set(reg, uint16_t(reg % 3));
  for (int reg = 264; reg <= 417; ++reg) m_ORVA_Memory[0].Set(reg, uint16_t(reg % 7));
  if (!WriteMotorSettingFileTo((scratch / "relay.txt").string(), 0)) Fail("cannot write the relay setting file");
  WriteFile(out / "fuzz_relay_file" / "relay-settings.txt", ReadFile(scratch / "relay.txt"));

  // A history month searched within March (days 1 to 28, 00 to 23 h), three
  // points (feeder k, column k); the database as it stands.
  WriteFile(out / "fuzz_history_month" / "month-2403.db",
            WithChoices(HistoryMonth(scratch), {1, 0, 13, 0, 23, 2, 0, 0, 1, 1, 2, 2, 1}));

  // An alarm database of 17 INTEGER columns (a_time and 16 values) searched
  // from March 1st to 31st; the database as it stands.
  std::vector<uint8_t> alarmChoices = {2};
  alarmChoices.insert(alarmChoices.end(), 17, 0);
  alarmChoices.insert(alarmChoices.end(), {30, 1});
  WriteFile(out / "fuzz_alarm_db" / "alarms.db", WithChoices(AlarmDatabase(scratch), alarmChoices));

  // The report template: two cells written (A1, B3), the workbook as it
  // stands; and its first sheet packed in a small workbook.
  const fs::path workbook = argv[2];
  WriteFile(out / "fuzz_xlsx" / "template.xlsx", WithChoices(ReadFile(workbook), {2, 0, 1, 0}));
  WriteFile(out / "fuzz_xlsx" / "template-sheet1.xml",
            WithChoices(ZipPart(workbook, "xl/worksheets/sheet1.xml"), {2, 0, 1, 1, 4}));

  fs::remove_all(scratch);
  return 0;
}
