// Writing a report's cells (7 columns x 162 rows, as the calibration bench
// does) into a workbook whose sheet is padded with elements that are not
// rows: elements before the sheet data, or inside it between the rows. The
// cost must follow the cells written, not the padding, since the REPORT
// button runs on the window's thread.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "platform/xlsx_workbook.h"
#include "tests/support/zip_pack.h"

namespace {

std::string PaddedWorkbook(bool insideSheetData, int padding) {
  std::string junk;
  for (int i = 0; i < padding; ++i) junk += "<x/>";
  std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  sheet += insideSheetData ? "<sheetData>" + junk + "<row r=\"200\"/></sheetData>" : junk + "<sheetData/>";
  sheet += "</worksheet>";
  const std::string path = (std::filesystem::temp_directory_path() / "kdw-bench-report.xlsx").string();
  std::ofstream(path, std::ios::binary | std::ios::trunc)
      << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({sheet}));
  return path;
}

void BM_ReportCellsIntoPaddedSheet(benchmark::State& state) {
  const std::string path = PaddedWorkbook(state.range(0) != 0, int(state.range(1)));
  for (auto _ : state) {
    auto book = kdw::XlsxWorkbook::Open(path);
    if (!book) state.SkipWithError("the workbook does not open");
    for (int r = 8; r < 170 && book; ++r)
      for (int c = 1; c <= 7; ++c) benchmark::DoNotOptimize(book->SetText(1, kdw::CellName(c, r), "x"));
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_ReportCellsIntoPaddedSheet)
    ->ArgsProduct({{0, 1}, {1000, 1000000}})
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
