#pragma once
// CDlgWaveFormLTW: the live waveforms of a relay (8600, 8620), ViewType 6.
// READ (or "Continuous Read", every 6 s while the link is up) queues the nine
// waveform block reads and coil 7 on the view's own device; when the coil's
// reply raises the view's reply flag (tag 6), the 500 ms timer plots the
// nine traces from the register image (waveform_ltw_model.h). A check box
// per trace shows or hides its curve; the small button beside it shows the
// curve's colour.
#include <QAbstractButton>

#include <array>

#include "app/device_page.h"
#include "views/motor/waveform_ltw_model.h"

class ChartControl;
class QCheckBox;
class QGroupBox;
class QPushButton;
class QTimer;

// The colour button beside a trace's check box (DrawWaveformSwatch): a
// three-dimensional frame, the curve's colour, and an edge sunken while
// pressed, raised otherwise.
class CWaveformSwatch : public QAbstractButton {
  Q_OBJECT

 public:
  CWaveformSwatch(ChartControl* chart, int series, QWidget* parent);
  int Series() const { return series_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  ChartControl* chart_;
  int series_;
};

class CDlgWaveFormLTW : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 6;
  static constexpr int kPlotTimerId = 9081;
  static constexpr int kPlotTimerMs = 500;
  static constexpr int kReadTimerId = 9084;
  static constexpr int kReadTimerMs = 6000;
  static constexpr int kChartId = 102;
  static constexpr int kReadButtonId = 1162;
  static constexpr int kContinuousReadId = 1133;

  explicit CDlgWaveFormLTW(QWidget* parent = nullptr);
  ~CDlgWaveFormLTW() override;

  // OnWaveformTimer: 9081 plots when the reply flag is up; 9084 reads again
  // while the device's link is up.
  void OnTimer(int id);
  // READ: the ten requests, all or none ("Control Fail" when the queue
  // cannot take them). `repeated`: queued again by the 6 s timer, so a read
  // that keeps failing is reported once.
  void RequestWaveformBlocks(bool repeated = false);
  // "Continuous Read" clicked: reads at once and every 6 s, or stops.
  void OnContinuousRead();
  // A trace's check box clicked.
  void OnWaveformTraceCheck(int trace);
  void PlotMotorWaveform();

  ChartControl* Chart() const { return chart_; }
  QPushButton* ReadButton() const { return readButton_; }
  QCheckBox* ContinuousReadBox() const { return continuous_; }
  QCheckBox* TraceBox(int trace) const { return traceBoxes_[size_t(trace)]; }
  CWaveformSwatch* Swatch(int trace) const { return swatches_[size_t(trace)]; }
  bool ReadTimerActive() const;
  bool PlotTimerActive() const;

 protected:
  bool OnCreatePage() override;

 private:
  void SetupWaveformChart();

  ChartControl* chart_ = nullptr;
  QPushButton* readButton_ = nullptr;
  QCheckBox* continuous_ = nullptr;
  std::array<QCheckBox*, kdw::motor::kWaveTraces> traceBoxes_{};
  std::array<CWaveformSwatch*, kdw::motor::kWaveTraces> swatches_{};
  QTimer* plotTimer_ = nullptr;
  QTimer* readTimer_ = nullptr;
};
