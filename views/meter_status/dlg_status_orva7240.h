#pragma once
// The status view of a 7240 meter (page kind 24): its input ("Input Status",
// feeder 0) or one feeder ("%d Feeder"), the one the page was opened for
// (CDevicePage::Feeder), whatever the tree selects later, in two grids with one phasor
// diagram, redrawn from the register image every second. The device's
// ViewMode (Full or Simple) and the selection choose one of four layouts;
// when either moves between its two kinds the next tick builds the grids
// afresh, otherwise it only refreshes the values (another feeder shows on the
// next tick without a rebuild).
#include "app/device_page.h"
#include "views/meter_status/status_view_model.h"

class CChart;
class CGridCtrl;
class QTimer;

class CDlgStatusORVA7240 : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 24;
  static constexpr int kTimerId = kdw::meter_status::kStatusViewTimerId;

  explicit CDlgStatusORVA7240(QWidget* parent = nullptr);
  ~CDlgStatusORVA7240() override;

  CGridCtrl* MainGrid() const { return main_; }
  CGridCtrl* PhaseGrid() const { return phase_; }
  CChart* Chart() const { return chart_; }
  const QTimer* RefreshTimer() const { return timer_; }
  int ViewModeCopy() const { return viewMode_; }
  int ShownFeeder() const { return shownFeeder_; }
  kdw::meter_status::Layout7240View BuiltLayout() const { return built_; }
  // How many times the grids were built (the first build included).
  int BuildCount() const { return builds_; }

  // Timer 9417: rebuilds when the layout that ViewMode and the page's feeder
  // choose differs from the one shown, then fills; other ids do nothing.
  void OnTimer(int id);

 protected:
  bool OnCreatePage() override;

 private:
  void CreateViewChart7240();
  void BuildLayout(kdw::meter_status::Layout7240View layout);
  void Fill(int selectedFeeder);
  int CurrentViewMode() const;
  int CurrentSelectedFeeder() const;

  int viewMode_ = 0;
  int shownFeeder_ = 0;
  int builds_ = 0;
  kdw::meter_status::Layout7240View built_ = kdw::meter_status::Layout7240View::FullTotal;
  CGridCtrl* main_ = nullptr;
  CGridCtrl* phase_ = nullptr;
  CChart* chart_ = nullptr;
  QTimer* timer_ = nullptr;
};
