#include "datafiles/history_points.h"

#include <strings.h>

#include <initializer_list>
#include <utility>

namespace kdw::history {

namespace {

using Table = std::array<const char*, kPointsPerTable>;

Table Build(std::initializer_list<std::pair<int, const char*>> names) {
  Table t;
  t.fill("Spare");
  for (const auto& [position, name] : names) t[size_t(position)] = name;
  return t;
}

const Table kMotor = Build({
    {0, "Volt A"}, {1, "Volt B"}, {2, "Volt C"}, {3, "Curr A"}, {4, "Curr B"}, {5, "Curr C"},
    {6, "Curr G"}, {7, "Imbalance Volt"}, {8, "Imbalance Amp"}, {9, "runningHour"},
    {10, "total WattHR"}, {11, "cur WattHR"}, {12, "activePower"}, {13, "reactivePower"},
    {14, "Freq"}, {15, "PF"}, {16, "ThermalCapacity"}, {17, "Load Ratio"},
    {18, "orva Status Info"}, {30, "KDW Alarm"}, {31, "KDW Error"}, {32, "KDW Warning"},
    {33, "KDW Moter"}, {34, "KDW Mode"}, {35, "Gain"}, {36, "Pfactor"}, {37, "Phase angle"},
    {38, "rms_val[0]"}, {39, "rms_val[1]"}, {40, "rms_val[2]"}, {41, "rms_val[3]"},
    {42, "rms_val[4]"}, {43, "rms_val[5]"}, {44, "balance_val[0]"}, {45, "balance_val[1]"},
    {46, "Active Power"}, {47, "SignalFrequency"}, {50, "Nruns"}, {51, "thd_buf[0]"},
    {52, "thd_buf[3]"}, {53, "thd_buf[5]"}, {54, "thd_buf[7]"}, {55, "thd_buf[9]"},
    {56, "thd_buf[11]"}, {57, "thd_buf[13]"}, {58, "kdwCommStatus"}, {59, "totalWatchLine"},
    {60, "totalWatchLoad"}, {61, "totalElectricalFlt"}, {62, "totalMechanicalFlt"},
    {70, "harmonsel index"}, {99, "OnLine"},
});

const Table kMeterInput = Build({
    {0, "operation Heartbit"}, {1, "Temp"}, {2, "Frequency"}, {10, "Di 1"}, {14, "Temp Alarm"},
    {17, "R Swell"}, {18, "S Swell"}, {19, "T Swell"}, {20, "R Sag"}, {21, "S Sag"},
    {22, "T Sag"}, {40, "Tot Ave(LN)"}, {41, "Tot Ave(LL)"}, {42, "Tot Unbal(LN)"},
    {43, "Tot Unbal(LL)"}, {50, "R V1"}, {51, "R V12"}, {52, "R V Unbal1"}, {53, "R V Unbal12"},
    {60, "S V1"}, {61, "S V12"}, {62, "S V Unbal1"}, {63, "S V Unbal12"}, {70, "T V1"},
    {71, "T V12"}, {72, "T V Unbal1"}, {73, "T V Unbal12"}, {99, "OnLine"},
});

const Table kMeterFeeder = Build({
    {0, "Tot Leakage Current"}, {1, "Tot Current"}, {2, "Tot W"}, {3, "Tot Var"}, {4, "Tot Va"},
    {5, "Tot PF Average"}, {6, "Tot Cur Unbal"}, {7, "Tot THD Ave"}, {20, "R V"}, {21, "R Cur"},
    {22, "R W"}, {23, "R Var"}, {24, "R Va"}, {25, "R V Unbal"}, {26, "R Cur Unbal"},
    {27, "R Phase"}, {28, "R PF"}, {29, "R THD"}, {40, "S V"}, {41, "S Cur"}, {42, "S W"},
    {43, "S Var"}, {44, "S Va"}, {45, "S V Unbal"}, {46, "S Cur Unbal"}, {47, "S Phase"},
    {48, "S PF"}, {49, "S THD"}, {60, "T V"}, {61, "T Cur"}, {62, "T W"}, {63, "T Var"},
    {64, "T Va"}, {65, "T V Unbal"}, {66, "T Cur Unbal"}, {67, "T Phase"}, {68, "T PF"},
    {69, "T THD"}, {80, "KWh sum"}, {81, "KWh this Month"}, {82, "KWh last Month"},
    {83, "KVARh sum"}, {84, "KVARh this Month"}, {85, "KVARh last Month"}, {86, "KVAh sum"},
    {87, "KVAh this Month"}, {88, "KVAh last Month"},
});

const Table kInput7240 = Build({
    {0, "Temp 1"}, {1, "Temp 2"}, {2, "Frequency"}, {4, "DI 1"}, {5, "DI 2"}, {6, "DI 3"},
    {7, "DI 4"}, {8, "Temp 1 Alarm"}, {9, "Temp 2 Alarm"}, {10, "Interrupt"}, {20, "R V"},
    {21, "R Line"}, {22, "R Cur"}, {23, "R W"}, {24, "R VAR"}, {25, "R VA"}, {26, "R V Unbal"},
    {27, "R A Unbal"}, {28, "R Phase"}, {29, "R PF"}, {30, "R THD"}, {35, "S V"},
    {36, "S Line"}, {37, "S Cur"}, {38, "S W"}, {39, "S VAR"}, {40, "S VA"}, {41, "S V Unbal"},
    {42, "S A Unbal"}, {43, "S Phase"}, {44, "S PF"}, {45, "S THD"}, {50, "T V"},
    {51, "T Line"}, {52, "T Cur"}, {53, "T W"}, {54, "T VAR"}, {55, "T VA"}, {56, "T V Unbal"},
    {57, "T A Unbal"}, {58, "T Phase"}, {59, "T PF"}, {60, "T THD"}, {65, "Tot Cur"},
    {66, "Tot W"}, {67, "Tot VAR"}, {68, "Tot VA"}, {69, "Tot PF"}, {70, "Tot V Unbal"},
    {71, "Tot A Unbal"}, {72, "Tot THD"}, {73, "ToT LeakageCur"}, {74, "ToT ForecastPower"},
    {75, "Tot StandardPower"}, {76, "Tot NowPower"}, {77, "Tot MaxPower"}, {80, "KWh sum"},
    {81, "KWh Yesterday"}, {82, "KWh Today"}, {83, "KWh this Month"}, {84, "KWh last Month"},
    {85, "KVARh this Month"}, {86, "KVARh sum"}, {87, "KVARh last Month"}, {88, "KVAh sum"},
    {89, "KVAh this Month"}, {90, "KVAh last Month"}, {99, "OnLine"},
});

const Table kFeeder7240 = Build({
    {0, "R V"}, {1, "R Cur"}, {2, "R W"}, {3, "R VAR"}, {4, "R VA"}, {5, "R A Unbal"},
    {6, "R Phase"}, {7, "R PF"}, {8, "R THD"}, {20, "S V"}, {21, "S Cur"}, {22, "S W"},
    {23, "S VAR"}, {24, "S VA"}, {25, "S A Unbal"}, {26, "S Phase"}, {27, "S PF"},
    {28, "S THD"}, {40, "T V"}, {41, "T Cur"}, {42, "T W"}, {43, "T VAR"}, {44, "T VA"},
    {45, "T A Unbal"}, {46, "T Phase"}, {47, "T PF"}, {48, "T THD"}, {60, "Tot Cur"},
    {61, "Tot W"}, {62, "Tot VAR"}, {63, "Tot VA"}, {64, "Tot Ave A Unbal"}, {65, "Tot Ave PF"},
    {66, "Tot Ave THD"}, {67, "Tot LeakageCur"}, {80, "KWh sum"}, {81, "KWh this Month"},
    {82, "KWh last Month"}, {83, "KVARh sum"}, {84, "KVARh this Month"}, {85, "KVARh last Month"},
    {86, "KVAh sum"}, {87, "KVAh this Month"}, {88, "KVAh last Month"}, {99, "OnLine"},
});

bool IsSpare(const char* name) { return strcasecmp(name, "Spare") == 0; }

}  // namespace

const Table& PointNames(PointTable table) {
  switch (table) {
    case PointTable::Motor: return kMotor;
    case PointTable::MeterInput: return kMeterInput;
    case PointTable::MeterFeeder: return kMeterFeeder;
    case PointTable::Input7240: return kInput7240;
    case PointTable::Feeder7240: return kFeeder7240;
  }
  return kMotor;
}

std::vector<std::string> ShownPointNames(PointTable table) {
  std::vector<std::string> names;
  for (const char* name : PointNames(table))
    if (!IsSpare(name)) names.emplace_back(name);
  return names;
}

int PositionOfPoint(PointTable table, const std::string& name) {
  const Table& names = PointNames(table);
  for (int i = 0; i < kPointsPerTable; ++i)
    if (!IsSpare(names[size_t(i)]) && strcasecmp(names[size_t(i)], name.c_str()) == 0) return i;
  return -1;
}

bool TableOfGroup(int deviceType, int feeder, PointTable& table) {
  switch (deviceType) {
    case 0:
    case 1: table = PointTable::Motor; return true;
    case 2:
    case 4: table = feeder == 0 ? PointTable::MeterInput : PointTable::MeterFeeder; return true;
    case 3: table = feeder == 0 ? PointTable::Input7240 : PointTable::Feeder7240; return true;
    default: return false;
  }
}

int StoredPointOf(PointTable table, int position) {
  if (position < 0 || position >= kPointsPerTable) return -1;
  if (table == PointTable::Motor && position >= 30 && position <= 70) return position - 10;
  if (table == PointTable::Input7240 && position == 85) return 86;
  if (table == PointTable::Input7240 && position == 86) return 85;
  return position;
}

}  // namespace kdw::history
