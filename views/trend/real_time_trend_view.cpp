#include "views/trend/real_time_trend_view.h"

#include <QChart>
#include <QComboBox>
#include <QLegend>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/message_box.h"
#include "platform/clock.h"
#include "views/trend/trend_log_file.h"
#include "views/trend/trend_select_dialog.h"

using namespace kdw::trend;

namespace {

constexpr int kSelectButtonWidth = 70;
constexpr int kSelectButtonHeight = 20;

// Edges below 0 become 10 before the size is taken.
int Edge(int v) { return v < 0 ? 10 : v; }

QRect FromEdges(int left, int top, int right, int bottom) {
  left = Edge(left), top = Edge(top), right = Edge(right), bottom = Edge(bottom);
  return QRect(left, top, right - left, bottom - top);
}

QString TimeLabel(const kdw::LocalTime& t) {
  char label[16];
  std::snprintf(label, sizeof label, "%02d:%02d:%02d", t.hour, t.minute, t.second);
  return QString::fromLatin1(label);
}

}  // namespace

CRealTimeTrendView::CRealTimeTrendView(const Kind& kind, QWidget* parent)
    : CDevicePage(kind.viewType, parent), kind_(kind) {}

CRealTimeTrendView::~CRealTimeTrendView() = default;

bool CRealTimeTrendView::OnCreatePage() {
  kdw::PaintWhite(this);
  QFont formFont = font();
  formFont.setPointSize(8);
  setFont(formFont);

  // Creation: ten feeders per pane, no input, span "10Min", the model's
  // quantities.
  for (int p = 1; p <= kPanes; ++p) {
    selection_[Slot(p)] = DefaultTrendSelection();
    quantity_[Slot(p)] = DefaultTrendQuantity(kind_.model, p);
  }

  const auto texts = TrendQuantityTexts(kind_.model);
  for (int p = 1; p <= kPanes; ++p) {
    auto* combo = new QComboBox(this);
    combo->setObjectName(QStringLiteral("combo%1").arg(kComboIds[Slot(p)]));
    for (const char* t : texts) combo->addItem(QString::fromLatin1(t));
    combo->setMaxVisibleItems(kComboDropHeight / std::max(1, combo->fontMetrics().height() + 4));
    combo->setCurrentIndex(quantity_[Slot(p)]);
    connect(combo, &QComboBox::activated, this, [this, p](int) { OnTrendQuantityChange(p); });
    combos_[Slot(p)] = combo;
    auto* button = new QPushButton(QStringLiteral("..."), this);
    button->setObjectName(QStringLiteral("button%1").arg(kButtonIds[Slot(p)]));
    button->resize(kSelectButtonWidth, kSelectButtonHeight);
    connect(button, &QPushButton::clicked, this, [this, p] { OnSelectTrendFeeders(p); });
    buttons_[Slot(p)] = button;
  }

  // Initial update: the timers at 5000 ms, the charts, span and series.
  folderTimer_ = new QTimer(this);
  connect(folderTimer_, &QTimer::timeout, this, [this] { OnTimer(kind_.folderTimerId); });
  folderTimer_->start(kStartTimerMs);
  for (int p = 1; p <= kPanes; ++p) {
    auto* timer = new QTimer(this);
    const int id = kind_.paneTimerIds[Slot(p)];
    connect(timer, &QTimer::timeout, this, [this, id] { OnTimer(id); });
    paneTimers_[Slot(p)] = timer;
    StartPaneTimer(p, kStartTimerMs);
  }
  for (int p = 1; p <= kPanes; ++p) {
    ChartControl* chart = CreateTrendChart(this, QRect(0, 0, 10, 10), kChartIds[Slot(p)]);
    chart->SetPointWindow(100);
    // Ten names in a quarter of the view: a column beside the plot has room
    // for them where a row above it would cut them off.
    chart->SetSideLegend(kdw::trend::kTrendSeries);
    connect(chart, &ChartControl::PaneEvent, this,
            [this, p](ChartControl*, kdw::chart::ChartEventArgs args) { OnTrendPaneEvent(p, args); });
    charts_[Slot(p)] = chart;
  }
  for (int p = 1; p <= kPanes; ++p) SetTrendSpan(p, selection_[Slot(p)].span);
  for (int p = 1; p <= kPanes; ++p) SetupTrendSeries(p);

  // The size the view has once its frame shows it.
  QTimer::singleShot(0, this, [this] { LayoutTrendPanes(0, 0); });
  LayoutTrendPanes(0, 0);
  return true;
}

void CRealTimeTrendView::StartPaneTimer(int pane, int ms) {
  paneTimers_[Slot(pane)]->start(ms);
  ++timerStarts_[Slot(pane)];
}

bool CRealTimeTrendView::PaneTimerActive(int pane) const {
  const QTimer* t = paneTimers_[Slot(pane)];
  return t != nullptr && t->isActive();
}

int CRealTimeTrendView::PaneTimerInterval(int pane) const {
  const QTimer* t = paneTimers_[Slot(pane)];
  return t != nullptr ? t->interval() : 0;
}

void CRealTimeTrendView::OnTimer(int id) {
  if (id == kind_.folderTimerId) {
    EnsureTrendFolder();
    return;
  }
  for (int p = 1; p <= kPanes; ++p)
    if (id == kind_.paneTimerIds[Slot(p)]) AppendTrendSample(p);
}

void CRealTimeTrendView::AppendTrendSample(int pane) {
  if (!ValidPane(pane)) return;
  const int device = DeviceIndex();
  if (device < 0 || device >= kMaxDevices) return;
  ChartControl* chart = Chart(pane);
  chart->AppendChartPoint();
  const kdw::LocalTime now = kdw::GetLocalTime();   // one reading for the whole tick
  chart->SetPointLabel(0, TimeLabel(now));
  const TrendSample sample =
      SampleTrend(kind_.model, m_ORVA_Memory[device], quantity_[Slot(pane)], selection_[Slot(pane)]);
  // A series without a source (a "Spare" one) holds no reading: its point
  // is left out, as a source not yet sent is, never drawn as a 0.
  for (int s = 0; s < kdw::trend::kTrendSeries; ++s)
    chart->SetPointValue(s, 0, s < sample.count ? sample.values[size_t(s)] : std::numeric_limits<double>::quiet_NaN());
  chart->RefreshChart(49);
  chart->RecalculateChart();
  AppendTrendLogLine(device, pane, now, sample.texts);
  // Told once, however many ticks fail after it; the box does not hold the
  // panes' timers.
  std::string failure;
  if (TakeTrendLogFailure(failure)) kdw::ShowMessage(QString::fromStdString(failure), this);
}

void CRealTimeTrendView::SetupTrendSeries(int pane) {
  if (!ValidPane(pane)) return;
  ChartControl* chart = Chart(pane);
  chart->SetLegendFont();
  // No point: the first one is the first reading, not a 0 the device never
  // sent.
  chart->ResetChartData(kdw::trend::kTrendSeries, 0);
  chart->RefreshChart(1);
  const auto names = TrendSeriesNames(kind_.model, selection_[Slot(pane)]);
  for (int s = 0; s < kdw::trend::kTrendSeries; ++s)
    chart->SetSeriesName(s, QString::fromStdString(names[size_t(s)]));
}

void CRealTimeTrendView::SetTrendSpan(int pane, int span) {
  if (!ValidPane(pane)) return;
  Chart(pane)->SetPointWindow(TrendSpanPoints(span));
}

void CRealTimeTrendView::ReadQuantityBoxes() {
  for (int p = 1; p <= kPanes; ++p) quantity_[Slot(p)] = combos_[Slot(p)]->currentIndex();
}

void CRealTimeTrendView::OnTrendQuantityChange(int pane) {
  if (!ValidPane(pane)) return;
  SetupTrendSeries(pane);
  ReadQuantityBoxes();
  for (int p = 1; p <= kPanes; ++p) combos_[Slot(p)]->setCurrentIndex(quantity_[Slot(p)]);
}

void CRealTimeTrendView::OnSelectTrendFeeders(int pane) {
  if (!ValidPane(pane)) return;
  std::unique_ptr<CTrendSelectDialog> dialog = MakeSelectDialog();
  TrendSelection& mine = selection_[Slot(pane)];
  dialog->SetSelection(mine);
  if (RunTrendSelectDialog(*dialog) != QDialog::Accepted) return;
  const TrendSelection chosen = dialog->Selection();
  mine.input = chosen.input;
  mine.feeders = chosen.feeders;
  // A span the dialog could not name (nothing chosen in its list) keeps the
  // pane's span.
  if (chosen.span >= 0 && chosen.span < kTrendSpanCount && chosen.span != mine.span) {
    mine.span = chosen.span;
    paneTimers_[Slot(pane)]->stop();
    StartPaneTimer(pane, TrendTimerMs(mine.span));
  }
  SetTrendSpan(pane, mine.span);
  SetupTrendSeries(pane);
}

void CRealTimeTrendView::OnTrendPaneEvent(int pane, kdw::chart::ChartEventArgs args) {
  if (!ValidPane(pane)) return;
  if (args.kind == 1) Chart(pane)->ResetView();
  ReadQuantityBoxes();
}

void CRealTimeTrendView::LayoutTrendPanes(int width, int height) {
  if (charts_[0] == nullptr) return;
  if (width == 0 && height == 0) {
    width = this->width();
    height = this->height();
  }
  const int w = width, h = height;
  const int hw = w / 2, hh = h / 2;
  // PlaceComboInQuadrant: the combo boxes and their "..." buttons.
  const int comboLeft[kPanes] = {30, hw + 30, 30, hw + 30};
  const int comboTop[kPanes] = {10, 10, hh + 10, hh + 10};
  const int comboRight[kPanes] = {hw - 110, w - 110, hw - 110, w - 110};
  const int buttonLeft[kPanes] = {hw - 100, w - 100, hw - 100, w - 100};
  for (int p = 1; p <= kPanes; ++p) {
    const size_t k = Slot(p);
    QComboBox* combo = combos_[k];
    const int comboHeight = combo->sizeHint().height();
    const QRect r = FromEdges(comboLeft[k], comboTop[k], comboRight[k], comboTop[k] + kComboDropHeight);
    combo->setGeometry(r.left(), r.top(), std::max(0, r.width()), comboHeight);
    combo->show();
    buttons_[k]->setGeometry(buttonLeft[k], comboTop[k], kSelectButtonWidth, kSelectButtonHeight);
  }
  // PlaceChartInQuadrant.
  const int left[kPanes] = {30, hw + 30, 30, hw + 30};
  const int top[kPanes] = {40, 40, hh + 40, hh + 40};
  const int right[kPanes] = {hw - 30, w - 30, hw - 30, w - 30};
  const int bottom[kPanes] = {hh - 10, hh - 10, h - 10, h - 10};
  for (int p = 1; p <= kPanes; ++p) {
    const size_t k = Slot(p);
    const QRect r = FromEdges(left[k], top[k], right[k], bottom[k]);
    charts_[k]->setGeometry(r.left(), r.top(), std::max(0, r.width()), std::max(0, r.height()));
  }
}

void CRealTimeTrendView::RestoreTrendLayout() {
  for (QComboBox* combo : combos_)
    if (combo) combo->show();
  LayoutTrendPanes(0, 0);
}

void CRealTimeTrendView::resizeEvent(QResizeEvent* event) {
  CDevicePage::resizeEvent(event);
  LayoutTrendPanes(event->size().width(), event->size().height());
}

void CRealTimeTrendView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) RestoreTrendLayout();
  CDevicePage::mouseDoubleClickEvent(event);
}
