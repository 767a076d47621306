#pragma once
// ChartData: what a ChartControl holds, free of Qt, so that it can be tested
// and measured headless.
//
// The data is a table of series x points: every series has the same number
// of points, and each point has one x-axis label shared by all series.
// Points are kept in display order, the oldest (leftmost) first.
//
// How an index names a point depends on the last data operation:
//   - after Reset, index i is the i-th point from the oldest (left) end, and
//     a write beyond the last point or series extends the table (new cells
//     are 0, new labels empty);
//   - after Append, index 0 is the newest (rightmost) point, 1 the one before
//     it, and so on; a write beyond the oldest point is refused.
// A reset to no points followed by appends therefore builds a strip chart
// addressed from its newest end, while a reset followed by writes from index
// 0 upwards builds a plot addressed from its left end.
//
// The point window is how many of the newest points are shown (0: all). An
// append drops the oldest points beyond the window, so a strip chart never
// holds more than its window; it costs O(series), whatever the window.
//
// Every operation that gets an index, series or count it cannot honour
// (negative, or beyond kMaxSeries / kMaxPoints) returns false and changes
// nothing.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace kdw::chart {

// Colours are 0x00BBGGRR, as everywhere in the system.
using Colour = uint32_t;

// The text a view shows when AddAnnotation cannot make an annotation.
inline constexpr const char* kAnnotationFailedText = "Failed to create Annotation Object";

// Style codes of SetSeriesStyle.
enum SeriesStyle : int {
  kStyleLine = 0,         // a line through the points
  kStyleLineMarkers = 1,  // the line and a marker on every point
  kStyleMarkers = 2,      // markers only
  kStyleStep = 3,         // a step line (each value held to the next point)
  kStyleSticks = 4,       // a vertical stick from 0 to every point
};
// Sub-style codes of SetSeriesSubStyle: the line's pen.
enum SeriesSubStyle : int { kSubSolid = 0, kSubDash = 1, kSubDot = 2, kSubThick = 3 };

// The display switches of CreateTrendChart, by position.
enum DisplaySwitch : int {
  kSwitchLegend = 0,        // 1: the legend with the series names is shown
  kSwitchMarkers = 1,       // 1: every curve gets point markers
  kSwitchValueLabels = 2,   // 1: value texts at the points (only while few are shown)
  kSwitchLockZoom = 3,      // 1: the operator cannot zoom with the mouse
  kSwitchHideGrid = 4,      // 1: no grid lines
  kSwitchMinorGrid = 5,     // 1: minor grid lines on the value axis (the history view)
  kSwitchHideLabelAxis = 6, // 1: no x-axis labels
  kSwitchView = 7,          // 1: the data is drawn; 0 hides it and drops any zoom
  kSwitchSmooth = 8,        // 1: curves are drawn antialiased
  kSwitchHideValueAxis = 9, // 1: no value-axis labels
  kSwitchCount = 10,
};

// A text item of an annotation object, placed at a point of a series.
struct AnnotationText {
  int series = 0;
  long long serial = 0;   // the point's serial number (see PointSerial)
  std::string text;
};

// An annotation object: a layer of texts over the plot, switched on or off.
struct AnnotationObject {
  bool enabled = false;
  std::vector<AnnotationText> texts;
};

struct SeriesInfo {
  std::string name;
  bool visible = true;
  int style = kStyleLine;
  int subStyle = kSubSolid;
  bool secondAxis = false;
};

struct ValueBand {
  double from = 0;
  double to = 0;
  Colour colourFrom = 0;
  Colour colourTo = 0;
};

enum class Addressing { FromOldest, FromNewest };

class ChartData {
 public:
  static constexpr int kMaxSeries = 64;
  static constexpr int kMaxPoints = 4'000'000;
  static constexpr int kMaxAnnotations = 100;

  ChartData();

  // --- data ---------------------------------------------------------------
  // Replaces the data by `series` series of `points` points, each 0, with
  // empty labels; keeps the series' names and looks; drops the annotations.
  bool Reset(int series, int points);
  // Adds a point (0, empty label) to the end of every series; then drops the
  // oldest points beyond the window. Index 0 then names the new point.
  void Append();
  bool SetValue(int series, int index, double value);
  bool SetLabel(int index, const std::string& text);
  // The point's value / label; 0 / empty for a point that does not exist.
  double Value(int series, int index) const;
  std::string Label(int index) const;

  // Number of series and of points held.
  int SeriesCount() const { return seriesCount_; }
  int PointCount() const { return int(size_); }
  Addressing CurrentAddressing() const { return addressing_; }

  // Points in display order (0 = oldest held), whatever the addressing.
  double ValueAt(int series, int position) const;
  const std::string& LabelAt(int position) const;
  // A point's serial number: its position counted from the first point of the
  // last reset, so that it stays with the point while the strip scrolls.
  long long PointSerial(int position) const { return firstSerial_ + position; }
  // Raw access for fast scans: the storage of a series is a ring of
  // Capacity() values; display position p is at RingIndex(p).
  const double* RingValues(int series) const { return values_[size_t(series)].data(); }
  size_t RingIndex(int position) const { return Physical(size_t(position)); }
  size_t Capacity() const { return capacity_; }
  // The display position of an index (-1 when no such point exists).
  int PositionOf(int index) const;

  // --- window and labels --------------------------------------------------
  bool SetPointWindow(int points);   // 0: all points
  int PointWindow() const { return window_; }
  // The shown points: the newest min(window, count) of them.
  int ShownCount() const;
  int FirstShown() const { return PointCount() - ShownCount(); }
  bool SetLabelStep(double step);    // 0: automatic
  double LabelStep() const { return labelStep_; }

  // --- series -------------------------------------------------------------
  // Series beyond the data's are kept, so that a name or look given before a
  // reset applies to the series once it exists.
  bool SetSeriesName(int series, const std::string& name);
  bool SetSeriesVisible(int series, bool visible);
  bool SetSeriesStyle(int series, int code);
  bool SetSeriesSubStyle(int series, int code);
  bool SetSeriesSecondAxis(int series, bool on = true);
  const SeriesInfo& Series(int series) const;   // a default for any other index
  Colour SeriesColour(int series) const;
  bool AnySecondAxis() const;

  // --- decorations --------------------------------------------------------
  void SetValueBand(double from, double to, Colour a, Colour b);
  const std::vector<ValueBand>& ValueBands() const { return bands_; }
  // Creates an annotation object, switched on, and adds it: null when the
  // chart already holds kMaxAnnotations of them (a reset drops them all).
  AnnotationObject* AddAnnotation();
  const std::vector<AnnotationObject>& Annotations() const { return annotations_; }

  bool SetSwitch(int index, int value);
  int Switch(int index) const;

  // Value range of the shown points of the visible series on one axis
  // (second = the second value axis). False when no such point exists.
  bool ShownRange(bool second, double& low, double& high) const;

  // Display positions of the shown points whose labels are drawn, for at
  // most maxLabels labels: every step-th point (by serial number, so that
  // the labels scroll with a strip); a step that would give more labels is
  // widened to a multiple of itself; step 0 picks the step from maxLabels.
  std::vector<int> LabelPositions(int maxLabels) const;

  // Bytes held by the data (values, labels and their texts).
  size_t MemoryBytes() const;

  // The colour series k gets by default.
  static Colour DefaultColour(int series);

 private:
  size_t Physical(size_t position) const { return (head_ + position) % capacity_; }
  // Makes the storage linear (head 0) with room for `capacity` points,
  // keeping the newest `keep` points.
  void Rebuild(size_t capacity, size_t keep);
  bool EnsureSeries(int series);
  bool EnsurePoints(size_t points);
  SeriesInfo* Info(int series);

  std::vector<std::vector<double>> values_;   // [series][physical point]
  std::vector<std::string> labels_;           // [physical point]
  size_t capacity_ = 0;
  size_t head_ = 0;
  size_t size_ = 0;
  int seriesCount_ = 0;
  long long firstSerial_ = 0;
  Addressing addressing_ = Addressing::FromOldest;
  int window_ = 0;
  double labelStep_ = 0;
  std::vector<SeriesInfo> series_;
  std::vector<ValueBand> bands_;
  std::vector<AnnotationObject> annotations_;
  int switches_[kSwitchCount] = {1, 0, 0, 0, 0, 0, 0, 1, 0, 0};
};

// A point of a reduced series: x is the display position, y the value.
struct XY {
  double x;
  double y;
};

// The shown points of one series, reduced for drawing into `columns` pixel
// columns: when there are more than two points per column, each column keeps
// its lowest and highest point (in their order), so that the drawn line
// covers every value, and the series keeps its first and last point;
// otherwise every shown point is kept.
// Non-finite values are left out. begin and end (end excluded, -1 for the
// last) limit the work to a part of the shown points, as a zoom shows it.
void ReduceSeries(const ChartData& data, int series, int columns, std::vector<XY>& out, int begin = 0,
                  int end = -1);

}  // namespace kdw::chart
