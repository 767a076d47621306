#include "commissioning/calibration_report_model.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/atomic_file_writer.h"
#include "platform/file_copy.h"
#include "platform/xlsx_workbook.h"

namespace kdw::commissioning {

namespace {

std::string Format(const char* format, auto... args) {
  char buffer[64];
  const int n = std::snprintf(buffer, sizeof buffer, format, args...);
  return std::string(buffer, size_t(std::clamp(n, 0, int(sizeof buffer) - 1)));
}

bool IsPlainDecimal(std::string_view text) {
  size_t i = 0;
  if (i < text.size() && text[i] == '-') ++i;
  const size_t digits = i;
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
  if (i == digits) return false;
  if (i < text.size() && text[i] == '.') {
    const size_t fraction = ++i;
    while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
    if (i == fraction) return false;
  }
  return i == text.size();
}

// A failure text without the given file's name in front.
std::string ReasonOf(const std::string& text, const std::string& draft) {
  const std::string prefix = draft + ": ";
  return text.compare(0, prefix.size(), prefix) == 0 ? text.substr(prefix.size()) : text;
}

bool Put(XlsxWorkbook& book, int sheet, const std::string& cell, const ReportCell& value) {
  switch (value.kind) {
    case ReportCell::Kind::Text: return book.SetText(sheet, cell, value.text);
    case ReportCell::Kind::Number: return book.SetNumber(sheet, cell, value.number);
    case ReportCell::Kind::Empty: break;
  }
  return book.ClearValue(sheet, cell);
}

}  // namespace

std::string FormatMacNumber(uint16_t high, uint16_t low) {
  return Format("%02d%02d%02d%02d", high >> 8, high & 0xFF, low >> 8, low & 0xFF);
}

std::string FormatReportDate(const LocalTime& t) { return Format("%4d.%02d.%02d", t.year, t.month, t.day); }

std::string ReportTemplatePath(const std::string& folder) { return folder + "/" + kReportTemplateName; }

std::string ReportNewFilePath(BenchModel model, const std::string& folder, const std::string& mac,
                              const std::string& serial) {
  return model == BenchModel::k7240 ? folder + "/" + mac + ".xlsx" : folder + "/" + mac + "_" + serial + ".xlsx";
}

ReportValues ReportDefaults7240(const uint16_t (&cache7240)[90], const std::string& folder) {
  ReportValues v;
  v.mac = FormatMacNumber(cache7240[19], cache7240[20]);
  v.tester = kDefaultTester;
  v.checker = kDefaultChecker;
  v.model = "orva7240";
  v.templateFile = ReportTemplatePath(folder);
  v.newFile = ReportNewFilePath(BenchModel::k7240, folder, v.mac, v.serial);
  return v;
}

ReportValues ReportDefaults7460(const uint16_t (&cache)[120], const std::string& folder) {
  ReportValues v;
  v.mac = FormatMacNumber(cache[25], cache[26]);
  // Host form: the first word of a 32-bit field holds its low half.
  const uint32_t serial = uint32_t(cache[64]) | uint32_t(cache[65]) << 16;
  v.serial = Format("%08X", unsigned(serial));
  v.tester = kDefaultTester;
  v.checker = kDefaultChecker;
  v.model = "orva7460";
  v.templateFile = ReportTemplatePath(folder);
  v.newFile = ReportNewFilePath(BenchModel::k7460, folder, v.mac, v.serial);
  return v;
}

int ReportRowCount7240(uint16_t modelCode) {
  switch (modelCode) {
    case 0: return 3;
    case 1: return 21;
    case 2: return 39;
    case 3: return 102;
    default: return 21;
  }
}

int ReportRowCount7460(uint16_t feederCountSetting) {
  return 3 * std::min<int>(feederCountSetting, kReportMaxFeeders7460);
}

int ReportSheetRow(BenchModel model, int dataRow) {
  int shift = dataRow >= 37 ? 1 : 0;
  if (model == BenchModel::k7240 && dataRow >= 79) shift = 2;
  return 7 + dataRow + shift;
}

ReportCell ReportCellFor(int column, std::string_view text) {
  ReportCell cell;
  if (text.empty()) return cell;
  if (column > 0 && IsPlainDecimal(text)) {
    double value = 0;
    const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
    if (r.ec == std::errc() && r.ptr == text.data() + text.size()) {
      cell.kind = ReportCell::Kind::Number;
      cell.number = value;
      return cell;
    }
  }
  cell.kind = ReportCell::Kind::Text;
  cell.text = std::string(text);
  return cell;
}

namespace {

ReportOutcome WriteReport(const ReportJob& job, std::string* error) {
  const ReportValues& v = job.values;
  // The report's own name is refused where the draft could not take its
  // place (a folder) or would replace the template, before anything is
  // written.
  if (const std::string refusal = CopyTargetRefusal(v.templateFile, v.newFile); !refusal.empty()) {
    if (error) *error = refusal;
    return ReportOutcome::CopyFailed;
  }
  // The workbook is made in a file beside the report that takes the
  // report's name only once it is whole, so a template that is refused (or
  // a write that fails) never touches an earlier report of the same name.
  // The file is removed unless it took the name.
  AtomicFileWriter draft(v.newFile);
  // Every failure says which file and why, and that an earlier report is
  // kept.
  auto failed = [&](ReportOutcome outcome, const std::string& text) {
    if (error) {
      *error = text;
      if (draft.ReplacesAFile() && !draft.PartlyOverwritten()) *error += "\nThe report that was there is kept as it was.";
    }
    return outcome;
  };
  if (!draft.ok()) return failed(ReportOutcome::CopyFailed, draft.error());
  const std::string draftPath = draft.TemporaryPath();
  std::string copyError;
  if (!CopyFileInto(v.templateFile, draft, &copyError, kReportTemplateMaxBytes)) {
    // The template could not be read (its own name in the text), or the
    // report could not take the bytes (the report's).
    return failed(ReportOutcome::CopyFailed, draft.ok() ? copyError : draft.error());
  }
  if (!draft.HandOver()) return failed(ReportOutcome::CopyFailed, draft.error());

  XlsxLimits limits;
  limits.maxRows = kReportTemplateMaxRows;
  limits.maxCells = kReportTemplateMaxCells;
  limits.maxNodes = kReportTemplateMaxNodes;
  limits.maxPartBytes = size_t(kReportTemplatePartMaxBytes);
  limits.holder = "a template of this report";
  std::string bookError;
  std::unique_ptr<XlsxWorkbook> book = XlsxWorkbook::Open(draftPath, &bookError, limits);
  if (!book) return failed(ReportOutcome::OpenFailed, v.templateFile + ": " + ReasonOf(bookError, draftPath));
  if (book->SheetCount() < 2)
    return failed(ReportOutcome::OpenFailed, v.templateFile + ": the workbook has fewer than two sheets");
  // Both sheets are read (and a sheet beyond the bounds refused) before a
  // cell is written.
  for (int sheet : {1, 2})
    if (!book->ReadSheet(sheet)) return failed(ReportOutcome::OpenFailed, v.templateFile + ": " + book->LastError());

  struct Header {
    int sheet;
    const char* cell;
    const std::string* text;
  };
  const bool is7240 = job.model == BenchModel::k7240;
  std::vector<Header> headers;
  if (is7240) {
    headers = {{1, "D10", &job.date}, {1, "D9", &v.model}, {2, "B1", &v.model},
               {2, "B2", &job.date},  {2, "B3", &v.mac},   {2, "F2", &v.tester}};
  } else {
    headers = {{1, "D10", &job.date}, {1, "K9", &v.serial}, {1, "K8", &v.tester}, {1, "D9", &v.model},
               {2, "B1", &v.model},   {2, "B2", &job.date}, {2, "B3", &v.mac},    {2, "B4", &v.serial},
               {2, "F2", &v.tester}};
  }
  bool ok = true;
  std::string reason;  // the first cell write's failure, when the workbook said why
  auto note = [&](bool written) {
    if (!written && reason.empty()) reason = book->LastError();
    ok = written && ok;
  };
  for (const Header& h : headers) note(book->SetText(h.sheet, h.cell, *h.text));

  for (int i = 0; i < job.rows; ++i) {
    const std::array<std::string, 7> texts = job.rowTexts ? job.rowTexts(i + 1) : std::array<std::string, 7>{};
    const int row = ReportSheetRow(job.model, i);
    for (int c = 0; c < 7; ++c) note(Put(*book, 2, CellName(c + 1, row), ReportCellFor(c, texts[size_t(c)])));
  }
  if (!ok) {
    return failed(ReportOutcome::OpenFailed,
                  v.templateFile + ": a cell could not be written" + (reason.empty() ? "" : " (" + reason + ")"));
  }
  // From here on a failure is the report's file that could not be written
  // (a full disk), not the template.
  if (!book->Save(&bookError)) return failed(ReportOutcome::CopyFailed, v.newFile + ": " + ReasonOf(bookError, draftPath));
  book.reset();
  if (!draft.Commit()) return failed(ReportOutcome::CopyFailed, draft.error());
  return ReportOutcome::Written;
}

}  // namespace

ReportOutcome WriteCalibrationReport(const ReportJob& job, std::string* error) {
  // A template (or a grid) that makes memory run out refuses the report; the
  // button that asked for it goes on working.
  try {
    return WriteReport(job, error);
  } catch (const std::exception& e) {
    if (error) *error = job.values.newFile + ": the report could not be written (" + e.what() + ")";
    return ReportOutcome::OpenFailed;
  }
}

}  // namespace kdw::commissioning
