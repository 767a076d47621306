#pragma once
// What the relay alarm view shows, without widgets: one lamp per bit of the
// relay's error, protection fault, alarm and warning words, the protection
// currents and the extended error code, from the decoded measurement and
// status records.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/decode_relay.h"
#include "views/motor/relay_status_model.h"

namespace kdw::motor {

inline constexpr Colour kLampRed = Rgb(255, 0, 0);    // a set bit
inline constexpr Colour kLampGreen = Rgb(34, 177, 76);  // a clear bit
constexpr Colour LampColour(bool set) { return set ? kLampRed : kLampGreen; }

// The five lamp grids in the order the view keeps them.
enum class LampGrid { Error, FaultCode, Alarm1, Alarm2, Warning };
inline constexpr int kLampGrids = 5;

struct LampGridLayout {
  int id;                              // control id
  const char* title;                   // (0, 1)
  std::vector<const char*> captions;   // rows 1..
};
const LampGridLayout& AlarmLampLayout(LampGrid grid);

// The lamps of every grid (index = row - 1) and the other texts.
struct AlarmState {
  std::array<std::vector<bool>, kLampGrids> lamps;
  std::array<std::string, 4> currents;  // "R : ..", "S : ..", "T : ..", "G : .."
  std::string extendedError;            // register 256, "%X" of its signed value
};
AlarmState ComputeAlarmState(const MotorMeasurementRecord& m, const MotorStatusRecord& s);

// "%X" of a register widened as a signed 16-bit number: 0x00A3 "A3",
// 0x8001 "FFFF8001".
std::string ExtendedErrorText(uint16_t reg);


}  // namespace kdw::motor
