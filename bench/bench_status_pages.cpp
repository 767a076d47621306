// One second's work of an open 7240 Status All sheet: every page (seven, in
// the Simple view mode) refreshes its 99 feeder rows and its input row from
// the register image, and the shown page repaints, in a 700 x 550 child.
// The register image changes between refreshes, as the worker's polls do.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <memory>

#include "app/document.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "views/meter_status/dlg_status_all_orva7240_pages.h"
#include "views/meter_status/dlg_status_all_orva7240_sheet.h"

namespace {

void Poll(RegisterImage& image, int tick) {
  for (int reg = 120; reg < 10000 + 120 + 40 * 99; ++reg) image.Set(reg, uint16_t(reg * 31 + tick));
  for (int reg = 15140; reg < 15215 + 44 * 99; ++reg) image.Set(reg, uint16_t(reg * 7 + tick));
}

void BM_StatusAll7240SheetRefresh(benchmark::State& state) {
  Frame().SelectedDevice = 0;
  Devices().Rows[0].DeviceType = 3;
  Devices().Rows[0].ViewMode = 1;
  auto sheet = std::make_unique<CDlgStatusAllORVA7240_Sheet>();
  sheet->Create(std::make_shared<CORVA_DedodudDoc>(), 25);
  sheet->resize(700, 550);
  sheet->show();
  QApplication::processEvents();
  const int layouts = sheet->Pages()[0]->FeederGrid()->GetScrollBarUpdateCount();
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Poll(m_ORVA_Memory[0], ++tick);
    state.ResumeTiming();
    for (CDlgStatusAllORVA7240_Page* page : sheet->Pages()) page->OnTimer(page->TimerId());
    CDlgStatusAllORVA7240_Page* shown = sheet->Pages()[0];
    shown->SystemGrid()->viewport()->repaint();
    shown->FeederGrid()->viewport()->repaint();
  }
  if (sheet->Pages()[0]->FeederGrid()->GetScrollBarUpdateCount() != layouts)
    state.SkipWithError("a refresh laid the grid out");
  state.counters["pages"] = double(sheet->Pages().size());
}
BENCHMARK(BM_StatusAll7240SheetRefresh)->Unit(benchmark::kMillisecond);

// The texts alone: what the pages compute from the image, without widgets.
void BM_StatusAll7240RowTexts(benchmark::State& state) {
  using namespace kdw::meter_status;
  Poll(m_ORVA_Memory[0], 1);
  RowTexts row;
  for (auto _ : state) {
    for (Page7240 page : Pages7240(1)) {
      SystemRowTexts(page, ReadInput7240(m_ORVA_Memory[0]), row);
      for (int k = 0; k < kFeeders7240; ++k) FeederRowTexts(page, m_ORVA_Memory[0], k, row);
    }
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_StatusAll7240RowTexts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
