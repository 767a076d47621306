#pragma once
// The relay alarm view (page kind 13, both relay models): a lamp for every bit
// of the relay's error, protection fault, alarm and warning words, the
// protection currents and the extended error code, redrawn every second from
// the device's register image. What the grids show comes from
// relay_alarm_model.h. The view only reads.
#include <array>

#include "app/device_page.h"
#include "datafiles/decode_relay.h"
#include "views/motor/relay_alarm_model.h"

class CGridCtrl;
class QTimer;

class CDlgAlarmLTW : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 13;
  static constexpr int kTimerId = 9212;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kCurrentsGridId = 1133;
  static constexpr int kExtendedGridId = 1132;

  explicit CDlgAlarmLTW(QWidget* parent = nullptr);
  ~CDlgAlarmLTW() override;

  bool IsCreated() const { return created_; }
  CGridCtrl* LampGrid(kdw::motor::LampGrid grid) const { return lamps_[size_t(grid)]; }
  CGridCtrl* CurrentsGrid() const { return currents_; }
  CGridCtrl* ExtendedErrorGrid() const { return extended_; }
  const QTimer* RefreshTimer() const { return timer_; }

  // Timer 9212 redraws; other ids do nothing.
  void OnTimer(int id);
  // Reads the device's registers and sets the lamps and texts.
  void Refresh();

 protected:
  bool OnCreatePage() override;

 private:
  void BuildAlarmGrids();
  void LayOutGrids();

  bool created_ = false;
  std::array<CGridCtrl*, kdw::motor::kLampGrids> lamps_{};
  CGridCtrl* currents_ = nullptr;
  CGridCtrl* extended_ = nullptr;
  QTimer* timer_ = nullptr;
  MotorMeasurementRecord measurement_;
  MotorStatusRecord status_;
};
