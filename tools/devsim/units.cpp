// The imitated devices: register stores, model defaults and moving values.
#include <cmath>
#include <cstring>
#include <vector>

#include "tools/devsim/devsim.h"

namespace devsim {

namespace {

// Holding and input ranges that are one store on the device: [first, end).
struct SharedRange {
  int first;
  int end;
};

// 7240: the settings areas and the energy counters are read as input
// registers and written (settings, energy preset) as holding registers at
// the same numbers. 7472: the min/max block is read as input registers and,
// right after connecting, as holding registers.
std::vector<SharedRange> SharedRangesOf(Model model) {
  switch (model) {
    case Model::k7240: return {{8000, 9804}, {10000, 14080}};
    case Model::k7472: return {{5920, 6000}};
    default: return {};
  }
}

const SharedRange* SharedAt(const std::vector<SharedRange>& ranges, int reg) {
  for (const auto& r : ranges)
    if (reg >= r.first && reg < r.end) return &r;
  return nullptr;
}

// Holding writes that the device carries over elsewhere: [from, from+length)
// lands at to.. of the input (toInput) or holding registers.
struct Mirror {
  int from;
  int length;
  int to;
  bool toInput;
};

std::vector<Mirror> MirrorsOf(Model model) {
  switch (model) {
    case Model::k7460:
    case Model::k7472:
      // Energy preset: written at 2002 + 18k, read at 8000 + 18k. MAC and
      // serial number: written at 1396-1399, read in the main settings block.
      return {{2002, 972, 8000, true}, {1396, 2, 145, false}, {1398, 2, 184, false}};
    default: return {};
  }
}

double Wave(uint64_t step, double period, double phase) {
  return std::sin(static_cast<double>(step) * 6.283185307179586 / period + phase);
}

uint32_t Scaled(double value) { return value <= 0 ? 0u : static_cast<uint32_t>(std::lround(value)); }
uint32_t Signed(double value) { return static_cast<uint32_t>(static_cast<int32_t>(std::lround(value))); }

}  // namespace

bool ParseModel(const std::string& text, Model& out) {
  if (text == "8600") out = Model::k8600;
  else if (text == "8620") out = Model::k8620;
  else if (text == "7460") out = Model::k7460;
  else if (text == "7472") out = Model::k7472;
  else if (text == "7240") out = Model::k7240;
  else return false;
  return true;
}

const char* ModelName(Model model) {
  switch (model) {
    case Model::k8600: return "8600";
    case Model::k8620: return "8620";
    case Model::k7460: return "7460";
    case Model::k7472: return "7472";
    case Model::k7240: return "7240";
  }
  return "?";
}

int MaxFeeders(Model model) {
  switch (model) {
    case Model::k7460: return 54;
    case Model::k7472: return 12;
    case Model::k7240: return 99;
    default: return 0;
  }
}

Unit::Unit(int unitId, Model unitModel, int feederCount)
    : id(unitId), model(unitModel), feeders(feederCount) {
  map = modbus_mapping_new(65536, 0, 65536, 65536);
  InitialValues();
}

Unit::~Unit() {
  if (map != nullptr) modbus_mapping_free(map);
}

uint16_t Unit::Get(bool holding, int reg) const {
  if (holding && SharedAt(SharedRangesOf(model), reg) != nullptr) return map->tab_input_registers[reg];
  return holding ? map->tab_registers[reg] : map->tab_input_registers[reg];
}

void Unit::Set(bool holding, int reg, uint16_t value) {
  const bool both = SharedAt(SharedRangesOf(model), reg) != nullptr;
  if (holding || both) map->tab_registers[reg] = value;
  if (!holding || both) map->tab_input_registers[reg] = value;
  if (holding) AfterHoldingWrite(reg, 1);
}

void Unit::SyncBeforeHoldingRead(int addr, int count) {
  for (const auto& shared : SharedRangesOf(model)) {
    int from = std::max(addr, shared.first), to = std::min(addr + count, shared.end);
    for (int r = from; r < to; ++r) map->tab_registers[r] = map->tab_input_registers[r];
  }
}

void Unit::SyncAfterHoldingWrite(int addr, int count) {
  for (const auto& shared : SharedRangesOf(model)) {
    int from = std::max(addr, shared.first), to = std::min(addr + count, shared.end);
    for (int r = from; r < to; ++r) map->tab_input_registers[r] = map->tab_registers[r];
  }
  AfterHoldingWrite(addr, count);
}

void Unit::AfterHoldingWrite(int addr, int count) {
  const int end = addr + count;
  auto covers = [&](int reg) { return addr <= reg && reg < end; };
  for (const auto& m : MirrorsOf(model)) {
    int from = std::max(addr, m.from), to = std::min(end, m.from + m.length);
    uint16_t* target = m.toInput ? map->tab_input_registers : map->tab_registers;
    for (int r = from; r < to; ++r) target[m.to + (r - m.from)] = map->tab_registers[r];
  }
  switch (model) {
    case Model::k8600:
    case Model::k8620:
      // Log-on word 138 and log-off word 139 switch the log-on state at 140.
      if (covers(138) && map->tab_registers[138] != 0) map->tab_registers[140] = 1;
      if (covers(139) && map->tab_registers[139] == 0xFFFF) map->tab_registers[140] = 0;
      break;
    case Model::k7460:
    case Model::k7472:
      // WH Clear.
      if (covers(171) && map->tab_registers[171] != 0)
        std::memset(map->tab_input_registers + 8000, 0, sizeof(uint16_t) * 18 * 54);
      break;
    case Model::k7240:
      if (covers(10060) && map->tab_registers[10060] != 0)
        std::memset(map->tab_input_registers + 8000, 0, sizeof(uint16_t) * (22 + 18 * 99));
      break;
  }
}

int Unit::CurrentFeeders() const {
  // The feeder count as the device's settings hold it now (a client may
  // have written it), limited like the meter limits it.
  int max = MaxFeeders(model);
  int value = model == Model::k7240 ? map->tab_input_registers[10001] : map->tab_registers[122];
  return value >= 1 && value <= max ? value : max;
}

void Unit::SetInput32(int reg, uint32_t value) {
  map->tab_input_registers[reg] = static_cast<uint16_t>(value >> 16);
  map->tab_input_registers[reg + 1] = static_cast<uint16_t>(value);
}

void Unit::AddInput32(int reg, uint32_t delta) {
  const uint32_t now = (static_cast<uint32_t>(map->tab_input_registers[reg]) << 16) | map->tab_input_registers[reg + 1];
  SetInput32(reg, now + delta);
}

void Unit::AddFeederEnergy(int reg, uint32_t delta) {
  // kWh, kVARh and kVAh: the totals and this month's counters rise.
  AddInput32(reg, delta);
  AddInput32(reg + 2, delta);
  AddInput32(reg + 6, delta / 2 + 1);
  AddInput32(reg + 8, delta / 2 + 1);
  AddInput32(reg + 12, delta + 1);
  AddInput32(reg + 14, delta + 1);
}

void Unit::InitialEnergy(int reg, uint32_t total) {
  const uint32_t values[9] = {total, total / 10, total / 12, total / 2, total / 20, total / 24,
                              total + total / 8, total / 9, total / 11};
  for (int i = 0; i < 9; ++i) SetInput32(reg + 2 * i, values[i]);
}

void Unit::SetHolding32(int reg, uint32_t value) {
  map->tab_registers[reg] = static_cast<uint16_t>(value >> 16);
  map->tab_registers[reg + 1] = static_cast<uint16_t>(value);
}

void Unit::SetFloat(int reg, float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  SetHolding32(reg, bits);
}

void Unit::Reset() {
  std::lock_guard<std::mutex> lock(mutex);
  std::memset(map->tab_bits, 0, static_cast<size_t>(map->nb_bits));
  std::memset(map->tab_registers, 0, sizeof(uint16_t) * static_cast<size_t>(map->nb_registers));
  std::memset(map->tab_input_registers, 0,
              sizeof(uint16_t) * static_cast<size_t>(map->nb_input_registers));
  exceptions.clear();
  silent = false;
  delayMs = 0;
  served = 0;
  lastFunction = lastAddress = lastCount = 0;
  history.clear();
  splitMs = 0;
  garbage = 0;
  steps = 0;
  InitialValues();
}

void Unit::InitialValues() {
  uint16_t* hold = map->tab_registers;
  uint16_t* in = map->tab_input_registers;
  switch (model) {
    case Model::k8600:
    case Model::k8620: {
      hold[58] = 2 << 8;       // rating 30A LV
      hold[59] = 0x0116;       // firmware 1.22
      hold[60] = 1;            // motor running
      hold[69] = 0;            // 60 Hz
      // A few protection settings where the register map has them.
      SetFloat(70, 30.0f);     // CT ratio
      hold[72] = 1;            // TCC Inverse
      hold[73] = 0x0001;       // switches: Fail Safe
      SetFloat(74, 5.0f);      // PT ratio
      hold[93] = 1;            // reset Manual
      hold[99] = 10;           // trip class
      // Communication settings: RS-485 unit id and 115200 baud, Modbus TCP
      // id and port, 192.168.0.<id>/24 through 192.168.0.254; the SNTP
      // server 192.168.0.254 in use, time zone +9.
      hold[118] = static_cast<uint16_t>(id);
      hold[120] = 8;
      hold[121] = 0;
      hold[122] = static_cast<uint16_t>(id);
      hold[125] = 502;
      const auto address = [&](int reg, int a, int b, int c, int d) {
        hold[reg] = static_cast<uint16_t>(d * 256 + c);
        hold[reg + 1] = static_cast<uint16_t>(b * 256 + a);
      };
      address(126, 192, 168, 0, id & 0xFF);
      address(128, 255, 255, 255, 0);
      address(130, 192, 168, 0, 254);
      hold[140] = 0;           // logged off
      address(142, 192, 168, 0, 254);
      hold[144] = 9;
      hold[145] = 1;
      hold[160] = model == Model::k8620 ? 0x4014 : 0;  // Monitor, OK, data available
      hold[167] = 0x0200;      // Full Line
      SetHolding32(168, 0x01160001);
      hold[245] = model == Model::k8620 ? 1 : 0;
      // Commissioning values (voltage, current, frequency, speed, VT and CT
      // ratio), star connection, then the 52 diagnosis parameters.
      const float commissioning[6] = {380.0f, 12.5f, 60.0f, 1780.0f, 1.0f, 30.0f};
      for (int i = 0; i < 6; ++i) SetFloat(270 + 2 * i, commissioning[i]);
      SetHolding32(282, 0);
      for (int i = 0; i < 52; ++i) SetFloat(284 + 2 * i, 1.0f + 0.1f * static_cast<float>(i));
      // Event rings: two protection events and three diagnostic events.
      hold[460] = 2;  // head: one past the newest record
      hold[461] = 1;  // change counter
      const uint32_t when = 1767225600;  // 2026-01-01 00:00 UTC
      for (int k = 0; k < 2; ++k) {
        const int rec = 462 + 12 * k;
        SetHolding32(rec, when + 3600u * static_cast<uint32_t>(k));
        SetHolding32(rec + 2, static_cast<uint32_t>(k));  // Over Current, then Stall
        for (int p = 0; p < 3; ++p) SetFloat(rec + 4 + 2 * p, 48.0f + static_cast<float>(p));
        SetFloat(rec + 10, 0.01f);
      }
      hold[558] = 3;
      hold[559] = 1;
      for (int k = 0; k < 3; ++k) {
        SetHolding32(560 + 4 * k, when + 600u * static_cast<uint32_t>(k));
        SetHolding32(562 + 4 * k, static_cast<uint32_t>(k + 1));
      }
      // Waveform blocks: 80 unsigned samples, 16 per cycle, around 32768:
      // currents (low and high range) lagging 25 degrees, then voltages.
      const int blocks[9] = {680, 760, 840, 1000, 1080, 1160, 1240, 1320, 1400};
      const double peaks[3] = {17.7 / 0.0024, 17.7 / 0.0185, 311.0 / 0.3518};
      for (int b = 0; b < 9; ++b) {
        const double shift = -2.0943951 * (b % 3) - (b < 6 ? 0.4363323 : 0.0);
        for (int i = 0; i < 80; ++i)
          hold[blocks[b] + i] = static_cast<uint16_t>(
              std::lround(32768 + peaks[b / 3] * std::sin(6.283185307179586 * i / 16 + shift)));
      }
      break;
    }
    case Model::k7460:
    case Model::k7472: {
      // Main settings block at holding 120 (w0..w119), feeder settings from 240.
      hold[121] = 0x7683;
      hold[122] = static_cast<uint16_t>(feeders);
      hold[123] = 0;   // 60 Hz
      hold[124] = 0;   // 3P4w
      hold[131] = 15;
      hold[132] = model == Model::k7460 ? 4 : 1;
      hold[137] = static_cast<uint16_t>(id);
      hold[138] = 0xC0A8;  // 192.168.0.100
      hold[139] = 0x0064;
      hold[140] = 0xC0A8;
      hold[141] = 0x0001;
      hold[142] = 0xFFFF;
      hold[143] = 0xFF00;
      hold[144] = 502;
      hold[145] = 0x0A0B;
      hold[146] = 0x0C0D;
      hold[148] = 4;
      SetHolding32(158, 1);
      SetHolding32(160, 1);
      hold[174] = 15;
      hold[175] = 80;
      hold[176] = 90;
      hold[177] = 100;
      hold[191] = 540;
      // Demand settings (read and written at 1500..1829): time and alarm levels.
      hold[1500] = 15;
      hold[1501] = 80;
      hold[1502] = 90;
      hold[1503] = 100;
      for (int f = 0; f < 54; ++f) hold[1511 + 6 * f] = 50;  // target demand, kW
      for (int f = 0; f < MaxFeeders(model); ++f) {
        uint16_t* fs = hold + 240 + 20 * f;
        fs[0] = 5;   // 3P4W
        fs[7] = 5;
        fs[10] = 0x1F40;
      }
      in[1] = 253;                      // 25.3 degrees
      in[2] = 6000;                     // 60.00 Hz
      in[3] = 0x0116;                   // firmware 1.22
      in[8] = 0x0001;                   // DI #1 on
      for (int f = 0; f < feeders && 9 + f < 64; ++f) in[9 + f] = 0x8001;  // COM ok, CB on
      for (int f = 0; f < MaxFeeders(model); ++f) InitialEnergy(8000 + 18 * f, static_cast<uint32_t>(100000 + 1000 * f));
      break;
    }
    case Model::k7240: {
      // Settings areas (input registers, written as holding at the same numbers).
      in[10000] = 3;  // 99Ch
      in[10001] = static_cast<uint16_t>(feeders);
      in[10002] = 0;  // 60 Hz
      in[10003] = 0;  // 3P4w
      in[10011] = static_cast<uint16_t>(id);
      for (int f = 0; f < 99; ++f) {
        uint16_t* fs = in + 10120 + 40 * f;
        fs[0] = 5;
        fs[5] = 50;
        fs[6] = 0;
        fs[7] = 8000;
      }
      const uint32_t input[11] = {5000000, 41000, 2000, 90000, 120000, 2500000, 45000, 60000, 5600000, 100000, 130000};
      for (int i = 0; i < 11; ++i) SetInput32(8000 + 2 * i, input[i]);
      for (int f = 0; f < 99; ++f) InitialEnergy(8022 + 18 * f, static_cast<uint32_t>(20000 + 500 * f));
      break;
    }
  }
  Step();
}

void Unit::Step() {
  ++steps;
  const uint64_t s = steps;
  uint16_t* in = map->tab_input_registers;
  if (model == Model::k8600 || model == Model::k8620) {
    const double load = 12.5 + 0.4 * Wave(s, 50, 0);
    for (int p = 0; p < 3; ++p) {
      float current = static_cast<float>(load + 0.1 * Wave(s, 37, p));
      SetFloat(2 + 2 * p, current);
      SetFloat(20 + 2 * p, current);
      SetFloat(14 + 2 * p, static_cast<float>(380.0 + 1.5 * Wave(s, 43, p * 2.1)));
    }
    SetFloat(8, 0.002f);
    SetFloat(26, static_cast<float>(0.003 + 0.0005 * Wave(s, 29, 0)));
    SetFloat(28, 0.8f);
    SetFloat(30, 1.2f);
    SetHolding32(32, static_cast<uint32_t>(360000 + s / 5));
    SetHolding32(34, static_cast<uint32_t>(3600 + s / 5));
    SetHolding32(36, static_cast<uint32_t>(1200000 + s * 2));
    SetHolding32(38, static_cast<uint32_t>(300000 + s / 2));
    SetHolding32(40, static_cast<uint32_t>(2000 + s * 2));
    SetHolding32(42, static_cast<uint32_t>(500 + s / 2));
    SetHolding32(44, 48000);
    SetHolding32(46, 12000);
    const double power = 1.732 * 380.0 * load * 0.9;
    SetFloat(48, static_cast<float>(power));
    SetFloat(50, static_cast<float>(power * 0.48));
    SetFloat(52, static_cast<float>(60.0 + 0.02 * Wave(s, 61, 0)));
    SetFloat(54, static_cast<float>(90.0 + 0.5 * Wave(s, 47, 0)));
    map->tab_registers[56] = static_cast<uint16_t>(35 + (s / 25) % 5);
    map->tab_registers[57] = static_cast<uint16_t>(60 + (s / 10) % 8);
    map->tab_registers[61] = 3;
    map->tab_registers[62] = 4;
    map->tab_registers[63] = 2;
    // Physical parameters and vector angles.
    const float physical[15] = {1.0f, 0.9f, 25.8f, 220.0f, static_cast<float>(load), 220.0f,
                                static_cast<float>(load), 220.0f, static_cast<float>(load),
                                99.2f, 98.7f, static_cast<float>(power), 60.0f, 0.01f, 0.02f};
    for (int i = 0; i < 15; ++i) SetFloat(182 + 2 * i, physical[i]);
    const float angles[6] = {0.0f, 240.0f, 120.0f, -25.8f, 214.2f, 94.2f};
    for (int i = 0; i < 6; ++i)
      SetFloat(1700 + 2 * i, angles[i] + static_cast<float>(0.3 * Wave(s, 31, i)));
    return;
  }

  if (model == Model::k7460 || model == Model::k7472) {
    in[1] = static_cast<uint16_t>(253 + std::lround(5 * Wave(s, 300, 0)));
    in[2] = static_cast<uint16_t>(6000 + std::lround(2 * Wave(s, 61, 0)));
    // Input record at 2364: totals, R, S, T; line-to-neutral and line-to-line voltage.
    for (int g = 0; g < 4; ++g) {
      double v = 220.0 + 0.8 * Wave(s, 40, g);
      SetInput32(2364 + 6 * g, Scaled(v * 100));
      SetInput32(2366 + 6 * g, Scaled(v * 1.7320508 * 100));
      in[2368 + 6 * g] = static_cast<uint16_t>(50 + 10 * g);
      in[2369 + 6 * g] = static_cast<uint16_t>(120 + 10 * g);
    }
    // Min/max block at 5920: the present interval, then the last one at
    // 5960. Each: average, minimum and maximum of V1, V2, V3 and of V1-2,
    // V2-3, V3-1 (u32, hundredths of a volt), a pad word, then average,
    // minimum and maximum of the temperature (s16, tenths of a degree).
    for (int half = 0; half < 2; ++half) {
      const int b = 5920 + 40 * half;
      const double drift = half == 0 ? 0.3 * Wave(s, 90, 0) : 0.0;
      for (int p = 0; p < 3; ++p) {
        const double v = 220.0 + 0.5 * p + drift, line = v * 1.7320508;
        const uint32_t phase[3] = {Scaled(v * 100), Scaled((v - 3.5) * 100), Scaled((v + 4.2) * 100)};
        const uint32_t lines[3] = {Scaled(line * 100), Scaled((line - 6.1) * 100), Scaled((line + 7.3) * 100)};
        for (int i = 0; i < 3; ++i) {
          SetInput32(b + 6 * p + 2 * i, phase[i]);
          SetInput32(b + 18 + 6 * p + 2 * i, lines[i]);
        }
      }
      in[b + 37] = static_cast<uint16_t>(half == 0 ? 253 : 198);
      in[b + 38] = static_cast<uint16_t>(half == 0 ? 112 : -52);  // -5.2 degrees
      in[b + 39] = static_cast<uint16_t>(half == 0 ? 347 : 305);
    }
    const int count = CurrentFeeders();
    for (int f = 0; f < MaxFeeders(model); ++f) {
      uint16_t* r = in + 2420 + 64 * f;
      if (f >= count) {
        r[0] = 0;
        continue;
      }
      const double amps = 5.0 + 0.5 * f + 0.3 * Wave(s, 45, f);
      const double pf = 0.92 + 0.02 * Wave(s, 70, f);
      r[0] = 5;
      r[1] = static_cast<uint16_t>(12 + f % 7);
      double totalW = 0, totalVar = 0, totalVa = 0;
      for (int p = 0; p < 3; ++p) {
        uint16_t* ph = r + 16 + 16 * p;
        const double v = 220.0 + 0.8 * Wave(s, 40, p);
        const double a = amps * (1.0 + 0.02 * p);
        const double va = v * a, w = va * pf, var = va * std::sqrt(1 - pf * pf);
        totalW += w;
        totalVar += var;
        totalVa += va;
        const int base = 2420 + 64 * f + 16 + 16 * p;
        SetInput32(base, Scaled(v * 100));
        SetInput32(base + 2, Scaled(a * 100));
        SetInput32(base + 4, Signed(w));
        SetInput32(base + 6, Signed(var));
        SetInput32(base + 8, Signed(va));
        ph[10] = 40;
        ph[11] = 90;
        ph[12] = static_cast<uint16_t>(std::lround(std::acos(pf) * 180 / 3.14159265 * 100));
        ph[13] = static_cast<uint16_t>(std::lround(pf * 100));
        ph[14] = 210;
      }
      SetInput32(2420 + 64 * f + 2, Scaled(amps * 100));
      SetInput32(2420 + 64 * f + 4, Signed(totalW));
      SetInput32(2420 + 64 * f + 6, Signed(totalVar));
      SetInput32(2420 + 64 * f + 8, Signed(totalVa));
      r[10] = static_cast<uint16_t>(std::lround(pf * 100));
      r[12] = 90;
      r[13] = 210;
      r[14] = 8;
      r[15] = 5;
      // Demand record: per phase, then the feeder, current and maximum
      // current (hundredths), power and maximum power (W); then the
      // predicted power.
      const int demand = 6000 + 34 * f;
      for (int p = 0; p < 4; ++p) {
        const double a = p < 3 ? amps * (1.0 + 0.02 * p) : amps;
        const double w = p < 3 ? totalW / 3 : totalW;
        SetInput32(demand + 8 * p, Scaled(a * 100));
        SetInput32(demand + 8 * p + 2, Scaled(a * 110));
        SetInput32(demand + 8 * p + 4, Signed(w));
        SetInput32(demand + 8 * p + 6, Signed(w * 1.1));
      }
      SetInput32(demand + 32, Signed(totalW * 1.05));
      // Zero-sequence leakage record of the first 12 feeders: the wiring,
      // IG in hundredths of a mA, IGR and IGC in tenths.
      if (f < 12) {
        const int z = 9012 + 18 * f;
        in[z] = r[0];
        SetInput32(z + 2, Scaled(1234 + 10 * f + 20 * Wave(s, 33, f)));
        SetInput32(z + 4, Signed(80 + f));
        SetInput32(z + 6, Signed(50 + f));
      }
      AddFeederEnergy(8000 + 18 * f, static_cast<uint32_t>(1 + f % 3));
    }
    return;
  }

  // 7240: system registers 0..119, input 120..229, feeders from 230.
  const int count = CurrentFeeders();
  double totalAmps = 0;
  for (int p = 0; p < 3; ++p) {
    const int g = 150 + 18 * p;
    const double v = 220.0 + 0.8 * Wave(s, 40, p);
    const double a = 40.0 + 2.0 * Wave(s, 55, p);
    const double pf = 0.93;
    totalAmps += a;
    SetInput32(g, Scaled(v * 100));
    SetInput32(g + 2, Scaled(v * 1.7320508 * 100));
    SetInput32(g + 4, Scaled(a * 100));
    SetInput32(g + 6, Signed(v * a * pf));
    SetInput32(g + 8, Signed(v * a * 0.367));
    SetInput32(g + 10, Signed(v * a));
    in[g + 12] = 40;
    in[g + 13] = 90;
    in[g + 14] = 2157;
    in[g + 15] = 93;
    in[g + 16] = 180;
  }
  // System registers: temperature, frequency, program version, DI bits.
  in[8] = static_cast<uint16_t>(253 + std::lround(5 * Wave(s, 300, 0)));
  in[10] = static_cast<uint16_t>(6000 + std::lround(2 * Wave(s, 61, 0)));
  in[11] = 0x0116;
  in[16] = 0x0001;  // DI #1 on
  SetInput32(204, Scaled(totalAmps * 100));
  SetInput32(206, Signed(totalAmps * 220 * 0.93));
  SetInput32(208, Signed(totalAmps * 220 * 0.367));
  SetInput32(210, Signed(totalAmps * 220));
  // Simple-data system record at 15140: the same totals and phases.
  for (int i = 0; i < 8; ++i) in[15140 + i] = in[204 + i];
  in[15148] = 93;
  in[15149] = 40;
  in[15150] = 90;
  in[15151] = 180;
  in[15152] = 7;
  for (int p = 0; p < 3; ++p) {
    const int src = 150 + 18 * p, dst = 15161 + 18 * p;
    for (int i = 0; i < 17; ++i) in[dst + i] = in[src + i];
  }
  in[212] = 93;
  in[213] = 40;
  in[214] = 90;
  in[215] = 180;
  in[216] = 7;
  // Input energy: totals, today and this month rise; yesterday and last month stay.
  const uint32_t inputRise[11] = {20, 0, 20, 20, 0, 8, 8, 0, 22, 22, 0};
  for (int i = 0; i < 11; ++i) AddInput32(8000 + 2 * i, inputRise[i]);
  for (int f = 0; f < 99; ++f) {
    const int b = 230 + 60 * f;
    if (f >= count) continue;
    const double amps = 3.0 + 0.1 * f + 0.2 * Wave(s, 45, f);
    for (int p = 0; p < 3; ++p) {
      const int g = b + 14 * p;
      const double v = 220.0 + 0.8 * Wave(s, 40, p);
      SetInput32(g, Scaled(v * 100));
      SetInput32(g + 2, Scaled(amps * 100));
      SetInput32(g + 4, Signed(v * amps * 0.92));
      SetInput32(g + 6, Signed(v * amps * 0.39));
      SetInput32(g + 8, Signed(v * amps));
      in[g + 10] = 80;
      in[g + 11] = 2307;
      in[g + 12] = 92;
      in[g + 13] = 230;
    }
    SetInput32(b + 42, Scaled(amps * 100));
    SetInput32(b + 44, Signed(3 * 220 * amps * 0.92));
    SetInput32(b + 46, Signed(3 * 220 * amps * 0.39));
    SetInput32(b + 48, Signed(3 * 220 * amps));
    in[b + 50] = 80;
    in[b + 51] = 92;
    in[b + 52] = 230;
    in[b + 53] = 6;
    // Simple-data record of the feeder (read in the simple view).
    const int sd = 15215 + 44 * f;
    in[sd] = 5;
    SetInput32(sd + 2, Scaled(amps * 100));
    SetInput32(sd + 4, Signed(3 * 220 * amps * 0.92));
    SetInput32(sd + 6, Signed(3 * 220 * amps * 0.39));
    SetInput32(sd + 8, Signed(3 * 220 * amps));
    in[sd + 10] = 80;
    in[sd + 11] = 92;
    in[sd + 12] = 230;
    in[sd + 13] = 6;
    for (int p = 0; p < 3; ++p) {
      const int g = sd + 18 + 10 * p;
      SetInput32(g, Scaled(amps * 100));
      SetInput32(g + 2, Signed(220 * amps * 0.92));
      in[g + 4] = static_cast<uint16_t>(2307 + 12000 * p);
      in[g + 5] = 92;
      // The T phase's distortion word would be the next feeder's wiring.
      if (p < 2) in[g + 6] = 230;
    }
    AddFeederEnergy(8022 + 18 * f, static_cast<uint32_t>(1 + f % 4));
  }
}

}  // namespace devsim
