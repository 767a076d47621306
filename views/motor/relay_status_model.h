#pragma once
// What the relay status view's three pages show, without widgets: the current
// status page (measurements, power and energy, mode, device status, motor
// status, leakage alarm and information grids), the physical parameters page
// and the vector page's angles, all computed from decoded relay records
// (datafiles/decode_relay.h). The pages' widgets only hand these to their
// grids and to the vector diagram.
//
// Colours are 0x00BBGGRR, as the grids take them.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "datafiles/decode_relay.h"

namespace kdw::motor {

using Colour = uint32_t;
constexpr Colour Rgb(int r, int g, int b) { return Colour(r | (g << 8) | (b << 16)); }
inline constexpr Colour kOrange = Rgb(255, 201, 14);      // titles, fixed headings
inline constexpr Colour kLightBlue = Rgb(184, 218, 250);  // name cells, fixed cells
inline constexpr Colour kGreen = Rgb(0, 255, 0);
inline constexpr Colour kYellow = Rgb(255, 255, 0);
inline constexpr Colour kRed = Rgb(255, 0, 0);
inline constexpr Colour kWhite = Rgb(255, 255, 255);

// A value from a device as an int: truncated toward zero; a NaN or an
// infinity gives 0 and anything beyond the int range is clamped to it.
int ToIntClamped(double value);

// ---------------------------------------------------------------------------
// Current status page.

struct NameUnit {
  const char* name;
  const char* unit;
};
inline constexpr int kMeasurementRows = 12;  // rows 1..12 of the measurements grid
inline constexpr int kPowerEnergyRows = 14;  // rows 1..14 of the power and energy grid
extern const std::array<NameUnit, kMeasurementRows> kMeasurementNames;
extern const std::array<NameUnit, kPowerEnergyRows> kPowerEnergyNames;

// The value texts of rows 1.. of the two grids.
std::array<std::string, kMeasurementRows> MeasurementTexts(const MotorMeasurementRecord& m);
std::array<std::string, kPowerEnergyRows> PowerEnergyTexts(const MotorMeasurementRecord& m);
// "%dH %dM" of a running time in seconds.
std::string RunningTimeText(uint32_t seconds);

// A caption cell of one of the four status grids.
struct CaptionCell {
  int row;
  int col;
  const char* text;
};
struct StatusGridLayout {
  int rows;
  CaptionCell title;                   // row 0, column 0
  std::array<CaptionCell, 8> cells{};  // the lamps' captions (count of them used)
  int count = 0;
  CaptionCell extra{-1, -1, nullptr};  // a caption cell that is never painted
};
// The mode grid's cells in mode order (0 Idle .. 7 Need Commissioning).
extern const StatusGridLayout kModeGrid;
// Data Available, Busy, In Check, Alarm, Error, Warning.
extern const StatusGridLayout kDeviceStatusGrid;
// No Data, OK, Watch Line, Watch Load, Electrical Fault, Mechanical Fault,
// Existing Fault.
extern const StatusGridLayout kMotorStatusGrid;
// OK, Alarm.
extern const StatusGridLayout kLeakageGrid;
// The longest caption; every status grid is sized to it.
inline constexpr const char* kLongestStatusCaption = "Need Commissioning";

// The back colour of each caption cell of a grid, in the grid's cell order.
std::array<Colour, 8> ModeColours(const MotorStatusRecord& s);
std::array<Colour, 6> DeviceStatusColours(const MotorStatusRecord& s);
std::array<Colour, 7> MotorStatusColours(const MotorStatusRecord& s);
std::array<Colour, 2> LeakageColours(const MotorMeasurementRecord& m);

// Rows 1-5 of the information grid. modbusRole: register 121.
std::array<std::string, 5> InformationTexts(const MotorMeasurementRecord& m,
                                            const MotorStatusRecord& s, uint16_t modbusRole);
// The texts the information grid starts with (sized to them).
extern const std::array<const char*, 5> kInitialInformation;
// Every form InformationTexts gives, at its widest (every digit standing for
// any digit): what the information column makes room for.
std::vector<std::string> InformationWidestTexts();

// The texts the value columns are first sized to.
inline constexpr const char* kMeasurementSizingText = "00000000.00  ";
inline constexpr const char* kPowerEnergySizingText = "000000000.00";

// ---------------------------------------------------------------------------
// Physical parameters page: 15 values in the first grid, 16 in the second.

inline constexpr int kPhysicalRows1 = 15;
inline constexpr int kPhysicalRows2 = 16;
extern const std::array<const char*, kPhysicalRows1> kPhysicalNames1;
extern const std::array<const char*, kPhysicalRows2> kPhysicalNames2;
inline constexpr const char* kPhysicalSizingText = "0000000000.00";

struct PhysicalTexts {
  std::array<std::string, kPhysicalRows1> first;
  std::array<std::string, kPhysicalRows2> second;
};
PhysicalTexts PhysicalValueTexts(const MotorStatusRecord& s);

// ---------------------------------------------------------------------------
// Vector page: the six angles the diagram gets, in block order (voltage a, b,
// c, current a, b, c), in whole degrees.
std::array<int, 6> VectorAngles(const MotorVectorRecord& v);

}  // namespace kdw::motor
