#pragma once
// The motor-side relays' (8600, 8620) register map: the records of their
// register blocks with the decoders (and, for the three settings blocks, the
// encoders) that convert between a block and its record; the block table, the
// coils the pages switch and the poll lists, as data.
//
// Records keep the block's register order (see decode_block.h): 32-bit
// integers and floats cover the two registers they were joined from, the
// lower-numbered register the high half; 16-bit fields stay as stored. Floats
// go through RegisterPairToFloat, so a NaN pair reads as 0.0. Decoders are pure
// and cannot fail.
#include <array>
#include <cstdint>
#include <span>

#include "comm/register_image.h"
#include "datafiles/decode_block.h"

// ---------------------------------------------------------------------------
// Registers 0-67: measurements.

struct MotorMeasurementRecord {
  static constexpr int kRegisters = 68;
  static constexpr int kFirstRegister = 0;

  uint32_t faultBits = 0;         // 0-1: bit 0 Over Current, 1 Stall, 2 Under Current, 3 Jam,
                                  // 4 Unbalance, 5 current reverse phase, 6 phase loss,
                                  // 7 ground fault, 8 voltage reverse phase
  float protectionCurrentR = 0;   // 2-3 (A)
  float protectionCurrentS = 0;   // 4-5
  float protectionCurrentT = 0;   // 6-7
  float groundCurrent = 0;        // 8-9 (A)
  float unused10 = 0;             // 10-11
  uint32_t phaseLossBits = 0;     // 12-13: bits 0-2 current A-C, 3-5 voltage A-C
  float lineVoltageAB = 0;        // 14-15 (V)
  float lineVoltageBC = 0;        // 16-17
  float lineVoltageCA = 0;        // 18-19
  float phaseCurrentA = 0;        // 20-21 (A)
  float phaseCurrentB = 0;        // 22-23
  float phaseCurrentC = 0;        // 24-25
  float leakageCurrent = 0;       // 26-27 (A)
  float voltageImbalance = 0;     // 28-29 (%)
  float currentImbalance = 0;     // 30-31 (%)
  uint32_t totalRunningTime = 0;  // 32-33 (s)
  uint32_t runningTime = 0;       // 34-35 (s)
  uint32_t totalActiveEnergy = 0;         // 36-37 (Wh)
  uint32_t totalReactiveEnergy = 0;       // 38-39 (varh)
  uint32_t todayActiveEnergy = 0;         // 40-41
  uint32_t todayReactiveEnergy = 0;       // 42-43
  uint32_t previousDayActiveEnergy = 0;   // 44-45
  uint32_t previousDayReactiveEnergy = 0; // 46-47
  float activePower = 0;          // 48-49 (W)
  float reactivePower = 0;        // 50-51
  float frequency = 0;            // 52-53 (Hz)
  float powerFactor = 0;          // 54-55 (%)
  uint16_t thermalCapacity = 0;   // 56 (%)
  uint16_t loadRatio = 0;         // 57 (%)
  uint16_t ratingWord = 0;        // 58: high byte the rating code (RelayRatingText)
  uint16_t firmwareVersion = 0;   // 59: high byte major, low byte minor
  uint16_t deviceStatus = 0;      // 60: bit 0 motor running
  uint16_t leakageAverage = 0;    // 61 (mA)
  uint16_t leakageMaximum = 0;    // 62 (mA)
  uint16_t leakageMinimum = 0;    // 63 (mA)
  uint16_t leakageAlarm = 0;      // 64: non-zero = alarm
  uint16_t unused65 = 0;
  uint16_t unused66 = 0;
  uint16_t unused67 = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.faultBits), v(s.protectionCurrentR), v(s.protectionCurrentS), v(s.protectionCurrentT);
    v(s.groundCurrent), v(s.unused10), v(s.phaseLossBits), v(s.lineVoltageAB), v(s.lineVoltageBC);
    v(s.lineVoltageCA), v(s.phaseCurrentA), v(s.phaseCurrentB), v(s.phaseCurrentC);
    v(s.leakageCurrent), v(s.voltageImbalance), v(s.currentImbalance), v(s.totalRunningTime);
    v(s.runningTime), v(s.totalActiveEnergy), v(s.totalReactiveEnergy), v(s.todayActiveEnergy);
    v(s.todayReactiveEnergy), v(s.previousDayActiveEnergy), v(s.previousDayReactiveEnergy);
    v(s.activePower), v(s.reactivePower), v(s.frequency), v(s.powerFactor);
    v(s.thermalCapacity), v(s.loadRatio), v(s.ratingWord), v(s.firmwareVersion);
    v(s.deviceStatus), v(s.leakageAverage), v(s.leakageMaximum), v(s.leakageMinimum);
    v(s.leakageAlarm), v(s.unused65), v(s.unused66), v(s.unused67);
  }
  friend bool operator==(const MotorMeasurementRecord&, const MotorMeasurementRecord&) = default;

  uint8_t RatingCode() const { return uint8_t(ratingWord >> 8); }
  uint8_t FirmwareMajor() const { return uint8_t(firmwareVersion >> 8); }
  uint8_t FirmwareMinor() const { return uint8_t(firmwareVersion & 0xFF); }
  bool MotorRunning() const { return (deviceStatus & 1) != 0; }
};
static_assert(kdw::RegisterCount<MotorMeasurementRecord>() == MotorMeasurementRecord::kRegisters);

MotorMeasurementRecord DecodeMotorMeasurement(std::span<const uint16_t, 68> raw);
MotorMeasurementRecord DecodeMotorMeasurement(const RegisterImage& image, int first = 0);

// Text of a rating code (high byte of register 58): "6A LV" .. "200A LV
// Inverter" for 0 .. 8, empty for other codes.
const char* RelayRatingText(int code);

// ---------------------------------------------------------------------------
// Registers 160-263: the MotorStatusBlock.

struct MotorPhysicalParameters {  // registers 182-211
  float gain = 0, powerFactor = 0, phaseAngle = 0;
  float vrRms = 0, irRms = 0, vsRms = 0, isRms = 0, vtRms = 0, itRms = 0;
  float voltageBalance = 0, currentBalance = 0, activePower = 0, signalFrequency = 0;
  float residual0 = 0, residual1 = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.gain), v(s.powerFactor), v(s.phaseAngle), v(s.vrRms), v(s.irRms), v(s.vsRms), v(s.isRms);
    v(s.vtRms), v(s.itRms), v(s.voltageBalance), v(s.currentBalance), v(s.activePower);
    v(s.signalFrequency), v(s.residual0), v(s.residual1);
  }
  friend bool operator==(const MotorPhysicalParameters&, const MotorPhysicalParameters&) = default;
};

struct MotorHarmonicValues {  // registers 212-243
  std::array<float, 6> phaseOrder{};  // 212-223
  float runCount = 0;                 // 224
  float thd = 0;                      // 226
  float harmonic3 = 0, harmonic5 = 0, harmonic7 = 0;    // 228, 230, 232
  float harmonic9 = 0, harmonic11 = 0, harmonic13 = 0;  // 234, 236, 238
  float runCount2 = 0;                // 240
  float testIteration = 0;            // 242

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.phaseOrder), v(s.runCount), v(s.thd), v(s.harmonic3), v(s.harmonic5), v(s.harmonic7);
    v(s.harmonic9), v(s.harmonic11), v(s.harmonic13), v(s.runCount2), v(s.testIteration);
  }
  friend bool operator==(const MotorHarmonicValues&, const MotorHarmonicValues&) = default;
};

struct MotorStatusRecord {
  static constexpr int kRegisters = 104;
  static constexpr int kFirstRegister = 160;

  uint16_t statusWord = 0;          // 160: MotorStatusWord
  uint16_t errorBits = 0;           // 161: RelayErrorNames
  uint32_t alarmBits = 0;           // 162-163: RelayAlarmNames
  uint32_t warningBits = 0;         // 164-165: RelayWarningNames
  uint32_t diagnosisVersionKind = 0;  // 166-167: kind in bits 8-15
  uint32_t diagnosisVersion = 0;    // 168-169: bits 24-31 major, 16-23 minor, 0-15 build
  std::array<float, 6> unused170{}; // 170-181
  MotorPhysicalParameters physical; // 182-211
  MotorHarmonicValues harmonics;    // 212-243
  uint16_t status244 = 0;           // 244
  uint16_t modelCode = 0;           // 245: 1 = 8620, 2 = 8650, other = 8600
  std::array<uint32_t, 4> counters{};  // 246-253
  uint16_t existingFault = 0;       // 254: non-zero = present
  uint16_t unused255 = 0;
  uint16_t extendedError = 0;       // 256
  uint16_t unused257 = 0;
  std::array<uint16_t, 6> unused258{};  // 258-263

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.statusWord), v(s.errorBits), v(s.alarmBits), v(s.warningBits), v(s.diagnosisVersionKind);
    v(s.diagnosisVersion), v(s.unused170), v(s.physical), v(s.harmonics), v(s.status244);
    v(s.modelCode), v(s.counters), v(s.existingFault), v(s.unused255), v(s.extendedError);
    v(s.unused257), v(s.unused258);
  }
  friend bool operator==(const MotorStatusRecord&, const MotorStatusRecord&) = default;

  // Fields of the MotorStatusWord.
  int DiagnosisMode() const { return statusWord & 0x0F; }
  int MotorCondition() const { return (statusWord >> 4) & 0x0F; }
  bool ErrorFlag() const { return (statusWord & 0x0100) != 0; }
  bool BusyFlag() const { return (statusWord & 0x0200) != 0; }
  bool InCheckFlag() const { return (statusWord & 0x0400) != 0; }
  bool WarningFlag() const { return (statusWord & 0x0800) != 0; }
  bool DataAvailableFlag() const { return (statusWord & 0x4000) != 0; }
  bool AlarmFlag() const { return (statusWord & 0x8000) != 0; }
  // The high byte of register 167.
  uint8_t DiagnosisVersionKindCode() const { return uint8_t(diagnosisVersionKind >> 8); }
};
static_assert(kdw::RegisterCount<MotorStatusRecord>() == MotorStatusRecord::kRegisters);

MotorStatusRecord DecodeMotorStatus(std::span<const uint16_t, 104> raw);
MotorStatusRecord DecodeMotorStatus(const RegisterImage& image, int first = 160);
// Every page decodes the block with the same slot types; these are the names
// the status, physical and alarm pages use for it.
inline MotorStatusRecord DecodeMotorStatusBlock(std::span<const uint16_t, 104> raw) {
  return DecodeMotorStatus(raw);
}
inline MotorStatusRecord DecodeMotorPhysicalBlock(std::span<const uint16_t, 104> raw) {
  return DecodeMotorStatus(raw);
}
inline MotorStatusRecord DecodeAlarmDetailBlock(std::span<const uint16_t, 104> raw) {
  return DecodeMotorStatus(raw);
}
inline MotorMeasurementRecord DecodeAlarmStatusBlock(std::span<const uint16_t, 68> raw) {
  return DecodeMotorMeasurement(raw);
}

// Texts of the error (register 161), alarm (162-163) and warning (164-165)
// bits; index = bit number.
extern const std::array<const char*, 14> kRelayErrorNames;
extern const std::array<const char*, 26> kRelayAlarmNames;
extern const std::array<const char*, 5> kRelayWarningNames;

// ---------------------------------------------------------------------------
// Registers 68-113: the ProtectionSettingsBlock.

struct ProtectionSettingsRecord {
  static constexpr int kRegisters = 46;
  static constexpr int kFirstRegister = 68;

  uint16_t password = 0;                    // 68
  uint16_t frequency = 0;                   // 69: 0 = 60 Hz, 1 = 50 Hz
  float ctRatio = 0;                        // 70-71
  uint16_t tccCurve = 0;                    // 72: 0 Definite, 1 Inverse, 2 Thermal
  uint16_t functionSwitches = 0;            // 73: bit 0 Fail Safe .. bit 10 Unbalance
  float ptRatio = 0;                        // 74-75
  uint16_t overCurrentDuration = 0;         // 76 (0.1 s, new layout)
  uint16_t delayTime = 0;                   // 77
  uint16_t underCurrentDuration = 0;        // 78
  uint16_t jamDuration = 0;                 // 79
  uint16_t stallDuration = 0;               // 80
  uint16_t unbalanceDuration = 0;           // 81
  uint16_t overCurrentDurationMs = 0;       // 82 (ms, old layout)
  uint16_t delayTimeMs = 0;                 // 83
  uint16_t underCurrentDurationMs = 0;      // 84
  uint16_t jamDurationMs = 0;               // 85
  uint16_t stallDurationMs = 0;             // 86
  uint16_t unbalanceDurationMs = 0;         // 87
  uint16_t currentPhaseLossDurationMs = 0;  // 88
  uint16_t voltagePhaseLossDurationMs = 0;  // 89
  uint16_t groundFaultDurationMs = 0;       // 90
  uint16_t groundFaultDelayTimeMs = 0;      // 91
  uint16_t timeToRun = 0;                   // 92 (hours)
  uint16_t resetType = 0;                   // 93: 0 electrical, 1 Manual, 2 Auto
  uint16_t alarmModes = 0;                  // 94: bits 0-2 AlerMode #1-#3
  uint16_t restartLimit = 0;                // 95
  uint16_t unbalanceThreshold = 0;          // 96 (%)
  uint16_t stallThreshold = 0;              // 97 (0.1 x OC)
  uint16_t jamThreshold = 0;                // 98 (0.1 x OC)
  uint16_t tripClass = 0;                   // 99
  uint32_t autoResetTime = 0;               // 100-101 (ms)
  float overCurrentThreshold = 0;           // 102-103 (A)
  float underCurrentThreshold = 0;          // 104-105 (A)
  uint32_t groundFaultThreshold = 0;        // 106-107 (mA)
  uint16_t currentPhaseLossDuration = 0;    // 108 (0.1 s, new layout)
  uint16_t voltagePhaseLossDuration = 0;    // 109
  uint16_t groundFaultAlarmThreshold = 0;   // 110 (mA)
  uint16_t unused111 = 0;
  uint16_t minimumOperatingVoltage = 0;     // 112
  uint16_t minimumOperatingCurrent = 0;     // 113 (0.01 units)

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.password), v(s.frequency), v(s.ctRatio), v(s.tccCurve), v(s.functionSwitches);
    v(s.ptRatio), v(s.overCurrentDuration), v(s.delayTime), v(s.underCurrentDuration);
    v(s.jamDuration), v(s.stallDuration), v(s.unbalanceDuration), v(s.overCurrentDurationMs);
    v(s.delayTimeMs), v(s.underCurrentDurationMs), v(s.jamDurationMs), v(s.stallDurationMs);
    v(s.unbalanceDurationMs), v(s.currentPhaseLossDurationMs), v(s.voltagePhaseLossDurationMs);
    v(s.groundFaultDurationMs), v(s.groundFaultDelayTimeMs), v(s.timeToRun), v(s.resetType);
    v(s.alarmModes), v(s.restartLimit), v(s.unbalanceThreshold), v(s.stallThreshold);
    v(s.jamThreshold), v(s.tripClass), v(s.autoResetTime), v(s.overCurrentThreshold);
    v(s.underCurrentThreshold), v(s.groundFaultThreshold), v(s.currentPhaseLossDuration);
    v(s.voltagePhaseLossDuration), v(s.groundFaultAlarmThreshold), v(s.unused111);
    v(s.minimumOperatingVoltage), v(s.minimumOperatingCurrent);
  }
  friend bool operator==(const ProtectionSettingsRecord&, const ProtectionSettingsRecord&) =
      default;
};
static_assert(kdw::RegisterCount<ProtectionSettingsRecord>() ==
              ProtectionSettingsRecord::kRegisters);

// ---------------------------------------------------------------------------
// Registers 264-417: the DiagnosisParameterBlock.

struct MotorSettingsRecord {
  static constexpr int kRegisters = 154;
  static constexpr int kFirstRegister = 264;
  // Index of the harmonic selection index (registers 320-321) among the
  // diagnosis parameters.
  static constexpr int kHarmonicSelectionIndex = 18;

  std::array<float, 3> unused264{};         // 264-269
  float commissioningVoltage = 0;           // 270-271
  float commissioningCurrent = 0;           // 272-273
  float commissioningFrequency = 0;         // 274-275
  float commissioningSpeed = 0;             // 276-277
  float commissioningVtRatio = 0;           // 278-279
  float commissioningCtRatio = 0;           // 280-281
  std::array<uint16_t, 2> motorConnection{};  // 282-283, as stored (0 star, 1 delta)
  std::array<float, 52> diagnosisParameters{};  // 284-387, in register order
  uint16_t featuredModuleId = 0;            // 388
  uint16_t unused389 = 0;
  std::array<uint16_t, 16> domainName{};    // 390-405: character 2k the low byte of word k
  std::array<uint16_t, 2> primaryDns{};     // 406-407 (address words, as stored)
  std::array<uint16_t, 2> secondaryDns{};   // 408-409
  std::array<uint16_t, 2> modbusServer{};   // 410-411
  std::array<uint16_t, 2> aesServer{};      // 412-413
  uint16_t modbusServerPort = 0;            // 414
  uint16_t aesServerPort = 0;               // 415
  uint16_t serverSwitches = 0;              // 416
  uint16_t unused417 = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.unused264), v(s.commissioningVoltage), v(s.commissioningCurrent);
    v(s.commissioningFrequency), v(s.commissioningSpeed), v(s.commissioningVtRatio);
    v(s.commissioningCtRatio), v(s.motorConnection), v(s.diagnosisParameters);
    v(s.featuredModuleId), v(s.unused389), v(s.domainName), v(s.primaryDns), v(s.secondaryDns);
    v(s.modbusServer), v(s.aesServer), v(s.modbusServerPort), v(s.aesServerPort);
    v(s.serverSwitches), v(s.unused417);
  }
  friend bool operator==(const MotorSettingsRecord&, const MotorSettingsRecord&) = default;

  float HarmonicSelectionIndex() const { return diagnosisParameters[kHarmonicSelectionIndex]; }
  // Registers 282-283 read as one 32-bit value, high word first.
  uint32_t MotorConnection() const {
    return kdw::JoinRegisters(motorConnection[0], motorConnection[1]);
  }
};
static_assert(kdw::RegisterCount<MotorSettingsRecord>() == MotorSettingsRecord::kRegisters);

// ---------------------------------------------------------------------------
// Registers 114-131: communication settings.

struct MotorComSettingsRecord {
  static constexpr int kRegisters = 18;
  static constexpr int kFirstRegister = 114;

  std::array<uint16_t, 4> unused114{};  // 114-117
  uint16_t rs485DeviceId = 0;           // 118
  uint16_t unused119 = 0;
  uint16_t baudRateCode = 0;            // 120: 0 1200 .. 8 115200
  uint16_t modbusRole = 0;              // 121: 0 slave, non-zero master
  uint16_t tcpDeviceId = 0;             // 122
  uint16_t unused123 = 0;
  uint16_t dmsPort = 0;                 // 124
  uint16_t tcpPort = 0;                 // 125
  uint32_t ipAddress = 0;               // 126-127: a.b.c.d has a in the low byte
  uint32_t subnetMask = 0;              // 128-129
  uint32_t gateway = 0;                 // 130-131

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.unused114), v(s.rs485DeviceId), v(s.unused119), v(s.baudRateCode), v(s.modbusRole);
    v(s.tcpDeviceId), v(s.unused123), v(s.dmsPort), v(s.tcpPort), v(s.ipAddress);
    v(s.subnetMask), v(s.gateway);
  }
  friend bool operator==(const MotorComSettingsRecord&, const MotorComSettingsRecord&) = default;
};
static_assert(kdw::RegisterCount<MotorComSettingsRecord>() == MotorComSettingsRecord::kRegisters);

// Decoders and their inverses for the three settings blocks. Encoding swaps
// the 32-bit fields back, stores each float's IEEE bits high word first and
// leaves 16-bit fields as they are, so Encode(Decode(block)) == block except
// that a float pair holding a NaN comes back as 0x0000, 0x0000.
ProtectionSettingsRecord DecodeProtectionSettings(std::span<const uint16_t, 46> raw);
ProtectionSettingsRecord DecodeProtectionSettings(const RegisterImage& image, int first = 68);
std::array<uint16_t, 46> EncodeProtectionSettings(const ProtectionSettingsRecord& rec);

MotorSettingsRecord DecodeMotorSettings(std::span<const uint16_t, 154> raw);
MotorSettingsRecord DecodeMotorSettings(const RegisterImage& image, int first = 264);
std::array<uint16_t, 154> EncodeMotorSettings(const MotorSettingsRecord& rec);

MotorComSettingsRecord DecodeMotorComSettings(std::span<const uint16_t, 18> raw);
MotorComSettingsRecord DecodeMotorComSettings(const RegisterImage& image, int first = 114);
std::array<uint16_t, 18> EncodeMotorComSettings(const MotorComSettingsRecord& rec);

// ---------------------------------------------------------------------------
// Event rings and the vector block.

struct ProtectionEvent {
  uint32_t time = 0;  // seconds since 1970-01-01 00:00 UTC; 0 = empty
  uint32_t type = 0;  // index into the protection event names
  float currentR = 0, currentS = 0, currentT = 0, currentG = 0;

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.time), v(s.type), v(s.currentR), v(s.currentS), v(s.currentT), v(s.currentG);
  }
  friend bool operator==(const ProtectionEvent&, const ProtectionEvent&) = default;
};

struct ProtectionEventRing {  // registers 460-557
  static constexpr int kRegisters = 98;
  static constexpr int kFirstRegister = 460;

  uint16_t head = 0;           // index (0..8) one past the newest record
  uint16_t changeCounter = 0;  // changes whenever the relay writes the ring
  std::array<ProtectionEvent, 8> records{};

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.head), v(s.changeCounter), v(s.records);
  }
  friend bool operator==(const ProtectionEventRing&, const ProtectionEventRing&) = default;
};
static_assert(kdw::RegisterCount<ProtectionEventRing>() == ProtectionEventRing::kRegisters);

struct DiagnosticEvent {
  uint32_t time = 0;  // as above; 0 = empty
  uint32_t code = 0;  // index into the diagnostic event names

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.time), v(s.code);
  }
  friend bool operator==(const DiagnosticEvent&, const DiagnosticEvent&) = default;
};

struct DiagnosticEventRing {  // registers 558-679
  static constexpr int kRegisters = 122;
  static constexpr int kFirstRegister = 558;

  uint16_t head = 0;  // 0..30
  uint16_t changeCounter = 0;
  std::array<DiagnosticEvent, 30> records{};

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.head), v(s.changeCounter), v(s.records);
  }
  friend bool operator==(const DiagnosticEventRing&, const DiagnosticEventRing&) = default;
};
static_assert(kdw::RegisterCount<DiagnosticEventRing>() == DiagnosticEventRing::kRegisters);

struct MotorVectorRecord {  // registers 1700-1715 (only 1700-1711 are polled)
  static constexpr int kRegisters = 16;
  static constexpr int kFirstRegister = 1700;

  float voltageAngleA = 0, voltageAngleB = 0, voltageAngleC = 0;  // degrees
  float currentAngleA = 0, currentAngleB = 0, currentAngleC = 0;
  std::array<uint16_t, 4> trailing{};  // 1712-1715, copied along, never used

  template <class S, class V>
  static constexpr void Visit(S& s, V&& v) {
    v(s.voltageAngleA), v(s.voltageAngleB), v(s.voltageAngleC), v(s.currentAngleA);
    v(s.currentAngleB), v(s.currentAngleC), v(s.trailing);
  }
  friend bool operator==(const MotorVectorRecord&, const MotorVectorRecord&) = default;
};
static_assert(kdw::RegisterCount<MotorVectorRecord>() == MotorVectorRecord::kRegisters);

ProtectionEventRing DecodeProtectionEventRing(std::span<const uint16_t, 98> raw);
ProtectionEventRing DecodeProtectionEventRing(const RegisterImage& image, int first = 460);
DiagnosticEventRing DecodeDiagnosticEventRing(std::span<const uint16_t, 122> raw);
DiagnosticEventRing DecodeDiagnosticEventRing(const RegisterImage& image, int first = 558);
MotorVectorRecord DecodeVectorBlock(std::span<const uint16_t, 16> raw);
MotorVectorRecord DecodeVectorBlock(const RegisterImage& image, int first = 1700);

// ---------------------------------------------------------------------------
// The register map as data.

enum class RelayBlockAccess {
  Polled,        // every pass of the ordinary list (and the start list)
  PolledOnce,    // start list only (some with an on-demand read too)
  OnDemand,      // read or written only by a page's request
  WriteOnly,
  Never,
};

struct RelayBlock {
  uint16_t first;
  uint16_t count;
  const char* name;
  RelayBlockAccess access;
};
extern const std::array<RelayBlock, 12> kRelayBlocks;

// A coil that a relay page switches on (RequestKind 111, count 1).
struct RelayCoil {
  uint16_t coil;
  const char* button;        // label drawn in the button's bitmaps
  const char* confirmation;  // nullptr: sent without asking
  uint16_t replyMessageCode;
  uint16_t replyTag;
};
extern const std::array<RelayCoil, 15> kRelayCoils;
// The entry of a coil number, or nullptr.
const RelayCoil* FindRelayCoil(int coil);

// Poll lists of the relays as the worker holds them (all FC3, RequestKind
// 100); the worker sends a list from its last entry to its first.
struct RelayPollBlock {
  uint16_t address;
  uint16_t count;
  friend bool operator==(const RelayPollBlock&, const RelayPollBlock&) = default;
};
extern const std::array<RelayPollBlock, 12> kRelayStartList;        // both models
extern const std::array<RelayPollBlock, 8> kRelayOrdinaryList8600;  // DeviceType 0
extern const std::array<RelayPollBlock, 9> kRelayOrdinaryList8620;  // DeviceType 1
