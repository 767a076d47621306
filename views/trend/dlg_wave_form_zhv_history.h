#pragma once
// The historical trend view (ViewType 49, every model's "Historical Trend"):
// up to ten points of one device over a period of at most 366 days, read from
// the device's monthly trend databases and drawn per stored row or per minute,
// every sample or one statistic per hour.
//
// Search reads the files on a thread of its own: the window keeps answering,
// a progress bar shows how far the reading is and Cancel stops it. The four
// plot modes redraw from the samples the last Search left, without reading
// any file again.
#include <QStringList>

#include <atomic>
#include <memory>
#include <thread>

#include "app/device_page.h"
#include "datafiles/history_samples.h"

class ChartControl;
class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimeEdit;
class QTimer;

class CDlgWaveFormZHV_History : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 49;
  static constexpr int kChartId = 112;

  explicit CDlgWaveFormZHV_History(QWidget* parent = nullptr);
  ~CDlgWaveFormZHV_History() override;

  // Select: runs the point select dialog; OK takes its points and labels.
  void OnSelectHistoryPoints();
  // Search: checks the period, then starts reading.
  void LoadHistoricalTrend();
  // Cancel of a running Search.
  void CancelSearch();
  // Draws the samples in the mode the Trend Style boxes choose.
  void PlotHistoricalTrend();
  void OnHistoryStyleChange();
  void OnHistoryIntervalChange();

  // What the select dialog's OK hands over (tests and pictures use it too).
  void SetHistoryPoints(const kdw::history::HistoryPointSelection& selection,
                        const QStringList& labels);
  // Sets the four pickers.
  void SetPeriod(const kdw::history::HistoryPeriod& period);
  kdw::history::HistoryPeriod Period() const;

  bool Searching() const { return thread_.joinable(); }
  // Lets the event loop run until the running Search has been taken in (tests).
  bool WaitForSearch(int timeoutMs);

  const kdw::history::HistoryPointSelection& Selection() const { return selection_; }
  const QStringList& Labels() const { return labels_; }
  const kdw::history::HistorySampleStore& Store() const { return *store_; }
  bool SearchDone() const { return searchDone_; }
  // Bytes of the samples and of the chart's data.
  size_t MemoryBytes() const;

  ChartControl* Chart() const { return chart_; }
  QPushButton* SelectButton() const { return select_; }
  QPushButton* SearchButton() const { return search_; }
  QPushButton* CancelButton() const { return cancel_; }
  QProgressBar* Progress() const { return progress_; }
  QComboBox* ScaleBox() const { return scale_; }
  QComboBox* IntervalBox() const { return interval_; }
  QComboBox* StatisticBox() const { return statistic_; }
  QDateEdit* StartDate() const { return startDate_; }
  QTimeEdit* StartTime() const { return startTime_; }
  QDateEdit* EndDate() const { return endDate_; }
  QTimeEdit* EndTime() const { return endTime_; }

 protected:
  bool OnCreatePage() override;

 private:
  void CreateHistoryChart();
  void SetupHistoryChart();
  void ShowHistoryPlaceholderPoint();
  void PrepareHistorySeries();
  void OnSearchPoll();
  void FinishSearch();
  void StopSearchThread();

  ChartControl* chart_ = nullptr;
  QPushButton* select_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* cancel_ = nullptr;
  QProgressBar* progress_ = nullptr;
  QDateEdit* startDate_ = nullptr;
  QTimeEdit* startTime_ = nullptr;
  QDateEdit* endDate_ = nullptr;
  QTimeEdit* endTime_ = nullptr;
  QLabel* styleLabel_ = nullptr;
  QComboBox* scale_ = nullptr;
  QComboBox* interval_ = nullptr;
  QComboBox* statistic_ = nullptr;
  QTimer* poll_ = nullptr;

  std::unique_ptr<kdw::history::HistorySampleStore> store_;
  std::unique_ptr<kdw::history::HistorySampleStore> pending_;
  kdw::history::HistoryProgress searchProgress_;
  std::atomic<bool> threadDone_{false};
  std::thread thread_;

  kdw::history::HistoryPointSelection selection_;
  QStringList labels_;
  int placeholderPoints_ = 0;
  bool searchDone_ = false;
};
