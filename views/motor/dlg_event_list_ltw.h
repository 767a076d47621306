#pragma once
// The relay event lists (page kind 10, both relay models): the protection
// events (8 records with their trip currents) and the diagnostic events (30
// records) that the relay keeps in its registers. Once a second the view looks
// at the event rings in the device's register image and rebuilds a list only
// when its ring's head or change counter moved. What the lists show comes
// from relay_event_model.h. The view only reads.
#include <vector>

#include "app/device_page.h"
#include "views/motor/relay_event_model.h"

class CGridCtrl;
class QTimer;

class CDlgEventListLTW : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 10;
  static constexpr int kTimerId = 23001;
  static constexpr int kRefreshMs = 1000;
  static constexpr int kProtectionGridId = 1053;
  static constexpr int kDiagnosticGridId = 1057;

  explicit CDlgEventListLTW(QWidget* parent = nullptr);
  ~CDlgEventListLTW() override;

  CGridCtrl* ProtectionGrid() const { return protection_; }
  CGridCtrl* DiagnosticGrid() const { return diagnostic_; }
  const QTimer* RefreshTimer() const { return timer_; }
  // How often each list has been rebuilt since the view opened.
  int ProtectionBuilds() const { return protectionBuilds_; }
  int DiagnosticBuilds() const { return diagnosticBuilds_; }

  // Timer 23001 refreshes; other ids do nothing.
  void OnTimer(int id);
  // Looks at both rings and rebuilds the lists whose ring was written.
  void RefreshEventLists();

 protected:
  bool OnCreatePage() override;

 private:
  void MeasureLists();
  void BuildProtectionEventGrid();
  void BuildDiagnosticEventGrid();

  CGridCtrl* protection_ = nullptr;
  CGridCtrl* diagnostic_ = nullptr;
  QTimer* timer_ = nullptr;
  kdw::motor::RingMark protectionMark_;
  kdw::motor::RingMark diagnosticMark_;
  int protectionBuilds_ = 0;
  int diagnosticBuilds_ = 0;
  std::vector<int> protectionWidths_;
  std::vector<int> diagnosticWidths_;
  int rowHeight_ = 0;
};
