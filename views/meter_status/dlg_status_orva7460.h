#pragma once
// The status view of one feeder of a 7460 or 7472 meter (page kind 16),
// opened from a "%d Feeder" item of the tree, which sets the device's
// SelectedFeeder first; the page shows that feeder for its whole life
// (CDevicePage::Feeder), whatever the tree selects later. Three grids (the feeder's totals, demand, energy and
// state; its R, S and T values; its leakage values) and two phasor diagrams,
// redrawn from the register image every second. A feeder wired to a
// zero-sequence transformer (wiring 9, 10, 11) shows the leakage grid and
// diagram in place of the others, decided afresh on every refresh.
#include "app/device_page.h"
#include "views/meter_status/status_view_model.h"

class CChart;
class CGridCtrl;
class QTimer;

class CDlgStatusORVA7460 : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 16;
  static constexpr int kTimerId = kdw::meter_status::kStatusViewTimerId;

  explicit CDlgStatusORVA7460(QWidget* parent = nullptr);
  ~CDlgStatusORVA7460() override;

  CGridCtrl* MainGrid() const { return main_; }
  CGridCtrl* PhaseGrid() const { return phase_; }
  CGridCtrl* LeakageGrid() const { return leakage_; }
  CChart* PhasorChart() const { return phasorChart_; }
  CChart* LeakageChart() const { return leakageChart_; }
  const QTimer* RefreshTimer() const { return timer_; }
  bool IsReady() const { return ready_; }

  // Timer 9417 refreshes the view; other ids do nothing.
  void OnTimer(int id);
  // Every value cell, the shown grids and both charts from the image.
  void RefreshView7460();

 protected:
  bool OnCreatePage() override;

 private:
  void InitViewGrids7460();
  void CreateViewCharts7460();

  bool ready_ = false;
  CGridCtrl* main_ = nullptr;
  CGridCtrl* phase_ = nullptr;
  CGridCtrl* leakage_ = nullptr;
  CChart* phasorChart_ = nullptr;
  CChart* leakageChart_ = nullptr;
  QTimer* timer_ = nullptr;
};
