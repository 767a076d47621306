#pragma once
// The real-time trend view of a meter: four chart panes, two rows of two.
// Each pane follows one quantity (its combo box) of up to ten sources (the
// 7240's input and any feeders, chosen with its "..." button), samples the
// register image of the view's device on its own timer (every second at span
// "5Min", every 5 s otherwise), appends one point per source to its chart and
// one line to its hourly trend file. The folder timer makes the Trend folder
// again every 5 s when it has gone.
//
// CDlgWaveFormORVA7240 and CDlgWaveFormORVA7460 are this view with their
// model's tables, timer ids and select dialog.
#include <array>
#include <memory>

#include "app/device_page.h"
#include "controls/chart/chart_control.h"
#include "views/trend/trend_sampling.h"

class CTrendSelectDialog;
class QComboBox;
class QPushButton;
class QTimer;

class CRealTimeTrendView : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kPanes = kdw::trend::kTrendPanes;
  static constexpr std::array<int, kPanes> kChartIds = {112, 113, 114, 115};
  static constexpr std::array<int, kPanes> kComboIds = {1126, 1009, 1010, 1011};
  static constexpr std::array<int, kPanes> kButtonIds = {1171, 1172, 1173, 1174};
  static constexpr int kStartTimerMs = 5000;
  static constexpr int kComboDropHeight = 250;

  struct Kind {
    int viewType;
    kdw::trend::TrendModel model;
    int folderTimerId;
    std::array<int, kPanes> paneTimerIds;
  };

  ~CRealTimeTrendView() override;

  // Timer dispatch: the folder timer makes the Trend folder, pane timer p
  // runs AppendTrendSample(p).
  void OnTimer(int id);

  // One tick of pane 1..4: a point and its time label on the chart, the
  // sources' values, and the line of the hourly file.
  void AppendTrendSample(int pane);
  // Clears the pane's curves (ten series, no point) and names its series.
  void SetupTrendSeries(int pane);
  // The pane shows the span's number of newest points.
  void SetTrendSpan(int pane, int span);
  // The pane's combo box changed: its curves are cleared.
  void OnTrendQuantityChange(int pane);
  // The "..." button: the select dialog; OK takes its ticks and span.
  void OnSelectTrendFeeders(int pane);
  // A chart's PaneEvent: kind 1 resets the chart's view.
  void OnTrendPaneEvent(int pane, kdw::chart::ChartEventArgs args);
  // Double-click on the background: the combo boxes shown, the panes laid
  // out again.
  void RestoreTrendLayout();

  const Kind& KindOf() const { return kind_; }
  kdw::trend::TrendModel Model() const { return kind_.model; }
  ChartControl* Chart(int pane) const { return charts_[Slot(pane)]; }
  QComboBox* QuantityBox(int pane) const { return combos_[Slot(pane)]; }
  QPushButton* SelectButton(int pane) const { return buttons_[Slot(pane)]; }
  int Quantity(int pane) const { return quantity_[Slot(pane)]; }
  const kdw::trend::TrendSelection& Selection(int pane) const { return selection_[Slot(pane)]; }
  int FolderTimerId() const { return kind_.folderTimerId; }
  int PaneTimerId(int pane) const { return kind_.paneTimerIds[Slot(pane)]; }
  bool PaneTimerActive(int pane) const;
  int PaneTimerInterval(int pane) const;
  // How many times the pane's timer was started (once at the initial update).
  int PaneTimerStarts(int pane) const { return timerStarts_[Slot(pane)]; }

 protected:
  CRealTimeTrendView(const Kind& kind, QWidget* parent);
  bool OnCreatePage() override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  // The model's select dialog.
  virtual std::unique_ptr<CTrendSelectDialog> MakeSelectDialog() = 0;

 private:
  static size_t Slot(int pane) { return size_t(pane >= 1 && pane <= kPanes ? pane - 1 : 0); }
  static bool ValidPane(int pane) { return pane >= 1 && pane <= kPanes; }
  void ReadQuantityBoxes();
  void StartPaneTimer(int pane, int ms);

  Kind kind_;
  std::array<ChartControl*, kPanes> charts_{};
  std::array<QComboBox*, kPanes> combos_{};
  std::array<QPushButton*, kPanes> buttons_{};
  std::array<QTimer*, kPanes> paneTimers_{};
  std::array<int, kPanes> timerStarts_{};
  QTimer* folderTimer_ = nullptr;
  std::array<int, kPanes> quantity_{};
  std::array<kdw::trend::TrendSelection, kPanes> selection_{};
};
