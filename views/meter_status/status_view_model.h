#pragma once
// What the single status views of the meters show, without widgets: the
// feeder view of a 7460 or 7472 (page kind 16) and the input or feeder view
// of a 7240 (page kind 24). Each view has grids of labels and values and
// phasor diagrams; this file gives the grids' set-up as data, the texts of
// their value cells and the diagrams' style and nine inputs, all computed from
// a device's register image. The views only hand them to the widgets.
//
// A feeder number that does not name one of the model's feeders (above 54 on
// a 7460, 12 on a 7472, 99 on a 7240, or the 0xFFFF of a device whose feeder
// was never chosen) shows feeder 1, as 0 does.
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "comm/register_image.h"
#include "views/meter_status/status_all_common.h"

namespace kdw::meter_status {

inline constexpr int kStatusViewTimerId = 9417;
inline constexpr int kStatusViewRefreshMs = 1000;
inline constexpr int kChartSide = 220;
// The room between the phase grid and the phasor diagram under it.
inline constexpr int kPhaseToDiagram = 2;
inline constexpr int kPhasorChartId = 102;
inline constexpr int kLeakageChartId = 109;

// Header colours of the views' grids.
inline constexpr Colour kHeadingGrey = Rgb(127, 127, 127);
inline constexpr Colour kHeadingR = Rgb(255, 128, 192);
inline constexpr Colour kHeadingS = Rgb(255, 201, 14);
inline constexpr Colour kHeadingT = Rgb(63, 72, 204);

// One grid of a view: the shared set-up (rows, headings, column groups, data
// colours, width probes; whole-row selection off), the heading row's colour
// per column, and the labels written into the label columns of rows 1 on
// (the phase grids repeat them in columns 0, 2 and 4).
struct ViewGrid {
  GridLayout grid;
  std::vector<Colour> headingColours;
  std::vector<const char*> labels;       // row 1 first
  std::vector<int> labelColumns;
  bool IsLabelColumn(int col) const;
};

// The inputs of one phasor diagram: a style (controls/widgets/chart.h) and
// three voltages, three currents and three angles, each R, S, T.
struct ChartInputs {
  int style = 0;
  std::array<float, 3> voltage{};
  std::array<float, 3> current{};
  std::array<float, 3> angle{};
  friend bool operator==(const ChartInputs&, const ChartInputs&) = default;
};

// The value cells of one grid: texts[row][col]; `write[row][col]` says which
// cells a refresh writes (labels and probes that stay are not written).
struct GridTexts {
  std::vector<RowTexts> texts;
  std::vector<std::vector<bool>> write;
  void Resize(int rows, int columns);
  void Set(int row, int col, std::string text);
  const std::string& At(int row, int col) const { return texts[size_t(row)][size_t(col)]; }
};

// ---- the 7460 / 7472 feeder view -------------------------------------------

// The wiring texts of this view, for the FeederRecord's and the
// LeakageRecord's code: 1 "1P2w R(1P3w RN)" .. 11 "ZCT C", anything else
// "not used".
const char* StatusWiringText7460(uint16_t code);

// The feeder index (from 0) that SelectedFeeder names on a meter of the given
// DeviceType (2 the 7460 with 54 feeders, 4 the 7472 with 12).
int StatusFeederIndex7460(int deviceType, int selectedFeeder);

const ViewGrid& StatusMainGrid7460();      // 28 rows x 2
const ViewGrid& StatusPhaseGrid7460();     // 15 rows x 6
const ViewGrid& StatusLeakageGrid7460();   // 6 rows x 3

struct StatusView7460 {
  int feeder = 0;              // index shown, from 0
  bool zct = false;            // wiring 9, 10, 11: the leakage grid and chart instead
  bool leakageAlarm = false;   // bit 15 of the leakage word: main (3, 1) turns red
  GridTexts main;
  GridTexts phase;
  GridTexts leakage;
  ChartInputs phasor;          // chart 102
  ChartInputs leakageChart;    // chart 109
};
StatusView7460 ReadStatusView7460(const RegisterImage& image, int deviceType, int selectedFeeder);

// The styles of the two charts for a wiring code, with the reverse-phase bit
// (bit 15 of register 8).
int PhasorStyle7460(uint16_t wiringCode, bool reversePhase);
int LeakageStyle7460(uint16_t wiringCode, bool reversePhase);

// ---- the 7240 input and feeder view ----------------------------------------

enum class Layout7240View { FullTotal, FullFeeder, SimpleTotal, SimpleFeeder };

// The layout that a ViewMode (0 Full, anything else Simple) and a
// SelectedFeeder (0 the input, anything else a feeder) select.
Layout7240View SelectLayout7240(int viewMode, int selectedFeeder);
// The feeder index (from 0) that SelectedFeeder names; 0 for the input and
// for numbers outside 1 .. 99.
int StatusFeederIndex7240(int selectedFeeder);

const ViewGrid& StatusMainGrid7240(Layout7240View layout);    // 27, 20, 23 or 20 rows x 2
const ViewGrid& StatusPhaseGrid7240(Layout7240View layout);   // 12, 10, 12 or 6 rows x 6

struct StatusView7240 {
  Layout7240View layout = Layout7240View::FullTotal;
  int feeder = 0;   // index shown, from 0 (feeder layouts)
  GridTexts main;
  GridTexts phase;
  ChartInputs chart;
};
StatusView7240 ReadStatusView7240(const RegisterImage& image, Layout7240View layout,
                                  int selectedFeeder);

// Style of the 7240 feeder chart: Full with the reverse-phase bit (bit 15 of
// register 16), Simple without.
int FeederStyle7240(uint16_t wiringCode, bool reversePhase);

}  // namespace kdw::meter_status
