#pragma once
// The calibration test report, without widgets: the values its dialog starts
// with, the file names, where each header value and grid row goes in the
// workbook, and the writing of the workbook from a copy of the template.
//
// The workbook's first sheet carries the date (D10) and the model (D9), on
// the 7460 also the serial number (K9) and the tester (K8); the second sheet
// the model (B1), date (B2), MAC number (B3), on the 7460 the serial number
// (B4), the tester (F2), and from row 7 on one row of seven cells per grid
// row. Rows 44 and, on the 7240, 87 belong to the template and are skipped.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "commissioning/calibration_bench_model.h"
#include "platform/clock.h"

namespace kdw::commissioning {

// The template beside the reports, and the two failure messages.
inline constexpr const char* kReportTemplateName = "orva 시험성적서.xlsx";
inline constexpr const char* kReportCopyFailed = "파일을 복사하는데 실패 하였습니다.!";
inline constexpr const char* kReportOpenFailed = "파일을 엑셀에서 열기를 실패하였습니다 !";
// A real template holds a few hundred KB; a larger file is refused before it
// is copied (a disk image or a log picked by mistake would hold the window).
inline constexpr uint64_t kReportTemplateMaxBytes = 16u << 20;
// What a template of this report holds at most, counted as its parts are
// read and refused at the first that passes a bound, before any of it is
// built in memory (the 16 MB above count bytes on disk, which a zip packs a
// thousandfold). The report's own cells end at row 169 and column L; the
// template made by res/make_report_template.py has 169 rows and 1,192 cells
// on its larger sheet, and a few hundred kilobytes in its largest part. The
// bounds leave a template room to grow some twentyfold while keeping what
// the worst one costs well under a second and 100 MB.
inline constexpr long long kReportTemplateMaxRows = 4096;     // on one sheet
inline constexpr long long kReportTemplateMaxCells = 32768;   // on one sheet
inline constexpr long long kReportTemplateMaxNodes = 262144;  // elements, attributes and texts of one part
inline constexpr uint64_t kReportTemplatePartMaxBytes = 4u << 20;  // one part, unpacked

// The values the operator sees and may change before the report is written.
struct ReportValues {
  std::string mac;       // MAC number, the four address bytes as "%02d" each
  std::string serial;    // 7460 only: "%08X"
  std::string tester;
  std::string checker;   // asked for, written nowhere
  std::string model;     // "orva7240", "orva7460"
  std::string templateFile;
  std::string newFile;
};

// The two fixed names that pre-fill tester and checker.
inline constexpr const char* kDefaultTester = "김민수";
inline constexpr const char* kDefaultChecker = "이영희";

// "%02d%02d%02d%02d" of the high and low bytes of two words.
std::string FormatMacNumber(uint16_t high, uint16_t low);
// The local date as "%4d.%02d.%02d".
std::string FormatReportDate(const LocalTime& t);

// The pre-filled values from a device's settings caches: the 7240 takes the
// MAC number from words 19 and 20 of its 90-word block; the 7460 (and 7472)
// from words 25 and 26 of its 120-word host-form block, the serial number
// from the u32 at words 64-65. The file names are formed in `folder` from
// these values.
ReportValues ReportDefaults7240(const uint16_t (&cache7240)[90], const std::string& folder);
ReportValues ReportDefaults7460(const uint16_t (&cache)[120], const std::string& folder);
std::string ReportTemplatePath(const std::string& folder);
std::string ReportNewFilePath(BenchModel model, const std::string& folder, const std::string& mac,
                              const std::string& serial);

// How many grid rows the report writes: the 7240 by the model code in word 0
// of its block (0 gives 3, 1 gives 21, 2 gives 39, 3 gives 102, anything else
// 21); the 7460 three rows per feeder of the feeder-count setting (word 2),
// with the setting bounded by the meter's 54 feeders.
int ReportRowCount7240(uint16_t modelCode);
int ReportRowCount7460(uint16_t feederCountSetting);
inline constexpr int kReportMaxFeeders7460 = 54;

// The sheet row of data row i (from 0, grid row i + 1).
int ReportSheetRow(BenchModel model, int dataRow);

// A grid text as a workbook cell: the row label and any text that is not a
// plain decimal number stay texts; "220.00", "-12", "1100" become numbers (a
// spreadsheet takes them so when they are typed in); an empty text leaves the
// cell without a value.
struct ReportCell {
  enum class Kind { Empty, Text, Number } kind = Kind::Empty;
  std::string text;
  double number = 0;
};
ReportCell ReportCellFor(int column, std::string_view text);

// Everything one report needs.
using ReportRowTexts = std::function<std::array<std::string, 7>(int gridRow)>;
struct ReportJob {
  BenchModel model = BenchModel::k7240;
  ReportValues values;
  std::string date;
  int rows = 0;
  ReportRowTexts rowTexts;   // grid row (1..) -> its seven texts
};

enum class ReportOutcome {
  Written,
  CopyFailed,   // the template could not be read, or the new file could not be written
  OpenFailed,   // the template is not a workbook of two sheets whose cells take the values
};
// Copies the template to a file beside the new one, writes the header cells
// and rows, saves it and only then gives it the new file's name: a template
// that is refused, or a write that fails, leaves an earlier report of that
// name as it was (and no file behind). A template whose parts or sheets pass
// the bounds above is refused, naming the template and the sheet. `error`
// gets the file and the reason of a failure, and, when a report of that name
// was there, that it is kept.
//
// It touches nothing but the files and the job (whose rowTexts it calls), so
// it may run on any thread.
ReportOutcome WriteCalibrationReport(const ReportJob& job, std::string* error = nullptr);

}  // namespace kdw::commissioning
