#include "datafiles/trend_logger.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <functional>
#include <limits>
#include <memory>
#include <utility>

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
#include "datafiles/sqlite_folder_vfs.h"
#include <sqlite3.h>
#include "platform/clock.h"
#include "platform/link_rule.h"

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

std::atomic<int> g_busyTimeoutMs{60000};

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

// The registers from `first` on, as a record's decoder takes them.
template <size_t N>
std::array<uint16_t, N> Words(const TrendDeviceSnapshot& s, int first) {
  std::array<uint16_t, N> w;
  for (size_t i = 0; i < N; ++i) w[i] = s.Get(first + int(i));
  return w;
}

void Rows7240(const TrendDeviceSnapshot& image, int feeders, TrendRow base, const TrendSink& emit) {
  TrendRow in = base;
  in.feeder = 0;
  const auto low = Words<120>(image, 0);
  in.Set(1, F1(int16_t(low[8]) / 10.0));
  in.Set(2, F1(int16_t(low[9]) / 10.0));
  in.Set(3, F2(low[10] / 100.0));
  for (int b = 0; b < 16; ++b) in.Set(5 + b, Bit(low[16], b));
  Meter7240InputRecord r = DecodeMeter7240Input(Words<110>(image, 120));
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
  const auto energy = Words<22>(image, 8000);
  Values11 counters = SwapWordHalves11(LoadSlots11(std::span<const uint16_t, 22>(energy)));
  for (int i = 0; i < 11; ++i) in.Set(81 + i, F1(counters.value[i] / 10.0));
  emit(in);

  // One row object for every feeder: each feeder sets the same columns.
  TrendRow row = base;
  for (int k = 0; k < feeders; ++k) {
    row.feeder = k + 1;
    Meter7240FeederRecord f = DecodeMeter7240Feeder(Words<60>(image, Meter7240FeederRegister(k)));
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
    EnergyColumns(row, 81, DecodeEnergyCounterRecord(Words<18>(image, EnergyCounterRegister7240(k))));
    emit(row);
  }
}

void Rows7460(const TrendDeviceSnapshot& image, int feeders, TrendRow base, const TrendSink& emit) {
  TrendRow in = base;
  in.feeder = 0;
  const auto low = Words<63>(image, 0);
  in.Set(1, D(low[0]));
  in.Set(2, F1(int16_t(low[1]) / 10.0));
  in.Set(3, F1(low[2] / 100.0));
  in.Set(11, Bit(low[8], 0));
  in.Set(15, Bit(low[8], 4));
  for (int i = 0; i < 3; ++i) {
    in.Set(18 + i, Bit(low[8], 7 + i));
    in.Set(21 + i, Bit(low[8], 10 + i));
  }
  Meter7460InputRecord r = DecodeMeter7460Input(Words<24>(image, 2364));
  Meter7460InputGroupColumns(in, 41, r.total);
  Meter7460InputGroupColumns(in, 51, r.phaseR);
  Meter7460InputGroupColumns(in, 61, r.phaseS);
  Meter7460InputGroupColumns(in, 71, r.phaseT);
  emit(in);

  // One row object for every feeder: each feeder sets the same columns.
  TrendRow row = base;
  for (int k = 0; k < feeders; ++k) {
    row.feeder = k + 1;
    FeederRecord f = DecodeFeederRecord(Words<64>(image, FeederRecordRegister(k)));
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
    EnergyColumns(row, 81, DecodeEnergyCounterRecord(Words<18>(image, EnergyCounterRegister7460(k))));
    emit(row);
  }
}

void RowRelay(const TrendDeviceSnapshot& image, TrendRow row, const TrendSink& emit) {
  row.feeder = 100;
  MotorMeasurementRecord m = DecodeMotorMeasurement(Words<68>(image, 0));
  MotorStatusRecord s = DecodeMotorStatus(Words<104>(image, 160));
  MotorSettingsRecord p = DecodeMotorSettings(Words<154>(image, 264));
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
int TrendBusyTimeoutMs() { return g_busyTimeoutMs.load(); }

int TrendTimeOf(int day, int hour, int minute, int second) {
  return day * 1000000 + hour * 10000 + minute * 100 + second;
}

std::string TrendFilePath(int device, int year, int month) {
  char path[64];
  std::snprintf(path, sizeof path, "./Trend/%02d/%02d%02d.db", device + 1, year % 100, month);
  return path;
}

std::string TrendMonthName(int device, int year, int month) {
  return TrendFilePath(device, year, month).substr(2);
}

namespace {

// The ranges of registers [first, end) of a device's snapshot, copied from
// its image at one instant.
class SnapshotRanges {
 public:
  explicit SnapshotRanges(TrendDeviceSnapshot& s) : s_(s) {}
  void Add(int first, int end) {
    if (end <= first || size_t(end) > s_.words.size() || n_ == ranges_.size()) return;
    ranges_[n_++] = {first, end - first, s_.words.data() + first};
  }
  void CopyFrom(const RegisterImage& image) const {
    image.CopyOut(std::span<const RegisterImage::Range>(ranges_.data(), n_));
  }

 private:
  TrendDeviceSnapshot& s_;
  std::array<RegisterImage::Range, 4> ranges_;
  size_t n_ = 0;
};

}  // namespace

TrendDeviceSnapshot TakeTrendDeviceSnapshot(int device) {
  TrendDeviceSnapshot s;
  TakeTrendDeviceSnapshot(device, s);
  return s;
}

void TakeTrendDeviceSnapshot(int device, TrendDeviceSnapshot& s) {
  s.device = device;
  s.deviceType = 0;
  s.feeders = 0;
  s.online = false;
  s.words.clear();
  if (device < 0 || device >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device];
  s.online = DeviceLinkState[device].load() == 1;
  s.deviceType = Devices().Rows[device].DeviceType;
  // The feeder count as the frame holds it, never beyond the model's blocks.
  int feeders = Frame().FeederCount[device];
  if (feeders < 0) feeders = 0;
  if (feeders > MaxFeedersOfType(s.deviceType)) feeders = MaxFeedersOfType(s.deviceType);
  s.feeders = feeders;
  // Only the registers the rows read, all at one instant of the image: no
  // write of a reply falls within the copy.
  switch (s.deviceType) {
    case 3: {
      s.words.assign(size_t(std::max(Meter7240FeederRegister(feeders), EnergyCounterRegister7240(feeders))), 0);
      SnapshotRanges ranges(s);
      ranges.Add(0, Meter7240FeederRegister(feeders));
      ranges.Add(8000, EnergyCounterRegister7240(feeders));
      ranges.CopyFrom(image);
      break;
    }
    case 2:
    case 4: {
      s.words.assign(size_t(std::max({2388, FeederRecordRegister(feeders), EnergyCounterRegister7460(feeders)})), 0);
      SnapshotRanges ranges(s);
      ranges.Add(0, 63);
      ranges.Add(2364, 2388);
      ranges.Add(FeederRecordRegister(0), FeederRecordRegister(feeders));
      ranges.Add(8000, EnergyCounterRegister7460(feeders));
      ranges.CopyFrom(image);
      break;
    }
    case 0:
    case 1: {
      s.words.assign(418, 0);
      SnapshotRanges ranges(s);
      ranges.Add(0, 68);
      ranges.Add(160, 418);
      ranges.CopyFrom(image);
      break;
    }
    default: break;
  }
}

// The tick's time and folder, without devices.
TrendTick TrendTickAt(int64_t time) {
  TrendTick tick;
  tick.time = time;
  char cwd[4096];
  tick.folder = ::getcwd(cwd, sizeof cwd) ? cwd : ".";
  LocalTime lt;
  if (!ToLocalTime(time, lt)) return tick;
  tick.trendTime = TrendTimeOf(lt.day, lt.hour, lt.minute, lt.second);
  tick.year = lt.year;
  tick.month = lt.month;
  return tick;
}

TrendTick TakeTrendTick(int64_t time) {
  TrendTick tick;
  TakeTrendTick(time, tick);
  return tick;
}

void TakeTrendTick(int64_t time, TrendTick& tick) {
  // The snapshots' buffers are kept for their next use.
  std::vector<TrendDeviceSnapshot> buffers = std::move(tick.devices);
  tick = TrendTickAt(time);
  tick.devices = std::move(buffers);
  size_t n = 0;
  const DeviceList& list = Devices();
  const int count = (list.DeviceCount >= 0 && list.DeviceCount <= kMaxDevices) ? list.DeviceCount : 0;
  for (int i = 0; i < count && tick.year != 0; ++i) {
    if (list.Rows[i].TrendFlag != 1) continue;
    if (n == tick.devices.size()) tick.devices.emplace_back();
    TakeTrendDeviceSnapshot(i, tick.devices[n++]);
  }
  tick.devices.resize(n);
}

void ForEachTrendRow(const TrendDeviceSnapshot& device, int trendTime,
                     const std::function<void(const TrendRow&)>& emit) {
  TrendRow base;
  base.time = trendTime;
  base.Set(100, device.online ? "1" : "0");
  switch (device.deviceType) {
    case 3: Rows7240(device, device.feeders, base, emit); break;
    case 2:
    case 4: Rows7460(device, device.feeders, base, emit); break;
    case 0:
    case 1: RowRelay(device, base, emit); break;
    default: break;
  }
}

void ForEachTrendRow(int device, int trendTime, const std::function<void(const TrendRow&)>& emit) {
  if (device < 0 || device >= kMaxDevices) return;
  ForEachTrendRow(TakeTrendDeviceSnapshot(device), trendTime, emit);
}

std::vector<TrendRow> BuildTrendRows(int device, int trendTime) {
  std::vector<TrendRow> rows;
  ForEachTrendRow(device, trendTime, [&rows](const TrendRow& row) { rows.push_back(row); });
  return rows;
}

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

// --- writing ----------------------------------------------------------------

namespace {

// The wait for a file another connection has locked: up to `limitMs`, and
// never beyond the writer's last moment (the end of the program).
struct BusyWait {
  const std::atomic<int64_t>* lastMoment = nullptr;  // steady clock, ns
  int limitMs = 0;
  std::chrono::steady_clock::time_point start;
};

int OnBusy(void* context, int count) {
  auto* wait = static_cast<BusyWait*>(context);
  const auto now = std::chrono::steady_clock::now();
  if (count == 0) wait->start = now;
  if (now.time_since_epoch().count() >= wait->lastMoment->load()) return 0;
  if (now - wait->start >= std::chrono::milliseconds(wait->limitMs)) return 0;
  std::this_thread::sleep_for(std::chrono::milliseconds(count < 20 ? 1 : 5));
  return 1;
}

// ".<name>.making-" of a month file <name>: the prefix of the names its
// makers use in the month's folder, each followed by the maker's process id.
std::string MakingPrefix(const std::string& name) { return "." + name + ".making-"; }

// Removes from the month's folder (held open by `folder`) what makers of the
// month that no longer run left behind (a file made part way and its side
// files).
void RemoveLeftMakings(int folder, const std::string& name) {
  const std::string start = MakingPrefix(name);
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  DIR* dir = ::fdopendir(fd);
  if (!dir) {
    ::close(fd);
    return;
  }
  while (const dirent* entry = ::readdir(dir)) {
    const std::string found = entry->d_name;
    if (found.compare(0, start.size(), start) != 0) continue;
    const long pid = std::strtol(found.c_str() + start.size(), nullptr, 10);
    if (pid > 0 && pid != long(::getpid()) && ::kill(pid_t(pid), 0) != 0 && errno == ESRCH)
      ::unlinkat(folder, found.c_str(), 0);
  }
  ::closedir(dir);
}

// The bytes of a month with its empty table, in write-ahead-log mode (the
// file format's read and write versions 2, bytes 18 and 19 of the header, as
// SQLite's switch sets them; with no log beside it, the switch has nothing
// else to do). Made once, by SQLite, in memory.
const std::string& EmptyMonthImage() {
  static const std::string image = [] {
    std::string bytes;
    sqlite3* db = nullptr;
    if (sqlite3_open(":memory:", &db) == SQLITE_OK &&
        sqlite3_exec(db, TrendTableCreateStatement().c_str(), nullptr, nullptr, nullptr) == SQLITE_OK) {
      sqlite3_int64 size = 0;
      if (unsigned char* data = sqlite3_serialize(db, "main", &size, 0)) {
        bytes.assign(reinterpret_cast<const char*>(data), size_t(size));
        sqlite3_free(data);
      }
    }
    sqlite3_close(db);
    if (bytes.size() >= 100) bytes[18] = bytes[19] = 2;
    return bytes;
  }();
  return image;
}

// Writes the empty month into the new file `name` of the month's folder,
// through SQLite's own file layer as every other write of a month, never
// through a link under the name.
void WriteEmptyMonth(int folder, const std::string& name) {
  const std::string& image = EmptyMonthImage();
  if (image.size() < 100) throw SqliteException(SQLITE_ERROR, "the new month could not be made");
  WriteNewFileInFolder(folder, name, image, "the new month");
}

// Gives `from` the name `to` in the folder `folder` holds open unless `to`
// is there already; false then.
bool RenameUnlessThere(int folder, const std::string& from, const std::string& to) {
  if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
  if (errno == EEXIST) return false;
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP)
    throw SqliteException(SQLITE_CANTOPEN, ("unable to name the new month: " + std::string(std::strerror(errno))).c_str());
  // A file system without an exclusive rename: a second name, then the
  // first one goes.
  if (::linkat(folder, from.c_str(), folder, to.c_str(), 0) == 0) {
    ::unlinkat(folder, from.c_str(), 0);
    return true;
  }
  if (errno == EEXIST) return false;
  if (::faccessat(folder, to.c_str(), F_OK, AT_SYMLINK_NOFOLLOW) == 0) return false;
  if (::renameat(folder, from.c_str(), folder, to.c_str()) == 0) return true;
  throw SqliteException(SQLITE_CANTOPEN, ("unable to name the new month: " + std::string(std::strerror(errno))).c_str());
}

bool SameFile(const std::string& path, dev_t dev, ino_t ino) {
  struct stat info;
  return ::stat(path.c_str(), &info) == 0 && info.st_dev == dev && info.st_ino == ino;
}

}  // namespace

// One device's month file, open while the month lasts.
struct TrendWriter::OpenMonth {
  std::string path;
  dev_t dev = 0;
  ino_t ino = 0;
  BusyWait wait;
  // The month's folder, held open while the file is: SQLite opens the month
  // and its side files in it (closed after db).
  RuledPath folder;
  SqliteDb db;
  bool writeAheadLog = false;
  bool tableKnown = false;
  // Finalized before db closes.
  std::unique_ptr<SqliteStatement> begin, commit, insert;

  void WaitForLocks() { sqlite3_busy_handler(db.DatabaseHandle(), OnBusy, &wait); }
};

// Makes the month `name` in the folder `folder` holds open, with its table,
// in write-ahead-log mode, under a name of its own (the same bytes for every
// month), and gives it its name. True when this writer's month took the
// name; false when another program's month was there first (it is kept, and
// this one goes).
bool TrendWriter::MakeMonth(int folder, const std::string& name) {
  RemoveLeftMakings(folder, name);
  static std::atomic<unsigned> made{0};
  const std::string making =
      MakingPrefix(name) + std::to_string(::getpid()) + "-" + std::to_string(made.fetch_add(1));
  // Gone whatever happens: named by then, or failed.
  struct Remove {
    int folder;
    const std::string& file;
    ~Remove() { ::unlinkat(folder, file.c_str(), 0); }
  } remove{folder, making};
  WriteEmptyMonth(folder, making);
  if (!RenameUnlessThere(folder, making, name)) return false;
  // The month's bytes reached the disk before its name; the name follows.
  SyncFolder(folder);
  return true;
}

TrendWriter::TrendWriter() = default;
TrendWriter::~TrendWriter() { CloseAll(); }

void TrendWriter::CloseAll() {
  for (auto& f : files_) f.reset();
}

void TrendWriter::Close(int device) {
  if (device >= 0 && device < kMaxDevices) files_[size_t(device)].reset();
}

bool TrendWriter::IsOpen(int device) const {
  return device >= 0 && device < kMaxDevices && files_[size_t(device)] != nullptr;
}

void TrendWriter::StopWaitingAfterMs(int ms) {
  const auto last = std::chrono::steady_clock::now() + std::chrono::milliseconds(std::max(ms, 0));
  lastMoment_ = std::min<int64_t>(lastMoment_.load(), last.time_since_epoch().count());
}

int TrendWriter::WaitMs() const { return std::min(TrendBusyTimeoutMs(), waitLimitMs_); }

std::string TrendWriter::WriteDevice(const TrendTick& tick, const TrendDeviceSnapshot& device) {
  const int d = device.device;
  if (d < 0 || d >= kMaxDevices || tick.year == 0) return {};
  const std::string path = tick.folder + TrendFilePath(d, tick.year, tick.month).substr(1);

  std::unique_ptr<OpenMonth>& file = files_[size_t(d)];
  // A new month, or the file was removed or replaced: the old one is closed
  // (and checkpointed) before the new one is opened.
  if (file && (file->path != path || !SameFile(path, file->dev, file->ino))) file.reset();
  try {
    if (!file) {
      char folder[32];
      std::snprintf(folder, sizeof folder, "/Trend/%02d", d + 1);
      // A folder that cannot be made shows up as a failed open.
      ::mkdir((tick.folder + folder).c_str(), 0777);
      // No link another user planted in a shared folder is followed: the
      // month, its -journal, -wal and -shm are opened in the folder the walk
      // checked, and none through a link put under its name afterwards.
      RuledPath walked = WalkUnderLinkRule(path);
      if (!walked.refusal().empty())
        return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + walked.refusal();
      if (!walked.ok())
        throw SqliteException(SQLITE_CANTOPEN,
                              ("unable to open database file: " + WalkFailureText(walked)).c_str());
      // SQLite reaches the folder through its descriptor, by name.
      if (std::string why = DescriptorPathsRefusal(walked.folder()); !why.empty())
        throw SqliteException(SQLITE_CANTOPEN, ("unable to open database file: " + why).c_str());
      auto open = std::make_unique<OpenMonth>();
      open->path = path;
      open->folder = std::move(walked);
      const int monthFolder = open->folder.folder();
      const std::string& name = open->folder.name();
      open->wait.lastMoment = &lastMoment_;
      open->wait.limitMs = WaitMs();
      open->db.SetBusyTimeoutMs(open->wait.limitMs);
      // A month is made whole under a name of its own and only then takes
      // its name: no reader, and no program killed meanwhile, ever sees it
      // half made. The month another program made meanwhile is kept.
      struct stat there;
      if (::fstatat(monthFolder, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0 && errno == ENOENT)
        open->tableKnown = MakeMonth(monthFolder, name);
      open->db.OpenDatabaseInFolder(monthFolder, name);
      // The pragmas below already read the file: their wait for a file
      // another program holds ends as well when the writer stops.
      open->WaitForLocks();
      // The writer appends a minute's rows at the end of the table: a few
      // pages of cache do, kept small as a hundred months stay open.
      if (pageCacheKb_ > 0)
        open->db.RunSqlQuery("PRAGMA cache_size = -" + std::to_string(pageCacheKb_));
      // Synchronous writes off first: the switch to the write-ahead log and
      // its commit then never wait for the disk either. A killed program
      // still loses at most the minute it was writing.
      open->db.RunSqlQuery("PRAGMA synchronous = '0'");
      // SQLite moves the log into the file on its own every thousand pages
      // or so (a few hours of minutes); the devices at slightly different
      // sizes, so that their moves fall on different minutes.
      open->db.RunSqlQuery("PRAGMA wal_autocheckpoint = " + std::to_string(1000 + 10 * d));
      struct stat info;
      if (::fstatat(monthFolder, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        open->dev = info.st_dev;
        open->ino = info.st_ino;
      }
      file = std::move(open);
    }
    SqliteDb& db = file->db;
    // A month found without its table (left so by an earlier program) gets
    // it, in a transaction of its own, before the file is switched to the
    // write-ahead log. Looked for and made inside the transaction: a second
    // program mending the same month at the same time finds the table made.
    if (!file->tableKnown) {
      db.RunSqlQuery("BEGIN IMMEDIATE TRANSACTION");
      if (!db.TrendTableExists()) db.CreateTrendTable();
      db.RunSqlQuery("END TRANSACTION");
      file->tableKnown = true;
    }
    // Write-ahead log: a Search or another reader of this month neither waits
    // for the commit nor holds it up. A file that cannot be switched now (an
    // old-journal reader holds it) is switched at a later minute.
    if (!file->writeAheadLog) {
      file->writeAheadLog = file->db.UseWriteAheadLog();
      file->WaitForLocks();  // the switch put back the plain busy timeout
    }
    if (!file->begin) {
      file->begin = db.PrepareRepeated("BEGIN IMMEDIATE TRANSACTION");
      file->commit = db.PrepareRepeated("END TRANSACTION");
    }
    file->begin->Run();
    // One insert prepared for all rows, its 102 values bound as texts: SQLite
    // stores them as it stores the quoted texts of TrendInsertStatement.
    if (!file->insert) file->insert = db.PrepareRepeated(TrendInsertTemplate());
    SqliteStatement& insert = *file->insert;
    ForEachTrendRow(device, tick.trendTime, [&insert](const TrendRow& row) {
      const std::string timeText = std::to_string(row.time);
      const std::string feederText = std::to_string(row.feeder);
      insert.BindText(1, timeText);
      insert.BindText(2, feederText);
      for (int c = 0; c < 100; ++c) insert.BindText(3 + c, row.data[size_t(c)]);
      insert.Run();
    });
    file->commit->Run();
    return {};
  } catch (const SqliteException& e) {
    // Closing with the transaction still open discards this tick's rows; the
    // next minute opens the file afresh.
    file.reset();
    return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + e.ErrorText();
  } catch (const std::exception& e) {
    file.reset();
    return "에러발생 : " + TrendMonthName(d, tick.year, tick.month) + ": " + e.what();
  }
}

std::vector<std::string> TrendWriter::WriteTick(const TrendTick& tick) {
  ::mkdir((tick.folder + "/Trend").c_str(), 0777);
  std::vector<std::string> failures;
  std::array<bool, kMaxDevices> logged{};
  for (const TrendDeviceSnapshot& device : tick.devices) {
    std::string failure = WriteDevice(tick, device);
    if (!failure.empty()) failures.push_back(std::move(failure));
    if (device.device >= 0 && device.device < kMaxDevices) logged[size_t(device.device)] = true;
  }
  // A device that no longer logs lets go of its month.
  for (int d = 0; d < kMaxDevices; ++d)
    if (!logged[size_t(d)]) files_[size_t(d)].reset();
  return failures;
}

// --- the logger's thread ----------------------------------------------------

namespace {

std::string MinuteText(int64_t time) {
  LocalTime lt;
  if (!ToLocalTime(time, lt)) return std::to_string(time);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", lt.year, lt.month, lt.day, lt.hour,
                lt.minute);
  return text;
}

// The month files of a run of minutes of one device: "Trend/NN/YYMM.db", or
// "Trend/NN/YYMM.db to YYMM.db" across a month's end.
std::string MonthsText(int device, const LocalTime& a, const LocalTime& b) {
  std::string text = TrendMonthName(device, a.year, a.month);
  if (a.year != b.year || a.month != b.month) {
    const std::string to = TrendMonthName(device, b.year, b.month);
    text += " to " + to.substr(to.rfind('/') + 1);
  }
  return text;
}
std::string MonthsText(int device, int64_t first, int64_t last) {
  LocalTime a, b;
  if (!ToLocalTime(first, a) || !ToLocalTime(last, b)) {
    char folder[24];
    std::snprintf(folder, sizeof folder, "Trend/%02d", device + 1);
    return folder;
  }
  return MonthsText(device, a, b);
}

// A tick's local minute as a count of minutes (its local date and clock read
// as if they were UTC), so that the minutes a file is keyed on compare and
// count alike in any zone; -1 for a tick without a local time.
int64_t WallMinute(const TrendTick& tick) {
  if (tick.year == 0) return -1;
  struct tm t = {};
  t.tm_year = tick.year - 1900;
  t.tm_mon = tick.month - 1;
  t.tm_mday = tick.trendTime / 1000000;
  t.tm_hour = tick.trendTime / 10000 % 100;
  t.tm_min = tick.trendTime / 100 % 100;
  return int64_t(::timegm(&t)) / 60;
}

LocalTime WallMinuteTime(int64_t minute) {
  const time_t seconds = time_t(minute * 60);
  struct tm t = {};
  ::gmtime_r(&seconds, &t);
  LocalTime lt;
  lt.year = t.tm_year + 1900;
  lt.month = t.tm_mon + 1;
  lt.day = t.tm_mday;
  lt.hour = t.tm_hour;
  lt.minute = t.tm_min;
  return lt;
}

std::string WallMinuteText(int64_t minute) {
  const LocalTime lt = WallMinuteTime(minute);
  char text[40];
  std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", lt.year, lt.month, lt.day, lt.hour,
                lt.minute);
  return text;
}

// Adds a minute to runs of minutes [first, last].
void AddMinute(std::map<int64_t, int64_t>& runs, int64_t minute) {
  auto next = runs.upper_bound(minute);
  if (next != runs.begin()) {
    auto run = std::prev(next);
    if (minute <= run->second) return;  // in it already
    if (minute == run->second + 1) {
      run->second = minute;
      if (next != runs.end() && next->first == minute + 1) {
        run->second = next->second;
        runs.erase(next);
      }
      return;
    }
  }
  if (next != runs.end() && next->first == minute + 1) {
    const int64_t last = next->second;
    runs.erase(next);
    runs.emplace(minute, last);
    return;
  }
  runs.emplace(minute, minute);
  // Runs are few (one more for each step of the clock); a program that
  // runs for years keeps the latest.
  constexpr size_t kMaxRuns = 100000;
  if (runs.size() > kMaxRuns) runs.erase(runs.begin());
}

// The wall minute of a row's Time (DDhhmmss) in the month `year`/`month`.
int64_t RowMinute(int year, int month, int64_t time) {
  struct tm t = {};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = int(time / 1000000);
  t.tm_hour = int(time / 10000 % 100);
  t.tm_min = int(time / 100 % 100);
  return int64_t(::timegm(&t)) / 60;
}

// How long a month held by another program is waited for when the logger
// only reads it.
constexpr int kReadWaitMs = 200;

// The last minute the device's month file of the tick holds (-1: none, or
// no file); false when the file could not be read.
bool LastLoggedMinute(const TrendTick& tick, int device, int64_t& last) {
  last = -1;
  const std::string path = tick.folder + TrendFilePath(device, tick.year, tick.month).substr(1);
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return errno == ENOENT;
  try {
    SqliteDb db;
    db.SetBusyTimeoutMs(kReadWaitMs);
    db.OpenDatabaseReadOnly(path);
    SqliteQuery q = db.RunSqlQuery("select Time from orva order by rowid desc limit 1");
    if (!q.AtEnd()) last = RowMinute(tick.year, tick.month, std::atoll(q.ColumnText(0)));
    return true;
  } catch (const SqliteException&) {
    return false;
  }
}

// A month file, its year and month.
struct LoggedMonth {
  std::string path;
  int year = 0, month = 0;
};

// The minutes the month file at `path` holds from `from` on (a missing or
// unreadable file holds none).
std::vector<int64_t> LoggedMinutesFrom(const std::string& path, int year, int month, int64_t from) {
  std::vector<int64_t> minutes;
  try {
    SqliteDb db;
    db.SetBusyTimeoutMs(kReadWaitMs);
    db.OpenDatabaseReadOnly(path);
    for (SqliteQuery q = db.RunSqlQuery("select distinct Time / 100 from orva"); !q.AtEnd(); q.StepToNextRow()) {
      const int64_t m = RowMinute(year, month, int64_t(std::atoll(q.ColumnText(0))) * 100);
      if (m >= from) minutes.push_back(m);
    }
  } catch (const SqliteException&) {
  }
  return minutes;
}

// The device's month files from the tick's month on: the tick's own and
// every later one in its folder (YY read in the tick's century).
std::vector<LoggedMonth> LoggedMonthsFrom(const TrendTick& tick, int device) {
  std::vector<LoggedMonth> months;
  char folder[32];
  std::snprintf(folder, sizeof folder, "/Trend/%02d", device + 1);
  const std::string dir = tick.folder + folder;
  DIR* listing = ::opendir(dir.c_str());
  if (!listing) return months;
  while (const dirent* entry = ::readdir(listing)) {
    const std::string name = entry->d_name;
    if (name.size() != 7 || name.compare(4, 3, ".db") != 0 ||
        name.find_first_not_of("0123456789") != 4)
      continue;
    const int yy = std::atoi(name.substr(0, 2).c_str()), mm = std::atoi(name.substr(2, 2).c_str());
    const int year = tick.year - tick.year % 100 + yy;
    if (mm < 1 || mm > 12 || year * 100 + mm < tick.year * 100 + tick.month) continue;
    months.push_back({dir + "/" + name, year, mm});
  }
  ::closedir(listing);
  return months;
}

// "2027-03-05 09:02" or "2027-03-05 11:02 to 2027-03-05 11:05".
std::string RunText(int64_t first, int64_t last) {
  return first == last ? WallMinuteText(first) : WallMinuteText(first) + " to " + WallMinuteText(last);
}

// The message of a step back from `from` (-1: the latest minute logged) to
// `to` over the minutes logged already (`logged`, runs of minutes); empty
// when none of them comes again.
std::string RepeatText(int device, int64_t from, int64_t to, const std::map<int64_t, int64_t>& logged) {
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
  std::string text = "에러발생 : " + MonthsText(device, WallMinuteTime(first), WallMinuteTime(last)) +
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

}  // namespace

TrendLogThread::TrendLogThread() { writer_.LimitWaitMs(kHeldFileWaitMs); }

TrendLogThread::~TrendLogThread() { Stop(); }

void TrendLogThread::Submit(TrendTick tick) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (!thread_.joinable()) thread_ = std::thread(&TrendLogThread::Run, this);
    if (queue_.size() >= kMaxQueuedTicks) {
      // The thread has not taken a tick for an hour: the oldest goes, and
      // each of its devices is told the minute.
      const TrendTick& dropped = queue_.front();
      for (const TrendDeviceSnapshot& d : dropped.devices) {
        if (d.device < 0 || d.device >= kMaxDevices) continue;
        Loss& loss = lost_[size_t(d.device)];
        if (loss.count++ == 0 || dropped.time < loss.first) loss.first = dropped.time;
        if (loss.count == 1 || dropped.time > loss.last) loss.last = dropped.time;
      }
      queue_.pop_front();
      for (PendingMove& m : moves_)
        if (m.ticksBefore > 0) --m.ticksBefore;
    }
    queue_.push_back(std::move(tick));
  }
  wake_.notify_one();
}

void TrendLogThread::MoveDevices(TrendFolderMove move) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    if (!thread_.joinable()) thread_ = std::thread(&TrendLogThread::Run, this);
    moves_.push_back(PendingMove{queue_.size(), std::move(move)});
  }
  wake_.notify_one();
}

void TrendLogThread::ApplyMove(const TrendFolderMove& move) {
  // The minutes waiting for a file go to the folder of their device's old
  // number while it is still there.
  for (int d = 0; d < kMaxDevices; ++d)
    if (!waiting_[size_t(d)].minutes.empty()) WriteWaiting(d);
  writer_.CloseAll();
  std::vector<std::string> failures = MoveTrendFolders(move);
  // What is left waiting, and the minutes lost, follow their devices.
  std::array<std::deque<WaitingMinute>, kMaxDevices> minutes;
  std::array<Loss, kMaxDevices> lost{};
  std::array<Pass, kMaxDevices> passes{};
  for (int d = 0; d < kMaxDevices; ++d) {
    const int to = move.moves[size_t(d)];
    if (to >= 0 && to < kMaxDevices) passes[size_t(to)] = passes_[size_t(d)];
    std::deque<WaitingMinute>& q = waiting_[size_t(d)].minutes;
    if (to < 0 || to >= kMaxDevices) {
      for (const WaitingMinute& m : q) Lost(d, m.tick.time);
      q.clear();
      TellLoss(d);
      continue;
    }
    for (WaitingMinute& m : q) m.device.device = to;
    minutes[size_t(to)] = std::move(q);
    std::lock_guard<std::mutex> lock(mutex_);
    lost[size_t(to)] = lost_[size_t(d)];
  }
  for (int d = 0; d < kMaxDevices; ++d) {
    waiting_[size_t(d)].minutes = std::move(minutes[size_t(d)]);
    waiting_[size_t(d)].size = int(waiting_[size_t(d)].minutes.size());
  }
  nextWaiting_ = 0;
  passes_ = passes;
  std::lock_guard<std::mutex> lock(mutex_);
  lost_ = lost;
  for (std::string& f : failures) AddFailure(std::move(f));
}

std::vector<std::string> TrendLogThread::TakeFailures() {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::string> failures = std::exchange(failures_, {});
  if (failuresNotKept_ > 0) {
    failures.push_back("에러발생 : " + std::to_string(failuresNotKept_) +
                       " more failures of the trend logger");
    failuresNotKept_ = 0;
  }
  return failures;
}

void TrendLogThread::AddFailure(std::string failure) {
  if (failures_.size() < kMaxFailures)
    failures_.push_back(std::move(failure));
  else
    ++failuresNotKept_;
}

int TrendLogThread::WaitingMinutes(int device) const {
  return device >= 0 && device < kMaxDevices ? waiting_[size_t(device)].size.load() : 0;
}

bool TrendLogThread::WaitIdle(int timeoutMs) {
  std::unique_lock<std::mutex> lock(mutex_);
  return idle_.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                        [this] { return queue_.empty() && moves_.empty() && !writing_; });
}

void TrendLogThread::Stop(int lastAttemptMs) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  // What is queued is still written, but held files are waited for only a
  // few seconds in all.
  writer_.StopWaitingAfterMs(lastAttemptMs);
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

bool TrendLogThread::TickWaiting() {
  std::lock_guard<std::mutex> lock(mutex_);
  return !queue_.empty() && !stopping_;
}

void TrendLogThread::Failed(int device, std::string failure) {
  // The first failure of a file is told; while its minutes wait, the same
  // file failing again is not told once more.
  if (!waiting_[size_t(device)].minutes.empty()) return;
  std::lock_guard<std::mutex> lock(mutex_);
  AddFailure(std::move(failure));
}

void TrendLogThread::Lost(int device, int64_t time) {
  std::lock_guard<std::mutex> lock(mutex_);
  Loss& loss = lost_[size_t(device)];
  if (loss.count++ == 0 || time < loss.first) loss.first = time;
  if (loss.count == 1 || time > loss.last) loss.last = time;
}

void TrendLogThread::TellLoss(int device) {
  std::lock_guard<std::mutex> lock(mutex_);
  Loss& loss = lost_[size_t(device)];
  if (loss.count == 0) return;
  const std::string files = MonthsText(device, loss.first, loss.last);
  if (loss.count == 1)
    AddFailure("에러발생 : " + files + ": the minute of " + MinuteText(loss.first) +
               " was not written");
  else
    AddFailure("에러발생 : " + files + ": " + std::to_string(loss.count) + " minutes from " +
               MinuteText(loss.first) + " to " + MinuteText(loss.last) + " were not written");
  loss = Loss{};
}

void TrendLogThread::Wait(int device, const TrendTick& tick, TrendDeviceSnapshot&& snapshot) {
  DeviceQueue& q = waiting_[size_t(device)];
  WaitingMinute m;
  m.tick.time = tick.time;
  m.tick.trendTime = tick.trendTime;
  m.tick.year = tick.year;
  m.tick.month = tick.month;
  m.tick.folder = tick.folder;
  m.device = std::move(snapshot);
  q.minutes.push_back(std::move(m));
  q.size = int(q.minutes.size());
}

bool TrendLogThread::WriteWaiting(int device) {
  DeviceQueue& q = waiting_[size_t(device)];
  while (!q.minutes.empty()) {
    const WaitingMinute& m = q.minutes.front();
    ::mkdir((m.tick.folder + "/Trend").c_str(), 0777);
    if (!writer_.WriteDevice(m.tick, m.device).empty()) return false;
    q.minutes.pop_front();
    q.size = int(q.minutes.size());
  }
  return true;
}

void TrendLogThread::NoticeClockBack(const TrendTick& tick) {
  const int64_t minute = WallMinute(tick);
  if (minute < 0) return;
  for (const TrendDeviceSnapshot& device : tick.devices) {
    const int d = device.device;
    if (d < 0 || d >= kMaxDevices) continue;
    Pass& pass = passes_[size_t(d)];
    // The clock went back while the device logged, or its month holds
    // minutes from before at or after this one (the clock set back while
    // the program was closed, or before the device logged this month).
    const bool back = pass.last >= 0 && minute <= pass.last;
    bool backBefore = false;
    const int month = tick.year * 100 + tick.month;
    if (!pass.months.count(month)) {
      int64_t fileLast = -1;
      if (LastLoggedMinute(tick, d, fileLast)) {
        pass.months.insert(month);
        backBefore = fileLast >= minute;
      }
    }
    if (back || backBefore) {
      // Every month file of the device from this month on says which of
      // its minutes from here on it holds already, whichever run logged
      // them; this run's own minutes still waiting for their file count too.
      for (const LoggedMonth& m : LoggedMonthsFrom(tick, d)) {
        for (const int64_t logged : LoggedMinutesFrom(m.path, m.year, m.month, minute))
          AddMinute(pass.logged, logged);
        pass.months.insert(m.year * 100 + m.month);
      }
      // Back from the device's last minute, or from the latest one logged
      // before.
      if (std::string text = RepeatText(d, back ? pass.last : -1, minute, pass.logged); !text.empty()) {
        std::lock_guard<std::mutex> lock(mutex_);
        AddFailure(std::move(text));
      }
    }
    AddMinute(pass.logged, minute);
    pass.last = minute;
  }
}

void TrendLogThread::WriteRound(TrendTick& tick) {
  ::mkdir((tick.folder + "/Trend").c_str(), 0777);
  NoticeClockBack(tick);
  std::array<bool, kMaxDevices> logged{};
  // Every device with nothing waiting gets its minute now.
  for (TrendDeviceSnapshot& device : tick.devices) {
    const int d = device.device;
    if (d < 0 || d >= kMaxDevices) continue;
    logged[size_t(d)] = true;
    if (!waiting_[size_t(d)].minutes.empty()) {
      Wait(d, tick, std::move(device));  // behind the minutes before it
      continue;
    }
    std::string failure = writer_.WriteDevice(tick, device);
    if (failure.empty()) continue;
    Failed(d, std::move(failure));
    Wait(d, tick, std::move(device));
  }
  // Then the minutes that wait, device by device, oldest first. A tick that
  // arrives meanwhile goes first; the next round goes on from here.
  for (int i = 0; i < kMaxDevices; ++i) {
    const int d = (nextWaiting_ + i) % kMaxDevices;
    if (waiting_[size_t(d)].minutes.empty()) continue;
    if (TickWaiting()) {
      nextWaiting_ = d;
      break;
    }
    WriteWaiting(d);
  }
  for (int d = 0; d < kMaxDevices; ++d) {
    // A queue keeps the latest minutes; the oldest beyond them are lost
    // (only once the file had its chance this round).
    DeviceQueue& q = waiting_[size_t(d)];
    while (q.minutes.size() > kMaxWaitingMinutes) {
      Lost(d, q.minutes.front().tick.time);
      q.minutes.pop_front();
    }
    q.size = int(q.minutes.size());
    const bool empty = q.minutes.empty();
    // A device that no longer logs lets go of its month.
    if (!logged[size_t(d)]) writer_.Close(d);
    // Lost minutes are told once the device writes again or no longer
    // logs, and at the latest once a day.
    bool tell = empty;
    if (!tell) {
      std::lock_guard<std::mutex> lock(mutex_);
      tell = lost_[size_t(d)].count >= kLossReportMinutes;
    }
    if (tell) TellLoss(d);
  }
}

void TrendLogThread::Run() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !queue_.empty() || !moves_.empty(); });
    if (!moves_.empty() && moves_.front().ticksBefore == 0) {
      const TrendFolderMove move = std::move(moves_.front().move);
      moves_.pop_front();
      writing_ = true;
      lock.unlock();
      ApplyMove(move);
      lock.lock();
      writing_ = false;
      if (queue_.empty() && moves_.empty()) idle_.notify_all();
      continue;
    }
    if (queue_.empty()) break;  // stopping, and every tick has had its round
    for (PendingMove& m : moves_) --m.ticksBefore;
    {
      TrendTick tick = std::move(queue_.front());
      queue_.pop_front();
      writing_ = true;
      lock.unlock();
      const auto t0 = std::chrono::steady_clock::now();
      try {
        WriteRound(tick);
      } catch (const std::exception& e) {
        std::lock_guard<std::mutex> failureLock(mutex_);
        AddFailure(std::string("에러발생 : ") + e.what());
      }
      lastTickMs_ = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
      lock.lock();
      written_ = std::move(tick);  // its buffers serve the next snapshot
    }
    writing_ = false;
    if (queue_.empty() && moves_.empty()) idle_.notify_all();
  }
  lock.unlock();
  // The end: the waiting minutes get one more try, held files waited for
  // only until the last moment Stop set; what is left is told as not
  // written.
  for (int d = 0; d < kMaxDevices; ++d) {
    DeviceQueue& q = waiting_[size_t(d)];
    if (!q.minutes.empty() && !WriteWaiting(d)) {
      for (const WaitingMinute& m : q.minutes) Lost(d, m.tick.time);
      q.minutes.clear();
      q.size = 0;
    }
    TellLoss(d);
  }
  writer_.CloseAll();
  lock.lock();
  idle_.notify_all();
}

void SubmitTrendsForAllDevices(TrendLogThread& logger) {
  TrendTick tick = logger.TakeWrittenTick();
  TakeTrendTick(CurrentTime(), tick);
  logger.Submit(std::move(tick));
}

TrendTick TrendLogThread::TakeWrittenTick() {
  std::lock_guard<std::mutex> lock(mutex_);
  return std::exchange(written_, {});
}

}  // namespace kdw

namespace {

// The files of the calls on the calling thread (tests, tools), one writer for
// the process.
std::mutex g_writerMutex;
kdw::TrendWriter& CallersWriter() {
  static kdw::TrendWriter* writer = new kdw::TrendWriter;  // lives as long as the process
  return *writer;
}

}  // namespace

void WriteTrendRecords(int device, int64_t time) {
  if (device < 0 || device >= kMaxDevices) return;
  kdw::TrendTick tick = kdw::TrendTickAt(time);
  tick.devices.push_back(kdw::TakeTrendDeviceSnapshot(device));
  std::string failure;
  {
    std::lock_guard<std::mutex> lock(g_writerMutex);
    failure = CallersWriter().WriteDevice(tick, tick.devices[0]);
  }
  if (!failure.empty()) kdw::ShowDataMessage(failure);
}

void LogTrendsForAllDevices() {
  const kdw::TrendTick tick = kdw::TakeTrendTick(kdw::CurrentTime());
  std::vector<std::string> failures;
  {
    std::lock_guard<std::mutex> lock(g_writerMutex);
    failures = CallersWriter().WriteTick(tick);
  }
  for (const std::string& f : failures) kdw::ShowDataMessage(f);
}

void CloseTrendFiles() {
  std::lock_guard<std::mutex> lock(g_writerMutex);
  CallersWriter().CloseAll();
}
