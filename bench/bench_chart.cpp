// The chart control under a day of trend data: four panes of ten series, each
// with a window of 17,280 points (a day at 5 s), full. One iteration is one
// tick of every pane as the real-time trend view makes it: append a point,
// label it, give every series its value, refresh and recalculate, and repaint
// the four panes (each 620 x 400, a quadrant of a maximised view).
// Counters: the bytes the four panes hold (data and what Qt Charts holds for
// drawing it) and the growth of the process's resident memory while the data
// was built. KDW_CHART_SHOT=file.png saves a picture of the four panes.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QWidget>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "controls/chart/chart_control.h"

namespace {

constexpr int kPanes = 4;
constexpr int kSeries = 10;
constexpr int kPoints = 17280;

long ResidentBytes() {
  long pages = 0, resident = 0;
  if (FILE* f = std::fopen("/proc/self/statm", "r")) {
    if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
    std::fclose(f);
  }
  return resident * 4096;
}

double Sample(int pane, int series, long k) {
  return 220.0 + 10 * series + 5 * std::sin(k * 0.013 + pane + series) + (k % 97) * 0.01;
}

QString TimeLabel(long k) {
  char label[16];
  std::snprintf(label, sizeof label, "%02ld:%02ld:%02ld", (k / 720) % 24, (k / 12) % 60, (k * 5) % 60);
  return QString::fromLatin1(label);
}

void Tick(ChartControl& chart, int pane, long k) {
  chart.AppendChartPoint();
  chart.SetPointLabel(0, TimeLabel(k));
  for (int s = 0; s < kSeries; ++s) chart.SetPointValue(s, 0, Sample(pane, s, k));
  chart.RefreshChart(49);
  chart.RecalculateChart();
}

void BM_ChartFourPanesAppendAndRepaint(benchmark::State& state) {
  QWidget host;
  host.resize(2 * 620, 2 * 400);
  const long before = ResidentBytes();
  std::vector<ChartControl*> panes;
  for (int p = 0; p < kPanes; ++p) {
    ChartControl* c = CreateTrendChart(&host, QRect((p % 2) * 620, (p / 2) * 400, 620, 400), 112 + p);
    c->SetPointWindow(kPoints);
    c->SetLegendFont();
    c->ResetChartData(kSeries, 1);
    for (int s = 0; s < kSeries; ++s) c->SetSeriesName(s, QStringLiteral("%1 Feeder").arg(s + 1));
    panes.push_back(c);
  }
  host.show();
  QApplication::processEvents();
  long k = 0;
  for (; k < kPoints; ++k)
    for (int p = 0; p < kPanes; ++p) {
      ChartControl& c = *panes[size_t(p)];
      c.AppendChartPoint();
      c.SetPointLabel(0, TimeLabel(k));
      for (int s = 0; s < kSeries; ++s) c.SetPointValue(s, 0, Sample(p, s, k));
    }
  for (ChartControl* c : panes) c->RefreshChart(1);
  QApplication::processEvents();
  const long after = ResidentBytes();
  // KDW_CHART_SHOT=file.png: a picture of the four full panes.
  if (!qEnvironmentVariableIsEmpty("KDW_CHART_SHOT")) host.grab().save(qEnvironmentVariable("KDW_CHART_SHOT"));

  for (auto _ : state) {
    for (int p = 0; p < kPanes; ++p) Tick(*panes[size_t(p)], p, k);
    ++k;
    QCoreApplication::sendPostedEvents();
    for (ChartControl* c : panes) c->findChild<QChartView*>()->viewport()->repaint();
  }

  size_t bytes = 0;
  for (ChartControl* c : panes) {
    bytes += c->MemoryBytes();
    if (c->Data().PointCount() != kPoints) state.SkipWithError("a pane does not hold a full day");
  }
  state.counters["data_MB"] = double(bytes) / 1e6;
  state.counters["rss_growth_MB"] = double(after - before) / 1e6;
  state.counters["drawn_points_per_series"] = panes[0]->DrawnPointCount(0);
}
BENCHMARK(BM_ChartFourPanesAppendAndRepaint)->Unit(benchmark::kMillisecond);

// The reduction alone: one pane's ten series of a day into 600 columns.
void BM_ChartReducePane(benchmark::State& state) {
  kdw::chart::ChartData d;
  d.SetPointWindow(kPoints);
  d.Reset(kSeries, 0);
  for (long k = 0; k < kPoints + 100; ++k) {
    d.Append();
    for (int s = 0; s < kSeries; ++s) d.SetValue(s, 0, Sample(0, s, k));
  }
  std::vector<kdw::chart::XY> out;
  for (auto _ : state) {
    for (int s = 0; s < kSeries; ++s) kdw::chart::ReduceSeries(d, s, 600, out);
    benchmark::DoNotOptimize(out.data());
  }
}
BENCHMARK(BM_ChartReducePane)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
