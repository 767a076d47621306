#include "views/motor/relay_alarm_model.h"

#include "datafiles/number_text.h"

namespace kdw::motor {

const LampGridLayout& AlarmLampLayout(LampGrid grid) {
  static const std::array<LampGridLayout, kLampGrids> kLayouts = [] {
    std::array<LampGridLayout, kLampGrids> l;
    l[0] = {1128, "Error Conditon", {kRelayErrorNames.begin(), kRelayErrorNames.end()}};
    l[1] = {1129,
            "Fault Code",
            {"Over Current", "Stall", "Under Current", "Jam", "Unbalance",
             "Current Reverse Phase", "Voltage Reverse Phase", "Ground Fault", "Phase Loss",
             "Current Phase A Loss", "Current Phase B Loss", "Current Phase C Loss",
             "Voltage Phase A Loss", "Voltage Phase B Loss", "Voltage Phase C Loss"}};
    l[2] = {1130, "Alarm Condition", {kRelayAlarmNames.begin(), kRelayAlarmNames.begin() + 17}};
    l[3] = {1134, "Alarm Condition", {kRelayAlarmNames.begin() + 17, kRelayAlarmNames.end()}};
    l[4] = {1131, "Warning Condition", {kRelayWarningNames.begin(), kRelayWarningNames.end()}};
    return l;
  }();
  return kLayouts[size_t(grid)];
}

std::string ExtendedErrorText(uint16_t reg) {
  static const char kHex[] = "0123456789ABCDEF";
  uint32_t v = uint32_t(int32_t(int16_t(reg)));
  std::string out;
  do {
    out.insert(out.begin(), kHex[v & 0xF]);
    v >>= 4;
  } while (v != 0);
  return out;
}

namespace {

bool Bit(uint32_t word, int bit) { return ((word >> bit) & 1u) != 0; }

}  // namespace

AlarmState ComputeAlarmState(const MotorMeasurementRecord& m, const MotorStatusRecord& s) {
  AlarmState out;
  auto& error = out.lamps[size_t(LampGrid::Error)];
  for (int b = 0; b < 14; ++b) error.push_back(Bit(s.errorBits, b));

  // Fault code: fault bits 0-5, then voltage reverse phase (8), ground fault
  // (7) and phase loss (6); the six phase-loss lamps only while bit 6 is set.
  auto& fault = out.lamps[size_t(LampGrid::FaultCode)];
  for (int b = 0; b < 6; ++b) fault.push_back(Bit(m.faultBits, b));
  fault.push_back(Bit(m.faultBits, 8));
  fault.push_back(Bit(m.faultBits, 7));
  const bool phaseLoss = Bit(m.faultBits, 6);
  fault.push_back(phaseLoss);
  for (int b = 0; b < 6; ++b) fault.push_back(phaseLoss && Bit(m.phaseLossBits, b));

  auto& alarm1 = out.lamps[size_t(LampGrid::Alarm1)];
  for (int b = 0; b < 17; ++b) alarm1.push_back(Bit(s.alarmBits, b));
  auto& alarm2 = out.lamps[size_t(LampGrid::Alarm2)];
  for (int b = 17; b < 26; ++b) alarm2.push_back(Bit(s.alarmBits, b));
  auto& warning = out.lamps[size_t(LampGrid::Warning)];
  for (int b = 0; b < 5; ++b) warning.push_back(Bit(s.warningBits, b));

  out.currents = {"R : " + FormatFixed(m.protectionCurrentR, 2),
                  "S : " + FormatFixed(m.protectionCurrentS, 2),
                  "T : " + FormatFixed(m.protectionCurrentT, 2),
                  "G : " + FormatFixed(double(m.groundCurrent * 1000.0f), 2)};
  out.extendedError = ExtendedErrorText(s.extendedError);
  return out;
}

}  // namespace kdw::motor
