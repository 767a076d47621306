#pragma once
// What the seven pages of the 7460 and 7472 "Status All" sheets show, without
// widgets: each page's grid (headings, column groups, back colours, sizing
// sample) and the texts of its rows, computed from a device's register image.
// The sheets' widgets only hand these to the grids.
//
// The two models differ only in data: each model has its own column table
// per page (the 7472 has no "CB", "DI state" and "COM state" columns and reads
// the whole leakage word as the value), and its own number of feeder rows (54
// or 12, whatever feeder count the meter reports). The Min Max page is the
// same on both.
#include <cstdint>
#include <vector>

#include "comm/register_image.h"
#include "datafiles/decode_meter.h"
#include "views/meter_status/status_all_common.h"

namespace kdw::meter_status {

enum class MeterModel { M7460, M7472 };

inline constexpr int kFeeders7460 = 54;
inline constexpr int kFeeders7472 = 12;
int FeederLimit(MeterModel model);

enum class Page7460 { All, Simple, Total, R, S, T, MinMax };

// What one column of a feeder page shows.
enum class Field : uint8_t {
  Number,            // "#n", written once at set-up
  Wire,              // the wiring text of the feeder's code
  Current,           // the feeder's totals
  ActivePower,
  ReactivePower,
  ApparentPower,
  PowerFactor,
  CurrentUnbalance,
  Thd,
  Leakage7460,       // bits 0-14 in tenths; bit 15 the alarm (red text)
  Leakage7472,       // the whole word in tenths, no alarm
  Breaker,           // FeederStateWord bit 0, "1" or "0"
  DigitalInput,      // bit 14
  Communication,     // bit 15
  Counter,           // energy counter `index` (0 .. 8, the record's order)
  PhaseVoltage,      // a quantity of phase `index` (0 R, 1 S, 2 T)
  PhaseCurrent,
  PhaseActivePower,
  PhaseReactivePower,
  PhaseApparentPower,
  PhaseVoltageUnbalance,
  PhaseCurrentUnbalance,
  PhaseAngle,
  PhasePowerFactor,
  PhaseThd,
};

struct FeederColumn {
  Field field;
  uint8_t index = 0;
};

struct PageLayout7460 {
  Page7460 page;
  const char* caption;               // the tab's caption
  int timerId;
  GridLayout grid;
  std::vector<FeederColumn> columns; // one per grid column; none on the Min Max page
  int alarmColumn = -1;              // the column whose text turns red on a leakage alarm
  bool readsCounters = false;        // the page shows energy counters
  bool readsStateWords = false;      // the page shows FeederStateWord bits
  int Feeders() const { return grid.rows - 1; }
};
const PageLayout7460& Layout7460(MeterModel model, Page7460 page);

// The sheet's pages in tab order (the same on both models).
const std::vector<Page7460>& Pages7460();

// What one feeder row of a feeder page reads.
struct FeederRowInput {
  FeederRecord record;
  EnergyCounterRecord counters;
  uint16_t stateWord = 0;
};
// Copies feeder `feeder`'s blocks out of the image (the counters and state
// word only when the page shows them). The feeder must lie in 0 .. 53.
FeederRowInput ReadFeederRow(const PageLayout7460& layout, const RegisterImage& image,
                             const FeederStateWords& states, int feeder);

// Row feeder + 1 of a feeder page, from column 0 on. Returns true when the
// row's leakage alarm is on: the layout's alarmColumn is then shown in red.
bool FeederRowTexts(const PageLayout7460& layout, int feeder, const FeederRowInput& in,
                    RowTexts& out);
// The same read out of the image; a feeder outside the page's rows gives
// empty texts and no alarm.
bool FeederRowTexts(const PageLayout7460& layout, const RegisterImage& image,
                    const FeederStateWords& states, int feeder, RowTexts& out);

// ---- Min Max page -----------------------------------------------------------

inline constexpr int kMinMaxRows = 10;
inline constexpr int kMinMaxColumns = 13;
// True for the cells the refresh writes (values); false for labels, the
// spacer column and the empty cells of the temperature columns.
bool IsMinMaxValueCell(int row, int column);
// Row `row` (1 .. 9) of the Min Max grid: its labels and values, from column
// 0 on; "" where a cell stays empty. Other rows give empty texts.
void MinMaxRowTexts(const MinMaxRecord& record, int row, RowTexts& out);

}  // namespace kdw::meter_status
