// Writes the seed inputs of the fuzz targets: small, valid files made by the
// program's own writers (a device list, the first rows of a settings CSV of
// each variant, a relay setting file, a history month) or as the program meets them (an
// alarm database, the report template, device replies, alarm wave files),
// each in the form its target reads its input in. Usage: make_fuzz_seeds OUTDIR TEMPLATE.xlsx; writes
// OUTDIR/<target>/<seed>.
//
// The targets that take their choices from the end of the input (through
// FuzzedDataProvider) get the file followed by those choices, last choice
// first, so that the target reads the file itself (its "raw bytes" branch)
// or, for the workbook, also its sheet packed in a workbook.
#include <sqlite3.h>
#include <zip.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "comm/device_list.h"
#include "comm/modbus_frame.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/meter_settings_csv.h"
#include "datafiles/motor_setting_file.h"
#include "datafiles/sqlite_db.h"
#include "datafiles/trend_rows.h"
#include "views/motor_dormant/alarm_wave_model.h"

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


// A request as fuzz_reply reads it (its first eight bytes: device, link and
// mode, kind, count, address, bytes a TCP receive takes and transaction id,
// unit id) followed by the reply bytes. `kind` is the index into the
// target's kinds (100, 110, 111, ... 120).
std::string ReplyInput(bool tcp, bool twoByteCount, int kindIndex, int count, uint16_t address, int chunk,
                       uint8_t unit, const std::string& reply) {
  std::string in;
  in += char(0);
  in += char((tcp ? 1 : 0) | (twoByteCount ? 2 : 0));
  in += char(kindIndex);
  in += char(count - 1);
  in += char(address >> 8);
  in += char(address & 0xFF);
  in += char(chunk - 1);
  in += char(unit);
  return in + reply;
}

// A reply PDU from the unit id on, framed for its link: the CRC (low byte
// first) on serial, the header of the transaction that fuzz_reply expects
// (its bytes 6 and 7) on TCP.
std::string Framed(bool tcp, int chunk, uint8_t unit, const std::string& pdu) {
  if (!tcp) {
    const uint16_t crc = ModbusCrc16(reinterpret_cast<const uint8_t*>(pdu.data()), int(pdu.size()));
    return pdu + char(crc & 0xFF) + char(crc >> 8);
  }
  std::string header;
  header += char(chunk - 1);
  header += char(unit);
  header += '\0';
  header += '\0';
  header += char(pdu.size() >> 8);
  header += char(pdu.size() & 0xFF);
  return header + pdu;
}

// The registers of a read reply: `count` words from `first` on, big-endian.
std::string Words(int count, uint16_t first) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    const uint16_t w = uint16_t(first + 257 * i);
    out += char(w >> 8);
    out += char(w & 0xFF);
  }
  return out;
}

// An alarm wave file of `samples` signed 16-bit samples (least significant
// byte first), a slow swing between -3000 and 3000.
std::string WaveFile(int samples) {
  std::string out;
  for (int i = 0; i < samples; ++i) {
    const int phase = i % 64;
    const auto v = int16_t((phase < 32 ? phase - 16 : 48 - phase) * 187);
    out += char(uint16_t(v) & 0xFF);
    out += char(uint16_t(v) >> 8);
  }
  return out;
}

// fuzz_alarm_wave's input: the device and record names first (each ended as
// FuzzedDataProvider's strings end, a backslash and another byte), the wave
// file, then the kind (-1 + byte) and last the sample count asked for.
std::string AlarmWaveInput(const std::string& device, const std::string& record, int kind, int count,
                           const std::string& file) {
  std::string in = device + "\\ " + record + "\\ " + file;
  in += char(kind + 1);
  // ConsumeIntegral<int>() is INT_MIN plus the four last bytes, the very
  // last the most significant.
  const uint32_t raw = uint32_t(count) + 0x80000000u;
  for (int shift = 0; shift < 32; shift += 8) in += char((raw >> shift) & 0xFF);
  return in;
}
// fuzz_device_words's input, in the order the target takes it (from the
// end, as FuzzedDataProvider takes every number): the feeder the pages show,
// the feeder count, the model (DeviceType), then blocks of words (the area, the place in it, the
// count, each word high byte first).
class DeviceWords {
 public:
  DeviceWords(uint16_t feeder, int feeders, int type) {
    Put16(feeder);
    order_.push_back(uint8_t(feeders + 1));
    order_.push_back(uint8_t(type));
  }
  // `count` words from `first` on, a slow climb; `text` (if any) two
  // characters a word over the first ones.
  DeviceWords& Block(int area, int offset, int count, uint16_t first, const std::string& text = {}) {
    order_.push_back(uint8_t(area));
    Put16(uint16_t(offset));
    order_.push_back(uint8_t(count));
    for (int i = 0; i < count; ++i) {
      uint16_t w = uint16_t(first + 257 * i);
      if (size_t(2 * i) < text.size())
        w = uint16_t(uint8_t(text[size_t(2 * i)]) << 8 |
                     (size_t(2 * i + 1) < text.size() ? uint8_t(text[size_t(2 * i + 1)]) : 0));
      Put16(w);
    }
    return *this;
  }
  std::string Input() const { return WithChoices("", order_); }

 private:
  void Put16(uint16_t v) {
    order_.push_back(uint8_t(v >> 8));
    order_.push_back(uint8_t(v & 0xFF));
  }
  std::vector<uint8_t> order_;
};

// A device finder's answer: address, MAC, host name and port (low byte
// first), 44 bytes.
std::string FinderAnswer(const std::string& host) {
  std::string a(44, '\0');
  const uint8_t head[10] = {192, 168, 0, 20, 0x00, 0x1F, 0xAB, 0x0C, 0x01, 0xFF};
  for (int i = 0; i < 10; ++i) a[size_t(i)] = char(head[i]);
  a.replace(10, std::min<size_t>(host.size(), 32), host.substr(0, 32));
  a[42] = char(0xF6);
  a[43] = char(0x01);
  return a;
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

  const std::string month = HistoryMonth(scratch);
  // A history month searched within March (days 1 to 28, 00 to 23 h), three
  // points (feeder k, column k); the database as it stands.
  WriteFile(out / "fuzz_history_month" / "month-2403.db",
            WithChoices(month, {1, 0, 13, 0, 23, 2, 0, 0, 1, 1, 2, 2, 1}));

  // The month file a device's folder holds when the clock goes back: the
  // history month (minutes 12:00 to 12:04 of March 15th) at a tick of
  // 12:10 that asks for the minutes from 11:40 on, beside April's month (a
  // copy) and an hourly trend text file; and an empty month of rows.
  WriteFile(out / "fuzz_logged_minutes" / "month-2403.db",
            WithChoices(month, {24, 2, 14, 12, 10, 0, 30, 2, 0, 24, 4, 1, 1, 0, 1, 2, 12, 0, 1}));
  WriteFile(out / "fuzz_logged_minutes" / "no-rows",
            WithChoices("", {24, 2, 14, 12, 10, 0, 30, 0, 0, 0}));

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

  // A worksheet with a second sheetData, as a damaged template may hold it:
  // the writes must refuse it, never save rows out of order.
  WriteFile(out / "fuzz_xlsx" / "two-sheetdata-sheet1.xml",
            WithChoices("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetData><row r=\"5\"><c r=\"B5\"><v>5</v></c></row></sheetData>"
                        "<sheetData><row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData></worksheet>",
                        {2, 0, 1, 1, 4}));

  // A row at the largest number a 64-bit count holds, then a row that
  // follows it: no reference may be counted past it.
  WriteFile(out / "fuzz_xlsx" / "row-past-the-last-sheet1.xml",
            WithChoices("<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">"
                        "<sheetData><row r=\"9223372036854775807\"/><row/></sheetData></worksheet>",
                        {1, 0, 1, 4}));

  // Device replies to the requests of both links: registers read (the
  // standard one-byte and the two-byte byte count), a write and a coil
  // acknowledged, an exception, and on TCP a late reply of another
  // transaction before the one awaited, each received a few bytes at a time.
  const std::string reply = "fuzz_reply";
  for (const bool tcp : {false, true}) {
    const std::string link = tcp ? "tcp-" : "rtu-";
    const int chunk = tcp ? 5 : 1;
    WriteFile(out / reply / (link + "read-holding"),
              ReplyInput(tcp, false, 0, 4, 100, chunk, 1, Framed(tcp, chunk, 1, std::string("\x01\x03\x08", 3) + Words(4, 230))));
    // The two-byte byte count on TCP only: the serial assembler sizes a
    // frame by its third byte.
    WriteFile(out / reply / (link + (tcp ? "read-input-two-byte-count" : "read-input")),
              ReplyInput(tcp, tcp, 5, 3, 300, chunk, 7,
                         Framed(tcp, chunk, 7, std::string(tcp ? "\x07\x04\x00\x06" : "\x07\x04\x06", tcp ? 4 : 3) +
                                                   Words(3, 4000))));
    WriteFile(out / reply / (link + "write-multiple"),
              ReplyInput(tcp, false, 1, 2, 264, chunk, 1, Framed(tcp, chunk, 1, std::string("\x01\x10\x01\x08\x00\x02", 6))));
    WriteFile(out / reply / (link + "coil-on"),
              ReplyInput(tcp, false, 2, 1, 5, chunk, 2, Framed(tcp, chunk, 2, std::string("\x02\x05\x00\x05\xFF\x00", 6))));
    WriteFile(out / reply / (link + "exception"),
              ReplyInput(tcp, false, 0, 10, 1000, chunk, 3, Framed(tcp, chunk, 3, std::string("\x03\x83\x02", 3))));
  }
  {
    // Received 16 bytes at a time, so that no header of the late reply is
    // cut (a cut header of another transaction is dropped with what follows).
    const std::string awaited = Framed(true, 16, 1, std::string("\x01\x03\x04", 3) + Words(2, 50));
    std::string late = awaited;
    late[1] = char(late[1] - 1);   // the transaction before
    WriteFile(out / reply / "tcp-late-then-awaited", ReplyInput(true, false, 0, 2, 100, 16, 1, late + awaited));
  }

  // What the devices send: a 7460 (feeder 4's measurements and counters,
  // its input, its name and network names in the main settings block), a
  // 7240 (its input, feeder 1, its main settings) and a relay (measurements,
  // status, settings, event rings).
  WriteFile(out / "fuzz_device_words" / "meter-7460",
            DeviceWords(5, 6, 2)
                .Block(8, 64 * 4, 64, 1)
                .Block(7, 0, 24, 22000)
                .Block(11, 18 * 4, 18, 5)
                .Block(0, 8, 55, 0x8001)
                .Block(15, 74, 30, 0, std::string("Main Incomer") + std::string(8, '\0') + "ORVA-NET")
                .Block(15, 0, 20, 3)
                .Input());
  WriteFile(out / "fuzz_device_words" / "meter-7240",
            DeviceWords(1, 3, 3).Block(5, 0, 110, 100).Block(6, 0, 60, 7).Block(13, 0, 90, 1).Input());
  WriteFile(out / "fuzz_device_words" / "relay",
            DeviceWords(0, 0, 1)
                .Block(1, 0, 68, 40)
                .Block(2, 0, 104, 2)
                .Block(2, 104, 154, 0x4120)
                .Block(3, 0, 220, 9)
                .Input());

  // Device finder answers: a whole one, one cut in the host name, one the
  // length of the finder's buffer.
  WriteFile(out / "fuzz_device_finder" / "answer", FinderAnswer("meter-7460"));
  WriteFile(out / "fuzz_device_finder" / "short", FinderAnswer("KDW7460-METER-ROOM-NORTH").substr(0, 20));
  WriteFile(out / "fuzz_device_finder" / "long", FinderAnswer(std::string(32, 'h')) + std::string(84, '\x7f'));

  // Alarm wave files of a record whose date folder fuzz_alarm_wave makes:
  // one whole (a high speed sample, 280 values), one shorter than the
  // samples asked for, one longer.
  using kdw::dormant::kAlarmWaveKindTable;
  const int highSpeed = 6, lowSpeed = 4, harmonics = 12;
  WriteFile(out / "fuzz_alarm_wave" / "high-speed-v1",
            AlarmWaveInput("dev", "2024-03-15_12-00", highSpeed, kAlarmWaveKindTable[highSpeed].samples,
                           WaveFile(kAlarmWaveKindTable[highSpeed].samples)));
  WriteFile(out / "fuzz_alarm_wave" / "low-speed-short",
            AlarmWaveInput("dev", "2024-03-15_08-30", lowSpeed, kAlarmWaveKindTable[lowSpeed].samples, WaveFile(20)));
  WriteFile(out / "fuzz_alarm_wave" / "harmonics-long",
            AlarmWaveInput("dev", "2024-03-15_23-59", harmonics, kAlarmWaveKindTable[harmonics].samples,
                           WaveFile(kAlarmWaveKindTable[harmonics].samples + 30)));

  fs::remove_all(scratch);
  return 0;
}
