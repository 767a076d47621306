#pragma once
// Records of the meters' measurement and energy counter blocks (models 7240,
// 7460 and 7472) and the decoders that turn a copy of a register block into
// them.
//
// Each record keeps the block's register order: a 32-bit field covers the two
// registers it was joined from (high word first in the block), a 16-bit field
// its one register, so a field's register offset in the block is the same as
// in the record. Nothing is scaled; the comments give the unit in which the
// pages show a value (hundredths = shown divided by 100).
//
// Every decoder is pure and cannot fail: any register values decode. Each has
// a form over a copied block and one that copies the block out of a register
// image itself (registers outside the image read as 0).
#include <array>
#include <cstdint>
#include <span>
#include <string>

#include "comm/register_image.h"
#include "datafiles/decode_block.h"

// ---------------------------------------------------------------------------
// 7460 / 7472 feeder measurements: 64 input registers per feeder, feeder k
// (from 0) at register 2420 + 64 * k.

struct FeederPhase {
  uint32_t voltage = 0;          // hundredths of a volt
  uint32_t current = 0;          // hundredths of an ampere
  int32_t activePower = 0;       // W
  int32_t reactivePower = 0;     // VAR
  int32_t apparentPower = 0;     // VA (held and shown signed, like the others)
  uint16_t voltageUnbalance = 0; // hundredths
  uint16_t currentUnbalance = 0; // hundredths
  uint16_t phaseAngle = 0;       // hundredths of a degree, unsigned
  int16_t powerFactor = 0;       // hundredths
  uint16_t thd = 0;              // hundredths
  uint16_t unused15 = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.voltage), v(s.current), v(s.activePower), v(s.reactivePower), v(s.apparentPower);
    v(s.voltageUnbalance), v(s.currentUnbalance), v(s.phaseAngle), v(s.powerFactor), v(s.thd);
    v(s.unused15);
  }
  friend bool operator==(const FeederPhase&, const FeederPhase&) = default;
};

struct FeederRecord {
  static constexpr int kRegisters = 64;
  static constexpr int kFirstRegister = 2420;
  static constexpr int kStride = 64;

  uint16_t wiringCode = 0;       // FeederWiringText
  uint16_t leakageCurrent = 0;   // tenths; on the 7460 bits 0-14 value, bit 15 alarm
  uint32_t current = 0;          // hundredths of an ampere
  int32_t activePower = 0;       // W
  int32_t reactivePower = 0;     // VAR
  int32_t apparentPower = 0;     // VA
  int16_t powerFactor = 0;       // hundredths
  uint16_t unused11 = 0;
  uint16_t currentUnbalance = 0; // hundredths
  uint16_t thd = 0;              // hundredths
  uint16_t leakageIgr = 0;       // tenths of a mA
  uint16_t leakageIgc = 0;       // tenths of a mA
  FeederPhase phaseR;            // offset 16
  FeederPhase phaseS;            // offset 32
  FeederPhase phaseT;            // offset 48

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.wiringCode), v(s.leakageCurrent), v(s.current), v(s.activePower), v(s.reactivePower);
    v(s.apparentPower), v(s.powerFactor), v(s.unused11), v(s.currentUnbalance), v(s.thd);
    v(s.leakageIgr), v(s.leakageIgc), v(s.phaseR), v(s.phaseS), v(s.phaseT);
  }
  friend bool operator==(const FeederRecord&, const FeederRecord&) = default;

  // The leakage word as the 7460 pages read it: bits 0-14 the value, bit 15
  // the feeder's leakage alarm. The 7472 pages take all 16 bits as the value.
  uint16_t LeakageValue7460() const { return leakageCurrent & 0x7FFF; }
  bool LeakageAlarm7460() const { return (leakageCurrent & 0x8000) != 0; }
};
static_assert(kdw::RegisterCount<FeederRecord>() == FeederRecord::kRegisters);

FeederRecord DecodeFeederRecord(std::span<const uint16_t, 64> raw);
// Copies registers first .. first + 63 of the image and decodes them.
FeederRecord DecodeFeederRecord(const RegisterImage& image, int first);
// First register of feeder k (from 0) of a 7460 or 7472.
constexpr int FeederRecordRegister(int feeder) { return 2420 + 64 * feeder; }

// The text the status pages show for a feeder's wiring code: "1P_R" .. "ZCT C"
// for 1 .. 11, "not used" for anything else.
const char* FeederWiringText(uint16_t code);

// The FeederStateWords of a 7460: register 9 + k for feeder k (from 0), in
// the block of registers 8 to 62 that the pages copy in one piece. Bit 0 the
// breaker (CB), bit 14 the digital input (DI), bit 15 communication (COM).
struct FeederStateWords {
  static constexpr int kFirstRegister = 8;
  static constexpr int kRegisters = 55;
  std::array<uint16_t, kRegisters> words{};

  // Feeder k's word; 0 for a feeder outside 0 .. 53.
  uint16_t Of(int feeder) const {
    return feeder >= 0 && feeder + 1 < kRegisters ? words[size_t(feeder + 1)] : 0;
  }
  static bool Breaker(uint16_t w) { return (w & 0x0001) != 0; }
  static bool DigitalInput(uint16_t w) { return (w & 0x4000) != 0; }
  static bool Communication(uint16_t w) { return (w & 0x8000) != 0; }
};
FeederStateWords ReadFeederStateWords(const RegisterImage& image);

// ---------------------------------------------------------------------------
// 7460 / 7472 demand: 34 input registers per feeder, feeder k (from 0) at
// 6000 + 34 * k; seventeen 32-bit values, high word first. Currents in
// hundredths of an ampere, powers in W.

struct DemandPhase {
  uint32_t current = 0;         // demand current
  uint32_t maximumCurrent = 0;  // maximum demand current
  int32_t power = 0;            // demand power
  int32_t maximumPower = 0;     // maximum demand power

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.current), v(s.maximumCurrent), v(s.power), v(s.maximumPower);
  }
  friend bool operator==(const DemandPhase&, const DemandPhase&) = default;
};

struct DemandRecord {
  static constexpr int kRegisters = 34;
  static constexpr int kFirstRegister = 6000;
  static constexpr int kStride = 34;

  DemandPhase phaseR;           // values 0-3
  DemandPhase phaseS;           // values 4-7
  DemandPhase phaseT;           // values 8-11
  DemandPhase feeder;           // values 12-15
  int32_t predictedPower = 0;   // value 16

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.phaseR), v(s.phaseS), v(s.phaseT), v(s.feeder), v(s.predictedPower);
  }
  friend bool operator==(const DemandRecord&, const DemandRecord&) = default;
};
static_assert(kdw::RegisterCount<DemandRecord>() == DemandRecord::kRegisters);

DemandRecord DecodeDemandBlock(std::span<const uint16_t, 34> raw);
DemandRecord DecodeDemandBlock(const RegisterImage& image, int first);
constexpr int DemandRegister(int feeder) { return 6000 + 34 * feeder; }

// ---------------------------------------------------------------------------
// 7460 / 7472 zero-sequence leakage: 18 input registers per feeder, feeder k
// (from 0) at 9012 + 18 * k. The meter serves it for its first 12 feeders.

struct LeakageRecord {
  static constexpr int kRegisters = 18;
  static constexpr int kFirstRegister = 9012;
  static constexpr int kStride = 18;

  uint16_t wiringCode = 0;      // the wiring codes of the FeederRecord
  uint16_t unused1 = 0;
  uint32_t ig = 0;              // hundredths of a mA
  int32_t igr = 0;              // tenths of a mA
  int32_t igc = 0;              // tenths of a mA
  uint32_t unused8 = 0;
  uint16_t unused10 = 0;
  uint16_t unused11 = 0;
  std::array<uint32_t, 2> unused12{};
  uint16_t unused16 = 0;
  uint16_t unused17 = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.wiringCode), v(s.unused1), v(s.ig), v(s.igr), v(s.igc), v(s.unused8), v(s.unused10);
    v(s.unused11), v(s.unused12), v(s.unused16), v(s.unused17);
  }
  friend bool operator==(const LeakageRecord&, const LeakageRecord&) = default;
};
static_assert(kdw::RegisterCount<LeakageRecord>() == LeakageRecord::kRegisters);

LeakageRecord DecodeLeakageBlock(std::span<const uint16_t, 18> raw);
LeakageRecord DecodeLeakageBlock(const RegisterImage& image, int first);
constexpr int LeakageRegister(int feeder) { return 9012 + 18 * feeder; }

// ---------------------------------------------------------------------------
// 7460 / 7472 minimum and maximum block: 80 input registers from 5920, the
// present interval, then the last one. Voltages unsigned in hundredths of a
// volt, temperatures signed in tenths of a degree.

struct MinMaxTriple {
  uint32_t average = 0;
  uint32_t minimum = 0;
  uint32_t maximum = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.average), v(s.minimum), v(s.maximum);
  }
  friend bool operator==(const MinMaxTriple&, const MinMaxTriple&) = default;
};

struct MinMaxInterval {
  std::array<MinMaxTriple, 3> phaseVoltage;  // V1, V2, V3 (offsets 0, 6, 12)
  std::array<MinMaxTriple, 3> lineVoltage;   // V1-2, V2-3, V3-1 (offsets 18, 24, 30)
  uint16_t unused36 = 0;
  int16_t temperatureAverage = 0;            // offset 37
  int16_t temperatureMinimum = 0;
  int16_t temperatureMaximum = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.phaseVoltage), v(s.lineVoltage), v(s.unused36), v(s.temperatureAverage);
    v(s.temperatureMinimum), v(s.temperatureMaximum);
  }
  friend bool operator==(const MinMaxInterval&, const MinMaxInterval&) = default;
};

struct MinMaxRecord {
  static constexpr int kRegisters = 80;
  static constexpr int kFirstRegister = 5920;

  MinMaxInterval present;  // offset 0
  MinMaxInterval last;     // offset 40

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.present), v(s.last);
  }
  friend bool operator==(const MinMaxRecord&, const MinMaxRecord&) = default;
};
static_assert(kdw::RegisterCount<MinMaxRecord>() == MinMaxRecord::kRegisters);

MinMaxRecord DecodeMinMaxBlock(std::span<const uint16_t, 80> raw);
MinMaxRecord DecodeMinMaxBlock(const RegisterImage& image, int first = 5920);

// ---------------------------------------------------------------------------
// 7240 simple-data feeder block: read as 48 registers from 15215 + 44 * f.
// The feeder's own block is 44 registers, so the T phase's words from offset
// 44 on (thd and unused47) are the first four registers of the next feeder's
// block (for the last feeder, the registers after the last block).

struct SimpleDataPhase {
  uint32_t current = 0;
  int32_t activePower = 0;
  uint16_t phaseAngle = 0;
  int16_t powerFactor = 0;
  uint16_t thd = 0;
  std::array<uint16_t, 3> unused{};

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.current), v(s.activePower), v(s.phaseAngle), v(s.powerFactor), v(s.thd), v(s.unused);
  }
  friend bool operator==(const SimpleDataPhase&, const SimpleDataPhase&) = default;
};

struct SimpleDataFeederRecord {
  static constexpr int kRegisters = 48;

  uint16_t wiringCode = 0;
  uint16_t unused1 = 0;
  uint32_t current = 0;
  int32_t activePower = 0;
  int32_t reactivePower = 0;
  int32_t apparentPower = 0;
  uint16_t currentUnbalance = 0;
  int16_t powerFactor = 0;
  uint16_t thd = 0;
  uint16_t leakageCurrent = 0;
  std::array<uint16_t, 4> unused14{};
  SimpleDataPhase phaseR;  // offset 18
  SimpleDataPhase phaseS;  // offset 28
  SimpleDataPhase phaseT;  // offset 38

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.wiringCode), v(s.unused1), v(s.current), v(s.activePower), v(s.reactivePower);
    v(s.apparentPower), v(s.currentUnbalance), v(s.powerFactor), v(s.thd), v(s.leakageCurrent);
    v(s.unused14), v(s.phaseR), v(s.phaseS), v(s.phaseT);
  }
  friend bool operator==(const SimpleDataFeederRecord&, const SimpleDataFeederRecord&) = default;
};
static_assert(kdw::RegisterCount<SimpleDataFeederRecord>() == SimpleDataFeederRecord::kRegisters);

SimpleDataFeederRecord DecodeSimpleDataFeeder(std::span<const uint16_t, 48> raw);
SimpleDataFeederRecord DecodeSimpleDataFeeder(const RegisterImage& image, int first);
constexpr int SimpleDataFeederRegister(int feeder) { return 15215 + 44 * feeder; }

// ---------------------------------------------------------------------------
// 7240 input: 110 registers from 120.

struct Meter7240InputPhase {
  uint32_t phaseVoltage = 0;     // hundredths
  uint32_t lineVoltage = 0;      // hundredths
  uint32_t current = 0;          // hundredths
  int32_t activePower = 0;
  int32_t reactivePower = 0;
  int32_t apparentPower = 0;
  uint16_t voltageUnbalance = 0;
  uint16_t currentUnbalance = 0;
  uint16_t phaseAngle = 0;
  int16_t powerFactor = 0;
  uint16_t thd = 0;
  uint16_t unused = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.phaseVoltage), v(s.lineVoltage), v(s.current), v(s.activePower), v(s.reactivePower);
    v(s.apparentPower), v(s.voltageUnbalance), v(s.currentUnbalance), v(s.phaseAngle);
    v(s.powerFactor), v(s.thd), v(s.unused);
  }
  friend bool operator==(const Meter7240InputPhase&, const Meter7240InputPhase&) = default;
};

// 7240 simple-data system block: 75 registers from 15140. Its 32-bit values
// from offset 21 on start on odd registers, as the meter lays them out; each
// phase has the layout of an input phase: R at offset 21, S at 39, T at 57.
struct SimpleDataSystemRecord {
  static constexpr int kRegisters = 75;
  static constexpr int kFirstRegister = 15140;

  uint32_t totalCurrent = 0;           // offset 0, hundredths
  int32_t totalActivePower = 0;        // 2
  int32_t totalReactivePower = 0;      // 4
  int32_t totalApparentPower = 0;      // 6
  int16_t powerFactor = 0;             // 8, hundredths
  uint16_t voltageUnbalance = 0;       // 9
  uint16_t currentUnbalance = 0;       // 10
  uint16_t thd = 0;                    // 11
  uint16_t leakageCurrent = 0;         // 12
  std::array<uint16_t, 8> unused13{};  // 13-20
  Meter7240InputPhase phaseR;          // 21
  Meter7240InputPhase phaseS;          // 39
  Meter7240InputPhase phaseT;          // 57

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.totalCurrent), v(s.totalActivePower), v(s.totalReactivePower), v(s.totalApparentPower);
    v(s.powerFactor), v(s.voltageUnbalance), v(s.currentUnbalance), v(s.thd);
    v(s.leakageCurrent), v(s.unused13), v(s.phaseR), v(s.phaseS), v(s.phaseT);
  }
  friend bool operator==(const SimpleDataSystemRecord&, const SimpleDataSystemRecord&) = default;
};
static_assert(kdw::RegisterSpan<SimpleDataSystemRecord>() == SimpleDataSystemRecord::kRegisters);

// The 22 32-bit values (offsets 0, 2, 4, 6, 21, 23, ... 67) joined high word
// first; every other register as stored.
SimpleDataSystemRecord DecodeSimpleDataSystem(std::span<const uint16_t, 75> raw);
SimpleDataSystemRecord DecodeSimpleDataSystem(const RegisterImage& image, int first = 15140);

struct Meter7240InputRecord {
  static constexpr int kRegisters = 110;
  static constexpr int kFirstRegister = 120;

  std::array<uint16_t, 30> leading{};  // registers 120-149, as stored
  Meter7240InputPhase phaseR;          // register 150
  Meter7240InputPhase phaseS;          // register 168
  Meter7240InputPhase phaseT;          // register 186
  uint32_t totalCurrent = 0;           // register 204
  int32_t totalActivePower = 0;
  int32_t totalReactivePower = 0;
  int32_t totalApparentPower = 0;
  int16_t powerFactor = 0;             // register 212, average power factor (signed)
  uint16_t voltageUnbalance = 0;       // 213
  uint16_t currentUnbalance = 0;       // 214
  uint16_t thd = 0;                    // 215
  uint16_t leakageCurrent = 0;         // 216
  uint16_t unused217 = 0;
  int32_t forecastPower = 0;           // register 218
  int32_t standardPower = 0;           // 220
  int32_t presentPower = 0;            // 222
  int32_t maximumPower = 0;            // 224
  std::array<uint16_t, 4> trailing{};  // registers 226-229, as stored

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.leading), v(s.phaseR), v(s.phaseS), v(s.phaseT), v(s.totalCurrent);
    v(s.totalActivePower), v(s.totalReactivePower), v(s.totalApparentPower), v(s.powerFactor);
    v(s.voltageUnbalance), v(s.currentUnbalance), v(s.thd), v(s.leakageCurrent), v(s.unused217);
    v(s.forecastPower), v(s.standardPower), v(s.presentPower), v(s.maximumPower), v(s.trailing);
  }
  friend bool operator==(const Meter7240InputRecord&, const Meter7240InputRecord&) = default;
};
static_assert(kdw::RegisterCount<Meter7240InputRecord>() == Meter7240InputRecord::kRegisters);

Meter7240InputRecord DecodeMeter7240Input(std::span<const uint16_t, 110> raw);
Meter7240InputRecord DecodeMeter7240Input(const RegisterImage& image, int first = 120);

// ---------------------------------------------------------------------------
// 7240 feeder: 60 registers from 230 + 60 * k (k = 0 .. 98).

struct Meter7240FeederPhase {
  uint32_t voltage = 0;
  uint32_t current = 0;
  int32_t activePower = 0;
  int32_t reactivePower = 0;
  int32_t apparentPower = 0;
  uint16_t currentUnbalance = 0;
  uint16_t phaseAngle = 0;
  int16_t powerFactor = 0;
  uint16_t thd = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.voltage), v(s.current), v(s.activePower), v(s.reactivePower), v(s.apparentPower);
    v(s.currentUnbalance), v(s.phaseAngle), v(s.powerFactor), v(s.thd);
  }
  friend bool operator==(const Meter7240FeederPhase&, const Meter7240FeederPhase&) = default;
};

struct Meter7240FeederRecord {
  static constexpr int kRegisters = 60;
  static constexpr int kFirstRegister = 230;
  static constexpr int kStride = 60;

  Meter7240FeederPhase phaseR;       // offset 0
  Meter7240FeederPhase phaseS;       // offset 14
  Meter7240FeederPhase phaseT;       // offset 28
  uint32_t totalCurrent = 0;         // offset 42
  int32_t totalActivePower = 0;
  int32_t totalReactivePower = 0;
  int32_t totalApparentPower = 0;
  uint16_t currentUnbalance = 0;     // offset 50, average
  int16_t powerFactor = 0;           // 51, average
  uint16_t thd = 0;                  // 52, average
  uint16_t leakageCurrent = 0;       // 53
  std::array<uint16_t, 6> trailing{};  // offsets 54-59, as stored

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.phaseR), v(s.phaseS), v(s.phaseT), v(s.totalCurrent), v(s.totalActivePower);
    v(s.totalReactivePower), v(s.totalApparentPower), v(s.currentUnbalance), v(s.powerFactor);
    v(s.thd), v(s.leakageCurrent), v(s.trailing);
  }
  friend bool operator==(const Meter7240FeederRecord&, const Meter7240FeederRecord&) = default;
};
static_assert(kdw::RegisterCount<Meter7240FeederRecord>() == Meter7240FeederRecord::kRegisters);

Meter7240FeederRecord DecodeMeter7240Feeder(std::span<const uint16_t, 60> raw);
Meter7240FeederRecord DecodeMeter7240Feeder(const RegisterImage& image, int first);
constexpr int Meter7240FeederRegister(int feeder) { return 230 + 60 * feeder; }

// ---------------------------------------------------------------------------
// 7460 / 7472 input: 24 registers from 2364.

struct Meter7460InputGroup {
  uint32_t lineToNeutralVoltage = 0;  // hundredths
  uint32_t lineToLineVoltage = 0;     // hundredths
  uint16_t voltageUnbalance = 0;      // hundredths
  uint16_t currentUnbalance = 0;      // hundredths

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.lineToNeutralVoltage), v(s.lineToLineVoltage), v(s.voltageUnbalance), v(s.currentUnbalance);
  }
  friend bool operator==(const Meter7460InputGroup&, const Meter7460InputGroup&) = default;
};

struct Meter7460InputRecord {
  static constexpr int kRegisters = 24;
  static constexpr int kFirstRegister = 2364;

  Meter7460InputGroup total;   // register 2364
  Meter7460InputGroup phaseR;  // 2370
  Meter7460InputGroup phaseS;  // 2376
  Meter7460InputGroup phaseT;  // 2382

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.total), v(s.phaseR), v(s.phaseS), v(s.phaseT);
  }
  friend bool operator==(const Meter7460InputRecord&, const Meter7460InputRecord&) = default;
};
static_assert(kdw::RegisterCount<Meter7460InputRecord>() == Meter7460InputRecord::kRegisters);

Meter7460InputRecord DecodeMeter7460Input(std::span<const uint16_t, 24> raw);
Meter7460InputRecord DecodeMeter7460Input(const RegisterImage& image, int first = 2364);

// ---------------------------------------------------------------------------
// Energy counters: 18 registers per feeder, nine u32 counters in tenths of
// kWh, kVARh and kVAh. A 7460 or 7472 keeps feeder k's at 8000 + 18 * k, a
// 7240 at 8022 + 18 * k (its input's larger block sits at 8000).

struct EnergyCounterRecord {
  static constexpr int kRegisters = 18;

  uint32_t kwhTotal = 0;
  uint32_t kwhThisMonth = 0;
  uint32_t kwhLastMonth = 0;
  uint32_t kvarhTotal = 0;
  uint32_t kvarhThisMonth = 0;
  uint32_t kvarhLastMonth = 0;
  uint32_t kvahTotal = 0;
  uint32_t kvahThisMonth = 0;
  uint32_t kvahLastMonth = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.kwhTotal), v(s.kwhThisMonth), v(s.kwhLastMonth), v(s.kvarhTotal), v(s.kvarhThisMonth);
    v(s.kvarhLastMonth), v(s.kvahTotal), v(s.kvahThisMonth), v(s.kvahLastMonth);
  }
  friend bool operator==(const EnergyCounterRecord&, const EnergyCounterRecord&) = default;

  // The nine counters in record order.
  std::array<uint32_t, 9> Values() const {
    return {kwhTotal,   kwhThisMonth,   kwhLastMonth, kvarhTotal,   kvarhThisMonth,
            kvarhLastMonth, kvahTotal, kvahThisMonth, kvahLastMonth};
  }
};
static_assert(kdw::RegisterCount<EnergyCounterRecord>() == EnergyCounterRecord::kRegisters);

// The display rule of every page that shows a counter: the unsigned value
// divided by 10 with one decimal ("%.1f"): 12345 shows as "1234.5",
// 4294967295 as "429496729.5". Independent of the locale.
std::string FormatEnergyCounter(uint32_t tenths);

EnergyCounterRecord DecodeEnergyCounterRecord(std::span<const uint16_t, 18> raw);
EnergyCounterRecord DecodeEnergyCounterRecord(const RegisterImage& image, int first);
constexpr int EnergyCounterRegister7460(int feeder) { return 8000 + 18 * feeder; }
constexpr int EnergyCounterRegister7240(int feeder) { return 8022 + 18 * feeder; }

// The 7240 input's counters: 22 registers at 8000, eleven u32 in tenths.
struct Meter7240InputEnergyRecord {
  static constexpr int kRegisters = 22;
  static constexpr int kFirstRegister = 8000;

  uint32_t kwhTotal = 0;
  uint32_t kwhYesterday = 0;
  uint32_t kwhToday = 0;
  uint32_t kwhThisMonth = 0;
  uint32_t kwhLastMonth = 0;
  uint32_t kvarhTotal = 0;
  uint32_t kvarhThisMonth = 0;
  uint32_t kvarhLastMonth = 0;
  uint32_t kvahTotal = 0;
  uint32_t kvahThisMonth = 0;
  uint32_t kvahLastMonth = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.kwhTotal), v(s.kwhYesterday), v(s.kwhToday), v(s.kwhThisMonth), v(s.kwhLastMonth);
    v(s.kvarhTotal), v(s.kvarhThisMonth), v(s.kvarhLastMonth), v(s.kvahTotal);
    v(s.kvahThisMonth), v(s.kvahLastMonth);
  }
  friend bool operator==(const Meter7240InputEnergyRecord&, const Meter7240InputEnergyRecord&) =
      default;

  // The eleven counters in record order.
  std::array<uint32_t, 11> Values() const {
    return {kwhTotal,   kwhYesterday,   kwhToday,       kwhThisMonth,
            kwhLastMonth, kvarhTotal,   kvarhThisMonth, kvarhLastMonth,
            kvahTotal,  kvahThisMonth,  kvahLastMonth};
  }
};
static_assert(kdw::RegisterCount<Meter7240InputEnergyRecord>() ==
              Meter7240InputEnergyRecord::kRegisters);

// Decodes the 22 registers (the same values SwapWordHalves11 gives for their
// slots).
Meter7240InputEnergyRecord DecodeMeter7240InputEnergy(std::span<const uint16_t, 22> raw);
Meter7240InputEnergyRecord DecodeMeter7240InputEnergy(const RegisterImage& image, int first = 8000);
