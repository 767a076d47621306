// The calibration test report from the REPORT button of the calibration
// bench, the workbook read back with openpyxl (and, for the largest report,
// a second reader): the dialog's pre-filled values and file names, every
// header cell and data row where it belongs for each 7240 model code and
// 7460 feeder-count setting, texts and numbers, the template's other cells
// and styles unchanged, the failure messages, and the desktop hand-over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <set>
#include <thread>

#include "app/desktop_opener.h"
#include "comm/comm_state.h"
#include "commissioning/calibration_report_model.h"
#include "commissioning/dlg_setting_orva_bral_sheet.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal.h"
#include "commissioning/dlg_setting_orva_bral_sheet_cal_report.h"
#include "platform/atomic_file_writer.h"
#include "tests/support/bounded_child.h"
#include "tests/support/fake_clock.h"
#include "tests/support/page_fixture.h"
#include "tests/support/save_neighbours.h"
#include "tests/support/xlsx_reader.h"
#include "tests/support/zip_pack.h"

using namespace kdw::commissioning;
using Field = CCalibrationReportDialog::Field;
using kdw::test::XlsxDump;

namespace {

const std::string kTemplate = "orva 시험성적서.xlsx";

// The first line of each message: the fixed text. Which file and why follow
// on the lines after it.
QStringList FirstLines(const QStringList& texts) {
  QStringList out;
  for (const QString& t : texts) out.push_back(t.section(u'\n', 0, 0));
  return out;
}

// What a folder holds besides folders: the trend logger makes its own in the
// current folder when its minute comes while a report is being written.
std::set<std::string> FilesIn(const std::string& folder) {
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder))
    if (!e.is_directory()) names.insert(e.path().filename().string());
  return names;
}

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

class CalibrationReportTest : public kdw::test::PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    Frame().AccessLevel = 1;
    char cwd[4096];
    ASSERT_TRUE(getcwd(cwd, sizeof cwd));
    oldCwd = cwd;
    folder = (work.path() / "reports").string();
    std::filesystem::create_directory(folder);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    std::filesystem::copy_file(kdw::test::ReportTemplateSource(), folder + "/" + kTemplate);
    templateDump = kdw::test::ReadXlsx(folder + "/" + kTemplate);
    ASSERT_EQ(templateDump.exitCode, 0) << "python3-openpyxl is needed:\n" << templateDump.output;

    clock.now = 1718600000;   // 2024-06-17 04:53:20 UTC
    kdw::SetReportDialogRunner([this](CCalibrationReportDialog& d) {
      shown = d.Values();
      hasSerialEdit = d.Edit(Field::Serial) != nullptr;
      if (edit) edit(d);
      return accept ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    kdw::SetDesktopOpenFunction([this](const QString& path) {
      opened.push_back(path.toStdString());
      return desktopAnswer;
    });
  }

  void TearDown() override {
    kdw::SetReportDialogRunner({});
    kdw::SetDesktopOpenFunction({});
    ResetCommState();
    ASSERT_EQ(chdir(oldCwd.c_str()), 0);
    PageFixture::TearDown();
  }

  // Opens the device's factory sheet, fills every grid row with distinct
  // values and refreshes the bench once.
  CCalibrationBenchPage* OpenBench(int device, int type) {
    SetDevice(device, type);
    RegisterImage& image = Image(device);
    if (type == 3) {
      const int inputs[3] = {150, 168, 186};
      for (int p = 0; p < 3; ++p) {
        image.Set32(inputs[p], 22000 + p);
        image.Set32(inputs[p] + 6, uint32_t(-1100 - p));   // W
      }
      for (int k = 1; k <= 99; ++k) {
        const int b = 230 + 60 * (k - 1);
        image.Set32(b, uint32_t(21000 + k));
        image.Set32(b + 2, uint32_t(500 + k));
        image.Set32(b + 4, uint32_t(1000 + k));
        image.Set(b + 11, uint16_t(k));
      }
    } else {
      for (int k = 1; k <= 54; ++k) {
        const int b = 2420 + 64 * (k - 1);
        image.Set32(b + 16, uint32_t(22000 + k));
        image.Set32(b + 20, uint32_t(-k));
        image.Set(b + 28, uint16_t(9000 + k));
      }
    }
    auto* sheet = Open<CFactorySheet>(type == 3 ? 43 : 37, device);
    if (!sheet) return nullptr;
    CCalibrationBenchPage* bench = sheet->CalibrationPage();
    bench->OnTimer(bench->TimerId());
    return bench;
  }

  // What a grid row's cell becomes in the workbook.
  static kdw::test::XlsxCellDump Expected(int column, const QString& text) {
    if (text.isEmpty()) return {"e", "", ""};
    bool number = false;
    const double v = text.toDouble(&number);
    (void)v;
    if (column > 0 && number && !text.contains('e', Qt::CaseInsensitive)) return {"n", text.toStdString(), ""};
    return {"s", text.toStdString(), ""};
  }

  // Every data row in its sheet row, the rows past the count and the skipped
  // rows as in the template, every other cell and every style unchanged.
  void CheckRows(const XlsxDump& book, const CCalibrationBenchPage* bench, int rows, bool is7240) {
    std::set<std::pair<int, std::string>> written;
    for (int i = 0; i < rows; ++i) {
      const int row = 7 + i + (i >= 37 ? 1 : 0) + (is7240 && i >= 79 ? 1 : 0);
      for (int c = 0; c < 7; ++c) {
        const std::string cell = std::string(1, char('A' + c)) + std::to_string(row);
        const QString text = i + 1 < bench->Grid()->GetRowCount() ? bench->Grid()->GetItemText(i + 1, c) : QString();
        const kdw::test::XlsxCellDump want = Expected(c, text);
        EXPECT_EQ(book.Kind(2, cell), want.kind) << cell << " of grid row " << i + 1;
        if (want.kind == "n")
          EXPECT_EQ(std::stod(book.Value(2, cell)), std::stod(want.value)) << cell << " of grid row " << i + 1;
        else
          EXPECT_EQ(book.Value(2, cell), want.value) << cell << " of grid row " << i + 1;
        written.insert({2, cell});
      }
    }
    for (const char* header : {"D10", "D9", "K8", "K9"}) written.insert({1, header});
    for (const char* header : {"B1", "B2", "B3", "B4", "F2"}) written.insert({2, header});
    for (const auto& [key, cell] : templateDump.cells) {
      const kdw::test::XlsxCellDump* now = book.Find(key.first, key.second);
      ASSERT_TRUE(now) << key.second;
      EXPECT_EQ(now->style, cell.style) << "sheet " << key.first << " " << key.second;
      if (!written.count(key)) {
        EXPECT_EQ(*now, cell) << "sheet " << key.first << " " << key.second;
      }
    }
    for (const auto& [key, cell] : book.cells)
      EXPECT_TRUE(templateDump.Find(key.first, key.second) || written.count(key)) << key.second;
    EXPECT_EQ(book.layout, templateDump.layout);
  }

  // The report is written off the window's thread: wait (handling the
  // window's events) until its outcome is shown.
  static void WaitForReport(CCalibrationBenchPage* bench) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (bench->ReportRunning() && std::chrono::steady_clock::now() < deadline) {
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_FALSE(bench->ReportRunning()) << "the report never finished";
  }
  static void RunReport(CCalibrationBenchPage* bench) {
    bench->OnCalibrationReport();
    WaitForReport(bench);
  }

  XlsxDump ReadReport(const std::string& name) {
    XlsxDump d = kdw::test::ReadXlsx(folder + "/" + name);
    EXPECT_EQ(d.exitCode, 0) << d.output;
    return d;
  }

  kdw::test::TempDir work;
  std::string oldCwd, folder;
  XlsxDump templateDump;
  kdw::test::FakeClock clock;
  kdw::test::ScopedClock scopedClock{&clock};
  kdw::test::ScopedTimeZone zone{"UTC"};
  ReportValues shown;
  bool hasSerialEdit = false;
  bool accept = true;
  std::function<void(CCalibrationReportDialog&)> edit;
  std::vector<std::string> opened;
  bool desktopAnswer = true;
};

TEST(CalibrationReportModel, CellKindsAndMacNumbers) {
  struct Case {
    int column;
    const char* text;
    ReportCell::Kind kind;
    double number;
  } cases[] = {
      {1, "220.00", ReportCell::Kind::Number, 220},  {3, "-1100", ReportCell::Kind::Number, -1100},
      {6, "0.05", ReportCell::Kind::Number, 0.05},   {1, "---", ReportCell::Kind::Text, 0},
      {1, "1e5", ReportCell::Kind::Text, 0},         {1, " 1", ReportCell::Kind::Text, 0},
      {1, "1.", ReportCell::Kind::Text, 0},          {1, "-", ReportCell::Kind::Text, 0},
      {1, "=1+1", ReportCell::Kind::Text, 0},        {0, "12", ReportCell::Kind::Text, 0},
      {2, "", ReportCell::Kind::Empty, 0},
  };
  for (const Case& c : cases) {
    const ReportCell cell = ReportCellFor(c.column, c.text);
    EXPECT_EQ(cell.kind, c.kind) << c.text;
    if (c.kind == ReportCell::Kind::Number) {
      EXPECT_DOUBLE_EQ(cell.number, c.number) << c.text;
    }
    if (c.kind == ReportCell::Kind::Text) {
      EXPECT_EQ(cell.text, c.text);
    }
  }
  EXPECT_EQ(FormatMacNumber(0x0A14, 0x1E28), "10203040");
  EXPECT_EQ(FormatMacNumber(0xC0A8, 0x010A), "1921680110");
  EXPECT_EQ(FormatMacNumber(0, 0), "00000000");
}

TEST_F(CalibrationReportTest, The7240ReportForEachModelCode) {
  const struct {
    uint16_t code;
    int rows;
  } cases[] = {{0, 3}, {1, 21}, {2, 39}, {3, 102}, {9, 21}};
  CCalibrationBenchPage* bench = OpenBench(2, 3);
  ASSERT_NE(bench, nullptr);
  Frame().MainSettingsCache7240[2][19] = 0x0A14;
  Frame().MainSettingsCache7240[2][20] = 0x1E28;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Frame().MainSettingsCache7240[2][0] = c.code;
    opened.clear();
    bench->ReportButton()->click();
    WaitForReport(bench);

    EXPECT_EQ(shown.templateFile, folder + "/" + kTemplate);
    EXPECT_EQ(shown.newFile, folder + "/10203040.xlsx");
    EXPECT_EQ(shown.mac, "10203040");
    EXPECT_EQ(shown.model, "orva7240");
    EXPECT_EQ(shown.tester, kDefaultTester);
    EXPECT_EQ(shown.checker, kDefaultChecker);
    EXPECT_FALSE(hasSerialEdit);
    ASSERT_EQ(opened, std::vector<std::string>{folder + "/10203040.xlsx"});
    EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();

    const XlsxDump book = ReadReport("10203040.xlsx");
    EXPECT_EQ(book.Find(1, "D10")->kind, "s");
    EXPECT_EQ(book.Value(1, "D10"), "2024.06.17");
    EXPECT_EQ(book.Value(1, "D9"), "orva7240");
    EXPECT_EQ(book.Value(2, "B1"), "orva7240");
    EXPECT_EQ(book.Value(2, "B2"), "2024.06.17");
    EXPECT_EQ(book.Kind(2, "B3"), "s");
    EXPECT_EQ(book.Value(2, "B3"), "10203040");
    EXPECT_EQ(book.Value(2, "F2"), kDefaultTester);
    CheckRows(book, bench, c.rows, true);
  }
  // The input rows and a feeder row as the grid shows them.
  const XlsxDump last = ReadReport("10203040.xlsx");
  EXPECT_EQ(last.Value(2, "A7"), "INPUT R");
  EXPECT_EQ(last.Value(2, "B7"), "220.0");
  EXPECT_EQ(last.Value(2, "D7"), "-1100.0");
  EXPECT_EQ(last.Value(2, "A27"), "#18 Feeder");
}

TEST_F(CalibrationReportTest, The7460ReportForEachFeederCount) {
  const struct {
    uint16_t feeders;
    int rows;
  } cases[] = {{0, 0}, {18, 54}, {54, 162}, {300, 162}};
  CCalibrationBenchPage* bench = OpenBench(4, 2);
  ASSERT_NE(bench, nullptr);
  Frame().MainSettingsCache[4][25] = 0xC0A8;
  Frame().MainSettingsCache[4][26] = 0x010A;
  Frame().MainSettingsCache[4][64] = 0x3C4D;   // host form: low half first
  Frame().MainSettingsCache[4][65] = 0x1A2B;
  const std::string name = "1921680110_1A2B3C4D.xlsx";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.feeders);
    Frame().MainSettingsCache[4][2] = c.feeders;
    opened.clear();
    RunReport(bench);

    EXPECT_EQ(shown.newFile, folder + "/" + name);
    EXPECT_EQ(shown.serial, "1A2B3C4D");
    EXPECT_EQ(shown.model, "orva7460");
    EXPECT_TRUE(hasSerialEdit);
    ASSERT_EQ(opened, std::vector<std::string>{folder + "/" + name});

    const XlsxDump book = ReadReport(name);
    EXPECT_EQ(book.Value(1, "D10"), "2024.06.17");
    EXPECT_EQ(book.Value(1, "K9"), "1A2B3C4D");
    EXPECT_EQ(book.Value(1, "K8"), kDefaultTester);
    EXPECT_EQ(book.Value(1, "D9"), "orva7460");
    EXPECT_EQ(book.Value(2, "B1"), "orva7460");
    EXPECT_EQ(book.Value(2, "B2"), "2024.06.17");
    EXPECT_EQ(book.Value(2, "B3"), "1921680110");
    EXPECT_EQ(book.Value(2, "B4"), "1A2B3C4D");
    EXPECT_EQ(book.Value(2, "F2"), kDefaultTester);
    CheckRows(book, bench, c.rows, false);

    if (c.feeders == 54) {
      // Grid row 54 is the last with values; rows 55 to 162 are left empty.
      EXPECT_EQ(book.Value(2, "A61"), "#54 Feeder");
      EXPECT_EQ(book.Value(2, "G61"), "90.54");
      EXPECT_EQ(book.Kind(2, "A62"), "e");
      EXPECT_EQ(book.Kind(2, "G169"), "e");
      EXPECT_EQ(book.Find(2, "G169")->style, templateDump.Find(2, "G169")->style);
      // A second reader takes the same workbook without complaint.
      const XlsxDump plain = kdw::test::ReadXlsx(folder + "/" + name, "etree");
      ASSERT_EQ(plain.exitCode, 0) << plain.output;
      int values = 0;
      for (const auto& [key, cell] : book.cells) {
        if (cell.kind == "e") continue;
        ++values;
        const kdw::test::XlsxCellDump* p = plain.Find(key.first, key.second);
        EXPECT_TRUE(p && p->kind == cell.kind && p->value == cell.value) << key.second;
      }
      EXPECT_EQ(values, int(plain.cells.size()));
    }
  }
}

TEST_F(CalibrationReportTest, ValuesTakenFromTheDialogAndThePagesOwnDevice) {
  CCalibrationBenchPage* bench = OpenBench(1, 3);
  ASSERT_NE(bench, nullptr);
  Frame().MainSettingsCache7240[1][0] = 0;
  // Another device is selected in the tree: its values never reach the
  // report.
  SetDevice(6, 3);
  Frame().MainSettingsCache7240[6][0] = 3;
  Frame().MainSettingsCache7240[6][19] = 0x0101;
  Frame().SelectedDevice = 6;
  // The link is down: the grid's dashes are texts.
  DeviceLinkState[1] = 2;
  bench->OnTimer(bench->TimerId());

  edit = [](CCalibrationReportDialog& d) {
    d.Edit(Field::Mac)->setText(QStringLiteral("AB-12"));
    d.Edit(Field::Tester)->setText(QStringLiteral("박시험"));
    d.Edit(Field::Model)->setText(QStringLiteral("orva7240 R2"));
  };
  RunReport(bench);
  EXPECT_EQ(shown.mac, "00000000");
  // The file name was formed from the pre-filled MAC number.
  ASSERT_EQ(opened, std::vector<std::string>{folder + "/00000000.xlsx"});
  const XlsxDump book = ReadReport("00000000.xlsx");
  EXPECT_EQ(book.Value(2, "B3"), "AB-12");
  EXPECT_EQ(book.Value(2, "F2"), "박시험");
  EXPECT_EQ(book.Value(1, "D9"), "orva7240 R2");
  EXPECT_EQ(book.Kind(2, "B9"), "s");
  EXPECT_EQ(book.Value(2, "B9"), "---");
  EXPECT_EQ(book.Kind(2, "A10"), templateDump.Kind(2, "A10"));   // three rows only
  CheckRows(book, bench, 3, true);

  // A second report of the same name replaces the first.
  edit = [](CCalibrationReportDialog& d) { d.Edit(Field::Tester)->setText(QStringLiteral("second")); };
  Frame().MainSettingsCache7240[1][0] = 1;
  RunReport(bench);
  const XlsxDump again = ReadReport("00000000.xlsx");
  EXPECT_EQ(again.Value(2, "F2"), "second");
  EXPECT_EQ(again.Value(2, "B3"), "00000000");
  EXPECT_EQ(again.Value(2, "B27"), "---");
  // The template and the report, no temporary files.
  EXPECT_EQ(FilesIn(folder), (std::set<std::string>{kTemplate, "00000000.xlsx"}));
  EXPECT_TRUE(messages.texts.isEmpty());
}

TEST_F(CalibrationReportTest, FailuresShowTheirMessageAndLeaveTheTemplateAlone) {
  CCalibrationBenchPage* bench = OpenBench(0, 2);
  ASSERT_NE(bench, nullptr);
  const QString copyFailed = QString::fromUtf8(kReportCopyFailed);
  const QString openFailed = QString::fromUtf8(kReportOpenFailed);
  const std::string report = folder + "/00000000_00000000.xlsx";
  const std::string templatePath = folder + "/" + kTemplate;
  const std::string templateBytes = ReadAll(templatePath);

  // Cancel: nothing at all.
  accept = false;
  RunReport(bench);
  EXPECT_FALSE(std::filesystem::exists(report));
  EXPECT_TRUE(messages.texts.isEmpty());
  accept = true;

  // The new file named as the template: refused, the template intact.
  edit = [&](CCalibrationReportDialog& d) { d.Edit(Field::NewFile)->setText(QString::fromStdString(templatePath)); };
  RunReport(bench);
  EXPECT_EQ(FirstLines(messages.texts), QStringList{copyFailed});
  EXPECT_EQ(ReadAll(templatePath), templateBytes);
  edit = nullptr;

  // A template that is not a workbook: the open fails.
  messages.texts.clear();
  std::ofstream(folder + "/broken.xlsx") << "not a workbook";
  edit = [&](CCalibrationReportDialog& d) {
    d.Edit(Field::TemplateFile)->setText(QString::fromStdString(folder + "/broken.xlsx"));
  };
  RunReport(bench);
  EXPECT_EQ(FirstLines(messages.texts), QStringList{openFailed});

  // Templates whose parts claim sizes no memory holds (the workbook part, a
  // sheet read only when its first cell is written): refused with the
  // message, nothing thrown out of the button; the bench goes on working.
  for (const char* part : {"xl/workbook.xml", "xl/worksheets/sheet2.xml"}) {
    messages.texts.clear();
    const std::string sheet =
        "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
    auto parts = kdw::test::MinimalWorkbookParts({sheet, sheet});
    for (auto& p : parts)
      if (p.name == part) p.claimedSize = uint64_t(1) << 61;
    std::ofstream(folder + "/broken.xlsx", std::ios::binary | std::ios::trunc) << kdw::test::PackZip(parts);
    RunReport(bench);
    EXPECT_EQ(FirstLines(messages.texts), QStringList{openFailed}) << part;
  }
  std::string error;
  ReportJob job;
  job.values.templateFile = folder + "/broken.xlsx";
  job.values.newFile = folder + "/hostile.xlsx";
  job.rows = 3;
  EXPECT_EQ(WriteCalibrationReport(job, &error), ReportOutcome::OpenFailed);
  EXPECT_NE(error.find("larger than"), std::string::npos) << error;
  edit = nullptr;

  // The desktop cannot open the finished report.
  messages.texts.clear();
  desktopAnswer = false;
  RunReport(bench);
  EXPECT_EQ(FirstLines(messages.texts), QStringList{openFailed});
  EXPECT_EQ(ReadReport("00000000_00000000.xlsx").Value(2, "B1"), "orva7460");
  desktopAnswer = true;

  // The template missing: the copy fails; nothing is opened.
  messages.texts.clear();
  opened.clear();
  std::filesystem::remove(templatePath);
  RunReport(bench);
  EXPECT_EQ(FirstLines(messages.texts), QStringList{copyFailed});
  EXPECT_TRUE(opened.empty());
}

// A 7460 report of `rows` rows from dir/template.xlsx to dir/report.xlsx,
// each cell of a row holding the row's number.
ReportJob JobIn(const kdw::test::TempDir& dir, int rows) {
  ReportJob job;
  job.model = BenchModel::k7460;
  job.rows = rows;
  job.values.templateFile = dir / "template.xlsx";
  job.values.newFile = dir / "report.xlsx";
  job.rowTexts = [](int gridRow) {
    std::array<std::string, 7> texts;
    texts.fill(std::to_string(gridRow));
    return texts;
  };
  return job;
}

// A template's sheets are held to what a template of this report holds:
// rows, cells, the elements, attributes and texts of a part, and its bytes
// unpacked. One at each bound is written; one past it is refused, naming the
// template and the sheet, before a cell is written.
TEST(CalibrationReportModel, TemplatesBeyondTheBoundsAreRefusedNamingTheSheet) {
  const std::string open = "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">";
  // `rows` rows of `perRow` cells each, then `extra` cells in a last row.
  auto sheetOf = [&](long long rows, int perRow, long long extra, const std::string& tail = {}) {
    std::string xml = open + "<sheetData>";
    for (long long r = 1; r <= rows; ++r) {
      xml += "<row r=\"" + std::to_string(r) + "\">";
      for (int c = 1; c <= perRow; ++c) xml += "<c/>";
      xml += "</row>";
    }
    if (extra > 0) {
      xml += "<row>";
      for (long long c = 0; c < extra; ++c) xml += "<c/>";
      xml += "</row>";
    }
    return xml + "</sheetData>" + tail + "</worksheet>";
  };
  const long long perRow = kReportTemplateMaxCells / kReportTemplateMaxRows;
  const std::string small = sheetOf(169, 7, 0);
  const std::string full = sheetOf(kReportTemplateMaxRows, int(perRow), 0);
  std::string padding;
  // What a sheet holds besides: the worksheet and its namespace, the
  // sheetData, the padding.
  for (long long i = 0; i < kReportTemplateMaxNodes - 3; ++i) padding += "<x/>";
  // With "<x>" and "</x>" about it, the sheet is as large as a part may be.
  const std::string text(size_t(kReportTemplatePartMaxBytes) - small.size() - 7, 'x');
  const struct {
    std::string sheet1, sheet2;
    std::string refusal;   // empty: written
  } cases[] = {
      {small, full, ""},
      {small, sheetOf(kReportTemplateMaxRows + 1, 0, 0),
       "sheet 2 \"S2\" (xl/worksheets/sheet2.xml): more than 4096 rows, more than a template of this report holds"},
      {sheetOf(kReportTemplateMaxRows - 1, int(perRow), perRow + 1), small,
       "sheet 1 \"S1\" (xl/worksheets/sheet1.xml): more than 32768 cells, more than a template of this report holds"},
      {open + "<sheetData/>" + padding + "</worksheet>", small, ""},
      {open + "<sheetData/>" + padding + "<x/></worksheet>", small,
       "sheet 1 \"S1\" (xl/worksheets/sheet1.xml): more than 262144 elements, attributes and texts, more than a "
       "template of this report holds"},
      {small, sheetOf(169, 7, 0, "<x>" + text + "</x>"), ""},
      {small, sheetOf(169, 7, 0, "<x>" + text + "x</x>"),
       "sheet 2 \"S2\" (xl/worksheets/sheet2.xml): the part is larger than 4 MB, more than a template of this "
       "report holds"},
  };
  kdw::test::TempDir dir;
  ReportJob job = JobIn(dir, 162);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.refusal);
    std::filesystem::remove(job.values.newFile);
    std::ofstream(job.values.templateFile, std::ios::binary | std::ios::trunc)
        << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({c.sheet1, c.sheet2}));
    std::string error;
    const ReportOutcome outcome = WriteCalibrationReport(job, &error);
    if (c.refusal.empty()) {
      EXPECT_EQ(outcome, ReportOutcome::Written) << error;
      const XlsxDump book = kdw::test::ReadXlsx(job.values.newFile, "etree");
      EXPECT_EQ(book.Value(2, "G169"), "162.0") << book.output;
    } else {
      EXPECT_EQ(outcome, ReportOutcome::OpenFailed);
      EXPECT_EQ(error, job.values.templateFile + ": " + c.refusal);
      EXPECT_FALSE(std::filesystem::exists(job.values.newFile));
    }
  }
}

// A report saved over an earlier one keeps the operator's hidden files
// beside it whole, however like a save's leftover they are named, and
// removes what a killed report save left (its file and the zip library's).
TEST(CalibrationReportModel, AReportKeepsTheOperatorsHiddenFilesBeside) {
  const std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
  kdw::test::TempDir dir;
  const ReportJob job = JobIn(dir, 3);
  std::ofstream(job.values.templateFile, std::ios::binary) << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({sheet, sheet}));
  std::string error;
  ASSERT_EQ(WriteCalibrationReport(job, &error), ReportOutcome::Written) << error;
  const kdw::test::SaveNeighbours around = kdw::test::PlantSaveNeighbours(job.values.newFile);
  ASSERT_EQ(WriteCalibrationReport(job, &error), ReportOutcome::Written) << error;
  EXPECT_EQ(around.Faults(), "");
  const XlsxDump book = kdw::test::ReadXlsx(job.values.newFile, "etree");
  EXPECT_EQ(book.Value(2, "G9"), "3.0") << book.output;
}

// REPORT writes off the window's thread: the button returns while the
// workbook is being written, the window's events go on being handled,
// REPORT waits for the report under way (no second dialog), and the outcome
// is shown once it is done. A page closed meanwhile waits for the writing
// and shows nothing.
TEST_F(CalibrationReportTest, TheWindowGoesOnWhileTheReportIsWritten) {
  CCalibrationBenchPage* bench = OpenBench(0, 2);
  ASSERT_NE(bench, nullptr);
  const std::string report = folder + "/00000000_00000000.xlsx";
  for (const bool closeThePage : {false, true}) {
    SCOPED_TRACE(closeThePage);
    if (closeThePage) bench = OpenBench(1, 2);
    ASSERT_NE(bench, nullptr);
    std::filesystem::remove(report);
    messages.texts.clear();
    opened.clear();
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> held{false};
    // The writing is held at its first step until the test lets it go (or,
    // where it would run on the window's thread, for a while).
    kdw::SetAtomicWriteFault([&](kdw::AtomicWriteStep at) {
      if (at == kdw::AtomicWriteStep::Create && !held.exchange(true))
        released.wait_for(std::chrono::seconds(10));
      return 0;
    });
    int dialogs = 0;
    edit = [&](CCalibrationReportDialog&) { ++dialogs; };
    bench->OnCalibrationReport();
    EXPECT_TRUE(opened.empty());
    EXPECT_FALSE(std::filesystem::exists(report));
    // The window's events are handled while the report is held.
    bool handled = false;
    QTimer::singleShot(0, [&] { handled = true; });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while ((!held || !handled) && std::chrono::steady_clock::now() < deadline)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_TRUE(held && handled);
    EXPECT_TRUE(bench->ReportRunning());
    EXPECT_FALSE(bench->ReportButton()->isEnabled());
    bench->OnCalibrationReport();
    EXPECT_EQ(dialogs, 1);
    if (closeThePage) {
      CFactorySheet* sheet = nullptr;
      for (QWidget* w = bench; w && !sheet; w = w->parentWidget()) sheet = dynamic_cast<CFactorySheet*>(w);
      ASSERT_NE(sheet, nullptr);
      std::thread letGo([&] { release.set_value(); });
      Close(sheet);
      letGo.join();
      QCoreApplication::processEvents();
      EXPECT_TRUE(opened.empty());
      EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
      EXPECT_TRUE(std::filesystem::exists(report));   // written whole before the page went
    } else {
      release.set_value();
      WaitForReport(bench);
      EXPECT_TRUE(bench->ReportButton()->isEnabled());
      EXPECT_EQ(opened, std::vector<std::string>{report});
      EXPECT_TRUE(messages.texts.isEmpty()) << messages.texts.join("; ").toStdString();
    }
    kdw::SetAtomicWriteFault({});
    edit = nullptr;
  }
}

// A template that is refused (not a workbook, one sheet only, a part that
// claims more than memory holds, a FIFO, missing) never touches an earlier
// report of the same name, and leaves no file behind.
TEST_F(CalibrationReportTest, ARefusedTemplateLeavesAnEarlierReportUntouched) {
  CCalibrationBenchPage* bench = OpenBench(0, 2);
  ASSERT_NE(bench, nullptr);
  const std::string report = folder + "/00000000_00000000.xlsx";
  RunReport(bench);
  ASSERT_TRUE(messages.texts.isEmpty());
  const std::string good = ReadAll(report);
  ASSERT_FALSE(good.empty());

  const std::string sheet =
      "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData/></worksheet>";
  auto huge = kdw::test::MinimalWorkbookParts({sheet, sheet});
  for (auto& p : huge)
    if (p.name == "xl/worksheets/sheet2.xml") p.claimedSize = uint64_t(1) << 61;
  std::ofstream(folder + "/text.xlsx") << "not a workbook";
  std::ofstream(folder + "/one.xlsx", std::ios::binary) << kdw::test::PackZip(kdw::test::MinimalWorkbookParts({sheet}));
  std::ofstream(folder + "/huge.xlsx", std::ios::binary) << kdw::test::PackZip(huge);
  ASSERT_EQ(::mkfifo((folder + "/fifo.xlsx").c_str(), 0666), 0);
  const QString copyFailed = QString::fromUtf8(kReportCopyFailed);
  const QString openFailed = QString::fromUtf8(kReportOpenFailed);
  const std::pair<const char*, QString> cases[] = {
      {"text.xlsx", openFailed}, {"one.xlsx", openFailed},      {"huge.xlsx", openFailed},
      {"fifo.xlsx", copyFailed}, {"missing.xlsx", copyFailed},
  };
  const std::set<std::string> before = FilesIn(folder);
  for (const auto& [name, message] : cases) {
    messages.texts.clear();
    opened.clear();
    edit = [&, name = name](CCalibrationReportDialog& d) {
      d.Edit(Field::TemplateFile)->setText(QString::fromStdString(folder + "/" + name));
    };
    RunReport(bench);
    EXPECT_EQ(FirstLines(messages.texts), QStringList{message}) << name;
    EXPECT_TRUE(messages.texts.value(0).contains(QString::fromStdString(folder + "/" + name + ": "))) << name;
    EXPECT_TRUE(opened.empty()) << name;
    EXPECT_TRUE(ReadAll(report) == good) << name << ": the earlier report changed";
    const std::set<std::string> after = FilesIn(folder);
    EXPECT_EQ(after, before) << name;  // no temporary file left behind
  }
}

// A save that fails at any step (the file beside the report, a full disk
// while copying the template, the flush, the rename) keeps an earlier report
// byte for byte and leaves no file behind; a report that is saved keeps the
// earlier report's permissions.
TEST_F(CalibrationReportTest, AFailedSaveLeavesAnEarlierReportUntouched) {
  CCalibrationBenchPage* bench = OpenBench(0, 2);
  ASSERT_NE(bench, nullptr);
  const std::string report = folder + "/00000000_00000000.xlsx";
  RunReport(bench);
  ASSERT_TRUE(messages.texts.isEmpty());
  const std::string good = ReadAll(report);
  ASSERT_FALSE(good.empty());
  ASSERT_EQ(::chmod(report.c_str(), 0640), 0);
  const std::set<std::string> before = FilesIn(folder);

  const std::pair<kdw::AtomicWriteStep, QString> faults[] = {
      {kdw::AtomicWriteStep::Create, QString::fromUtf8(kReportCopyFailed)},
      {kdw::AtomicWriteStep::Write, QString::fromUtf8(kReportCopyFailed)},
      {kdw::AtomicWriteStep::Sync, QString::fromUtf8(kReportCopyFailed)},
      {kdw::AtomicWriteStep::Rename, QString::fromUtf8(kReportCopyFailed)},
  };
  for (const auto& [step, message] : faults) {
    messages.texts.clear();
    opened.clear();
    kdw::SetAtomicWriteFault([step = step](kdw::AtomicWriteStep at) { return at == step ? ENOSPC : 0; });
    RunReport(bench);
    kdw::SetAtomicWriteFault({});
    EXPECT_EQ(FirstLines(messages.texts), QStringList{message}) << int(step);
    // Which file and why, and that the earlier report is kept.
    EXPECT_EQ(messages.texts.value(0), message + u'\n' + QString::fromStdString(report) + ": " +
                                           QString::fromUtf8(std::strerror(ENOSPC)) +
                                           "\nThe report that was there is kept as it was.")
        << int(step);
    EXPECT_TRUE(opened.empty()) << int(step);
    EXPECT_TRUE(ReadAll(report) == good) << int(step) << ": the earlier report changed";
    const std::set<std::string> after = FilesIn(folder);
    EXPECT_EQ(after, before) << int(step);
  }

  messages.texts.clear();
  RunReport(bench);
  EXPECT_TRUE(messages.texts.isEmpty());
  struct stat st;
  ASSERT_EQ(::stat(report.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
  const std::set<std::string> after = FilesIn(folder);
  EXPECT_EQ(after, before);
}

// Every failure says, after its fixed text, which file refused and why: the
// report named over a FIFO or a folder, a template that is a FIFO, a device,
// no workbook or far too large. An earlier report is kept.
TEST_F(CalibrationReportTest, EveryFailureNamesTheFileAndWhy) {
  CCalibrationBenchPage* bench = OpenBench(0, 2);
  ASSERT_NE(bench, nullptr);
  const QString copyFailed = QString::fromUtf8(kReportCopyFailed);
  const QString openFailed = QString::fromUtf8(kReportOpenFailed);
  ASSERT_EQ(::mkfifo((folder + "/fifo.xlsx").c_str(), 0666), 0);
  std::filesystem::create_directory(folder + "/folder.xlsx");
  std::ofstream(folder + "/broken.xlsx") << "not a workbook";
  const int big = ::open((folder + "/big.xlsx").c_str(), O_WRONLY | O_CREAT, 0644);
  ASSERT_EQ(::ftruncate(big, off_t(kReportTemplateMaxBytes) + 1), 0);
  ::close(big);
  const std::string templatePath = folder + "/" + kTemplate;
  const std::string report = folder + "/00000000_00000000.xlsx";
  const struct {
    std::string templateFile, newFile;
    QString fixed;
    std::string detail;  // the second line
  } cases[] = {
      {templatePath, folder + "/fifo.xlsx", copyFailed, folder + "/fifo.xlsx: not a regular file but a FIFO (named pipe)"},
      {templatePath, folder + "/folder.xlsx", copyFailed, folder + "/folder.xlsx: is a folder"},
      {folder + "/fifo.xlsx", report, copyFailed, folder + "/fifo.xlsx: not a regular file but a FIFO (named pipe)"},
      {"/dev/zero", report, copyFailed, "/dev/zero: not a regular file but a device"},
      {folder + "/broken.xlsx", report, openFailed, folder + "/broken.xlsx: Not a zip archive"},
      {folder + "/big.xlsx", report, copyFailed,
       folder + "/big.xlsx: 16777217 bytes, more than a file of this kind holds (at most 16777216 bytes)"},
  };
  for (const auto& c : cases) {
    messages.texts.clear();
    opened.clear();
    edit = [&](CCalibrationReportDialog& d) {
      d.Edit(Field::TemplateFile)->setText(QString::fromStdString(c.templateFile));
      d.Edit(Field::NewFile)->setText(QString::fromStdString(c.newFile));
    };
    RunReport(bench);
    ASSERT_EQ(messages.texts.size(), 1) << c.detail;
    const QStringList lines = messages.texts[0].split(u'\n');
    EXPECT_EQ(lines.value(0), c.fixed) << c.detail;
    EXPECT_TRUE(lines.value(1).startsWith(QString::fromStdString(c.detail))) << lines.value(1).toStdString();
    EXPECT_TRUE(opened.empty());
  }

  // The desktop that cannot open a finished report: the report is named.
  messages.texts.clear();
  edit = nullptr;
  desktopAnswer = false;
  RunReport(bench);
  EXPECT_EQ(messages.texts, QStringList{openFailed + u'\n' + QString::fromStdString(report) +
                                        ": the desktop could not open it; the report is saved"});
}

// The template's bound: a template of exactly the bound is copied (and then
// found to be no workbook), one byte more is refused before it is copied.
TEST(CalibrationReportModel, TheTemplateIsBoundedBeforeItIsCopied) {
  kdw::test::TempDir dir;
  const std::string templateFile = dir / "template.xlsx";
  ReportJob job;
  job.values.templateFile = templateFile;
  job.values.newFile = dir / "report.xlsx";
  for (uint64_t size : {kReportTemplateMaxBytes, kReportTemplateMaxBytes + 1}) {
    const int fd = ::open(templateFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_EQ(::ftruncate(fd, off_t(size)), 0);
    ::close(fd);
    std::string error;
    const ReportOutcome outcome = WriteCalibrationReport(job, &error);
    if (size == kReportTemplateMaxBytes) {
      EXPECT_EQ(outcome, ReportOutcome::OpenFailed) << error;
    } else {
      EXPECT_EQ(outcome, ReportOutcome::CopyFailed);
      EXPECT_EQ(error, templateFile + ": 16777217 bytes, more than a file of this kind holds (at most 16777216 bytes)");
    }
    EXPECT_FALSE(std::filesystem::exists(job.values.newFile));
  }
}

// A report the operator may not write, or a new one in a folder they may not
// write: the message names the file or the folder and why; the earlier
// report stays. Run as another user where the test runs as root.
TEST(CalibrationReportModel, AReadOnlyReportOrFolderIsNamedWithTheReason) {
  kdw::test::TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
  const std::string folder = dir / "reports";
  std::filesystem::create_directory(folder);
  std::filesystem::copy_file(kdw::test::ReportTemplateSource(), folder + "/template.xlsx");
  std::ofstream(folder + "/old.xlsx") << "earlier report";
  ASSERT_EQ(::chmod((folder + "/old.xlsx").c_str(), 0444), 0);
  std::ofstream(folder + "/open.xlsx") << "earlier report";
  ASSERT_EQ(::chmod((folder + "/open.xlsx").c_str(), 0666), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const kdw::test::ChildRun run = kdw::test::RunInChild(
      [&] {
        if (::geteuid() == 0 && (::setgid(65534) != 0 || ::setuid(65534) != 0)) return std::string("setuid");
        std::string out;
        ReportJob job;
        job.values.templateFile = folder + "/template.xlsx";
        job.values.model = "orva7240";
        job.rows = 3;
        for (const char* name : {"old.xlsx", "new.xlsx"}) {
          job.values.newFile = folder + "/" + name;
          std::string error;
          out += (WriteCalibrationReport(job, &error) == ReportOutcome::CopyFailed ? "" : "not refused: ") + error + "|";
        }
        // A report the operator may write in that folder is written in place.
        job.values.newFile = folder + "/open.xlsx";
        std::string error;
        return out + (WriteCalibrationReport(job, &error) == ReportOutcome::Written ? "written" : error);
      },
      std::chrono::seconds(20));
  ::chmod(folder.c_str(), 0755);
  ASSERT_TRUE(run.finished);
  EXPECT_EQ(run.output, folder + "/old.xlsx: " + std::strerror(EACCES) + "|" + folder + "/new.xlsx: the folder " +
                            folder + "/ takes no new file (" + std::strerror(EACCES) + ")|written");
  EXPECT_EQ(ReadAll(folder + "/old.xlsx"), "earlier report");
  const XlsxDump inPlace = kdw::test::ReadXlsx(folder + "/open.xlsx");
  EXPECT_EQ(inPlace.exitCode, 0) << inPlace.output;
  EXPECT_EQ(inPlace.Value(2, "B1"), "orva7240");
  std::set<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) names.insert(e.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{"template.xlsx", "old.xlsx", "open.xlsx"}));
}

}  // namespace
