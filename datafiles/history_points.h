#pragma once
// The points of the historical trend viewer: the five tables of 100 point
// names (a name's position is its point index; "Spare" marks a position no
// point uses), which table a group of a device uses, and where the minute
// logger stores each point.
#include <array>
#include <string>
#include <vector>

namespace kdw::history {

enum class PointTable { Motor, MeterInput, MeterFeeder, Input7240, Feeder7240 };

constexpr int kPointsPerTable = 100;
// Feeder number of the motor-side relay's row.
constexpr int kRelayFeeder = 100;

const std::array<const char*, kPointsPerTable>& PointNames(PointTable table);

// The names shown for a table: its names in table order without "Spare".
std::vector<std::string> ShownPointNames(PointTable table);

// The position of the first name equal to `name` (case ignored), -1 when the
// table has none. "Spare" is never found.
int PositionOfPoint(PointTable table, const std::string& name);

// The table of a group: feeder 0 the meter's input, 1.. a feeder; a relay
// (DeviceType 0 or 1) always uses the motor table. False for an unknown
// DeviceType.
bool TableOfGroup(int deviceType, int feeder, PointTable& table);

// The point index whose column (Data(index + 1)) the minute logger fills with
// the quantity at `position` of the table. The tables and the logger agree
// except for the relay's points 30 to 70, which the logger stores ten columns
// earlier, and the 7240 input's "KVARh this Month" and "KVARh sum", which the
// logger stores in each other's column.
int StoredPointOf(PointTable table, int position);

}  // namespace kdw::history
