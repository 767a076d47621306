#pragma once
// The relay status view's third tab, "VECTOR": the phase angles of the three
// voltages and the three currents (registers 1700-1711) on the vector
// diagram, redrawn every five seconds.
#include <array>

#include <QWidget>

class CChart2;
class QTimer;

class CDlgStatusSheetVector : public QWidget {
  Q_OBJECT
  // The position of the page's device; moves with the page (CDevicePage::MoveToDevice).
  Q_PROPERTY(int pageDevice MEMBER device_)

 public:
  static constexpr int kTimerId = 2848;
  static constexpr int kRefreshMs = 5000;

  explicit CDlgStatusSheetVector(int device, QWidget* parent = nullptr);
  ~CDlgStatusSheetVector() override;

  int DeviceIndex() const { return device_; }
  bool IsCreated() const { return created_; }
  CChart2* Chart() const { return chart_; }
  const QTimer* RefreshTimer() const { return timer_; }

  // Timer 2848 redraws; other ids do nothing.
  void OnTimer(int id);
  // Reads the vector block and gives the diagram its six angles.
  void Refresh();

 private:
  int device_;
  bool created_ = false;
  CChart2* chart_;
  QTimer* timer_;
};
