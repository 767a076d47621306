// One second's work of an open 7460 Status All sheet: every page (seven)
// refreshes from the register image, all 54 feeder rows of the feeder pages
// and the Min Max block, and the shown page repaints, in a 700 x 550 child.
// The register image changes between refreshes, as the worker's polls do.
#include <benchmark/benchmark.h>

#include <QApplication>

#include <memory>

#include "app/document.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "views/meter_status/dlg_status_all_orva7460_sheet.h"
#include "views/meter_status/dlg_status_all_orva74xx_pages.h"

namespace {

void Poll(RegisterImage& image, int tick) {
  for (int reg = 0; reg < 64; ++reg) image.Set(reg, uint16_t(reg * 13 + tick));
  for (int reg = 2420; reg < 2420 + 64 * 54; ++reg) image.Set(reg, uint16_t(reg * 31 + tick));
  for (int reg = 5920; reg < 6000; ++reg) image.Set(reg, uint16_t(reg * 11 + tick));
  for (int reg = 8000; reg < 8000 + 18 * 54; ++reg) image.Set(reg, uint16_t(reg * 7 + tick));
}

void BM_StatusAll7460SheetRefresh(benchmark::State& state) {
  Frame().SelectedDevice = 0;
  Devices().Rows[0].DeviceType = 2;
  auto sheet = std::make_unique<CDlgStatusAllORVA7460_Sheet>();
  sheet->Create(std::make_shared<CORVA_DedodudDoc>(), CDlgStatusAllORVA7460_Sheet::kViewType);
  sheet->resize(700, 550);
  sheet->show();
  QApplication::processEvents();
  CDlgStatusAllORVA74xx_Page* shown = sheet->Pages()[0];
  const int layouts = shown->Grid()->GetScrollBarUpdateCount();
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    Poll(m_ORVA_Memory[0], ++tick);
    state.ResumeTiming();
    for (CDlgStatusAllORVA74xx_Page* page : sheet->Pages()) page->OnTimer(page->TimerId());
    shown->Grid()->viewport()->repaint();
  }
  if (shown->Grid()->GetScrollBarUpdateCount() != layouts) state.SkipWithError("a refresh laid the grid out");
  if (shown->Grid()->GetRowCount() != 55) state.SkipWithError("not 54 feeder rows");
  state.counters["pages"] = double(sheet->Pages().size());
}
BENCHMARK(BM_StatusAll7460SheetRefresh)->Unit(benchmark::kMillisecond);

// The texts alone: what the seven pages compute from the image, without widgets.
void BM_StatusAll7460RowTexts(benchmark::State& state) {
  using namespace kdw::meter_status;
  Poll(m_ORVA_Memory[0], 1);
  const RegisterImage& image = m_ORVA_Memory[0];
  RowTexts row;
  for (auto _ : state) {
    for (Page7460 page : Pages7460()) {
      const PageLayout7460& layout = Layout7460(MeterModel::M7460, page);
      if (page == Page7460::MinMax) {
        const MinMaxRecord r = DecodeMinMaxBlock(image);
        for (int k = 1; k < kMinMaxRows; ++k) MinMaxRowTexts(r, k, row);
        continue;
      }
      const FeederStateWords states = ReadFeederStateWords(image);
      for (int k = 0; k < layout.Feeders(); ++k) FeederRowTexts(layout, image, states, k, row);
    }
    benchmark::DoNotOptimize(row);
  }
}
BENCHMARK(BM_StatusAll7460RowTexts)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
