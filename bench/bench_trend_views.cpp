// The real-time trend views over a day at the "1Day" span: a tick every 5 s,
// four panes of ten sources (40 series).
//
// BM_TrendDaySampledAndLogged: the 17,280 ticks of a day, each sampling the
// four panes' ten sources from a changing register image and appending the
// four lines to the hourly files (24 files per pane), without widgets. One
// iteration is the day; "time_per_tick" is one tick of the four panes.
//
// BM_TrendViewTickFullDay: one timer tick of all four panes of an open 7460
// view (1240 x 800) whose charts already hold the day's 17,280 points per
// series: sampling, chart append, refresh and recalculation, the file lines,
// and the repaint; the time per iteration is the tick's, against the
// timer's period of 5000 ms.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <memory>
#include <vector>

#include "app/document.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/chart/chart_control.h"
#include "platform/clock.h"
#include "tests/support/temp_dir.h"
#include "views/trend/dlg_wave_form_orva7460.h"
#include "views/trend/trend_log_file.h"
#include "views/trend/trend_sampling.h"
#include "views/trend/trend_select_dialog.h"

namespace {

using namespace kdw::trend;

constexpr int kTicksPerDay = 17280;

// The feeder and energy blocks, as the device's replies store them.
void Poll7460(RegisterImage& image, int tick) {
  static std::vector<uint16_t> words(64 * 54);
  for (int reg = 2420; reg < 2420 + 64 * 54; ++reg) words[size_t(reg - 2420)] = uint16_t(reg * 31 + tick);
  image.CopyInReply(2420, words.data(), 64 * 54);
  for (int reg = 8000; reg < 8000 + 18 * 54; ++reg) words[size_t(reg - 8000)] = uint16_t(reg * 7 + tick);
  image.CopyInReply(8000, words.data(), 18 * 54);
}

kdw::LocalTime TickTime(int tick) {
  kdw::LocalTime t;
  t.year = 2024, t.month = 3, t.day = 5;
  const int s = tick * 5;
  t.hour = s / 3600, t.minute = (s / 60) % 60, t.second = s % 60;
  return t;
}

void BM_TrendDaySampledAndLogged(benchmark::State& state) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cd(dir.path());
  EnsureTrendFolder();
  auto image = std::make_unique<RegisterImage>();
  // Four panes of ten feeders each: 1-10, 11-20, 21-30, 31-40.
  std::array<TrendSelection, 4> panes{};
  for (int p = 0; p < 4; ++p)
    for (int k = 0; k < 10; ++k) panes[size_t(p)].feeders[size_t(p * 10 + k)] = 1;
  const int quantities[4] = {1, 2, 5, 20};
  int lines = 0;
  for (auto _ : state) {
    for (int tick = 0; tick < kTicksPerDay; ++tick) {
      state.PauseTiming();
      Poll7460(*image, tick);
      state.ResumeTiming();
      const kdw::LocalTime t = TickTime(tick);
      for (int p = 0; p < 4; ++p) {
        const TrendSample s = SampleTrend(TrendModel::M7460, *image, quantities[p], panes[size_t(p)]);
        if (s.count != 10) state.SkipWithError("not ten sources");
        lines += AppendTrendLogLine(0, p + 1, t, s.texts) ? 1 : 0;
      }
    }
  }
  if (lines != 4 * kTicksPerDay * int(state.iterations())) state.SkipWithError("a line was dropped");
  state.counters["time_per_tick"] =
      benchmark::Counter(double(kTicksPerDay) * double(state.iterations()),
                         benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ticks"] = kTicksPerDay;
  state.counters["series"] = 40;
}
BENCHMARK(BM_TrendDaySampledAndLogged)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_TrendViewTickFullDay(benchmark::State& state) {
  kdw::test::TempDir dir;
  kdw::test::ScopedCurrentDirectory cd(dir.path());
  Frame().SelectedDevice = 0;
  Devices().Rows[0].DeviceType = 2;
  Devices().DeviceCount = 1;
  auto view = std::make_unique<CDlgWaveFormORVA7460>();
  view->Create(std::make_shared<CORVA_DedodudDoc>(), 22);
  view->resize(1240, 800);
  view->show();
  QApplication::processEvents();
  // Every pane at "1Day" with ten feeders of its own.
  for (int p = 1; p <= 4; ++p) {
    SetTrendSelectRunner([p](CTrendSelectDialog& d) {
      for (int n = 1; n <= 54; ++n) d.FeederBox(n)->setChecked(n > (p - 1) * 10 && n <= p * 10);
      d.SpanBox()->setCurrentIndex(4);
      d.OkButton()->click();
      return d.result();
    });
    view->OnSelectTrendFeeders(p);
  }
  SetTrendSelectRunner(nullptr);
  // The day already plotted.
  for (int p = 1; p <= 4; ++p) {
    ChartControl* chart = view->Chart(p);
    for (int k = 0; k < kTicksPerDay; ++k) {
      chart->AppendChartPoint();
      for (int s = 0; s < 10; ++s) chart->SetPointValue(s, 0, 100.0 + 10 * s + (k % 97) * 0.5);
    }
    chart->RefreshChart(49);
  }
  QApplication::processEvents();
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Poll7460(m_ORVA_Memory[0], ++tick);
    state.ResumeTiming();
    for (int p = 1; p <= 4; ++p) view->OnTimer(view->PaneTimerId(p));
    view->repaint();
  }
  if (view->Chart(1)->Data().PointCount() != kTicksPerDay) state.SkipWithError("the window did not hold a day");
  state.counters["points_per_series"] = view->Chart(1)->Data().PointCount();
  state.counters["series"] = 40;
  view.reset();
  m_ORVA_Memory[0].Clear();
  Devices().Reset();
  Frame().Reset();
}
BENCHMARK(BM_TrendViewTickFullDay)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
