#pragma once
// ChartControl: the chart the trend and waveform views host. It keeps its
// data in a ChartData (chart_data.h: series x points, labels, point window,
// addressing) and draws it on a Qt Charts chart: Qt Charts lays out the plot,
// the value axes (a second one on the right when a series asks for it), the
// grid and the legend (one Qt series per curve carries its name and colour),
// and zooms. The curves themselves are painted by the control onto the plot
// area from the points of each series reduced per pixel column
// (ReduceSeries), so a day of points costs no more to draw than a pane is
// wide, and the x-axis labels are the points' own labels, every
// SetLabelStep-th one as room allows.
//
// Data operations change the data only; RefreshChart (or RecalculateChart)
// draws it. Names, visibility, looks, legend font and display switches show
// at once.
//
// Operator actions and the events they raise. Every action raises both
// PaneEvent and PointEvent with the same arguments; four-pane views listen to
// PaneEvent, single-chart views to PointEvent.
//   kind 1  double-click with the left button anywhere on the chart;
//   kind 2  click with the left button on the plot, away from any point;
//   kind 3  click with the left button within 8 pixels of a point of a shown
//           curve (the point's index in the args).
// The args' point index is the index (as SetPointValue takes it) of the
// point nearest the pointer along the x axis, -1 when there is none.
// Dragging with the left button (unless display switch kSwitchLockZoom is 1)
// zooms into the dragged rectangle and raises no event; ResetView, or a
// click with the right button, shows the whole data again.
#include <QMetaType>
#include <QWidget>

#include <memory>
#include <vector>

#include "controls/chart/chart_data.h"

class QChart;
class QLineSeries;
class QValueAxis;
class QAbstractAxis;
class ChartControlView;

namespace kdw::chart {

// Dispatch ids of the two events, as the views name them.
inline constexpr int kPaneEventId = 11;
inline constexpr int kPointEventId = 9;

struct ChartEventArgs {
  int pointIndex = -1;
  int kind = 0;
};

}  // namespace kdw::chart

Q_DECLARE_METATYPE(kdw::chart::ChartEventArgs)

class ChartControl : public QWidget {
  Q_OBJECT

 public:
  explicit ChartControl(QWidget* parent = nullptr);
  ~ChartControl() override;

  int GetDlgCtrlID() const { return id_; }
  void SetDlgCtrlID(int id) { id_ = id; }

  // Display switches (chart_data.h, DisplaySwitch), shown at once.
  bool SetDisplaySwitch(int index, int value);
  int DisplaySwitch(int index) const { return data_.Switch(index); }

  // --- the operations the views use ---------------------------------------
  bool ResetChartData(int series, int points);
  void AppendChartPoint();
  bool SetPointWindow(int points);
  bool SetPointValue(int series, int index, double value);
  bool SetPointLabel(int index, const QString& text);
  bool SetPointLabelAt(int index, const QString& text);
  QString GetPointLabel(int index) const;
  bool SetLabelStep(double step);
  bool SetSeriesName(int series, const QString& name);
  bool SetSeriesVisible(int series, int flag);
  bool SetSeriesStyle(int series, int code);
  bool SetSeriesSubStyle(int series, int code);
  bool SetSeriesSecondAxis(int series);
  // The curve's colour, 0x00BBGGRR.
  kdw::chart::Colour GetSeriesColor(int series) const;
  // Arial, 12 points, bold.
  void SetLegendFont();
  // A legend column beside the plot, drawn by the control in place of the
  // chart's own legend, that shows every visible series' name whole: in the
  // legend font of SetLegendFont, made smaller (down to a readable
  // kLeastLegendPixels) when `entries` names would not fit the chart's
  // height, and wide enough for the longest name. It keeps half a time
  // label of room from the plot, so the last label never runs into it.
  void SetSideLegend(int entries);
  static constexpr int kLeastLegendPixels = 9;
  // The side legend's font and its place in the control (empty without one).
  QFont SideLegendFont() const { return sideLegendFont_; }
  QRect SideLegendRect() const;
  // The height of one name in the side legend.
  int SideLegendRowHeight() const;
  // A band of the value axis from `from` to `to`, shaded from colour a at the
  // bottom to colour b at the top (0x00BBGGRR). A reset removes the bands.
  void SetValueBand(double from, double to, kdw::chart::Colour a, kdw::chart::Colour b);
  // An annotation object, switched on and added (null when the chart holds
  // too many; the view then shows kdw::chart::kAnnotationFailedText). A reset
  // removes them. Texts put into it are drawn at their points.
  kdw::chart::AnnotationObject* AddAnnotation();
  // Draws the data: flags 1 after a reset or a plot, 49 after an append;
  // every value draws the whole chart.
  void RefreshChart(int flags);
  // Recomputes the axes after new data (draws too when the data changed).
  void RecalculateChart();
  // View switch to 0, then 1: any zoom is dropped and the whole data shown.
  void ResetView();

  const kdw::chart::ChartData& Data() const { return data_; }
  // Bytes of the data and of what Qt Charts holds for drawing it.
  size_t MemoryBytes() const;
  // Points handed to Qt Charts for a series at the last draw (tests).
  int DrawnPointCount(int series) const;
  // The texts of the x-axis labels drawn at the last draw, left to right.
  QStringList DrawnLabels() const;
  QChart* Chart() const { return chart_; }

  // What an operator action at `pos` (widget coordinates) raises: the args
  // of the events. Also used by the mouse handling.
  kdw::chart::ChartEventArgs HitTest(const QPoint& pos, bool doubleClick) const;

 signals:
  void PaneEvent(ChartControl* sender, kdw::chart::ChartEventArgs args);
  void PointEvent(ChartControl* sender, kdw::chart::ChartEventArgs args);

 public:
  // The chart grows and shrinks with its room (a page's layout gives it
  // its room): its least size holds its axes' labels, a plot area and its
  // side legend in its font, its size hint is the room it is drawn for.
  QSize minimumSizeHint() const override;
  QSize sizeHint() const override;

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  friend class ::ChartControlView;
  void Draw();
  void SyncSeriesLooks();
  void UpdateLabels();
  void FitSideLegend();
  QLineSeries* SeriesObject(int series);
  void RaiseEvents(const QPoint& pos, bool doubleClick);
  int ColumnsAvailable() const;

  int id_ = 0;
  kdw::chart::ChartData data_;
  bool dirty_ = true;
  ChartControlView* view_;
  QChart* chart_;
  QValueAxis* axisX_;
  QValueAxis* axisY_;
  QValueAxis* axisY2_;
  std::vector<QLineSeries*> series_;
  std::vector<kdw::chart::XY> scratch_;
  std::vector<std::vector<kdw::chart::XY>> drawn_;   // per series, ready to draw
  struct DrawnLabel {
    double x;
    QString text;
  };
  std::vector<DrawnLabel> labels_;
  bool zoomed_ = false;
  int sideLegendEntries_ = 0;
  QFont sideLegendFont_;
  int sideLegendWidth_ = 0;
};

// Creates the control, visible, over `area` of `parent` with the control id,
// and sets its first eight display switches to 1, 0, 0, 0, 0, 0, 0, 1.
ChartControl* CreateTrendChart(QWidget* parent, const QRect& area, int id);
