#pragma once
// What the ZHV status view (CDlgStatusZHV) shows, without widgets: the 23
// measurement rows from a decoded measurement block, and the motor-condition
// cells from registers 322-337.
#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "datafiles/decode_relay.h"
#include "views/motor/relay_status_model.h"

namespace kdw::dormant {

inline constexpr int kZhvMeasurementRows = 23;   // rows 1..23 of grid 1120
inline constexpr int kZhvConditionRows = 12;     // rows 1..12 of grid 1054
inline constexpr int kZhvConditionFirst = 322;   // registers 322-337
inline constexpr int kZhvConditionWords = 16;

extern const std::array<kdw::motor::NameUnit, kZhvMeasurementRows> kZhvMeasurementNames;
extern const std::array<const char*, kZhvConditionRows> kZhvConditionNames;

inline constexpr kdw::motor::Colour kZhvOk = kdw::motor::Rgb(0, 255, 128);
inline constexpr kdw::motor::Colour kZhvWarning = kdw::motor::Rgb(255, 127, 39);
inline constexpr kdw::motor::Colour kZhvAlarm = kdw::motor::Rgb(255, 0, 0);

// The value texts of rows 1..23.
std::array<std::string, kZhvMeasurementRows> ZhvMeasurementTexts(const MotorMeasurementRecord& m);
// "%dHour %dMin" of a running time in seconds.
std::string ZhvRunningTimeText(uint32_t seconds);

struct ConditionCell {
  const char* text;
  kdw::motor::Colour colour;
};
// The status cell of condition row 1..12 from registers 322-337 (words[0] is
// register 322); nothing when the row's words leave the cell as it was.
std::optional<ConditionCell> ZhvConditionCell(int row,
                                              const std::array<uint16_t, kZhvConditionWords>& words);

}  // namespace kdw::dormant
