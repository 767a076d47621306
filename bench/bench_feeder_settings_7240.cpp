// A full redraw of the 7240 feeder settings page: the INPUT row and all 99
// feeder rows (101 x 17 cells) from the register image, every combo cell set
// up again, the locks of the wiring and alarm rules and the greyed rows
// beyond the feeder count, then the shown grid repaints, in a 700 x 550 child.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <memory>

#include "app/document.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"

namespace {

using namespace kdw::meter_settings;

// Blocks that use every list and rule: all wiring codes, CT types, turns and
// alarm settings, and a feeder count that greys part of the rows.
void FillBlocks(RegisterImage& image, int tick) {
  image.Set(10001, uint16_t(50 + tick % 40));
  image.Set32(10090, uint32_t(8000 + tick));
  image.Set(10092, uint16_t(tick % 2));
  for (int k = 0; k < kFeeders7240; ++k) {
    const int base = FeederSettingsRegister7240(k);
    image.Set(base + 0, uint16_t((k + tick) % 12));
    image.Set(base + 1, uint16_t(100 + k + tick));
    for (int i = 0; i < 3; ++i) image.Set(base + 2 + i, uint16_t(3 * k + i));
    image.Set(base + 5, uint16_t(5 + k));
    image.Set32(base + 6, uint32_t(8000 + k));
    image.Set(base + 8, uint16_t(k % 10)), image.Set(base + 9, uint16_t(k / 10));
    image.Set(base + 10, uint16_t((k + tick) % 2));
    image.Set(base + 11, uint16_t(k % 4));
    image.Set(base + 12, uint16_t(k % 10 + 1));
    image.Set(base + 13, uint16_t((k + tick) % 4));
    image.Set32(base + 14, uint32_t(k % 3));
    image.Set(base + 28, uint16_t(k)), image.Set(base + 29, uint16_t(k + 1));
  }
}

void BM_FeederSettings7240Redraw(benchmark::State& state) {
  Frame().SelectedDevice = 0;
  Devices().Rows[0].DeviceType = 3;
  FillBlocks(m_ORVA_Memory[0], 0);
  auto sheet = std::make_unique<CDlgSettingORVA7240_Sheet>();
  sheet->Create(std::make_shared<CORVA_DedodudDoc>(), CDlgSettingORVA7240_Sheet::kViewType);
  sheet->resize(700, 550);
  sheet->Tabs()->setCurrentIndex(1);
  sheet->show();
  QApplication::processEvents();
  CDlgSettingORVA7240_Sheet_Feeder* page = sheet->FeederPage();
  CGridCtrl* grid = page->Grid();
  const int layouts = grid->GetScrollBarUpdateCount();
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillBlocks(m_ORVA_Memory[0], ++tick);
    SetReplyFlag(0, kFeederReplyTag7240, 3);
    state.ResumeTiming();
    page->OnTimer(CDlgSettingORVA7240_Sheet_Feeder::kRedrawTimerId);
    grid->viewport()->repaint();
  }
  if (GetReplyFlag(0, kFeederReplyTag7240) != 0) state.SkipWithError("the page did not redraw");
  if (grid->GetScrollBarUpdateCount() != layouts) state.SkipWithError("a redraw laid the grid out");
  if (grid->GetRowCount() != 101 || grid->GetColumnCount() != 17) state.SkipWithError("not 101 x 17");
  if (!dynamic_cast<CGridCellCombo*>(grid->GetCell(100, kCol7240Wire))) state.SkipWithError("no wiring combo");
}
BENCHMARK(BM_FeederSettings7240Redraw)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
