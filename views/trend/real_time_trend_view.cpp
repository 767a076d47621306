#include "views/trend/real_time_trend_view.h"

#include <QChart>
#include <QBoxLayout>
#include <QComboBox>
#include <QFontMetrics>
#include <QLegend>
#include <QMouseEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <limits>

#include "app/message_box.h"
#include "controls/widgets/page_layout.h"
#include "platform/clock.h"
#include "views/trend/trend_log_file.h"
#include "views/trend/trend_select_dialog.h"

using namespace kdw::trend;

namespace {

constexpr int kSelectButtonWidth = 70;

// The least room a pane's chart draws whole in: its ten names in the side
// legend's least font, beside a plot three times as wide as the legend,
// with the chart's margins and time labels around them.
QSize LeastChartSize(const ChartControl& chart) {
  QFont f = chart.SideLegendFont();
  f.setPixelSize(ChartControl::kLeastLegendPixels);
  const QFontMetrics legend(f);
  const QFontMetrics labels(chart.font());
  const int rows = (legend.height() + 2) * kdw::trend::kTrendSeries;
  return QSize(legend.horizontalAdvance(QStringLiteral("10 Feeder")) * 4 + labels.horizontalAdvance(QStringLiteral("00:00:00")),
               rows + 4 * labels.height());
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
    button->setMinimumWidth(kSelectButtonWidth);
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
    // Never cut: below this the page scrolls.
    chart->setMinimumSize(LeastChartSize(*chart));
    connect(chart, &ChartControl::PaneEvent, this,
            [this, p](ChartControl*, kdw::chart::ChartEventArgs args) { OnTrendPaneEvent(p, args); });
    charts_[Slot(p)] = chart;
  }
  for (int p = 1; p <= kPanes; ++p) SetTrendSpan(p, selection_[Slot(p)].span);
  for (int p = 1; p <= kPanes; ++p) SetupTrendSeries(p);

  // Two rows of two panes, each its quantity box and "..." button over its
  // chart; the charts share out the page's room (one pane to a row where
  // the page is too narrow for two).
  auto* blocks = new kdw::PageLayout(this);
  for (int p = 1; p <= kPanes; ++p) {
    const size_t k = Slot(p);
    auto* top = new QHBoxLayout;
    top->addWidget(combos_[k], 1);
    top->addWidget(buttons_[k]);
    auto* pane = new QVBoxLayout;
    pane->addLayout(top);
    pane->addWidget(charts_[k], 1);
    if (p == 3) blocks->AddBreak();
    blocks->AddBlock(pane, kdw::BlockRole::Chart);
  }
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

void CRealTimeTrendView::RestoreTrendLayout() {
  for (QComboBox* combo : combos_)
    if (combo) combo->show();
  if (layout()) layout()->invalidate();
}

void CRealTimeTrendView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) RestoreTrendLayout();
  CDevicePage::mouseDoubleClickEvent(event);
}
