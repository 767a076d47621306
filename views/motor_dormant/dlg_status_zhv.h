#pragma once
// CDlgStatusZHV: the status view of the ZHV relay variant (page kind 1): a
// measurement grid and a motor-condition grid, redrawn every second from the
// device's register image. A click on a condition row's status cell makes
// that row the device's alarm kind and opens the alarm chart view (page kind
// 7) for the device. What the grids show comes from status_zhv_model.h.
#include <array>
#include <cstdint>

#include "app/device_page.h"
#include "datafiles/decode_relay.h"

class CGridCtrl;
class QTimer;

class CDlgStatusZHV : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 1;
  static constexpr int kTimerId = 9050;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kMeasurementGridId = 1120;
  static constexpr int kConditionGridId = 1054;
  static constexpr int kAlarmChartViewType = 7;

  explicit CDlgStatusZHV(QWidget* parent = nullptr);
  ~CDlgStatusZHV() override;

  CGridCtrl* MeasurementGrid() const { return measurements_; }
  CGridCtrl* ConditionGrid() const { return condition_; }
  const QTimer* RefreshTimer() const { return timer_; }

  // Timer 9050 redraws; other ids do nothing.
  void OnTimer(int id);
  void Refresh();
  // A click on cell (row, col) of the condition grid.
  void OnConditionGridClick(int row, int col);

 protected:
  bool OnCreatePage() override;

 private:
  void BuildGrids();

  CGridCtrl* measurements_ = nullptr;
  CGridCtrl* condition_ = nullptr;
  QTimer* timer_ = nullptr;
  MotorMeasurementRecord measurement_;
  std::array<uint16_t, 16> conditionWords_{};
};
