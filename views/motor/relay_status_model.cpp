#include "views/motor/relay_status_model.h"

#include <climits>
#include <cmath>

#include "datafiles/number_text.h"

namespace kdw::motor {

int ToIntClamped(double value) {
  if (!std::isfinite(value)) return 0;
  if (value >= double(INT_MAX)) return INT_MAX;
  if (value <= double(INT_MIN)) return INT_MIN;
  return int(value);  // toward zero
}

namespace {

std::string Fixed(double value, int decimals) { return kdw::FormatFixed(value, decimals); }

// The relay scales its kilo and milli values in single precision.
std::string Milli(float amperes) { return Fixed(double(amperes * 1000.0f), 2); }
std::string Kilo(uint32_t units) { return Fixed(double(units) / 1000.0, 3); }

}  // namespace

const std::array<NameUnit, kMeasurementRows> kMeasurementNames = {{
    {"Voltage A-B", "V"},
    {"Voltage B-C", "V"},
    {"Voltage C-A", "V"},
    {"Voltage Imbalance", "%"},
    {"Current A Phase", "A"},
    {"Current B Phase", "A"},
    {"Current C Povthhase", "A"},
    {"Current Imbalance   ", "%"},
    {"Leakage Current", "mA"},
    {"Leakage Avg", "mA"},
    {"Leakage Min", "mA"},
    {"Leakage Max", "mA"},
}};

const std::array<NameUnit, kPowerEnergyRows> kPowerEnergyNames = {{
    {"Active Power", "W"},
    {"Reactive Power", "VA"},
    {"Frequency", "Hz"},
    {"Power Factor", "%"},
    {"Themal Capacity", "%"},
    {"Load Ratio", "%"},
    {"Total Running Time", ""},
    {"Running Time", ""},
    {"Total Whr", "KWh"},
    {"Total VARhr", "KVarh"},
    {"Today Whr", "KWh"},
    {"Today Varh", "KVarh"},
    {"Prev Day Whr", "KWh"},
    {"Prev Day Varh", "KVarh"},
}};

std::array<std::string, kMeasurementRows> MeasurementTexts(const MotorMeasurementRecord& m) {
  return {Fixed(m.lineVoltageAB, 2),    Fixed(m.lineVoltageBC, 2),    Fixed(m.lineVoltageCA, 2),
          Fixed(m.voltageImbalance, 2), Fixed(m.phaseCurrentA, 2),    Fixed(m.phaseCurrentB, 2),
          Fixed(m.phaseCurrentC, 2),    Fixed(m.currentImbalance, 2), Milli(m.leakageCurrent),
          std::to_string(m.leakageAverage), std::to_string(m.leakageMinimum),
          std::to_string(m.leakageMaximum)};
}

std::string RunningTimeText(uint32_t seconds) {
  return std::to_string(seconds / 3600) + "H " + std::to_string((seconds / 60) % 60) + "M";
}

std::array<std::string, kPowerEnergyRows> PowerEnergyTexts(const MotorMeasurementRecord& m) {
  return {Fixed(m.activePower, 2),
          Fixed(m.reactivePower, 2),
          Fixed(m.frequency, 2),
          Fixed(m.powerFactor, 2),
          std::to_string(m.thermalCapacity),
          std::to_string(m.loadRatio),
          RunningTimeText(m.totalRunningTime),
          RunningTimeText(m.runningTime),
          Kilo(m.totalActiveEnergy),
          Kilo(m.totalReactiveEnergy),
          Kilo(m.todayActiveEnergy),
          Kilo(m.todayReactiveEnergy),
          Kilo(m.previousDayActiveEnergy),
          Kilo(m.previousDayReactiveEnergy)};
}

const StatusGridLayout kModeGrid = {5,
                                    {0, 0, "MODE"},
                                    {{{1, 0, "Idle"},
                                      {2, 0, "Check"},
                                      {3, 0, "Learn"},
                                      {4, 0, "Improve"},
                                      {1, 1, "Monitor"},
                                      {2, 1, "Update"},
                                      {3, 1, "Need Calibration"},
                                      {4, 1, "Need Commissioning"}}},
                                    8};

const StatusGridLayout kDeviceStatusGrid = {4,
                                            {0, 0, "Device Status"},
                                            {{{1, 0, "Data Available"},
                                              {2, 0, "Busy"},
                                              {3, 0, "In Check"},
                                              {1, 1, "Alarm"},
                                              {2, 1, "Error"},
                                              {3, 1, "Warning"}}},
                                            6};

const StatusGridLayout kMotorStatusGrid = {5,
                                           {0, 0, "MOTOR Status"},
                                           {{{1, 0, "No Data"},
                                             {2, 0, "OK"},
                                             {3, 0, "Watch Line"},
                                             {1, 1, "Watch Load"},
                                             {2, 1, "Electrical Fault"},
                                             {3, 1, "Mechanical Fault"},
                                             {4, 0, "Existing Fault"}}},
                                           7,
                                           {4, 1, ""}};

const StatusGridLayout kLeakageGrid = {2,
                                       {0, 0, "Leakage Alarm"},
                                       {{{1, 0, "OK"}, {1, 1, "Alarm"}}},
                                       2,
                                       {0, 1, ""}};

std::array<Colour, 8> ModeColours(const MotorStatusRecord& s) {
  std::array<Colour, 8> out;
  out.fill(kWhite);
  const int mode = s.DiagnosisMode();
  if (mode < 8) out[size_t(mode)] = kGreen;
  return out;
}

std::array<Colour, 6> DeviceStatusColours(const MotorStatusRecord& s) {
  std::array<Colour, 6> out;
  out.fill(kWhite);
  if ((s.statusWord & 0xFF00) == 0) return out;
  const bool on[6] = {s.DataAvailableFlag(), s.BusyFlag(),  s.InCheckFlag(),
                      s.AlarmFlag(),         s.ErrorFlag(), s.WarningFlag()};
  for (size_t i = 0; i < 6; ++i) out[i] = on[i] ? kGreen : kWhite;
  return out;
}

std::array<Colour, 7> MotorStatusColours(const MotorStatusRecord& s) {
  std::array<Colour, 7> out;
  out.fill(kWhite);
  switch (s.MotorCondition()) {
    case 0: out[0] = kGreen; break;
    case 1: out[1] = kGreen; break;
    case 2: out[2] = kYellow; break;
    case 3: out[3] = kYellow; break;
    case 4: out[4] = kRed; break;
    case 5: out[5] = kRed; break;
    case 6: out[4] = out[5] = kRed; break;
    default: break;
  }
  if (s.existingFault != 0) out[6] = kYellow;
  return out;
}

std::array<Colour, 2> LeakageColours(const MotorMeasurementRecord& m) {
  if (m.leakageAlarm != 0) return {kWhite, kRed};
  return {kGreen, kWhite};
}

const std::array<const char*, 5> kInitialInformation = {
    "orva8620 6A LV Type", "Firmware version : 0.00", "Diagnosis Version : Basic-Line 3.0.3",
    "Modbus Slave Mode", "Motor Status ON"};

namespace {

const char* ModelWord(uint16_t code) {
  switch (code) {
    case 1: return "orva8620";
    case 2: return "orva8650";
    default: return "orva8600";
  }
}

const char* DiagnosisKindText(uint8_t kind) {
  switch (kind) {
    case 1: return "Diagnosis version : Intermediate Line";
    case 2: return "Diagnosis version : Full Line";
    case 0x80: return "Diagnosis version : Basic Inverter";
    case 0x81: return "Diagnosis version : Intermediate Inverter";
    case 0x82: return "Diagnosis version : Full Inver";
    default: return "Diagnosis version : Basic-Line";
  }
}

std::string TwoDigits(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

}  // namespace

std::array<std::string, 5> InformationTexts(const MotorMeasurementRecord& m,
                                            const MotorStatusRecord& s, uint16_t modbusRole) {
  // A rating code without a name shows its number.
  const int rating = m.RatingCode();
  std::string ratingText = RelayRatingText(rating);
  if (ratingText.empty()) ratingText = "Rating " + std::to_string(rating);
  const uint32_t v = s.diagnosisVersion;
  return {std::string(ModelWord(s.modelCode)) + " " + ratingText,
          "Firmware version : " + std::to_string(m.FirmwareMajor()) + "." +
              TwoDigits(m.FirmwareMinor()),
          std::string(DiagnosisKindText(s.DiagnosisVersionKindCode())) + " " +
              std::to_string(v >> 24) + "." + std::to_string((v >> 16) & 0xFF) + "." +
              std::to_string(v & 0xFFFF),
          modbusRole != 0 ? "Modbus Master Mode" : "Modbus Slave Mode",
          m.MotorRunning() ? "Motor Status : RUN" : "Motor Status : STOP"};
}

std::vector<std::string> InformationWidestTexts() {
  std::vector<std::string> out{"Firmware version : 000.00", "Modbus Master Mode", "Modbus Slave Mode",
                               "Motor Status : RUN", "Motor Status : STOP"};
  for (uint16_t model : {0, 1, 2}) {
    out.push_back(std::string(ModelWord(model)) + " Rating 00000");
    for (int code = 0; *RelayRatingText(code) != '\0'; ++code)
      out.push_back(std::string(ModelWord(model)) + " " + RelayRatingText(code));
  }
  for (int kind : {0, 1, 2, 0x80, 0x81, 0x82}) out.push_back(std::string(DiagnosisKindText(uint8_t(kind))) + " 000.000.00000");
  return out;
}

const std::array<const char*, kPhysicalRows1> kPhysicalNames1 = {
    "Gain",   "Power Factor", "Phase angle",     "Vr rms",          "Ir rms",
    "Vs rms", "Is rms",       "Vt rms",          "It rms",          "Voltage balance",
    "Current balance", "active Power", "SignalFrequency", "residuals[0]", "residuals[1]"};

const std::array<const char*, kPhysicalRows2> kPhysicalNames2 = {
    "PhOrder[0]",
    "PhOrder[1]",
    "PhOrder[2]",
    "PhOrder[3]",
    "PhOrder[4]",
    "PhOrder[5]",
    "Nruns",
    "Total harmonic distortion",
    "3rd harmonic distortion",
    "5th harmonic distortion",
    "7th harmonic distortion",
    "9th harmonic distortion",
    "11th harmonic distortion",
    "13th harmonic distortion",
    "nruns",
    "testIteration"};

PhysicalTexts PhysicalValueTexts(const MotorStatusRecord& s) {
  const MotorPhysicalParameters& p = s.physical;
  const MotorHarmonicValues& h = s.harmonics;
  PhysicalTexts out;
  const float first[kPhysicalRows1] = {p.gain,           p.powerFactor,    p.phaseAngle,
                                       p.vrRms,          p.irRms,          p.vsRms,
                                       p.isRms,          p.vtRms,          p.itRms,
                                       p.voltageBalance, p.currentBalance, p.activePower,
                                       p.signalFrequency, p.residual0,     p.residual1};
  for (size_t i = 0; i < out.first.size(); ++i) out.first[i] = Fixed(first[i], 1);
  for (size_t i = 0; i < 6; ++i) out.second[i] = Fixed(h.phaseOrder[i], 1);
  out.second[6] = Fixed(h.runCount, 0);
  const float rest[9] = {h.thd,        h.harmonic3,  h.harmonic5, h.harmonic7,    h.harmonic9,
                         h.harmonic11, h.harmonic13, h.runCount2, h.testIteration};
  for (size_t i = 0; i < 9; ++i) out.second[7 + i] = Fixed(rest[i], 1);
  return out;
}

std::array<int, 6> VectorAngles(const MotorVectorRecord& v) {
  return {ToIntClamped(v.voltageAngleA), ToIntClamped(v.voltageAngleB),
          ToIntClamped(v.voltageAngleC), ToIntClamped(v.currentAngleA),
          ToIntClamped(v.currentAngleB), ToIntClamped(v.currentAngleC)};
}

}  // namespace kdw::motor
