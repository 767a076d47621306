#pragma once
// CDlgWaveFormHALVORN: the waveform page of the HALVORN relay variant. One
// chart with CLEAR and READ; READ draws a fixed test pattern of 5000 points
// instead of device data. The view reads and sends nothing. It enters the
// table under its own slot (8), so it never clears the live waveform view's.
#include "app/device_page.h"

class ChartControl;
class QPushButton;

class CDlgWaveFormHALVORN : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 8;
  static constexpr int kChartId = 105;
  static constexpr int kClearButtonId = 1000;
  static constexpr int kReadButtonId = 1162;
  static constexpr int kPatternPoints = 5000;

  explicit CDlgWaveFormHALVORN(QWidget* parent = nullptr);
  ~CDlgWaveFormHALVORN() override;

  // CLEAR: one point of 0 in each of the ten series, five of them named.
  void ClearTestChart();
  // READ's second step: 5000 points of one series, up by one per point
  // below 20, down for 20..39, up for 40..59, down for 60..79, up for
  // 80..99, then held at 20.
  void PlotTestPattern();

  ChartControl* Chart() const { return chart_; }
  QPushButton* ClearButton() const { return clear_; }
  QPushButton* ReadButton() const { return read_; }

 protected:
  bool OnCreatePage() override;

 private:
  ChartControl* chart_ = nullptr;
  QPushButton* clear_ = nullptr;
  QPushButton* read_ = nullptr;
};
