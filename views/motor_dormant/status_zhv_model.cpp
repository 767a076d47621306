#include "views/motor_dormant/status_zhv_model.h"

#include "datafiles/number_text.h"

namespace kdw::dormant {

const std::array<kdw::motor::NameUnit, kZhvMeasurementRows> kZhvMeasurementNames = {{
    {"Voltage A-B", "V"},
    {"Voltage B-C", "V"},
    {"Voltage C-A", "V"},
    {"Voltage Imbalance", "%"},
    {"Current A Phase", "A"},
    {"Current B Phase", "A"},
    {"Current C Phase", "A"},
    {"Current G", "A"},
    {"Current Imbalance", "%"},
    {"Total Whr", "Wh"},
    {"Total VARhr", "Varh"},
    {"Today's Whr", "Wh"},
    {"Today's Varh", "Varh"},
    {"Yesterday's Whr", "Wh"},
    {"Yesterday's Varh", "Varh"},
    {"Active Power", "W"},
    {"Reactive Power", "VA"},
    {"Frequency", "Hz"},
    {"Power Factor", "%"},
    {"Themal Capacity", "%"},
    {"Load Ratio", "%"},
    {"Total Running Time", ""},
    {"Running Time", ""},
}};

const std::array<const char*, kZhvConditionRows> kZhvConditionNames = {
    "Drive Bearing",     "Anti Drive Bearing", "Mechanical Unbalance", "Stator Electrical",
    "V Unbalance Alarm", "I Unbalance Alarm",  "V THD Alarm",          "I THD Alarm",
    "V High Alarm",      "V Low Alarm",        "I High Alarm",         "I Low Alarm"};

namespace {
std::string F1(float v) { return FormatFixed(double(v), 1); }
// "%d" of a 32-bit counter: the bits read as a signed int.
std::string D(uint32_t v) { return std::to_string(int32_t(v)); }
}  // namespace

std::string ZhvRunningTimeText(uint32_t seconds) {
  return std::to_string(seconds / 3600) + "Hour " + std::to_string((seconds / 60) % 60) + "Min";
}

std::array<std::string, kZhvMeasurementRows> ZhvMeasurementTexts(const MotorMeasurementRecord& m) {
  return {F1(m.lineVoltageAB),
          F1(m.lineVoltageBC),
          F1(m.lineVoltageCA),
          F1(m.voltageImbalance),
          F1(m.phaseCurrentA),
          F1(m.phaseCurrentB),
          F1(m.phaseCurrentC),
          F1(m.leakageCurrent),
          F1(m.currentImbalance),
          D(m.totalActiveEnergy),
          D(m.totalReactiveEnergy),
          D(m.todayActiveEnergy),
          D(m.todayReactiveEnergy),
          D(m.previousDayActiveEnergy),
          D(m.previousDayReactiveEnergy),
          F1(m.activePower),
          F1(m.reactivePower),
          F1(m.frequency),
          FormatFixed(double(m.powerFactor), 2),
          std::to_string(m.thermalCapacity),
          std::to_string(m.loadRatio),
          ZhvRunningTimeText(m.totalRunningTime),
          ZhvRunningTimeText(m.runningTime)};
}

std::optional<ConditionCell> ZhvConditionCell(int row,
                                              const std::array<uint16_t, kZhvConditionWords>& words) {
  auto word = [&](int reg) { return words[size_t(reg - kZhvConditionFirst)]; };
  if (row >= 1 && row <= 4) {
    // (warning, alarm) register pairs of rows 1-4.
    static constexpr int kPairs[4][2] = {{324, 322}, {325, 323}, {327, 326}, {329, 328}};
    const uint16_t warning = word(kPairs[row - 1][0]), alarm = word(kPairs[row - 1][1]);
    if (alarm == 1) return ConditionCell{"Alarm", kZhvAlarm};
    if (warning == 0 && alarm == 0) return ConditionCell{"OK", kZhvOk};
    if (warning == 1 && alarm == 0) return ConditionCell{"Warning", kZhvWarning};
    return std::nullopt;
  }
  if (row >= 5 && row <= kZhvConditionRows) {
    return word(330 + row - 5) != 0 ? ConditionCell{"Alarm", kZhvAlarm} : ConditionCell{"OK", kZhvOk};
  }
  return std::nullopt;
}

}  // namespace kdw::dormant
