#pragma once
// CDlgWaveFormZHV: the alarm event chart of the ZHV relay variant (page kind
// 7), opened from the ZHV status view. It charts one alarm kind of the
// device's alarm records over a range of days from the alarm database
// (alarm_chart_model.h), one point per record labelled with its time, and
// follows the kind last chosen on the status view. A click on a point makes
// that record the device's alarm wave record and opens the alarm wave view
// (page kind 9).
#include <QDate>

#include "app/device_page.h"

class ChartControl;
class QComboBox;
class QDateEdit;
class QPushButton;
class QTimer;

class CDlgWaveFormZHV : public CDevicePage {
  Q_OBJECT

 public:
  static constexpr int kViewType = 7;
  static constexpr int kTimerId = 9085;
  static constexpr int kTimerMs = 500;
  static constexpr int kChartId = 116;
  static constexpr int kAlarmWaveViewType = 9;

  explicit CDlgWaveFormZHV(QWidget* parent = nullptr);
  ~CDlgWaveFormZHV() override;

  // Search: charts the chosen kind between the two days.
  void QueryAlarmEvents();
  // Clear: one point of 0, the kind's name and the alarm band.
  void ResetAlarmChart();
  // Timer 9085 (FollowSelectedAlarmItem); other ids do nothing.
  void OnTimer(int id);
  // A chart event: kind 3 (a point) opens that record's wave files.
  void OnAlarmChartClick(int kind, int pointIndex);

  int AlarmKindIndex() const { return kind_; }
  ChartControl* Chart() const { return chart_; }
  QComboBox* KindBox() const { return kindBox_; }
  QDateEdit* StartDate() const { return start_; }
  QDateEdit* EndDate() const { return end_; }
  QPushButton* SearchButton() const { return search_; }
  QPushButton* ClearButton() const { return clear_; }
  const QTimer* FollowTimer() const { return timer_; }

 protected:
  bool OnCreatePage() override;

 private:
  void ReadControls();
  void ShowState();

  int kind_ = 0;
  QDate startDate_;
  QDate endDate_;
  ChartControl* chart_ = nullptr;
  QComboBox* kindBox_ = nullptr;
  QDateEdit* start_ = nullptr;
  QDateEdit* end_ = nullptr;
  QPushButton* search_ = nullptr;
  QPushButton* clear_ = nullptr;
  QTimer* timer_ = nullptr;
};
