#include "datafiles/trend_logger.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/data_messages.h"
#include "datafiles/decode_meter.h"
#include "datafiles/decode_relay.h"
#include "datafiles/decode_words.h"
#include "datafiles/number_text.h"
#include "datafiles/sqlite_db.h"
#include "platform/clock.h"

int FormatLongSqlText(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, kLongSqlTextSize, format, args);
  va_end(args);
  return n;
}

int FormatSqlText(char* buffer, const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = std::vsnprintf(buffer, kSqlTextSize, format, args);
  va_end(args);
  return n;
}

int MaxFeedersOfType(int deviceType) {
  switch (deviceType) {
    case 3: return 99;  // 7240
    case 2: return 54;  // 7460
    case 4: return 12;  // 7472
    default: return 0;
  }
}

namespace kdw {

namespace {

using TrendSink = std::function<void(const TrendRow&)>;

int g_busyTimeoutMs = 60000;

std::string D(int64_t v) { return std::to_string(v); }
std::string F1(double v) { return FormatFixed(v, 1); }
std::string F2(double v) { return FormatFixed(v, 2); }
std::string F3(double v) { return FormatFixed(v, 3); }
std::string Bit(uint16_t word, int bit) { return (word >> bit) & 1 ? "1" : "0"; }
// 32-bit values are written with "%d": the bits taken as a signed number.
std::string S32(uint32_t v) { return D(int32_t(v)); }

// A float of the device truncated toward zero; non-finite values give 0 and
// others are held to the int range.
int TruncateToInt(float f) {
  if (!std::isfinite(f)) return 0;
  double d = std::trunc(double(f));
  if (d >= double(std::numeric_limits<int>::max())) return std::numeric_limits<int>::max();
  if (d <= double(std::numeric_limits<int>::min())) return std::numeric_limits<int>::min();
  return int(d);
}

void Meter7240InputPhaseColumns(TrendRow& row, int first, const Meter7240InputPhase& p) {
  row.Set(first + 0, F2(p.phaseVoltage / 100.0));
  row.Set(first + 1, F2(p.lineVoltage / 100.0));
  row.Set(first + 2, F2(p.current / 100.0));
  row.Set(first + 3, D(p.activePower));
  row.Set(first + 4, D(p.reactivePower));
  row.Set(first + 5, D(p.apparentPower));
  row.Set(first + 6, F2(p.voltageUnbalance / 100.0));
  row.Set(first + 7, F2(p.currentUnbalance / 100.0));
  row.Set(first + 8, F2(p.phaseAngle / 100.0));
  row.Set(first + 9, F2(p.powerFactor / 100.0));
  row.Set(first + 10, F2(p.thd / 100.0));
}

void Meter7240FeederPhaseColumns(TrendRow& row, int first, const Meter7240FeederPhase& p) {
  row.Set(first + 0, F2(p.voltage / 100.0));
  row.Set(first + 1, F2(p.current / 100.0));
  row.Set(first + 2, D(p.activePower));
  row.Set(first + 3, D(p.reactivePower));
  row.Set(first + 4, D(p.apparentPower));
  row.Set(first + 5, F2(p.currentUnbalance / 100.0));
  row.Set(first + 6, F2(p.phaseAngle / 100.0));
  row.Set(first + 7, F2(p.powerFactor / 100.0));
  row.Set(first + 8, F2(p.thd / 100.0));
}

void Meter7460InputGroupColumns(TrendRow& row, int first, const Meter7460InputGroup& g) {
  row.Set(first + 0, F2(g.lineToNeutralVoltage / 100.0));
  row.Set(first + 1, F2(g.lineToLineVoltage / 100.0));
  row.Set(first + 2, F2(g.voltageUnbalance / 100.0));
  row.Set(first + 3, F2(g.currentUnbalance / 100.0));
}

void FeederPhaseColumns(TrendRow& row, int first, const FeederPhase& p) {
  row.Set(first + 0, F2(p.voltage / 100.0));
  row.Set(first + 1, F2(p.current / 100.0));
  row.Set(first + 2, D(p.activePower));
  row.Set(first + 3, D(p.reactivePower));
  row.Set(first + 4, D(p.apparentPower));
  row.Set(first + 5, F2(p.voltageUnbalance / 100.0));
  row.Set(first + 6, F2(p.currentUnbalance / 100.0));
  row.Set(first + 7, F2(p.phaseAngle / 100.0));
  row.Set(first + 8, F2(p.powerFactor / 100.0));
  row.Set(first + 9, F2(p.thd / 100.0));
}

void EnergyColumns(TrendRow& row, int first, const EnergyCounterRecord& e) {
  auto values = e.Values();
  for (size_t i = 0; i < values.size(); ++i) row.Set(first + int(i), F1(values[i] / 10.0));
}

void Rows7240(const RegisterImage& image, int feeders, TrendRow base, const TrendSink& emit) {
  TrendRow in = base;
  in.feeder = 0;
  uint16_t low[120];
  image.CopyOut(0, low, 120);
  in.Set(1, F1(int16_t(low[8]) / 10.0));
  in.Set(2, F1(int16_t(low[9]) / 10.0));
  in.Set(3, F2(low[10] / 100.0));
  for (int b = 0; b < 16; ++b) in.Set(5 + b, Bit(low[16], b));
  Meter7240InputRecord r = DecodeMeter7240Input(image);
  Meter7240InputPhaseColumns(in, 21, r.phaseR);
  Meter7240InputPhaseColumns(in, 36, r.phaseS);
  Meter7240InputPhaseColumns(in, 51, r.phaseT);
  in.Set(66, F2(r.totalCurrent / 100.0));
  in.Set(67, D(r.totalActivePower));
  in.Set(68, D(r.totalReactivePower));
  in.Set(69, D(r.totalApparentPower));
  in.Set(70, F2(r.powerFactor / 100.0));
  in.Set(71, F2(r.voltageUnbalance / 100.0));
  in.Set(72, F2(r.currentUnbalance / 100.0));
  in.Set(73, F2(r.thd / 100.0));
  in.Set(74, F2(r.leakageCurrent / 100.0));
  in.Set(75, D(r.forecastPower));
  in.Set(76, D(r.standardPower));
  in.Set(77, D(r.presentPower));
  in.Set(78, D(r.maximumPower));
  uint16_t energy[22];
  image.CopyOut(8000, energy, 22);
  Values11 counters = SwapWordHalves11(LoadSlots11(std::span<const uint16_t, 22>(energy)));
  for (int i = 0; i < 11; ++i) in.Set(81 + i, F1(counters.value[i] / 10.0));
  emit(in);

  for (int k = 0; k < feeders; ++k) {
    TrendRow row = base;
    row.feeder = k + 1;
    Meter7240FeederRecord f = DecodeMeter7240Feeder(image, Meter7240FeederRegister(k));
    Meter7240FeederPhaseColumns(row, 1, f.phaseR);
    Meter7240FeederPhaseColumns(row, 21, f.phaseS);
    Meter7240FeederPhaseColumns(row, 41, f.phaseT);
    row.Set(61, F2(f.totalCurrent / 100.0));
    row.Set(62, D(f.totalActivePower));
    row.Set(63, D(f.totalReactivePower));
    row.Set(64, D(f.totalApparentPower));
    row.Set(65, F2(f.currentUnbalance / 100.0));
    row.Set(66, F2(f.powerFactor / 100.0));
    row.Set(67, F2(f.thd / 100.0));
    row.Set(68, D(f.leakageCurrent));
    EnergyColumns(row, 81, DecodeEnergyCounterRecord(image, EnergyCounterRegister7240(k)));
    emit(row);
  }
}

void Rows7460(const RegisterImage& image, int feeders, TrendRow base, const TrendSink& emit) {
  TrendRow in = base;
  in.feeder = 0;
  uint16_t low[63];
  image.CopyOut(0, low, 63);
  in.Set(1, D(low[0]));
  in.Set(2, F1(int16_t(low[1]) / 10.0));
  in.Set(3, F1(low[2] / 100.0));
  in.Set(11, Bit(low[8], 0));
  in.Set(15, Bit(low[8], 4));
  for (int i = 0; i < 3; ++i) {
    in.Set(18 + i, Bit(low[8], 7 + i));
    in.Set(21 + i, Bit(low[8], 10 + i));
  }
  Meter7460InputRecord r = DecodeMeter7460Input(image);
  Meter7460InputGroupColumns(in, 41, r.total);
  Meter7460InputGroupColumns(in, 51, r.phaseR);
  Meter7460InputGroupColumns(in, 61, r.phaseS);
  Meter7460InputGroupColumns(in, 71, r.phaseT);
  emit(in);

  for (int k = 0; k < feeders; ++k) {
    TrendRow row = base;
    row.feeder = k + 1;
    FeederRecord f = DecodeFeederRecord(image, FeederRecordRegister(k));
    row.Set(1, F1(f.leakageCurrent / 10.0));  // the whole word, alarm bit included
    row.Set(2, F2(f.current / 100.0));
    row.Set(3, D(f.activePower));
    row.Set(4, D(f.reactivePower));
    row.Set(5, D(f.apparentPower));
    row.Set(6, F2(f.powerFactor / 100.0));
    row.Set(7, F2(f.currentUnbalance / 100.0));
    row.Set(8, F2(f.thd / 100.0));
    FeederPhaseColumns(row, 21, f.phaseR);
    FeederPhaseColumns(row, 41, f.phaseS);
    FeederPhaseColumns(row, 61, f.phaseT);
    EnergyColumns(row, 81, DecodeEnergyCounterRecord(image, EnergyCounterRegister7460(k)));
    emit(row);
  }
}

void RowRelay(const RegisterImage& image, TrendRow row, const TrendSink& emit) {
  row.feeder = 100;
  MotorMeasurementRecord m = DecodeMotorMeasurement(image);
  MotorStatusRecord s = DecodeMotorStatus(image);
  MotorSettingsRecord p = DecodeMotorSettings(image);
  row.Set(1, F2(m.lineVoltageAB));
  row.Set(2, F2(m.lineVoltageBC));
  row.Set(3, F2(m.lineVoltageCA));
  row.Set(4, F2(m.phaseCurrentA));
  row.Set(5, F2(m.phaseCurrentB));
  row.Set(6, F2(m.phaseCurrentC));
  row.Set(7, F2(double(m.leakageCurrent) * 1000));
  row.Set(8, F2(m.voltageImbalance));
  row.Set(9, F2(m.currentImbalance));
  row.Set(10, S32(m.runningTime));
  row.Set(11, F3(m.totalActiveEnergy / 1000.0));
  row.Set(12, F3(m.todayActiveEnergy / 1000.0));
  row.Set(13, F2(m.activePower));
  row.Set(14, F2(m.reactivePower));
  row.Set(15, F2(m.frequency));
  row.Set(16, F2(m.powerFactor));
  row.Set(17, D(m.thermalCapacity));
  row.Set(18, D(m.loadRatio));
  row.Set(19, Bit(m.deviceStatus, 0));
  row.Set(21, Bit(s.statusWord, 15));
  row.Set(22, Bit(s.statusWord, 8));
  row.Set(23, Bit(s.statusWord, 11));
  row.Set(24, D(s.MotorCondition()));
  row.Set(25, D(s.DiagnosisMode()));
  const MotorPhysicalParameters& ph = s.physical;
  const float physical[13] = {ph.gain,  ph.powerFactor, ph.phaseAngle,     ph.vrRms,
                              ph.irRms, ph.vsRms,       ph.isRms,          ph.vtRms,
                              ph.itRms, ph.voltageBalance, ph.currentBalance, ph.activePower,
                              ph.signalFrequency};
  for (int i = 0; i < 13; ++i) row.Set(26 + i, F1(physical[i]));
  const MotorHarmonicValues& h = s.harmonics;
  const float harmonics[8] = {h.runCount,  h.thd,      h.harmonic3,  h.harmonic5,
                              h.harmonic7, h.harmonic9, h.harmonic11, h.harmonic13};
  for (int i = 0; i < 8; ++i) row.Set(41 + i, F1(harmonics[i]));
  row.Set(49, D(s.status244));
  for (int i = 0; i < 4; ++i) row.Set(50 + i, S32(s.counters[size_t(i)]));
  row.Set(61, D(TruncateToInt(p.HarmonicSelectionIndex())));
  emit(row);
}

}  // namespace

TrendRow::TrendRow() { data.fill("0"); }

void SetTrendBusyTimeoutMs(int ms) { g_busyTimeoutMs = ms; }
int TrendBusyTimeoutMs() { return g_busyTimeoutMs; }

int TrendTimeOf(int day, int hour, int minute, int second) {
  return day * 1000000 + hour * 10000 + minute * 100 + second;
}

std::string TrendFilePath(int device, int year, int month) {
  char path[64];
  std::snprintf(path, sizeof path, "./Trend/%02d/%02d%02d.db", device + 1, year % 100, month);
  return path;
}

void ForEachTrendRow(int device, int trendTime, const std::function<void(const TrendRow&)>& emit) {
  if (device < 0 || device >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device];
  TrendRow base;
  base.time = trendTime;
  base.Set(100, DeviceLinkState[device].load() == 1 ? "1" : "0");
  const int type = Devices().Rows[device].DeviceType;
  // The feeder count as the frame holds it, never beyond the model's blocks.
  int feeders = Frame().FeederCount[device];
  if (feeders < 0) feeders = 0;
  if (feeders > MaxFeedersOfType(type)) feeders = MaxFeedersOfType(type);
  switch (type) {
    case 3: Rows7240(image, feeders, base, emit); break;
    case 2:
    case 4: Rows7460(image, feeders, base, emit); break;
    case 0:
    case 1: RowRelay(image, base, emit); break;
    default: break;
  }
}

std::vector<TrendRow> BuildTrendRows(int device, int trendTime) {
  std::vector<TrendRow> rows;
  ForEachTrendRow(device, trendTime, [&rows](const TrendRow& row) { rows.push_back(row); });
  return rows;
}

int TrendBusyTimeoutMs();

const std::string& TrendInsertTemplate() {
  static const std::string sql = [] {
    std::string s = "insert into orva VALUES ( ?";
    for (int i = 1; i < 102; ++i) s += ",?";
    return s + ")";
  }();
  return sql;
}

std::string TrendInsertStatement(const TrendRow& row) {
  std::string sql;
  sql.reserve(1200);
  sql += "insert into orva VALUES ( '";
  sql += std::to_string(row.time);
  sql += "','";
  sql += std::to_string(row.feeder);
  for (const std::string& v : row.data) {
    sql += "','";
    sql += v;
  }
  sql += "')";
  return sql;
}

}  // namespace kdw

void WriteTrendRecords(int device, int64_t time) {
  if (device < 0 || device >= kMaxDevices) return;
  char folder[32];
  std::snprintf(folder, sizeof folder, "./Trend/%02d", device + 1);
  ::mkdir(folder, 0777);  // a folder that cannot be made shows up as a failed open

  kdw::LocalTime lt;
  if (!kdw::ToLocalTime(time, lt)) return;
  const int trendTime = kdw::TrendTimeOf(lt.day, lt.hour, lt.minute, lt.second);
  const std::string file = kdw::TrendFilePath(device, lt.year, lt.month);

  SqliteDb db;
  db.SetBusyTimeoutMs(kdw::TrendBusyTimeoutMs());
  try {
    db.OpenDatabase(file);
    // Write-ahead log: a Search reading this month meanwhile neither waits
    // for this commit nor holds it up.
    db.UseWriteAheadLog();
    // Synchronous writes off before the table is made too, so the first tick
    // of a month does not wait for the disk once per file. A killed program
    // still loses at most the tick it was writing.
    db.RunSqlQuery("PRAGMA synchronous = '0'");
    if (!db.TrendTableExists()) db.CreateTrendTable();
    db.RunSqlQuery("BEGIN IMMEDIATE TRANSACTION");
    {
      // One insert prepared for all rows of the tick, its 102 values bound as
      // texts: SQLite stores them as it stores the quoted texts of
      // TrendInsertStatement, without parsing the statement once per row.
      std::unique_ptr<SqliteStatement> insert = db.PrepareRepeated(kdw::TrendInsertTemplate());
      kdw::ForEachTrendRow(device, trendTime, [&insert](const kdw::TrendRow& row) {
        const std::string timeText = std::to_string(row.time);
        const std::string feederText = std::to_string(row.feeder);
        insert->BindText(1, timeText);
        insert->BindText(2, feederText);
        for (int c = 0; c < 100; ++c) insert->BindText(3 + c, row.data[size_t(c)]);
        insert->Run();
      });
    }
    db.RunSqlQuery("END TRANSACTION");
    db.CloseDatabase();
  } catch (const SqliteException& e) {
    kdw::ShowDataMessage(std::string("에러발생 : ") + e.ErrorText());
    // Closing with the transaction still open discards this tick's rows.
    try {
      db.CloseDatabase();
    } catch (const SqliteException&) {
    }
  }
}

void LogTrendsForAllDevices() {
  ::mkdir("./Trend", 0777);
  const int64_t now = kdw::CurrentTime();
  const DeviceList& list = Devices();
  const int count = (list.DeviceCount >= 0 && list.DeviceCount <= kMaxDevices) ? list.DeviceCount : 0;
  for (int i = 0; i < count; ++i)
    if (list.Rows[i].TrendFlag == 1) WriteTrendRecords(i, now);
}
