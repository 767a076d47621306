#pragma once
// CDlgWaveFormZHV_AlarmWave: the sample files of one alarm record of a ZHV
// relay in four chart panes (page kind 9), opened from the alarm event
// chart. Each pane's combo box picks one of the fourteen kinds of the
// record's data; the pane then plots that kind's file (alarm_wave_model.h).
// A double-click on a pane fills the view with it; a double-click on the
// view's background shows all four again. Files are only read.
#include <array>

#include "app/device_page.h"

class ChartControl;
class QComboBox;
class QTimer;

class CDlgWaveFormZHV_AlarmWave : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 9;
  static constexpr int kPanes = 4;
  static constexpr int kTimerId = 9085;
  static constexpr std::array<int, kPanes> kChartIds = {112, 113, 114, 115};
  static constexpr std::array<int, kPanes> kComboIds = {1126, 1009, 1010, 1011};

  explicit CDlgWaveFormZHV_AlarmWave(QWidget* parent = nullptr);
  ~CDlgWaveFormZHV_AlarmWave() override;

  // Pane 1..4: the kind chosen in its combo box is plotted.
  void OnWaveKindChange(int pane);
  void LoadAlarmWavePane(int pane, int kind);
  void MaximizeWavePane(int pane);
  void RestoreWavePanes();
  // Timer 9085 has nothing to do.
  void OnTimer(int) {}

  ChartControl* Chart(int pane) const { return charts_[size_t(pane - 1)]; }
  QComboBox* KindBox(int pane) const { return combos_[size_t(pane - 1)]; }

 protected:
  bool OnCreatePage() override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  void SetupWavePane(int pane);

  std::array<ChartControl*, kPanes> charts_{};
  std::array<QComboBox*, kPanes> combos_{};
  QTimer* timer_ = nullptr;
};
