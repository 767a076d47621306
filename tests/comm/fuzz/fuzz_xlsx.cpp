// The report workbook layer over a file made from the fuzz input: its raw
// bytes, or a well-formed zip whose worksheet XML comes from the input. It
// opens, writes a few cells and saves. Nothing may crash, throw or allocate
// what a zip directory claims; a saved workbook holds each written text
// exactly in the cells asked for, rows and cells in ascending order.
#include <fuzzer/FuzzedDataProvider.h>
#include <zip.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include <pugixml.hpp>

#include "platform/xlsx_workbook.h"
#include "tests/comm/fuzz/fuzz_file.h"
#include "tests/support/zip_pack.h"

namespace {

constexpr const char* kMark = "\xE2\x98\x85written";   // a text the input does not hold by chance

std::string LocalName(const char* name) {
  const std::string n(name);
  const size_t colon = n.find(':');
  return colon == std::string::npos ? n : n.substr(colon + 1);
}

// The whole text of a cell's inline string.
std::string InlineText(pugi::xml_node cell) {
  std::string text;
  for (pugi::xml_node is : cell.children())
    if (LocalName(is.name()) == "is")
      for (pugi::xml_node t : is.children()) text += t.text().get();
  return text;
}

// Reads a part of a saved workbook; empty when it is not there.
std::string SavedPart(zip_t* z, const char* name) {
  zip_stat_t st;
  zip_file_t* f = zip_stat(z, name, 0, &st) == 0 ? zip_fopen(z, name, 0) : nullptr;
  if (!f) return {};
  std::string xml(size_t(st.size), '\0');
  if (zip_fread(f, xml.data(), st.size) != zip_int64_t(st.size)) std::abort();
  zip_fclose(f);
  return xml;
}

// Checks the worksheets of the saved workbook (sheet 1 may be either part):
// each asked cell holds the mark exactly once, no other cell does, and rows
// and cells ascend.
void CheckSaved(const std::string& path, const std::vector<std::string>& asked) {
  int error = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &error);
  if (!z) std::abort();
  int marks = 0;
  std::vector<std::string> found;
  for (const char* part : {"xl/worksheets/sheet1.xml", "xl/worksheets/sheet2.xml"}) {
    const std::string xml = SavedPart(z, part);
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) continue;   // a part no write reached
    long long previousRow = 0;
    for (pugi::xml_node data : doc.document_element().children()) {
      if (LocalName(data.name()) != "sheetData") continue;
      for (pugi::xml_node row : data.children()) {
        if (LocalName(row.name()) != "row") continue;
        const long long r = row.attribute("r").as_llong();
        if (r <= previousRow) std::abort();
        previousRow = r;
        int previousColumn = 0;
        for (pugi::xml_node c : row.children()) {
          if (LocalName(c.name()) != "c") continue;
          int column = 0, cr = 0;
          if (r <= 1048576) {
            if (!kdw::ParseCellName(c.attribute("r").value(), column, cr) || cr != r || column <= previousColumn)
              std::abort();
            previousColumn = column;
          }
          if (InlineText(c) == kMark) {
            ++marks;
            found.push_back(c.attribute("r").value());
          }
        }
      }
    }
  }
  zip_discard(z);
  for (const std::string& cell : asked) {
    int n = 0;
    for (const std::string& name : found) n += name == cell;
    if (n != 1) std::abort();
  }
  if (marks != int(asked.size())) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string path = kdw::fuzz::ScratchDir() + "/book.xlsx";
  static const char* const kCells[] = {"A1", "B3", "C3", "D10", "AA7", "XFD1048576", "B1048576", "K9"};
  std::vector<std::string> asked;
  const int writes = in.ConsumeIntegralInRange<int>(0, 4);
  for (int i = 0; i < writes; ++i) {
    const std::string cell = in.PickValueInArray(kCells);
    bool seen = false;
    for (const std::string& a : asked) seen = seen || a == cell;
    if (!seen) asked.push_back(cell);
  }
  const bool packed = in.ConsumeBool();
  std::string bytes;
  if (packed) {
    // One part of a small workbook comes from the input: mostly the sheet,
    // else the workbook, its relationships, the package's or the types.
    const int fuzzedPart = in.ConsumeIntegralInRange<int>(0, 7);
    const std::string xml = in.ConsumeRemainingBytesAsString();
    const std::string sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>"
        "<row r=\"3\"><c r=\"B3\" t=\"inlineStr\"><is><t>kept</t></is></c></row></sheetData></worksheet>";
    std::vector<kdw::test::ZipPart> parts = kdw::test::MinimalWorkbookParts({sheet, sheet});
    static const char* const kParts[] = {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml",
                                         "xl/_rels/workbook.xml.rels"};
    for (auto& p : parts) {
      if (fuzzedPart < 4 ? p.name == kParts[fuzzedPart] : p.name == "xl/worksheets/sheet1.xml") p.data = xml;
    }
    bytes = kdw::test::PackZip(parts);
  } else {
    bytes = in.ConsumeRemainingBytesAsString();
  }
  kdw::fuzz::WriteWholeFile(path, bytes.data(), bytes.size());
  // The mark may stand in the input already (the packed parts are stored
  // as they are); then the saved marks are not counted.
  int marksBefore = 0;
  for (size_t at = bytes.find(kMark); at != std::string::npos; at = bytes.find(kMark, at + 1)) ++marksBefore;

  std::string error;
  auto book = kdw::XlsxWorkbook::Open(path, &error);
  if (!book) {
    if (error.empty()) std::abort();
    return 0;
  }
  // The cells are good names on an existing sheet: a refusal comes with the
  // workbook's reason.
  bool written = true;
  for (const std::string& cell : asked) {
    if (book->SetText(1, cell, kMark)) continue;
    if (book->LastError().empty()) std::abort();
    written = false;
  }
  book->SetNumber(2, "C7", 1.5);   // a cell never asked for: sheet 2 may share sheet 1's part
  const bool saved = book->Save(&error);
  if (!saved && error.empty()) std::abort();
  if (packed && saved && written && !asked.empty() && marksBefore == 0) CheckSaved(path, asked);
  return 0;
}
