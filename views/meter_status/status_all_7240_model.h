#pragma once
// What the seven pages of the 7240 "Status All" sheet show, without widgets:
// each page's two grids (headings, column groups, back colours) and the texts
// of their data rows, computed from a device's register image. The sheet's
// widgets only hand these to the grids.
//
// Every page has a system grid (heading row and the input's row) and a feeder
// grid (heading row and one row for each of the 99 feeders, whatever the
// meter's feeder count). Values are shown in the formats of
// status_all_common.h.
#include <cstdint>
#include <string>
#include <vector>

#include "comm/register_image.h"
#include "datafiles/decode_meter.h"
#include "views/meter_status/status_all_common.h"

namespace kdw::meter_status {

// The input's wiring (word 0 of the main settings block at 10000):
// 0 "3P4W", 1 "3P3W", 2 "1P3W", anything else "not used".
const char* SystemWiringText7240(uint16_t word);
// A feeder's wiring code: 1 "1P R" .. 11 "ZCT C"; 0 and anything else
// "not used".
const char* FeederWiringText7240(uint16_t code);

// How each 7240 quantity reads, on every page that shows it (the sheet's
// pages, the status view), whether it comes from the full input and feeder
// records or from the simple-data records: voltages, currents, unbalances,
// phase angles and distortion in hundredths; power factors signed
// hundredths; the input's leakage current in hundredths, a feeder's leakage
// current as stored.
namespace reading7240 {
inline constexpr Format kVoltage = Format::U2;
inline constexpr Format kCurrent = Format::U2;
inline constexpr Format kPower = Format::I;
inline constexpr Format kUnbalance = Format::U2;
inline constexpr Format kPhaseAngle = Format::U2;
inline constexpr Format kPowerFactor = Format::S2;
inline constexpr Format kThd = Format::U2;
inline constexpr Format kInputLeakage = Format::U2;
inline constexpr Format kFeederLeakage = Format::N;
}  // namespace reading7240

inline constexpr int kFeeders7240 = 99;
inline constexpr int kMainSettings7240 = 10000;   // 90 registers
constexpr int FeederSettingsRegister7240(int feeder) { return 10120 + 40 * feeder; }

enum class Page7240 { All, Simple, Total, R, S, T, SimpleData };

struct PageLayout7240 {
  Page7240 page;
  const char* caption;   // the tab's caption
  int timerId;
  bool tallHeading;      // column groups above the headings
  GridLayout system;
  GridLayout feeder;
};
const PageLayout7240& Layout7240(Page7240 page);

// The sheet's pages in tab order: six, and Simple Data seventh when the
// device's view mode is 1 (Simple).
std::vector<Page7240> Pages7240(int viewMode);

// The input's blocks, read once per refresh.
struct Input7240 {
  uint16_t systemWiring = 0;
  Meter7240InputRecord input;
  Meter7240InputEnergyRecord counters;
  SimpleDataSystemRecord simple;
};
Input7240 ReadInput7240(const RegisterImage& image);

// Row 1 of the system grid.
void SystemRowTexts(Page7240 page, const Input7240& in, RowTexts& out);
// Row feeder + 1 of the feeder grid (feeder 0 .. 98; others give "").
void FeederRowTexts(Page7240 page, const RegisterImage& image, int feeder, RowTexts& out);

}  // namespace kdw::meter_status
