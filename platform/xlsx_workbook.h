#pragma once
// A small workbook layer over .xlsx files (a zip of XML parts): open a
// workbook, put texts and numbers into cells of its worksheets, save it.
//
// Everything the writes do not touch stays as it is: styles, shared strings,
// other sheets, drawings and every other part are copied byte for byte; a cell
// that is written keeps its style. Texts are written as inline strings, so the
// shared-string table is never rewritten. Rows and the cells within a row
// stay in ascending order, and the sheet's dimension grows to cover every
// written cell. Overwriting a formula drops the workbook's calculation chain,
// which would otherwise name a cell that no longer holds a formula.
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

namespace kdw {

// What a workbook may hold before the layer refuses it. The bounds are
// counted on the bytes as they come out of the zip, before anything is built
// from them: a small file whose part unpacks to millions of rows is refused
// after as many rows as the bound, whatever it claims. A caller that knows
// what its workbooks hold (a report's template) sets tighter bounds.
struct XlsxLimits {
  // Row and cell elements of one worksheet. Never more rows than the
  // format's 1,048,576, whatever is set here.
  long long maxRows = 1048576;
  long long maxCells = std::numeric_limits<long long>::max();
  // Elements, attributes and texts of any one part the layer reads.
  long long maxNodes = std::numeric_limits<long long>::max();
  // Bytes of any one part the layer reads, unpacked.
  size_t maxPartBytes = size_t(32) << 20;
  // Who holds no more, for the refusals: "..., more than <holder> holds".
  std::string holder = "a report workbook";
};

class XlsxWorkbook {
 public:
  ~XlsxWorkbook();
  XlsxWorkbook(const XlsxWorkbook&) = delete;
  XlsxWorkbook& operator=(const XlsxWorkbook&) = delete;

  // Opens the workbook at `path` for writing; null with `error` set when the
  // file is missing, is not a zip, or lacks a workbook part.
  //
  // No part is read beyond `limits` (by default 32 MB uncompressed),
  // whatever size the zip claims for it: a larger or damaged part is refused
  // with its reason, as is a part that declares a document type (no workbook
  // part does). Nothing escapes as an exception, running out of memory
  // included: Open returns null, a write or Save returns false (and closes
  // the workbook).
  static std::unique_ptr<XlsxWorkbook> Open(const std::string& path, std::string* error = nullptr,
                                            const XlsxLimits& limits = {});

  // Worksheets in tab order.
  int SheetCount() const;

  // Cell writes on sheet 1..SheetCount() (tab order) at a cell name such as
  // "B3" (letters then digits, column A..XFD, row 1..1048576, any case). Each
  // returns false, changing nothing, for a bad sheet number, a bad cell name
  // or a sheet part that cannot be read (LastError() tells why). A sheet is
  // read when it is first written.
  //
  // A sheet is refused, left as it is, when it holds more than the limits
  // allow, when its rows cannot be kept in order (a second sheetData), or
  // when its sheetData, rows or cells stand under another namespace (or
  // another prefix of it) than the worksheet: no reader would see what is
  // written there. The refusal names the sheet, its part and the reason.
  bool SetText(int sheet, std::string_view cell, std::string_view text);
  bool SetNumber(int sheet, std::string_view cell, double value);
  // Removes the cell's value (the cell keeps its style).
  bool ClearValue(int sheet, std::string_view cell);
  // Reads the sheet now, as its first write would; false, with LastError(),
  // when it is refused.
  bool ReadSheet(int sheet);
  // Why the last write failed, when it was the workbook's content; empty
  // otherwise.
  const std::string& LastError() const;

  // Writes the changes into the file (through a temporary file that then
  // replaces it). The workbook is closed afterwards, whatever the outcome.
  bool Save(std::string* error = nullptr);

 private:
  struct Impl;
  explicit XlsxWorkbook(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Splits a cell name into its 1-based column and row; false when it is not
// one.
bool ParseCellName(std::string_view cell, int& column, int& row);
std::string CellName(int column, int row);

}  // namespace kdw
