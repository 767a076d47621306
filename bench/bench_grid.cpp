// Grid refresh as a Status All page does it every second: a 100-row by
// 60-column grid with text in every cell gets every cell's text changed and
// is repainted. Reported: time per full refresh (text changes + paint).
// A refresh must never lay the grid out again; the run fails if it does.
#include "controls/grid/GridCtrl.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <memory>

namespace {

constexpr int kRows = 100;
constexpr int kCols = 60;

std::unique_ptr<CGridCtrl> MakeStatusGrid(int w, int h) {
  auto g = std::make_unique<CGridCtrl>();
  g->resize(w, h);
  g->SetGridBackColour(kdw::RGB(255, 255, 255));
  g->SetRowCount(kRows);
  g->SetColumnCount(kCols);
  g->SetFixedRowCount(1);
  g->SetFixedColumnCount(1);
  for (int c = 0; c < kCols; ++c) g->SetItemText(0, c, QString("Col %1").arg(c));
  for (int r = 1; r < kRows; ++r) {
    g->SetItemText(r, 0, QString("%1 Feeder").arg(r));
    for (int c = 1; c < kCols; ++c) g->SetItemText(r, c, "-88888.88");
  }
  g->AutoSize();
  g->show();
  QApplication::processEvents();
  return g;
}

void Refresh(CGridCtrl& g, int tick) {
  for (int r = 1; r < kRows; ++r)
    for (int c = 1; c < kCols; ++c)
      g.SetItemText(r, c, QString::asprintf("%.2f", (r * 131 + c * 17 + tick) / 100.0));
}

// The whole grid visible at once: all 6,000 cells painted each refresh.
void BM_FullRefreshAllCellsVisible(benchmark::State& state) {
  auto g = MakeStatusGrid(200, 200);
  const int w = g->GetVirtualWidth() + 2 * g->frameWidth();
  const int h = g->GetVirtualHeight() + 2 * g->frameWidth();
  g->resize(w, h);
  QApplication::processEvents();
  QImage target(g->viewport()->size(), QImage::Format_RGB32);
  const int layouts = g->GetScrollBarUpdateCount();
  int tick = 0;
  QPainter p(&target);
  for (auto _ : state) {
    Refresh(*g, ++tick);
    g->DrawGrid(&p, target.rect());
  }
  if (g->GetScrollBarUpdateCount() != layouts) state.SkipWithError("a text change laid the grid out");
  state.counters["cells"] = kRows * kCols;
  state.counters["width"] = target.width();
  state.counters["height"] = target.height();
}
BENCHMARK(BM_FullRefreshAllCellsVisible)->Unit(benchmark::kMillisecond);

// A page window of a given size: the texts change everywhere, the window
// repaints what it shows (through the widget's own paint path).
void BM_FullRefreshInWindow(benchmark::State& state) {
  auto g = MakeStatusGrid(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
  const int layouts = g->GetScrollBarUpdateCount();
  int tick = 0;
  for (auto _ : state) {
    Refresh(*g, ++tick);
    g->InvalidateGrid();
    g->viewport()->repaint();
  }
  if (g->GetScrollBarUpdateCount() != layouts) state.SkipWithError("a text change laid the grid out");
}
BENCHMARK(BM_FullRefreshInWindow)->Args({700, 550})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

// Only the text changes, without painting.
void BM_TextChangesOnly(benchmark::State& state) {
  auto g = MakeStatusGrid(700, 550);
  int tick = 0;
  for (auto _ : state) Refresh(*g, ++tick);
}
BENCHMARK(BM_TextChangesOnly)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
