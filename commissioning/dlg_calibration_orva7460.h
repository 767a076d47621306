#pragma once
// CDlgCalibrationORVA7460: the 7460 calibration bench as a page of its own
// (page kind 18) instead of a tab of the factory sheet: the same set-up,
// WRITE and twenty commands on the page's own device, with each feeder's
// three phases on rows of their own (162 data rows) and no REPORT, MAC
// address or serial number. No tree item opens it.
#include "app/device_page.h"

class CCalibrationBenchPage;

class CDlgCalibrationORVA7460 : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 18;
  static constexpr int kTimerId = 9051;

  explicit CDlgCalibrationORVA7460(QWidget* parent = nullptr);
  ~CDlgCalibrationORVA7460() override;

  CCalibrationBenchPage* Bench() const { return bench_; }
  // Timer 9051 refreshes the live values.
  void OnTimer(int id);

 protected:
  // The bench is the page's one block.
  bool OnCreatePage() override;

 private:
  CCalibrationBenchPage* bench_ = nullptr;
};
