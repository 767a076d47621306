#include "views/trend/dlg_wave_form_zhv_history.h"

#include <QApplication>
#include <QComboBox>
#include <QFontMetrics>
#include <QDateEdit>
#include <QDateTime>
#include <QElapsedTimer>
#include <QBoxLayout>
#include <QGridLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <QTimeEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include "app/message_box.h"
#include "comm/device_list.h"
#include "controls/chart/chart_control.h"
#include "controls/widgets/page_layout.h"
#include "views/trend/dlg_wave_form_zhv_history_select.h"

namespace {

using namespace kdw::history;

// Select, Search and Cancel are large buttons.
constexpr QSize kButtonSize(91, 52);

constexpr int kSearchPollMs = 100;

QString SkippedText(const std::vector<SkippedMonth>& skipped) {
  QStringList lines;
  for (const SkippedMonth& s : skipped) {
    char month[16];
    std::snprintf(month, sizeof month, "20%02d-%02d", s.year2, s.month);
    lines << QString("The month %1 was skipped: %2 could not be read (%3).")
                 .arg(month, QString::fromStdString(s.file), QString::fromStdString(s.error));
  }
  return lines.join("\n");
}

}  // namespace

CDlgWaveFormZHV_History::CDlgWaveFormZHV_History(QWidget* parent)
    : CDevicePage(kViewType, parent), store_(std::make_unique<HistorySampleStore>()) {}

CDlgWaveFormZHV_History::~CDlgWaveFormZHV_History() { StopSearchThread(); }

bool CDlgWaveFormZHV_History::OnCreatePage() {
  kdw::PaintWhite(this);
  select_ = new QPushButton("Select", this);
  // The moment of opening, in whole seconds, in all four pickers.
  const QDateTime now = QDateTime::currentDateTime();
  const QDate minDate(2000, 1, 1), maxDate(2099, 12, 31);
  auto makeDate = [&] {
    auto* e = new QDateEdit(now.date(), this);
    // The whole date, the year included, in the picker's width.
    e->setDisplayFormat("ddd, MMM d, yyyy");
    e->setCalendarPopup(true);
    e->setDateRange(minDate, maxDate);
    // As wide as the widest date it can show (a year holds every weekday
    // in every month), beside its drop-down button.
    int widest = 0;
    for (QDate d(2099, 1, 1); d.year() == 2099; d = d.addDays(1))
      widest = std::max(widest, e->fontMetrics().horizontalAdvance(e->locale().toString(d, e->displayFormat()) + "  "));
    e->setMinimumWidth(widest + e->sizeHint().height() + 4);
    return e;
  };
  auto makeTime = [&] {
    auto* e = new QTimeEdit(QTime(now.time().hour(), now.time().minute(), now.time().second()), this);
    e->setDisplayFormat("HH:mm:ss");
    return e;
  };
  startDate_ = makeDate();
  startTime_ = makeTime();
  endDate_ = makeDate();
  endTime_ = makeTime();
  styleLabel_ = new QLabel("Trend Style", this);
  scale_ = new QComboBox(this);
  scale_->addItems({"Linear Scale", "Non-Linear Scale"});
  interval_ = new QComboBox(this);
  interval_->addItems({"Min", "Hour"});
  statistic_ = new QComboBox(this);
  statistic_->addItems({"Average", "Last Value", "Min Value", "Max Value"});
  statistic_->setEnabled(false);
  search_ = new QPushButton("Search", this);
  // While a Search runs: its progress under the pickers and Cancel in place
  // of Search.
  cancel_ = new QPushButton("Cancel", this);
  cancel_->hide();
  for (QPushButton* b : {select_, search_, cancel_}) b->setMinimumSize(kButtonSize);
  progress_ = new QProgressBar(this);
  progress_->setTextVisible(false);
  progress_->setFixedHeight(10);
  progress_->setMinimumWidth(300);
  // The bar keeps its room while it hides, so the chart stays put when a
  // Search starts and ends.
  QSizePolicy keep = progress_->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  progress_->setSizePolicy(keep);
  progress_->hide();
  poll_ = new QTimer(this);
  poll_->setInterval(kSearchPollMs);
  connect(poll_, &QTimer::timeout, this, [this] { OnSearchPoll(); });

  connect(select_, &QPushButton::clicked, this, [this] { OnSelectHistoryPoints(); });
  connect(search_, &QPushButton::clicked, this, [this] { LoadHistoricalTrend(); });
  connect(cancel_, &QPushButton::clicked, this, [this] { CancelSearch(); });
  connect(scale_, &QComboBox::activated, this, [this] { OnHistoryStyleChange(); });
  connect(statistic_, &QComboBox::activated, this, [this] { OnHistoryStyleChange(); });
  connect(interval_, &QComboBox::activated, this, [this] { OnHistoryIntervalChange(); });

  searchDone_ = false;
  selection_.Clear();
  store_->Clear();
  placeholderPoints_ = 0;
  CreateHistoryChart();
  SetupHistoryChart();
  ShowHistoryPlaceholderPoint();

  // Select, the two pickers' rows, the trend style and Search in a row
  // where the page holds them; the search's progress; the chart below.
  auto* pickers = new QGridLayout;
  pickers->addWidget(startDate_, 0, 0);
  pickers->addWidget(startTime_, 0, 1);
  pickers->addWidget(endDate_, 1, 0);
  pickers->addWidget(endTime_, 1, 1);
  auto* style = new QGridLayout;
  style->addWidget(styleLabel_, 0, 0, 1, 3);
  style->addWidget(scale_, 1, 0);
  style->addWidget(interval_, 1, 1);
  style->addWidget(statistic_, 1, 2);
  auto* searchOrCancel = new QVBoxLayout;
  searchOrCancel->addWidget(search_);
  searchOrCancel->addWidget(cancel_);
  auto* blocks = new kdw::PageLayout(this);
  blocks->AddBlock(select_, kdw::BlockRole::Fixed);
  blocks->AddBlock(pickers, kdw::BlockRole::Fixed);
  blocks->AddBlock(style, kdw::BlockRole::Fixed);
  blocks->AddBlock(searchOrCancel, kdw::BlockRole::Fixed);
  blocks->AddBreak();
  blocks->AddBlock(progress_, kdw::BlockRole::Fixed);
  blocks->AddBreak();
  blocks->AddBlock(chart_, kdw::BlockRole::Main);
  return true;
}

void CDlgWaveFormZHV_History::CreateHistoryChart() {
  chart_ = CreateTrendChart(this, QRect(), kChartId);
  // Never cut: below this the page scrolls.
  const QFontMetrics labels(chart_->font());
  chart_->setMinimumSize(labels.horizontalAdvance(QStringLiteral("00:00:00")) * 5, labels.height() * 10);
  const int switches[8] = {1, 0, 0, 0, 0, 1, 0, 1};
  for (int i = 0; i < 8; ++i) chart_->SetDisplaySwitch(i, switches[i]);
  connect(chart_, &ChartControl::PointEvent, this, [](ChartControl*, kdw::chart::ChartEventArgs) {});
}

void CDlgWaveFormZHV_History::SetupHistoryChart() {
  chart_->SetDisplaySwitch(kdw::chart::kSwitchView, 1);
  chart_->SetLegendFont();
  chart_->ResetChartData(1, 0);
  chart_->RefreshChart(1);
  chart_->SetSeriesName(0, QString());
  chart_->SetSeriesVisible(0, 0);
  chart_->SetSeriesStyle(0, 0);
}

void CDlgWaveFormZHV_History::ShowHistoryPlaceholderPoint() {
  chart_->AppendChartPoint();
  // The point has no time: nothing shows on the axis before there are samples.
  chart_->SetPointLabel(0, QString());
  ++placeholderPoints_;
  chart_->SetPointValue(0, 0, placeholderPoints_);
  chart_->RefreshChart(49);
  chart_->RecalculateChart();
}

void CDlgWaveFormZHV_History::SetHistoryPoints(const HistoryPointSelection& selection,
                                               const QStringList& labels) {
  selection_ = selection;
  labels_ = labels;
}

void CDlgWaveFormZHV_History::OnSelectHistoryPoints() {
  if (Searching()) return;
  const int device = DeviceIndex();
  const int type = (device >= 0 && device < 100) ? Devices().Rows[device].DeviceType : -1;
  CDlgWaveFormZHV_History_Select dialog(type, device, this);
  if (dialog.exec() != QDialog::Accepted) return;
  SetHistoryPoints(dialog.Selection(), dialog.Labels());
}

void CDlgWaveFormZHV_History::SetPeriod(const HistoryPeriod& p) {
  startDate_->setDate(QDate(p.startYear, p.startMonth, p.startDay));
  startTime_->setTime(QTime(p.startHour, p.startMinute, p.startSecond));
  endDate_->setDate(QDate(p.endYear, p.endMonth, p.endDay));
  endTime_->setTime(QTime(p.endHour, p.endMinute, p.endSecond));
}

HistoryPeriod CDlgWaveFormZHV_History::Period() const {
  HistoryPeriod p;
  const QDate sd = startDate_->date(), ed = endDate_->date();
  const QTime st = startTime_->time(), et = endTime_->time();
  p.startYear = sd.year(), p.startMonth = sd.month(), p.startDay = sd.day();
  p.startHour = st.hour(), p.startMinute = st.minute(), p.startSecond = st.second();
  p.endYear = ed.year(), p.endMonth = ed.month(), p.endDay = ed.day();
  p.endHour = et.hour(), p.endMinute = et.minute(), p.endSecond = et.second();
  return p;
}

void CDlgWaveFormZHV_History::PrepareHistorySeries() {
  const int count = std::max(0, std::min(selection_.count, kSlots));
  chart_->SetLegendFont();
  chart_->ResetChartData(count, 1);
  chart_->RefreshChart(1);
  for (int i = 0; i < count; ++i) {
    chart_->SetSeriesName(i, labels_.size() == count ? labels_[i] : QString("NO Name"));
    chart_->SetSeriesVisible(i, 1);
    chart_->SetSeriesStyle(i, 0);
  }
  chart_->SetDisplaySwitch(kdw::chart::kSwitchView, 1);
}

void CDlgWaveFormZHV_History::LoadHistoricalTrend() {
  if (Searching()) return;
  searchDone_ = true;
  PrepareHistorySeries();
  const HistoryPeriod period = Period();
  const PeriodPlan plan = PlanHistoryPeriod(period);
  switch (plan.verdict) {
    case PeriodVerdict::ChooseAgain: kdw::ShowMessage(QString::fromUtf8(kChooseAgainText), this); return;
    case PeriodVerdict::TooLong: kdw::ShowMessage(kMaximumPeriodText, this); return;
    case PeriodVerdict::TooShort: return;
    case PeriodVerdict::Search: break;
  }
  // Every Search starts from an empty store.
  store_->Clear();
  pending_ = std::make_unique<HistorySampleStore>();
  searchProgress_.cancel = false;
  searchProgress_.done = 0;
  searchProgress_.total = 0;
  threadDone_ = false;
  progress_->setRange(0, 0);
  progress_->show();
  // Cancel takes Search's place, and its focus when Search had it.
  cancel_->show();
  if (search_->hasFocus()) cancel_->setFocus(Qt::OtherFocusReason);
  search_->hide();
  select_->setEnabled(false);
  const int device = DeviceIndex();
  const HistoryPointSelection selection = selection_;
  HistorySampleStore* target = pending_.get();
  thread_ = std::thread([this, device, selection, period, plan, target] {
    SearchHistory(device, selection, period, plan, *target, {}, &searchProgress_);
    threadDone_ = true;
  });
  poll_->start();
}

void CDlgWaveFormZHV_History::CancelSearch() {
  if (Searching()) searchProgress_.cancel = true;
}

void CDlgWaveFormZHV_History::OnSearchPoll() {
  const int total = searchProgress_.total.load();
  if (total > 0) {
    progress_->setRange(0, total);
    progress_->setValue(std::min(total, searchProgress_.done.load()));
  }
  if (threadDone_) FinishSearch();
}

void CDlgWaveFormZHV_History::FinishSearch() {
  poll_->stop();
  if (thread_.joinable()) thread_.join();
  progress_->hide();
  search_->show();
  if (cancel_->hasFocus()) search_->setFocus(Qt::OtherFocusReason);
  cancel_->hide();
  select_->setEnabled(true);
  std::swap(store_, pending_);
  pending_.reset();
  if (store_->cancelled) {
    store_->Clear();  // what a cancelled Search read is dropped
    return;
  }
  if (store_->maxRows > 0) PlotHistoricalTrend();
  if (!store_->skipped.empty()) kdw::ShowMessage(SkippedText(store_->skipped), this);
}

void CDlgWaveFormZHV_History::StopSearchThread() {
  if (!thread_.joinable()) return;
  searchProgress_.cancel = true;
  thread_.join();
}

bool CDlgWaveFormZHV_History::WaitForSearch(int timeoutMs) {
  QElapsedTimer t;
  t.start();
  while (Searching() && t.elapsed() < timeoutMs) {
    QApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(2);
  }
  return !Searching();
}

void CDlgWaveFormZHV_History::PlotHistoricalTrend() {
  if (Searching()) return;  // the Search plots when it ends
  const HistorySampleStore& s = *store_;
  const int count = std::max(0, std::min(selection_.count, kSlots));
  const bool perMinute = scale_->currentIndex() == 1;
  const bool hourly = interval_->currentIndex() == 1;
  const int statistic = statistic_->currentIndex();
  const HourlySeries& hours = perMinute ? s.minuteHours : s.rowHours;
  const int n = hourly ? hours.count : (perMinute ? s.totalMinutes : s.maxRows);
  chart_->ResetChartData(count, n);
  for (int i = 0; i < n; ++i) {
    uint16_t month = 0;
    int32_t stamp = 0;
    if (hourly) {
      month = hours.month[size_t(i)];
      stamp = hours.dayHour[size_t(i)];
    } else if (perMinute) {
      month = s.minuteMonth[size_t(i)];
      stamp = s.minuteTime[size_t(i)];
    } else {
      s.RowStamp(i, month, stamp);
    }
    chart_->SetPointLabel(i, QString::fromStdString(StampLabel(month, stamp)));
    for (int j = 0; j < count; ++j) {
      double v = hourly      ? hours.Statistic(statistic, j, i)
                 : perMinute ? s.minuteValue[size_t(j)][size_t(i)]
                             : s.RowValue(j, i);
      chart_->SetPointValue(j, i, v);
    }
  }
  chart_->RecalculateChart();
  chart_->RefreshChart(1);
}

void CDlgWaveFormZHV_History::OnHistoryIntervalChange() {
  statistic_->setEnabled(interval_->currentIndex() != 0);
  if (searchDone_) PlotHistoricalTrend();
}

void CDlgWaveFormZHV_History::OnHistoryStyleChange() {
  if (searchDone_) PlotHistoricalTrend();
}

size_t CDlgWaveFormZHV_History::MemoryBytes() const {
  return store_->MemoryBytes() + (pending_ ? pending_->MemoryBytes() : 0) + chart_->MemoryBytes();
}
