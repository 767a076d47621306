#pragma once
// The relay status view's first tab, "CURRENT STATUS": measurements, power and
// energy, diagnosis mode, device status flags, motor condition, leakage alarm
// and an information block, redrawn every second from the device's register
// image whether the tab is shown or not. What the grids show comes from
// relay_status_model.h. The page only reads.
#include <QWidget>

#include "datafiles/decode_relay.h"
#include "views/motor/relay_status_model.h"

class CGridCtrl;
class QTimer;

class CDlgStatusSheetMain : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kTimerId = 9212;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kMeasurementGridId = 1128;
  static constexpr int kPowerGridId = 1129;
  static constexpr int kModeGridId = 1138;
  static constexpr int kDeviceStatusGridId = 1130;
  static constexpr int kMotorStatusGridId = 1131;
  static constexpr int kLeakageGridId = 1133;
  static constexpr int kInformationGridId = 1132;

  // Builds the grids, draws once and starts the refresh timer.
  explicit CDlgStatusSheetMain(int device, QWidget* parent = nullptr);
  ~CDlgStatusSheetMain() override;

  int DeviceIndex() const { return device_; }
  bool IsCreated() const { return created_; }
  CGridCtrl* MeasurementGrid() const { return measurements_; }
  CGridCtrl* PowerGrid() const { return power_; }
  CGridCtrl* ModeGrid() const { return mode_; }
  CGridCtrl* DeviceStatusGrid() const { return deviceStatus_; }
  CGridCtrl* MotorStatusGrid() const { return motorStatus_; }
  CGridCtrl* LeakageGrid() const { return leakage_; }
  CGridCtrl* InformationGrid() const { return information_; }
  const QTimer* RefreshTimer() const { return timer_; }

  // Timer 9212 redraws; other ids do nothing.
  void OnTimer(int id);
  // Reads the device's registers and sets the grids' texts and colours.
  void Refresh();

 private:
  void BuildGrids();
  void BuildValueGrid(CGridCtrl& grid, int rows, const char* sizingText);
  void BuildStatusGrid(CGridCtrl& grid, const kdw::motor::StatusGridLayout& layout);
  void LayOutGrids();

  int device_;
  bool created_ = false;
  CGridCtrl* measurements_;
  CGridCtrl* power_;
  CGridCtrl* mode_;
  CGridCtrl* deviceStatus_;
  CGridCtrl* motorStatus_;
  CGridCtrl* leakage_;
  CGridCtrl* information_;
  QTimer* timer_;
  MotorMeasurementRecord measurement_;
  MotorStatusRecord status_;
};
