#pragma once
// The relay status view's second tab, "PHYSICAL PARAMS": the 31 physical
// parameters of the relay's diagnosis in two name and value grids. Drawn once
// when the page is made; then only after READ, which asks the relay to update
// the parameters (coil 17) and redraws three seconds later (a second press
// starts the three seconds again).
#include <QWidget>

#include "datafiles/decode_relay.h"

class CButtonQZ;
class CGridCtrl;
class QTimer;

class CDlgStatusSheetPhysical : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kTimerId = 9212;
  static constexpr int kRedrawDelayMs = 3000;
  static constexpr int kFirstGridId = 1128;
  static constexpr int kSecondGridId = 1129;
  static constexpr int kReadButtonId = 1162;
  static constexpr int kReadCoil = 17;

  explicit CDlgStatusSheetPhysical(int device, QWidget* parent = nullptr);
  ~CDlgStatusSheetPhysical() override;

  int DeviceIndex() const { return device_; }
  bool IsCreated() const { return created_; }
  CGridCtrl* FirstGrid() const { return first_; }
  CGridCtrl* SecondGrid() const { return second_; }
  CButtonQZ* ReadButton() const { return read_; }
  const QTimer* RedrawTimer() const { return timer_; }

  // READ: switches coil 17 on and (re)starts the three-second wait.
  void OnPhysicalRefresh();
  // Timer 9212 (after READ): stops itself and redraws; other ids do nothing.
  void OnTimer(int id);
  // Reads the device's registers 160-263 and sets the 31 values.
  void Refresh();

 private:
  void BuildGrid(CGridCtrl& grid, int id, const char* const* names, int count);

  int device_;
  bool created_ = false;
  CGridCtrl* first_;
  CGridCtrl* second_;
  CButtonQZ* read_;
  QTimer* timer_;
  MotorStatusRecord status_;
};
