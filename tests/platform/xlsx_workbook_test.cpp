// The workbook layer against the report template, each result read back with
// openpyxl and with a plain zip and XML reader: written cells hold their value
// and type and keep their style, rows and cells stay in order, and everything
// else of the workbook is unchanged.
#include <zip.h>

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <set>

#include <cmath>
#include <filesystem>
#include <fstream>

#include "platform/file_copy.h"
#include "platform/xlsx_workbook.h"
#include "tests/support/temp_dir.h"
#include "tests/support/xlsx_reader.h"
#include "tests/support/zip_pack.h"

using kdw::XlsxWorkbook;
using kdw::test::ReadXlsx;
using kdw::test::XlsxDump;

namespace {

class XlsxWorkbookTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir / "book.xlsx";
    std::filesystem::copy_file(kdw::test::ReportTemplateSource(), path);
    before = ReadXlsx(path);
    ASSERT_EQ(before.exitCode, 0) << "openpyxl (python3-openpyxl) cannot read the template:\n" << before.output;
  }

  // Reads the saved workbook with both readers; they must agree on every
  // value.
  XlsxDump Reread() {
    XlsxDump after = ReadXlsx(path);
    EXPECT_EQ(after.exitCode, 0) << after.output;
    const XlsxDump plain = ReadXlsx(path, "etree");
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    for (const auto& [key, cell] : after.cells) {
      if (cell.kind == "e") continue;
      const kdw::test::XlsxCellDump* p = plain.Find(key.first, key.second);
      EXPECT_TRUE(p && p->kind == cell.kind && p->value == cell.value)
          << "sheet " << key.first << " " << key.second << ": openpyxl " << cell.value;
    }
    return after;
  }

  kdw::test::TempDir dir;
  std::string path;
  XlsxDump before;
};

TEST(XlsxCellName, ParsesAndRefuses) {
  struct Case {
    const char* name;
    bool ok;
    int column, row;
  } cases[] = {
      {"A1", true, 1, 1},       {"b3", true, 2, 3},   {"Z26", true, 26, 26},   {"AA1", true, 27, 1},
      {"XFD1048576", true, 16384, 1048576},           {"", false, 0, 0},       {"A", false, 0, 0},
      {"1A", false, 0, 0},      {"A0", false, 0, 0},  {"A01", false, 0, 0},    {"XFE1", false, 0, 0},
      {"A1048577", false, 0, 0}, {"A-1", false, 0, 0}, {"A1 ", false, 0, 0},   {"A1:B2", false, 0, 0},
  };
  for (const Case& c : cases) {
    int column = 0, row = 0;
    EXPECT_EQ(kdw::ParseCellName(c.name, column, row), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(column, c.column) << c.name;
      EXPECT_EQ(row, c.row) << c.name;
      std::string upper = c.name;
      for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
      EXPECT_EQ(kdw::CellName(column, row), upper);
    }
  }
}

TEST_F(XlsxWorkbookTest, WritesTextsNumbersAndClearsKeepingEverythingElse) {
  std::string error;
  auto book = XlsxWorkbook::Open(path, &error);
  ASSERT_TRUE(book) << error;
  ASSERT_EQ(book->SheetCount(), 2);
  // Over a shared-string cell, into styled empty cells, a new cell before the
  // first of its row, a new row between rows, far beyond the used range.
  EXPECT_TRUE(book->SetText(2, "B1", "orva7460"));
  EXPECT_TRUE(book->SetNumber(2, "B7", 220.5));
  EXPECT_TRUE(book->SetNumber(2, "D7", -1100));
  EXPECT_TRUE(book->SetText(2, "G7", " <a & b> 시험 "));
  EXPECT_TRUE(book->SetText(1, "A9", "first"));
  EXPECT_TRUE(book->SetText(2, "C5", "between"));
  EXPECT_TRUE(book->SetText(2, "Z300", "far"));
  EXPECT_TRUE(book->ClearValue(1, "K8"));
  EXPECT_TRUE(book->SetText(1, "k9", std::string("bad\x01\xff text")));
  EXPECT_TRUE(book->SetText(2, "B2", "written twice"));
  EXPECT_TRUE(book->SetNumber(2, "B2", 2024));
  ASSERT_TRUE(book->Save(&error)) << error;

  const XlsxDump after = Reread();
  struct Want {
    int sheet;
    const char* cell;
    const char* kind;
    const char* value;
  } wants[] = {
      {2, "B1", "s", "orva7460"},   {2, "B7", "n", "220.5"},         {2, "D7", "n", "-1100.0"},
      {2, "G7", "s", " <a & b> 시험 "}, {1, "A9", "s", "first"},      {2, "C5", "s", "between"},
      {2, "Z300", "s", "far"},      {1, "K8", "e", ""},              {1, "K9", "s", "bad text"},
      {2, "B2", "n", "2024.0"},
  };
  std::set<std::pair<int, std::string>> written;
  for (const Want& w : wants) {
    EXPECT_EQ(after.Kind(w.sheet, w.cell), w.kind) << w.cell;
    EXPECT_EQ(after.Value(w.sheet, w.cell), w.value) << w.cell;
    written.insert({w.sheet, w.cell});
  }
  // Written cells keep the template's style; every other cell is unchanged.
  for (const auto& [key, cell] : before.cells) {
    const kdw::test::XlsxCellDump* now = after.Find(key.first, key.second);
    ASSERT_TRUE(now) << key.second;
    EXPECT_EQ(now->style, cell.style) << "sheet " << key.first << " " << key.second;
    if (!written.count(key)) {
      EXPECT_EQ(*now, cell) << "sheet " << key.first << " " << key.second;
    }
  }
  for (const auto& [key, cell] : after.cells)
    EXPECT_TRUE(before.Find(key.first, key.second) || written.count(key)) << key.second;
  EXPECT_EQ(after.layout, before.layout);

  // Only the two worksheets changed in the zip.
  const auto partsBefore = kdw::test::XlsxParts(kdw::test::ReportTemplateSource());
  const auto partsAfter = kdw::test::XlsxParts(path);
  ASSERT_EQ(partsAfter.size(), partsBefore.size());
  for (const auto& [name, crc] : partsBefore) {
    ASSERT_TRUE(partsAfter.count(name)) << name;
    if (name.rfind("xl/worksheets/", 0) != 0) {
      EXPECT_EQ(partsAfter.at(name), crc) << name;
    }
  }
}

TEST_F(XlsxWorkbookTest, RefusesBadWritesAndFiles) {
  auto book = XlsxWorkbook::Open(path);
  ASSERT_TRUE(book);
  EXPECT_FALSE(book->SetText(0, "A1", "x"));
  EXPECT_FALSE(book->SetText(3, "A1", "x"));
  EXPECT_FALSE(book->SetText(1, "1A", "x"));
  EXPECT_FALSE(book->SetNumber(1, "A1", std::nan("")));
  EXPECT_FALSE(book->SetNumber(1, "A1", INFINITY));
  EXPECT_FALSE(book->ClearValue(2, ""));
  ASSERT_TRUE(book->Save());
  EXPECT_FALSE(book->SetText(1, "A1", "after save"));
  EXPECT_FALSE(book->Save());
  const XlsxDump after = Reread();
  EXPECT_EQ(after.cells, before.cells);

  std::string error;
  EXPECT_FALSE(XlsxWorkbook::Open(dir / "missing.xlsx", &error));
  EXPECT_FALSE(error.empty());
  std::ofstream(dir / "text.xlsx") << "not a zip";
  EXPECT_FALSE(XlsxWorkbook::Open(dir / "text.xlsx", &error));
  // A zip without a workbook in it.
  int zipError = 0;
  zip_t* z = zip_open((dir / "plain.zip").c_str(), ZIP_CREATE, &zipError);
  ASSERT_TRUE(z);
  static const char kHello[] = "hello";
  zip_file_add(z, "hello.txt", zip_source_buffer(z, kHello, 5, 0), 0);
  ASSERT_EQ(zip_close(z), 0);
  error.clear();
  EXPECT_FALSE(XlsxWorkbook::Open(dir / "plain.zip", &error));
  EXPECT_FALSE(error.empty());
}

TEST_F(XlsxWorkbookTest, OverwritingAFormulaDropsTheCalculationChain) {
  int code = 0;
  const std::string withFormula = dir / "formula.xlsx";
  kdw::test::RunXlsxTool({"formula", path, withFormula}, &code);
  ASSERT_EQ(code, 0);
  ASSERT_TRUE(kdw::test::XlsxParts(withFormula).count("xl/calcChain.xml"));

  auto book = XlsxWorkbook::Open(withFormula);
  ASSERT_TRUE(book);
  ASSERT_TRUE(book->SetText(1, "L5", "no formula"));
  ASSERT_TRUE(book->Save());
  const auto parts = kdw::test::XlsxParts(withFormula);
  EXPECT_FALSE(parts.count("xl/calcChain.xml"));
  const XlsxDump after = ReadXlsx(withFormula);
  EXPECT_EQ(after.exitCode, 0) << after.output;
  EXPECT_EQ(after.Value(1, "L5"), "no formula");
  int c2 = 0;
  const std::string rels = kdw::test::RunXlsxTool({"etree", withFormula}, &c2);
  EXPECT_EQ(c2, 0) << rels;
}

// Parts whose zip directory entry claims a size far beyond what they hold (or
// than a workbook part may be): refused with the reason at once, nothing of
// the claimed size allocated, nothing thrown.
// The part bound, 32 MB: a part of exactly that size (the workbook's
// relationships with blanks after them) opens; one byte more is refused.
TEST(XlsxWorkbookHostileFile, APartOfExactlyTheBoundOpensAndOneByteMoreDoesNot) {
  const std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
  constexpr size_t kBound = size_t(32) << 20;
  kdw::test::TempDir dir;
  const std::string path = dir / "big.xlsx";
  for (const size_t size : {kBound, kBound + 1}) {
    SCOPED_TRACE(size);
    std::vector<kdw::test::ZipPart> parts = kdw::test::MinimalWorkbookParts({sheet, sheet});
    for (auto& p : parts)
      if (p.name == "xl/_rels/workbook.xml.rels") p.data.resize(size, ' ');
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kdw::test::PackZip(parts);
    std::string error;
    auto book = XlsxWorkbook::Open(path, &error);
    if (size == kBound) {
      ASSERT_TRUE(book) << error;
      EXPECT_EQ(book->SheetCount(), 2);
    } else {
      EXPECT_FALSE(book);
      EXPECT_NE(error.find("xl/_rels/workbook.xml.rels: the part is larger than 32 MB"), std::string::npos) << error;
    }
  }
}

TEST(XlsxWorkbookHostileFile, PartsClaimingHugeSizesAreRefused) {
  const std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
  struct Case {
    const char* part;
    uint64_t claim;
    bool opens;   // a sheet part is read only when a cell is first written
    bool withoutZip64 = false;
  } cases[] = {
      {"_rels/.rels", uint64_t(1) << 61, false},
      {"xl/workbook.xml", 0xFFFFFFF0u, false},
      {"xl/worksheets/sheet2.xml", 1700000000u, true},
      {"xl/_rels/workbook.xml.rels", 40u << 20, false},
      // The size that asks for a zip64 field, and none there: the directory
      // itself is damaged.
      {"xl/workbook.xml", 0xFFFFFFFFu, false, true},
      {"xl/worksheets/sheet2.xml", 0xFFFFFFFFu, false, true},
  };
  kdw::test::TempDir dir;
  for (const Case& c : cases) {
    std::vector<kdw::test::ZipPart> parts = kdw::test::MinimalWorkbookParts({sheet, sheet});
    for (auto& p : parts) {
      if (p.name == c.part) {
        p.claimedSize = c.claim;
        p.withoutZip64 = c.withoutZip64;
      }
    }
    const std::string path = dir / "hostile.xlsx";
    std::ofstream(path, std::ios::binary | std::ios::trunc) << kdw::test::PackZip(parts);

    std::string error;
    auto book = XlsxWorkbook::Open(path, &error);
    ASSERT_EQ(bool(book), c.opens) << c.part << ": " << error;
    if (c.withoutZip64) {
      EXPECT_EQ(error.rfind(path + ": damaged: ", 0), 0u) << error;
      continue;
    }
    if (!c.opens) {
      EXPECT_NE(error.find(c.part), std::string::npos) << error;
      EXPECT_NE(error.find("larger than 32 MB"), std::string::npos) << error;
      continue;
    }
    EXPECT_TRUE(book->SetText(1, "A1", "fine"));
    EXPECT_FALSE(book->SetText(2, "A1", "x"));
    EXPECT_NE(book->LastError().find("larger than 32 MB"), std::string::npos) << book->LastError();
    EXPECT_FALSE(book->SetNumber(2, "B2", 1));
    ASSERT_TRUE(book->Save(&error)) << error;
  }

  // A part that holds less than its directory entry says: damaged, refused.
  std::vector<kdw::test::ZipPart> parts = kdw::test::MinimalWorkbookParts({sheet});
  parts.back().claimedSize = parts.back().data.size() + 100;
  const std::string path = dir / "short.xlsx";
  std::ofstream(path, std::ios::binary) << kdw::test::PackZip(parts);
  auto book = XlsxWorkbook::Open(path);
  ASSERT_TRUE(book);
  EXPECT_FALSE(book->ClearValue(1, "A1"));
  EXPECT_FALSE(book->LastError().empty());
}

// Rows and cells at the sheet's last row and column are taken, with or
// without their references. A row or cell past them, by its own reference or
// by following the one before (however large the number, the largest a
// 64-bit count holds included), is refused with the sheet and the reason,
// and the sheet is saved as it stood.
TEST(XlsxWorkbookHostileFile, RowsAndCellsPastTheLastOnesAreRefused) {
  const std::string open =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
  const std::string close = "</sheetData></worksheet>";
  kdw::test::TempDir dir;
  const std::string path = dir / "rows.xlsx";
  auto pack = [&](const std::string& sheet) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({sheet}));
  };

  // At the last row and column: the implied row 1048576 and cell XFD take
  // their references and the writes.
  pack(open + "<row r=\"5\"><c/></row><row r=\"1048575\"/><row><c r=\"XFC1048576\"/><c/></row>" + close);
  {
    auto book = XlsxWorkbook::Open(path);
    ASSERT_TRUE(book);
    EXPECT_TRUE(book->SetText(1, "B5", "five")) << book->LastError();
    EXPECT_TRUE(book->SetText(1, "XFD1048576", "last")) << book->LastError();
    std::string error;
    ASSERT_TRUE(book->Save(&error)) << error;
    const XlsxDump dump = ReadXlsx(path, "etree");
    EXPECT_EQ(dump.Value(1, "B5"), "five") << dump.output;
    EXPECT_EQ(dump.Value(1, "XFD1048576"), "last") << dump.output;
  }

  const struct {
    std::string rows;
    std::string reason;
  } cases[] = {
      {"<row r=\"9223372036854775807\"/><row/>", "row 9223372036854775807 is past the sheet's last row, 1048576"},
      {"<row r=\"99999999999999999999999\"/>", "row 9223372036854775807 is past the sheet's last row, 1048576"},
      {"<row r=\"5\"><c/></row><row r=\"2147483647\"><c/><c/></row><row><c/></row>",
       "row 2147483647 is past the sheet's last row, 1048576"},
      {"<row r=\"1048577\"/>", "row 1048577 is past the sheet's last row, 1048576"},
      {"<row r=\"1048576\"/><row/>", "a row follows the sheet's last row, 1048576"},
      {"<row r=\"1048576\"/><row r=\"7\"/>", "a row follows the sheet's last row, 1048576"},
      {"<row r=\"2\"><c r=\"XFD2\"/><c/></row>", "row 2 holds a cell past the sheet's last column, XFD"},
      {"<row r=\"2\"><c r=\"XFD2\"/><c r=\"XFE2\"/></row>", "row 2 holds a cell past the sheet's last column, XFD"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rows);
    pack(open + c.rows + close);
    const auto partsBefore = kdw::test::XlsxParts(path);
    auto book = XlsxWorkbook::Open(path);
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->SetText(1, "B5", "five"));
    EXPECT_EQ(book->LastError(), "sheet 1 \"S1\" (xl/worksheets/sheet1.xml): " + c.reason +
                                     " (the workbook is damaged)");
    std::string error;
    ASSERT_TRUE(book->Save(&error)) << error;
    EXPECT_EQ(kdw::test::XlsxParts(path), partsBefore);
  }
}

// A worksheet whose rows stand where the writes cannot keep them in order,
// or where no reader looks: a second sheetData, or the sheetData, rows and
// cells under another namespace, or another prefix, than the worksheet's. A
// write is refused with the sheet, its part and the reason; the other sheet
// still takes its write, and the odd sheet is saved as it stood.
TEST(XlsxWorkbookHostileFile, SheetDataTheWritesCannotKeepInOrderIsRefused) {
  const std::string ns = "\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"";
  const struct {
    std::string sheet;
    const char* reason;
  } cases[] = {
      {"<worksheet><sheetData></sheetData><sheetData><row>></row></sheetData></worksheet>", "more than one sheetData"},
      {"<worksheet xmlns=" + ns + "><sheetData><row r=\"5\"><c r=\"A5\"><v>5</v></c></row></sheetData>"
       "<sheetData><row r=\"2\"><c r=\"A2\"><v>2</v></c></row></sheetData><sheetData/></worksheet>",
       "more than one sheetData"},
      {"<x:worksheet xmlns:x=" + ns + " xmlns=" + ns + "><sheetData><row r=\"9\"/></sheetData></x:worksheet>",
       "namespace prefixes mixed"},
      {"<worksheet xmlns=" + ns + " xmlns:x=" + ns + "><sheetData><x:row r=\"9\"/></sheetData></worksheet>",
       "namespace prefixes mixed"},
      {"<worksheet xmlns=" + ns + " xmlns:x=" + ns + "><sheetData><row r=\"9\"><x:c r=\"A9\"/></row>"
       "</sheetData></worksheet>",
       "namespace prefixes mixed"},
      // The worksheet's own prefix bound anew to another namespace, on the
      // sheetData, a row or a cell: no reader looks there.
      {"<worksheet xmlns=" + ns + "><sheetData xmlns=\"urn:other\"><row r=\"9\"/></sheetData></worksheet>",
       "sheetData in the namespace \"urn:other\", not the worksheet's"},
      {"<x:worksheet xmlns:x=" + ns + "><x:sheetData xmlns:x=\"urn:other\"/></x:worksheet>",
       "x:sheetData in the namespace \"urn:other\", not the worksheet's"},
      {"<worksheet xmlns=" + ns + "><sheetData><row r=\"2\"/><row xmlns=\"\" r=\"9\"/></sheetData></worksheet>",
       "row in the namespace \"\", not the worksheet's"},
      {"<worksheet xmlns=" + ns + "><sheetData><row r=\"9\"><c xmlns=\"urn:other\" r=\"A9\"/></row>"
       "</sheetData></worksheet>",
       "c in the namespace \"urn:other\", not the worksheet's"},
  };
  const std::string good = "<worksheet xmlns=" + ns + "><sheetData/></worksheet>";
  kdw::test::TempDir dir;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.sheet);
    const std::string path = dir / "odd.xlsx";
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({c.sheet, good}));
    const auto partsBefore = kdw::test::XlsxParts(path);
    auto book = XlsxWorkbook::Open(path);
    ASSERT_TRUE(book);
    EXPECT_FALSE(book->SetText(1, "A3", "x"));
    EXPECT_NE(book->LastError().find("sheet 1 \"S1\" (xl/worksheets/sheet1.xml)"), std::string::npos)
        << book->LastError();
    EXPECT_NE(book->LastError().find(c.reason), std::string::npos) << book->LastError();
    EXPECT_FALSE(book->SetNumber(1, "B9", 1));
    EXPECT_TRUE(book->SetText(2, "A1", "other"));
    std::string error;
    ASSERT_TRUE(book->Save(&error)) << error;
    const auto partsAfter = kdw::test::XlsxParts(path);
    EXPECT_EQ(partsAfter.at("xl/worksheets/sheet1.xml"), partsBefore.at("xl/worksheets/sheet1.xml"));
    // (The independent readers refuse the odd sheet, so sheet 2 is read raw.)
    int zipError = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_RDONLY, &zipError);
    ASSERT_TRUE(z);
    zip_stat_t st;
    zip_file_t* f = zip_stat(z, "xl/worksheets/sheet2.xml", 0, &st) == 0 ? zip_fopen(z, "xl/worksheets/sheet2.xml", 0)
                                                                            : nullptr;
    ASSERT_TRUE(f);
    std::string sheet2(size_t(st.size), '\0');
    EXPECT_EQ(zip_fread(f, sheet2.data(), st.size), zip_int64_t(st.size));
    zip_fclose(f);
    zip_discard(z);
    EXPECT_NE(sheet2.find("<c r=\"A1\" t=\"inlineStr\"><is><t>other</t></is></c>"), std::string::npos) << sheet2;
  }

  // Declaring the worksheet's own namespace again, on the sheetData, a row
  // or a cell, changes nothing: the sheet takes its writes where every
  // reader finds them.
  const std::string path = dir / "again.xlsx";
  std::ofstream(path, std::ios::binary)
      << kdw::test::PackZip(kdw::test::MinimalWorkbookParts(
             {"<worksheet xmlns=" + ns + "><sheetData xmlns=" + ns + "><row xmlns=" + ns + " r=\"2\"><c xmlns=" +
              ns + " r=\"A2\"><v>1</v></c></row></sheetData></worksheet>"}));
  auto book = XlsxWorkbook::Open(path);
  ASSERT_TRUE(book);
  EXPECT_TRUE(book->SetText(1, "B2", "two")) << book->LastError();
  std::string error;
  ASSERT_TRUE(book->Save(&error)) << error;
  const XlsxDump dump = ReadXlsx(path, "etree");
  EXPECT_EQ(dump.Value(1, "A2"), "1.0") << dump.output;
  EXPECT_EQ(dump.Value(1, "B2"), "two") << dump.output;
}

// The bounds are counted as a part comes out of the zip: a sheet at each
// bound is taken, one past it refused with the sheet, its part and which
// bound; the format's 1,048,576 rows hold whatever the caller sets. Markup
// that hides no element (comments, CDATA, quoted values) is not counted as
// elements; a document type, which could hide them, is refused.
TEST(XlsxWorkbookLimits, SheetsPastABoundAreRefusedBeforeTheyAreBuilt) {
  const std::string open = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  auto rows = [](long long n, const std::string& each) {
    std::string xml;
    xml.reserve(size_t(n) * each.size());
    for (long long i = 0; i < n; ++i) xml += each;
    return xml;
  };
  kdw::XlsxLimits small;
  small.maxRows = 3;
  small.maxCells = 4;
  small.maxNodes = 20;
  small.holder = "a small book";
  const kdw::XlsxLimits wide = [] {
    kdw::XlsxLimits l;
    l.maxRows = 4 << 20;   // never more than the format's rows, whatever is asked
    return l;
  }();
  const struct {
    std::string sheet;
    kdw::XlsxLimits limits;
    std::string refusal;   // empty: taken
  } cases[] = {
      // The worksheet and its namespace, the sheetData, 3 rows (2 with their
      // reference), 4 cells with a value and its text: 20 nodes.
      {open + "<sheetData><row r=\"1\"><c><v>1</v></c><c><v>2</v></c></row><row r=\"2\"><c><v>3</v></c></row>"
              "<row><c><v>4</v></c></row></sheetData></worksheet>",
       small, ""},
      {open + "<sheetData><row><c><v>1</v></c><c><v>2</v></c><c><v>3</v></c></row><row/><row/></sheetData>"
              "<!-- <row/><row/><c/> --><![CDATA[<row/>]]></worksheet>",
       small, ""},
      {open + "<sheetData>" + rows(4, "<row/>") + "</sheetData></worksheet>", small,
       "more than 3 rows, more than a small book holds"},
      {open + "<sheetData><row>" + rows(5, "<c/>") + "</row></sheetData></worksheet>", small,
       "more than 4 cells, more than a small book holds"},
      {open + "<sheetData/>" + rows(18, "<x/>") + "</worksheet>", small,
       "more than 20 elements, attributes and texts, more than a small book holds"},
      {open + "<sheetData/><x a=\"&lt;x/&gt;>\" b='<' c='2'/>" + rows(13, "<x/>") + "</worksheet>", small, ""},
      {"<!DOCTYPE worksheet [<!ENTITY e \"]>\">]>" + open + "<sheetData/></worksheet>", {},
       "the part declares a document type, which no workbook part holds"},
      {open + "<sheetData>" + rows(1048577, "<row/>") + "</sheetData></worksheet>", {},
       "more than 1048576 rows, more than a worksheet holds"},
      {open + "<sheetData>" + rows(1048577, "<row/>") + "</sheetData></worksheet>", wide,
       "more than 1048576 rows, more than a worksheet holds"},
  };
  kdw::test::TempDir dir;
  const std::string path = dir / "bounds.xlsx";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({c.sheet}));
    const auto partsBefore = kdw::test::XlsxParts(path);
    std::string error;
    auto book = XlsxWorkbook::Open(path, &error, c.limits);
    ASSERT_TRUE(book) << error;
    if (c.refusal.empty()) {
      EXPECT_TRUE(book->ReadSheet(1)) << book->LastError();
      EXPECT_TRUE(book->SetText(1, "A1", "x")) << book->LastError();
      continue;
    }
    EXPECT_FALSE(book->ReadSheet(1));
    EXPECT_EQ(book->LastError(), "sheet 1 \"S1\" (xl/worksheets/sheet1.xml): " + c.refusal);
    EXPECT_FALSE(book->SetText(1, "A1", "x"));
    EXPECT_EQ(book->LastError(), "sheet 1 \"S1\" (xl/worksheets/sheet1.xml): " + c.refusal);
    ASSERT_TRUE(book->Save(&error)) << error;
    EXPECT_EQ(kdw::test::XlsxParts(path), partsBefore);
  }
}

// Two sheets of the workbook naming one worksheet part: the writes to both
// land in it, none lost to the other's copy.
TEST(XlsxWorkbookHostileFile, SheetsSharingAPartKeepEveryWrite) {
  kdw::test::TempDir dir;
  const std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
  auto parts = kdw::test::MinimalWorkbookParts({sheet});
  for (auto& p : parts) {
    if (p.name == "xl/workbook.xml")
      p.data = "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
               "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>"
               "<sheet name=\"a\" sheetId=\"1\" r:id=\"rId1\"/><sheet name=\"b\" sheetId=\"2\" r:id=\"rId1\"/>"
               "</sheets></workbook>";
  }
  const std::string path = dir / "shared.xlsx";
  std::ofstream(path, std::ios::binary) << kdw::test::PackZip(parts);
  auto book = XlsxWorkbook::Open(path);
  ASSERT_TRUE(book);
  ASSERT_EQ(book->SheetCount(), 2);
  EXPECT_TRUE(book->SetText(1, "A1", "one"));
  EXPECT_TRUE(book->SetText(2, "B2", "two"));
  std::string error;
  ASSERT_TRUE(book->Save(&error)) << error;
  const XlsxDump dump = ReadXlsx(path, "etree");
  EXPECT_EQ(dump.Value(1, "A1"), "one") << dump.output;
  EXPECT_EQ(dump.Value(1, "B2"), "two") << dump.output;
}

TEST(FileCopy, ReplacesTheTargetAndNeverDestroysTheSource) {
  kdw::test::TempDir dir;
  std::ofstream(dir / "a") << "first";
  std::ofstream(dir / "b") << "old contents, longer";
  std::string error;
  ASSERT_TRUE(kdw::CopyFileReplacing(dir / "a", dir / "b", &error)) << error;
  std::ifstream in(dir / "b");
  std::string text((std::istreambuf_iterator<char>(in)), {});
  EXPECT_EQ(text, "first");

  // Onto itself (also through another spelling of its path), from a missing
  // file, onto a folder, into a missing folder: refused, source intact.
  EXPECT_FALSE(kdw::CopyFileReplacing(dir / "a", dir / "a", &error));
  EXPECT_FALSE(kdw::CopyFileReplacing(dir / "a", dir.path().string() + "/./a", &error));
  EXPECT_FALSE(kdw::CopyFileReplacing(dir / "missing", dir / "c", &error));
  std::filesystem::create_directory(dir / "folder");
  EXPECT_FALSE(kdw::CopyFileReplacing(dir / "a", dir / "folder", &error));
  EXPECT_FALSE(kdw::CopyFileReplacing(dir / "a", dir / "nowhere/c", &error));
  std::ifstream again(dir / "a");
  EXPECT_EQ(std::string((std::istreambuf_iterator<char>(again)), {}), "first");
  // No temporary file is left behind.
  int entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 3);
}

}  // namespace
