#include "datafiles/trend_rows.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <limits>
#include <span>
#include <utility>

#include "comm/comm_state.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "datafiles/decode_meter.h"
#include "datafiles/decode_relay.h"
#include "datafiles/decode_words.h"
#include "datafiles/number_text.h"
#include "platform/clock.h"
#include "platform/folder_lock.h"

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
std::string TrendDeviceFolderClaim(const std::string& folder, int device) {
  char name[32];
  std::snprintf(name, sizeof name, "/Trend/%02d", device + 1);
  std::string why = ClaimFolder(folder + "/Trend");
  if (why.empty()) why = ClaimFolder(folder + name);
  return why;
}
std::string TrendMonthsName(int device, int firstYear, int firstMonth, int lastYear, int lastMonth) {
  std::string text = TrendMonthName(device, firstYear, firstMonth);
  if (firstYear != lastYear || firstMonth != lastMonth) {
    const std::string to = TrendMonthName(device, lastYear, lastMonth);
    text += " to " + to.substr(to.rfind('/') + 1);
  }
  return text;
}

namespace {

// The ranges of registers [first, end) of a device's snapshot, copied from
// its image.
class SnapshotRanges {
 public:
  explicit SnapshotRanges(TrendDeviceSnapshot& s) : s_(s) {}
  void Add(int first, int end) {
    if (end <= first || size_t(end) > s_.words.size() || n_ == ranges_.size()) return;
    ranges_[n_++] = {first, end - first, s_.words.data() + first};
  }
  void CopyFrom(const RegisterImage::Instant& image) const {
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

namespace {

// A range of registers [first, end).
struct RegisterRange {
  int first = 0, end = 0;
};

// Whether every word of `ranges` is live in `image`.
bool AllLive(const RegisterImage::Instant& image, std::span<const RegisterRange> ranges) {
  for (const RegisterRange& r : ranges)
    if (r.end > r.first && !image.Live(r.first, r.end - r.first)) return false;
  return true;
}

// The run of refused registers around the first refused word of `ranges`
// (refused at two polls in a row, not sent since); false when there is none.
bool FindRefused(const RegisterImage::Instant& image, std::span<const RegisterRange> ranges, int& first,
                 int& last) {
  for (const RegisterRange& r : ranges) {
    const int reg = image.FirstRefused(r.first, r.end - r.first);
    if (reg < 0) continue;
    first = last = reg;
    while (first > 0 && image.Refused(first - 1)) --first;
    while (image.Refused(last + 1)) ++last;
    return true;
  }
  return false;
}

// The registers the rows of a device of `deviceType` with `feeders`
// feeders are made of (copied) and the words they take (all live: the rows
// are online).
void RowRegisters(int deviceType, int feeders, std::array<RegisterRange, 4>& copy, size_t& n,
                  std::array<RegisterRange, 4>& take, size_t& t) {
  n = t = 0;
  switch (deviceType) {
    case 3:
      copy[n++] = {0, Meter7240FeederRegister(feeders)};
      copy[n++] = {8000, EnergyCounterRegister7240(feeders)};
      take = copy, t = n;
      break;
    case 2:
    case 4:
      copy[n++] = {0, 63};
      copy[n++] = {2364, 2388};
      copy[n++] = {FeederRecordRegister(0), FeederRecordRegister(feeders)};
      copy[n++] = {8000, EnergyCounterRegister7460(feeders)};
      take = copy, t = n;
      break;
    case 0:
    case 1:
      copy[n++] = {0, 68};
      copy[n++] = {160, 418};
      // Of the settings record the rows take only the harmonic selection
      // index.
      take[t++] = {0, 68};
      take[t++] = {160, 264};
      take[t++] = {320, 322};
      break;
    default: break;
  }
}

}  // namespace

std::vector<std::pair<int, int>> TrendTakenRegisters(int deviceType, int feeders) {
  std::array<RegisterRange, 4> copy{}, take{};
  size_t n = 0, t = 0;
  RowRegisters(deviceType, std::clamp(feeders, 0, MaxFeedersOfType(deviceType)), copy, n, take, t);
  std::vector<std::pair<int, int>> ranges;
  for (size_t i = 0; i < t; ++i) ranges.emplace_back(take[i].first, take[i].end);
  return ranges;
}

void TakeTrendDeviceSnapshot(int device, TrendDeviceSnapshot& s) {
  s.device = device;
  s.deviceType = 0;
  s.feeders = 0;
  s.linkUp = false;
  s.online = false;
  s.refusedFirst = s.refusedLast = -1;
  s.name.clear();
  s.words.clear();
  if (device < 0 || device >= kMaxDevices) return;
  const RegisterImage& image = m_ORVA_Memory[device];
  s.deviceType = Devices().Rows[device].DeviceType;
  // The feeder count as the frame holds it, never beyond the model's blocks.
  s.feeders = std::clamp(Frame().FeederCount[device], 0, MaxFeedersOfType(s.deviceType));
  std::array<RegisterRange, 4> copy{}, take{};
  size_t n = 0, t = 0;
  RowRegisters(s.deviceType, s.feeders, copy, n, take, t);
  const std::span<const RegisterRange> taken(take.data(), t);
  s.linkUp = DeviceLinkState[device].load() == 1;
  int size = 0;
  for (size_t i = 0; i < n; ++i) size = std::max(size, copy[i].end);
  s.words.assign(size_t(size), 0);
  SnapshotRanges ranges(s);
  for (size_t i = 0; i < n; ++i) ranges.Add(copy[i].first, copy[i].end);
  // The marks and the registers the rows read, all at one instant of the
  // image: no write of a reply, and no link going down, falls within the
  // look, so the copy holds the very words whose marks were seen.
  bool refused = false;
  image.AtOneInstant([&](const RegisterImage::Instant& at) {
    s.online = s.linkUp && n > 0 && AllLive(at, taken);
    s.refusedFirst = s.refusedLast = -1;
    refused = s.linkUp && !s.online && FindRefused(at, taken, s.refusedFirst, s.refusedLast);
    ranges.CopyFrom(at);
  });
  if (refused) s.name = Devices().Rows[device].Name;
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

}  // namespace kdw
