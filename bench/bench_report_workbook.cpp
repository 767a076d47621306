// The calibration report's workbook work.
//
// BM_ReportCellsIntoPaddedSheet: a report's cells (7 columns x 162 rows, as
// the calibration bench writes them) into a workbook whose sheet is padded
// with elements that are not rows, before the sheet data or inside it
// between the rows. The cost must follow the cells written, not the padding.
//
// BM_CalibrationReport: the whole report (copy, open, header and 162 rows,
// save) from, in one run: the program's own template; the worst template
// within the report's bounds (both sheets at the most rows, cells, nodes and
// bytes a template of the report may hold, the workbook's parts read at
// open at the most nodes and bytes); and a 53 KB template whose second sheet
// unpacks to 5,417,642 empty rows (refused). Each reports its peak memory
// growth over the run before it (peak_MB, from the kernel's peak resident
// set, reset before each report). Goal: the worst template within the
// bounds under 1 s and 100 MB.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <zip.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "commissioning/calibration_report_model.h"
#include "platform/xlsx_workbook.h"
#include "tests/support/zip_pack.h"

namespace {

using namespace kdw::commissioning;

std::filesystem::path Temp(const char* name) { return std::filesystem::temp_directory_path() / name; }

std::string PaddedWorkbook(bool insideSheetData, int padding) {
  std::string junk;
  for (int i = 0; i < padding; ++i) junk += "<x/>";
  std::string sheet = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  sheet += insideSheetData ? "<sheetData>" + junk + "<row r=\"200\"/></sheetData>" : junk + "<sheetData/>";
  sheet += "</worksheet>";
  const std::string path = Temp("kdw-bench-report.xlsx").string();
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

// The program's own template.
std::string OwnTemplate() { return std::string(KDW_SOURCE_DIR) + "/res/orva 시험성적서.xlsx"; }

std::string ReadPart(zip_t* z, const char* name) {
  zip_stat_t st;
  zip_file_t* f = zip_stat(z, name, 0, &st) == 0 ? zip_fopen(z, name, 0) : nullptr;
  if (!f) return {};
  std::string data(size_t(st.size), '\0');
  if (zip_fread(f, data.data(), st.size) != zip_int64_t(st.size)) data.clear();
  zip_fclose(f);
  return data;
}

// A copy of the program's template at `path` with the given parts replaced
// (deflated, as a spreadsheet program packs them).
bool MakeTemplate(const std::string& path, const std::vector<std::pair<std::string, std::string>>& parts) {
  std::filesystem::copy_file(OwnTemplate(), path, std::filesystem::copy_options::overwrite_existing);
  int code = 0;
  zip_t* z = zip_open(path.c_str(), 0, &code);
  if (!z) return false;
  for (const auto& [name, data] : parts) {
    void* copy = std::malloc(data.size());
    std::copy(data.begin(), data.end(), static_cast<char*>(copy));
    zip_source_t* src = zip_source_buffer(z, copy, data.size(), 1);
    const zip_int64_t index = zip_name_locate(z, name.c_str(), 0);
    if (!src || index < 0 || zip_file_replace(z, zip_uint64_t(index), src, 0) != 0) {
      zip_discard(z);
      return false;
    }
    zip_set_file_compression(z, zip_uint64_t(index), ZIP_CM_DEFLATE, 9);
  }
  return zip_close(z) == 0;
}

// `xml` with everything the bounds leave spent before `closing`: empty
// elements up to the node bound (`nodes` counted so far), then one text up
// to the byte bound.
std::string FillToTheBounds(std::string xml, long long nodes, const std::string& closing) {
  std::string padding;
  for (; nodes + 2 < kReportTemplateMaxNodes; ++nodes) padding += "<x/>";
  xml += padding + "<x>";
  const std::string end = "</x>" + closing;
  xml += std::string(size_t(kReportTemplatePartMaxBytes) - xml.size() - end.size(), 'y');
  return xml + end;
}

// A worksheet at every bound: the most rows, each with its share of the most
// cells (styled, with a value), then the rest of the nodes and bytes.
std::string WorstSheet() {
  std::string xml = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  long long nodes = 3;
  const int perRow = int(kReportTemplateMaxCells / kReportTemplateMaxRows);
  for (int r = 1; r <= kReportTemplateMaxRows; ++r) {
    const std::string row = std::to_string(r);
    xml += "<row r=\"" + row + "\">";
    nodes += 2;
    for (int c = 1; c <= perRow; ++c) {
      xml += "<c r=\"" + kdw::CellName(c, r) + "\" s=\"1\"><v>" + row + "</v></c>";
      nodes += 5;
    }
    xml += "</row>";
  }
  return FillToTheBounds(xml + "</sheetData>", nodes, "</worksheet>");
}

// The part's XML with the rest of the bounds spent before its last end tag.
std::string WorstOf(const std::string& xml, long long nodesSoFar) {
  const size_t end = xml.rfind("</");
  return FillToTheBounds(xml.substr(0, end), nodesSoFar, xml.substr(end));
}

// Peak resident memory growth, the kernel's peak reset first.
class PeakMemory {
 public:
  PeakMemory() {
    // Memory freed by the runs before goes back first, so that what the
    // report takes shows as growth.
    malloc_trim(0);
    std::ofstream("/proc/self/clear_refs") << "5";
    start_ = Status("VmRSS:");
  }
  double GrowthMb() const { return double(Status("VmHWM:") - start_) / 1024.0; }

 private:
  static long Status(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
      if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return 0;
  }
  long start_ = 0;
};

void BM_CalibrationReport(benchmark::State& state) {
  const std::string templateFile = Temp("kdw-bench-template.xlsx").string();
  const std::string report = Temp("kdw-bench-report-out.xlsx").string();
  const int kind = int(state.range(0));
  bool made = true;
  if (kind == 0) {
    std::filesystem::copy_file(OwnTemplate(), templateFile, std::filesystem::copy_options::overwrite_existing);
  } else if (kind == 1) {
    int code = 0;
    zip_t* z = zip_open(OwnTemplate().c_str(), ZIP_RDONLY, &code);
    const std::string workbook = z ? ReadPart(z, "xl/workbook.xml") : std::string();
    const std::string rels = z ? ReadPart(z, "xl/_rels/workbook.xml.rels") : std::string();
    if (z) zip_discard(z);
    const std::string sheet = WorstSheet();
    // (The node counts so far are a few dozen; a bound a few dozen short is
    // as bad.)
    made = !workbook.empty() && MakeTemplate(templateFile, {{"xl/worksheets/sheet1.xml", sheet},
                                                            {"xl/worksheets/sheet2.xml", sheet},
                                                            {"xl/workbook.xml", WorstOf(workbook, 64)},
                                                            {"xl/_rels/workbook.xml.rels", WorstOf(rels, 64)}});
  } else {
    int code = 0;
    zip_t* z = zip_open(OwnTemplate().c_str(), ZIP_RDONLY, &code);
    std::string sheet = z ? ReadPart(z, "xl/worksheets/sheet2.xml") : std::string();
    if (z) zip_discard(z);
    const size_t from = sheet.find("<sheetData>") + 11, to = sheet.find("</sheetData>");
    std::string rows;
    rows.reserve(5417642 * 6);
    for (int i = 0; i < 5417642; ++i) rows += "<row/>";
    made = to != std::string::npos && MakeTemplate(templateFile, {{"xl/worksheets/sheet2.xml",
                                                                   sheet.substr(0, from) + rows + sheet.substr(to)}});
  }
  if (!made) state.SkipWithError("the template could not be made");
  state.counters["template_KB"] = double(std::filesystem::file_size(templateFile)) / 1024.0;

  ReportJob job;
  job.model = BenchModel::k7460;
  job.rows = 162;
  job.date = "2024.06.17";
  job.values.model = "orva7460";
  job.values.mac = "10203040";
  job.values.serial = "1A2B3C4D";
  job.values.tester = kDefaultTester;
  job.values.templateFile = templateFile;
  job.values.newFile = report;
  job.rowTexts = [](int gridRow) {
    return std::array<std::string, 7>{"#" + std::to_string(gridRow) + " Feeder", "220.00", "5.000", "1100",
                                      "-12", "1100", "0.05"};
  };
  double peak = 0;
  for (auto _ : state) {
    PeakMemory memory;
    std::string error;
    const ReportOutcome outcome = WriteCalibrationReport(job, &error);
    peak = std::max(peak, memory.GrowthMb());
    if ((outcome == ReportOutcome::Written) != (kind != 2)) state.SkipWithError(error.c_str());
  }
  state.counters["peak_MB"] = peak;
  std::filesystem::remove(templateFile);
  std::filesystem::remove(report);
}
BENCHMARK(BM_CalibrationReport)
    ->ArgName("own0_worst1_repro2")
    ->DenseRange(0, 2)
    ->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
