// A full redraw of the 7460 feeder settings page: all 54 feeder rows from the
// register image, every combo cell set up again (wiring, CT type, secondary,
// turns, wire length, demand alarm and the three channel cells over their
// "(used)" lists), then the shown grid repaints, in a 700 x 550 child.
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QTabWidget>

#include <memory>

#include "app/document.h"
#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "controls/grid/GridCtrl.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"

namespace {

using namespace kdw::meter_settings;

// Records that use every list: all wiring codes, CT types and alarms, and
// most channels taken.
void FillRecords(RegisterImage& image, int tick) {
  for (int f = 0; f < kFeederRecords; ++f) {
    const int base = FeederSettingsRegister(f);
    image.Set(base + kWordWiring, uint16_t((f + tick) % 12));
    image.Set(base + kWordPrimary, uint16_t(100 + f + tick));
    image.Set(base + kWordSecondary, uint16_t(f % 4));
    image.Set(base + kWordTurns, uint16_t(f % 10 + 1));
    for (int i = 0; i < 3; ++i) image.Set(base + kWordCt1 + i, uint16_t((3 * f + i + tick) % 55));
    image.Set(base + kWordStartingA, uint16_t(50 + f));
    image.Set32(base + kWordOcLevel, uint32_t(8000 + f));
    image.Set32(base + kWordTargetDemand, uint32_t(f * 10));
    image.Set(base + kWordDemandAlarm, uint16_t(f % 3));
    image.Set(base + kWordCtType, uint16_t((f + tick) % 4));
    image.Set(base + kWordWireLength, uint16_t(f % 3));
  }
}

void BM_FeederSettings7460Redraw(benchmark::State& state) {
  Frame().SelectedDevice = 0;
  Devices().Rows[0].DeviceType = 2;
  FillRecords(m_ORVA_Memory[0], 0);
  auto sheet = std::make_unique<CDlgSettingORVA7460_Sheet>();
  sheet->Create(std::make_shared<CORVA_DedodudDoc>(), CDlgSettingORVA7460_Sheet::kViewType);
  sheet->resize(700, 550);
  sheet->Tabs()->setCurrentIndex(1);
  sheet->show();
  QApplication::processEvents();
  CFeederSettingsPage* page = sheet->FeederPage();
  CGridCtrl* grid = page->Grid();
  const int layouts = grid->GetScrollBarUpdateCount();
  int tick = 0;
  for (auto _ : state) {
    state.PauseTiming();
    FillRecords(m_ORVA_Memory[0], ++tick);
    SetReplyFlag(0, 33, 3);
    state.ResumeTiming();
    page->OnTimer(CFeederSettingsPage::kRedrawTimerId);
    grid->viewport()->repaint();
  }
  if (GetReplyFlag(0, 33) != 0) state.SkipWithError("the page did not redraw");
  if (grid->GetScrollBarUpdateCount() != layouts) state.SkipWithError("a redraw laid the grid out");
  if (grid->GetRowCount() != 55) state.SkipWithError("not 54 feeder rows");
  if (!dynamic_cast<CGridCellCombo*>(grid->GetCell(54, kColCt3))) state.SkipWithError("no channel combo");
}
BENCHMARK(BM_FeederSettings7460Redraw)->Unit(benchmark::kMillisecond);

// The row views and channel lists alone, without widgets.
void BM_FeederSettings7460RowViews(benchmark::State& state) {
  FillRecords(m_ORVA_Memory[0], 1);
  const RegisterImage& image = m_ORVA_Memory[0];
  for (auto _ : state) {
    const ChannelUse used = UsedChannels(image, MeterModel::M7460);
    for (int f = 0; f < 54; ++f) {
      const FeederRowView v = ViewFeederRow(MeterModel::M7460, f, ReadFeederRecord(image, f), 0);
      benchmark::DoNotOptimize(v);
      for (int i = 0; i < 3; ++i)
        benchmark::DoNotOptimize(MarkedChannelList(used, MeterModel::M7460, v.code[size_t(kColCt1 + i)]));
    }
  }
}
BENCHMARK(BM_FeederSettings7460RowViews)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
