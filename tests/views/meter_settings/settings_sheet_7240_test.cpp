// The 7240 settings sheet: its main page (grid, status grid, edits, the Read
// and the Write) and its feeder page (INPUT row, feeder rows, greyed rows,
// edits typed and pasted), opened through the frame's opener without
// communication.
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>

#include "controls/grid/GridCtrl.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_feeder.h"
#include "views/meter_settings/dlg_setting_orva7240_sheet_main.h"

namespace {

using namespace kdw::meter_settings;

constexpr int kMain = 10000;

class SettingsSheet7240Test : public kdw::test::PageFixture {
 protected:
  // A 7240 whose main block holds values every cell can show (so a Write of
  // the unchanged grid sends back exactly what was read) and whose input and
  // feeder blocks hold distinct words.
  void FillDevice(int device) {
    SetDevice(device, 3);
    RegisterImage& im = Image(device);
    for (int w = 0; w < 90; ++w) im.Set(kMain + w, uint16_t(0x5A00 + w));   // words no cell shows
    const std::pair<int, uint16_t> words[] = {
        {0, 3}, {1, 12}, {2, 1}, {3, 2}, {4, 4}, {5, 5}, {6, 6}, {7, 2}, {8, 1}, {9, 1}, {10, 1},
        {11, 7}, {12, 0xC0A8}, {13, 0x074A}, {14, 0xC0A8}, {15, 0x0701}, {16, 0xFFFF},
        {17, 0xFF00}, {18, 502}, {19, 0x0D0B}, {20, 0x0600}, {21, 2}, {22, 4}, {23, 3}, {30, 1},
        {31, 0xFFF6}, {32, 120}, {33, 0}, {34, 0}, {35, 80}, {36, 455}, {50, 120}, {51, 121},
        {52, 24}, {53, 10}, {56, 1}, {57, 1}, {58, 1}, {70, 500}, {71, 30}, {72, 80}, {73, 90},
        {74, 100}, {75, 5}};
    for (auto [w, v] : words) im.Set(kMain + w, v);
    im.Set32(kMain + 40, 100000);
    im.Set32(kMain + 42, 110);
    im.Set32(kMain + 44, 3000000000u);
    im.Set32(kMain + 46, 1800);
    im.Set32(kMain + 48, 70000);     // Swell Level 7000.0, beyond 16 bits
    for (int r = 10090; r < 14080; ++r) im.Set(r, uint16_t(r * 7));
  }

  CDlgSettingORVA7240_Sheet* OpenSheet(int device) {
    return Open<CDlgSettingORVA7240_Sheet>(CDlgSettingORVA7240_Sheet::kViewType, device);
  }

  static std::vector<uint8_t> Bytes(const DeviceRequest& r) {
    std::vector<uint8_t> b(sizeof r);
    std::memcpy(b.data(), &r, sizeof r);
    return b;
  }

  static uint16_t Wire(uint16_t reg) {
    const uint8_t be[2] = {uint8_t(reg >> 8), uint8_t(reg & 0xFF)};
    uint16_t w;
    std::memcpy(&w, be, 2);
    return w;
  }

  static uint32_t Back(const CGridCtrl* g, int row, int col) {
    return const_cast<CGridCtrl*>(g)->GetCell(row, col)->GetBackColour();
  }

  static bool ReadOnly(const CGridCtrl* g, int row, int col) {
    return (g->GetItemState(row, col) & kdw::GVIS_READONLY) != 0;
  }
};

TEST_F(SettingsSheet7240Test, SheetOpensOncePerDeviceWithItsTwoTabs) {
  FillDevice(3);
  CDlgSettingORVA7240_Sheet* sheet = OpenSheet(3);
  ASSERT_NE(sheet, nullptr);
  EXPECT_EQ(sheet->ViewType(), 27);
  ASSERT_EQ(sheet->Tabs()->count(), 2);
  EXPECT_EQ(sheet->Tabs()->tabText(0), "Main Setting    ");
  EXPECT_EQ(sheet->Tabs()->tabText(1), "Feeder Setting  ");
  EXPECT_TRUE(frame->IsDeviceViewOpen(3, 27));
  EXPECT_EQ(OpenSheet(3), sheet);
  EXPECT_EQ(OpenChildren(), 1);
  // The grids follow the view's size from the first layout on.
  EXPECT_GT(sheet->MainPage()->MainGrid()->height(), 0);
  EXPECT_GT(sheet->FeederPage()->Grid()->width(), 0);
  Close(sheet);
  EXPECT_FALSE(frame->IsDeviceViewOpen(3, 27));
}

TEST_F(SettingsSheet7240Test, MainGridShowsTheBlockAndKeepsTheCache) {
  FillDevice(0);
  Image(0).Set(kMain + 0, 9);     // model code beyond the list
  Image(0).Set(kMain + 71, 45);   // demand time not in the list
  CDlgSettingORVA7240_Sheet_Main* page = OpenSheet(0)->MainPage();
  const CGridCtrl* g = page->MainGrid();
  struct Case {
    int row, col;
    const char* text;
  };
  const Case cases[] = {
      {0, 0, "Name"}, {0, 1, "Value"}, {0, 3, "     Value     "}, {0, 6, "  Value  "},
      {0, 9, "   Value   "}, {0, 4, "Unit"}, {1, 0, "orva Type"}, {7, 5, "Overcurrent Delay Time"},
      {2, 4, "℃"}, {2, 7, "Half Cycle"},
      {1, 1, "9"}, {2, 1, "12"}, {3, 1, "50Hz"}, {4, 1, "1P3w"}, {8, 1, "3"},
      {9, 1, "sag,swell,temp alarm"}, {10, 1, "DI input"}, {11, 1, "External(host)"},
      {12, 1, "IEEE"}, {13, 1, "Vector"}, {1, 3, "4~20mA"}, {2, 3, "-10"}, {3, 3, "120"},
      {7, 3, "45.5"}, {8, 3, "100000"}, {9, 3, "110"}, {10, 3, "3000000000"},
      {11, 3, "Calculation"}, {1, 6, "180.0"}, {2, 6, "120"}, {3, 6, "7000.0"}, {4, 6, "121"},
      {5, 6, "0.10"}, {6, 6, "2.4"}, {7, 6, "5"}, {8, 6, "500"}, {9, 6, "45"}, {10, 6, "80"},
      {1, 9, "qRTV"}, {2, 9, "7"}, {3, 9, "modbus slave"}, {4, 9, "115200"}, {5, 9, "502"},
      {6, 9, "192.168.  7. 74"}, {8, 9, "255.255.255.  0"}, {9, 9, " 13. 11.  6.  0"}};
  for (const Case& c : cases) EXPECT_EQ(Cell(g, c.row, c.col), c.text) << c.row << "," << c.col;
  // Read-only names, units and the cells no word stands behind; colours.
  EXPECT_TRUE(ReadOnly(g, 1, 0));
  EXPECT_TRUE(ReadOnly(g, 5, 7));
  EXPECT_TRUE(ReadOnly(g, 10, 9));
  EXPECT_FALSE(ReadOnly(g, 6, 9));
  EXPECT_FALSE(ReadOnly(g, 9, 6));
  EXPECT_EQ(Back(g, 6, 9), Rgb(255, 50, 50));
  EXPECT_EQ(Back(g, 9, 5), Rgb(209, 232, 252));
  EXPECT_EQ(Back(g, 10, 7), Rgb(255, 251, 208));
  EXPECT_EQ(Back(g, 3, 2), Rgb(184, 218, 250));
  // The cache holds the block in host form.
  const auto& cache = Frame().MainSettingsCache7240[0];
  EXPECT_EQ(cache[40] | cache[41] << 16, 100000);
  EXPECT_EQ(cache[71], 45);
}

TEST_F(SettingsSheet7240Test, StatusGridShowsTheLiveRegisters) {
  FillDevice(0);
  CDlgSettingORVA7240_Sheet_Main* page = OpenSheet(0)->MainPage();
  const CGridCtrl* s = page->StatusGrid();
  Image(0).Set(8, 0xFF9C);
  Image(0).Set(16, 5);
  Image(0).Set(10, 5999);
  Image(0).Set(11, 0xF703);
  page->OnTimer(CDlgSettingORVA7240_Sheet_Main::kStatusTimerId);
  const char* expected[] = {"-10.0 ℃", "ON", "OFF", "ON", "OFF", "60.0 Hz", "0.03"};
  for (int r = 0; r < 7; ++r) EXPECT_EQ(Cell(s, r, 1), QString::fromUtf8(expected[r])) << r;
  EXPECT_EQ(Cell(s, 6, 0), "Program Ver.");
  Image(0).Set(11, 0x0102);
  page->OnTimer(CDlgSettingORVA7240_Sheet_Main::kStatusTimerId);
  EXPECT_EQ(Cell(s, 6, 1), "1.02");
}

TEST_F(SettingsSheet7240Test, EditsChangeOnlyTheirWordsOrAreRefused) {
  FillDevice(0);
  CDlgSettingORVA7240_Sheet_Main* page = OpenSheet(0)->MainPage();
  CGridCtrl* g = page->MainGrid();
  auto& cache = Frame().MainSettingsCache7240[0];
  auto snapshot = [&] { return std::vector<uint16_t>(cache, cache + 90); };

  struct Case {
    int row, col;
    const char* entry;
    std::vector<std::pair<int, uint16_t>> words;   // empty: refused
    const char* shown;                              // the cell afterwards
  };
  const Case cases[] = {
      {1, 6, "200.0", {{46, 2000}, {47, 0}}, "200.0"},
      {3, 6, "7000.5", {{48, 70005 & 0xFFFF}, {49, 1}}, "7000.5"},
      {2, 3, "-40", {{31, uint16_t(-40)}}, "-40"},
      {5, 6, "1.25", {{53, 125}}, "1.25"},
      {9, 6, "60", {{71, 60}}, "60"},
      {8, 3, "4000000000", {{40, 0x2800}, {41, 0xEE6B}}, "4000000000"},
      {6, 9, "10.1.2.3", {{12, 0x0A01}, {13, 0x0203}}, "10.1.2.3"},
      {1, 1, "99Ch", {{0, 3}}, "99Ch"},
      // Entries that do not fit: the old text comes back, nothing is stored.
      {2, 9, "70000", {}, "7"},
      {2, 3, "40000", {}, "-40"},
      {5, 6, "-1", {}, "1.25"},
      {9, 9, "15", {}, " 13. 11.  6.  0"},
      {7, 9, "10.1.300.4", {}, "192.168.  7.  1"},
      {9, 6, "45", {}, "60"},
      {3, 1, "55Hz", {}, "50Hz"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::vector<uint16_t> want = snapshot();
    for (auto [w, v] : c.words) want[size_t(w)] = v;
    g->ApplyCellEdit(c.row, c.col, QString::fromLatin1(c.entry));
    EXPECT_EQ(snapshot(), want);
    EXPECT_EQ(Cell(g, c.row, c.col), c.shown);
  }
  // Edits never touch the register image.
  EXPECT_EQ(Image(0).Get(kMain + 46), 0);
  EXPECT_EQ(Image(0).Get(kMain + 47), 1800);
}

TEST_F(SettingsSheet7240Test, ReadQueuesItsFiveRequestsToThePagesDevice) {
  FillDevice(3);
  SetDevice(5, 3);
  CDlgSettingORVA7240_Sheet_Main* page = OpenSheet(3)->MainPage();
  Frame().SelectedDevice = 5;
  page->OnMainSettingsGet7240();
  EXPECT_TRUE(TakeRequests(5).empty());
  const std::vector<DeviceRequest> read = TakeRequests(3);
  const uint16_t reads[5][4] = {
      {10120, 3960, 11, 0}, {10090, 30, 11, 0}, {10000, 19, 11, 0}, {10019, 2, 11, 35}, {10021, 69, 20, 36}};
  ASSERT_EQ(read.size(), 5u);
  for (int i = 0; i < 5; ++i) {
    DeviceRequest want;
    want.RequestKind = 114, want.address = reads[i][0], want.count = reads[i][1];
    want.ReplyMessageCode = reads[i][2], want.ReplyTag = reads[i][3];
    EXPECT_EQ(Bytes(read[size_t(i)]), Bytes(want)) << i;
  }
}

TEST_F(SettingsSheet7240Test, WriteQueuesTheGridsBlockAndTheImagesBlocksForEachAccessLevel) {
  for (int level : {0, 1, 2}) {
    SCOPED_TRACE(level);
    FillDevice(0);
    Frame().AccessLevel = level;
    CDlgSettingORVA7240_Sheet* sheet = OpenSheet(0);
    CDlgSettingORVA7240_Sheet_Main* page = sheet->MainPage();
    page->MainGrid()->ApplyCellEdit(2, 9, "9");     // Modbus ID, in the grid only

    page->OnMainSettingsSet7240();
    const std::vector<DeviceRequest> sent = TakeRequests(0);
    // The registers the meter must end with: what was read, the edit, and 0
    // in every word no cell carries.
    std::vector<uint16_t> regs(90);
    for (int w = 0; w < 90; ++w) {
      const bool carried = w <= 23 || (w >= 30 && w <= 36) || (w >= 40 && w <= 53) ||
                           (w >= 56 && w <= 58) || (w >= 70 && w <= 75);
      regs[size_t(w)] = carried ? Image(0).Get(kMain + w) : 0;
    }
    regs[11] = 9;
    std::vector<DeviceRequest> want;
    auto piece = [&](int first, int count) {
      DeviceRequest r;
      r.RequestKind = 119, r.address = uint16_t(20000 + first), r.count = uint16_t(count);
      r.ReplyMessageCode = 4;
      for (int i = 0; i < count; ++i) r.data[i] = Wire(regs[size_t(first + i)]);
      want.push_back(r);
    };
    piece(0, 19);
    if (level == 1) piece(19, 2);
    piece(21, 69);
    DeviceRequest input;
    input.RequestKind = 119, input.address = 20090, input.count = 30, input.ReplyMessageCode = 4;
    for (int i = 0; i < 30; ++i) input.data[i] = Wire(Image(0).Get(10090 + i));
    want.push_back(input);
    for (int c = 0; c < 33; ++c) {
      DeviceRequest r;
      r.RequestKind = 119, r.address = uint16_t(20120 + 120 * c), r.count = 120;
      r.ReplyMessageCode = c == 32 ? 2 : 11, r.ReplyTag = c == 32 ? 36 : 0;
      for (int i = 0; i < 120; ++i) r.data[i] = Wire(Image(0).Get(10120 + 120 * c + i));
      want.push_back(r);
    }
    ASSERT_EQ(sent.size(), level == 1 ? 37u : 36u);
    ASSERT_EQ(sent.size(), want.size());
    for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(Bytes(sent[i]), Bytes(want[i])) << "#" << i;
    EXPECT_EQ(sent.back().address, 23960);
    EXPECT_TRUE(messages.texts.isEmpty());
    Close(sheet);
  }
}

TEST_F(SettingsSheet7240Test, ReadAndWriteArePushedAllOrNone) {
  FillDevice(0);
  CDlgSettingORVA7240_Sheet_Main* page = OpenSheet(0)->MainPage();
  DeviceRequest filler;
  filler.RequestKind = kReqReadInput, filler.address = 0, filler.count = 1;
  for (int i = 0; i < kQueueMaxPending - 30; ++i) ASSERT_EQ(PushDeviceRequest(0, filler), 0);
  page->OnMainSettingsSet7240();                    // 36 requests do not fit
  EXPECT_EQ(PendingRequestCount(0), kQueueMaxPending - 30);
  EXPECT_EQ(messages.Count("Control Fail"), 1);
  for (int i = 0; i < 27; ++i) ASSERT_EQ(PushDeviceRequest(0, filler), 0);
  page->OnMainSettingsGet7240();                    // 5 do not fit in 3
  EXPECT_EQ(PendingRequestCount(0), kQueueMaxPending - 3);
  EXPECT_EQ(messages.Count("Control Fail"), 2);

  // A grid text that is no valid entry (typed before the refusal existed, or
  // put there by hand) sends nothing either.
  TakeRequests(0);
  page->MainGrid()->SetItemText(2, 9, "70000");
  page->OnMainSettingsSet7240();
  EXPECT_TRUE(TakeRequests(0).empty());
  EXPECT_EQ(messages.Count("Control Fail"), 3);
}

TEST_F(SettingsSheet7240Test, MainGridRedrawsOnItsFlagAndOnTheReadsLastPiece) {
  FillDevice(0);
  CDlgSettingORVA7240_Sheet* sheet = OpenSheet(0);
  CDlgSettingORVA7240_Sheet_Main* page = sheet->MainPage();
  CDlgSettingORVA7240_Sheet_Feeder* feeder = sheet->FeederPage();
  const CGridCtrl* g = page->MainGrid();

  Image(0).Set(kMain + 11, 21);                     // Modbus ID, words 0-18
  page->OnTimer(CDlgSettingORVA7240_Sheet_Main::kReadTimerId);
  EXPECT_EQ(Cell(g, 2, 9), "7");                    // no flag, no redraw
  Frame().ReplyFlags[0][35] = 3;
  page->OnTimer(CDlgSettingORVA7240_Sheet_Main::kReadTimerId);
  EXPECT_EQ(Cell(g, 2, 9), "21");
  EXPECT_EQ(Frame().ReplyFlags[0][35], 0);
  EXPECT_EQ(Frame().MainSettingsCache7240[0][11], 21);

  // A Read: the MAC reply redraws, the last piece (words 21-89) redraws again.
  page->OnMainSettingsGet7240();
  TakeRequests(0);
  Frame().ReplyFlags[0][35] = 3;
  page->OnTimer(CDlgSettingORVA7240_Sheet_Main::kReadTimerId);
  Image(0).Set(kMain + 70, 777);                    // Target Power arrives last
  Frame().ReplyFlags[0][36] = 3;
  feeder->OnTimer(CDlgSettingORVA7240_Sheet_Feeder::kRedrawTimerId);
  EXPECT_EQ(Frame().ReplyFlags[0][36], 0);
  EXPECT_EQ(Cell(g, 8, 6), "777");

  // A Write's last chunk raises the same flag; the grid keeps the edits.
  page->MainGrid()->ApplyCellEdit(8, 6, "900");
  page->OnMainSettingsSet7240();
  TakeRequests(0);
  Frame().ReplyFlags[0][36] = 3;
  feeder->OnTimer(CDlgSettingORVA7240_Sheet_Feeder::kRedrawTimerId);
  EXPECT_EQ(Cell(g, 8, 6), "900");
}

// --- the feeder page ---------------------------------------------------------

TEST_F(SettingsSheet7240Test, FeederPageShowsTheInputAndTheFeeders) {
  SetDevice(0, 3);
  RegisterImage& im = Image(0);
  im.Set(10001, 12);
  im.Set32(10090, 12345);                    // input OC Level 123.45
  im.Set(10092, 1);                          // input alarm use Y
  im.Set(10110, 4), im.Set(10111, 5);
  const int f = 10120 + 40 * 2;              // feeder 3
  im.Set(f + 0, 4), im.Set(f + 1, 200), im.Set(f + 2, 7), im.Set(f + 3, 8), im.Set(f + 4, 9);
  im.Set(f + 5, 5), im.Set32(f + 6, 8000), im.Set(f + 8, 11), im.Set(f + 9, 12), im.Set(f + 10, 0);
  im.Set(f + 11, 3), im.Set(f + 12, 7), im.Set(f + 13, 2), im.Set32(f + 14, 1), im.Set(f + 28, 21);
  im.Set(f + 29, 22);
  const int odd = 10120 + 40 * 3;            // feeder 4: codes beyond the lists
  im.Set(odd + 0, 13), im.Set(odd + 12, 12), im.Set32(odd + 14, 0xFFFFFFFF), im.Set(odd + 10, 1);
  auto* page = OpenSheet(0)->FeederPage();
  const CGridCtrl* g = page->Grid();

  EXPECT_EQ(g->GetRowCount(), 101);
  EXPECT_EQ(g->GetColumnCount(), 17);
  EXPECT_EQ(Cell(g, 0, 12), "Alarm Use");
  EXPECT_EQ(Cell(g, 0, 16), "LED Y");
  EXPECT_EQ(Cell(g, 1, 0), "INPUT");
  EXPECT_EQ(Cell(g, 2, 0), "#01");
  EXPECT_EQ(Cell(g, 100, 0), "#99");
  // INPUT row.
  EXPECT_EQ(Cell(g, 1, 11), "123.45");
  EXPECT_EQ(Cell(g, 1, 12), "Y");
  EXPECT_EQ(Cell(g, 1, 13), "4");
  EXPECT_FALSE(ReadOnly(g, 1, 13));
  for (int c : {1, 5, 10, 16}) {
    EXPECT_TRUE(ReadOnly(g, 1, c)) << c;
    EXPECT_EQ(Cell(g, 1, c), "") << c;
  }
  // Feeder 3.
  const char* row4[] = {"#03", "3P3w(2CT)", "Rogowski Coil", "200", "5A(JC10F)", "7", "50m", "7",
                        "8", "9", "0.05", "80.00", "N", "21", "22", "11", "12"};
  for (int c = 0; c < 17; ++c) EXPECT_EQ(Cell(g, 4, c), row4[c]) << c;
  EXPECT_FALSE(ReadOnly(g, 4, 7));
  EXPECT_TRUE(ReadOnly(g, 4, 8));
  EXPECT_FALSE(ReadOnly(g, 4, 9));
  EXPECT_TRUE(ReadOnly(g, 4, 13));           // alarm use N
  // Feeder 4: codes no option names show as their numbers: wiring 13 (every
  // channel locked), turns 12, a negative wire length.
  EXPECT_EQ(Cell(g, 5, 1), "13");
  for (int c : {7, 8, 9}) EXPECT_TRUE(ReadOnly(g, 5, c)) << c;
  EXPECT_EQ(Cell(g, 5, 5), "12");
  EXPECT_EQ(Cell(g, 5, 6), "-1");
  EXPECT_EQ(im.Get(odd + 0), 13);
  EXPECT_EQ(im.Get(odd + 12), 12);
  // Feeder count 12: rows 14 to 100 grey, still editable; row 13 white.
  EXPECT_EQ(Back(g, 13, 3), Rgb(255, 255, 255));
  for (int r : {14, 57, 100}) {
    EXPECT_EQ(Back(g, r, 3), Rgb(128, 128, 128)) << r;
    EXPECT_FALSE(ReadOnly(g, r, 3)) << r;
  }

  // A count of 0 greys nothing; the redraw comes with ReplyFlags 36.
  im.Set(10001, 0);
  page->OnTimer(CDlgSettingORVA7240_Sheet_Feeder::kRedrawTimerId);
  EXPECT_EQ(Back(g, 57, 3), Rgb(128, 128, 128));
  Frame().ReplyFlags[0][36] = 3;
  page->OnTimer(CDlgSettingORVA7240_Sheet_Feeder::kRedrawTimerId);
  EXPECT_EQ(Back(g, 57, 3), Rgb(255, 255, 255));
  EXPECT_EQ(Back(g, 100, 3), Rgb(255, 255, 255));
  EXPECT_EQ(Frame().ReplyFlags[0][36], 0);
}

TEST_F(SettingsSheet7240Test, FeederEditsStoreOnlyTheirRegisters) {
  SetDevice(0, 3);
  RegisterImage& im = Image(0);
  for (int r = 10090; r < 14080; ++r) im.Set(r, uint16_t(r));
  im.Set(10120 + 40 * 5 + 0, 5);             // feeder 6: 3P4w
  im.Set(10120 + 40 * 5 + 10, 1);
  auto* page = OpenSheet(0)->FeederPage();
  CGridCtrl* g = page->Grid();
  const int row = 7, base = 10120 + 40 * 5;

  struct Case {
    int row, col;
    const char* entry;
    std::vector<std::pair<int, uint16_t>> regs;   // registers changed; empty: refused
    const char* shown;
  };
  const Case cases[] = {
      {row, 11, "0.5", {{base + 6, 0}, {base + 7, 8000}}, "80.00"},
      {row, 11, "", {}, "80.00"},                                   // refused: the text stays
      {row, 11, "abc", {}, "80.00"},
      {row, 11, "1", {{base + 7, 100}}, "1"},
      {row, 11, "5000000", {{base + 6, 0x1DCD}, {base + 7, 0x6500}}, "5000000"},
      {row, 11, "50000000", {}, "5000000"},   // beyond 32 bits
      {row, 11, "-3", {}, "5000000"},
      {row, 10, "0.01", {{base + 5, 5}}, "0.05"},
      {row, 10, "700", {}, "0.05"},                                 // 70000 beyond 16 bits
      {row, 6, "100m", {{base + 14, 0}, {base + 15, 2}}, "100m"},
      {row, 5, "7", {{base + 12, 7}}, "7"},
      {row, 5, "11", {{base + 12, 11}}, "11"},                    // a number, not only the list
      {row, 5, "70000", {}, "11"},
      {row, 3, "65536", {}, "10321"},                                // register 10321 as read
      {row, 15, "3", {{base + 8, 3}}, "3"},
      {row, 13, "17", {{base + 28, 17}}, "17"},
      {1, 11, "2.5", {{10090, 0}, {10091, 250}}, "2.5"},
      {1, 14, "6", {{10111, 6}}, "6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.entry);
    std::vector<uint16_t> want(3990);
    for (int r = 0; r < 3990; ++r) want[size_t(r)] = im.Get(10090 + r);
    for (auto [r, v] : c.regs) want[size_t(r - 10090)] = v;
    g->ApplyCellEdit(c.row, c.col, QString::fromLatin1(c.entry));
    for (int r = 0; r < 3990; ++r) ASSERT_EQ(im.Get(10090 + r), want[size_t(r)]) << 10090 + r;
    EXPECT_EQ(Cell(g, c.row, c.col), c.shown);
  }

  // Wiring: a text not in the list is refused; "not used" locks the three
  // channel cells, the channel words stay and the cells show them (what the
  // Write sends).
  g->ApplyCellEdit(row, 1, "3P5w");
  EXPECT_EQ(Cell(g, row, 1), "3P4w");
  EXPECT_EQ(im.Get(base), 5);
  g->ApplyCellEdit(row, 1, "not used");
  EXPECT_EQ(im.Get(base), 0);
  for (int c : {7, 8, 9}) {
    EXPECT_TRUE(ReadOnly(g, row, c));
    EXPECT_EQ(Cell(g, row, c), QString::number(base + 2 + c - 7));
    EXPECT_EQ(im.Get(base + 2 + c - 7), base + 2 + c - 7);
  }
  g->ApplyCellEdit(row, 1, "3P3w(2CT)");
  EXPECT_FALSE(ReadOnly(g, row, 7));
  EXPECT_TRUE(ReadOnly(g, row, 8));
  EXPECT_FALSE(ReadOnly(g, row, 9));
  EXPECT_EQ(Cell(g, row, 9), QString::number(base + 4));

  // Alarm use N locks the demand output cells; Y opens them.
  g->ApplyCellEdit(row, 12, "N");
  EXPECT_EQ(im.Get(base + 10), 0);
  EXPECT_TRUE(ReadOnly(g, row, 13));
  EXPECT_TRUE(ReadOnly(g, row, 14));
  g->ApplyCellEdit(1, 12, "Y");
  EXPECT_EQ(im.Get(10092), 1);
  EXPECT_FALSE(ReadOnly(g, 1, 13));
}

TEST_F(SettingsSheet7240Test, PastedBlockPassesEveryCellThroughTheEntryChecks) {
  SetDevice(0, 3);
  RegisterImage& im = Image(0);
  auto* page = OpenSheet(0)->FeederPage();
  CGridCtrl* g = page->Grid();
  // Columns 11 and 12 of feeders 1 and 2.
  ASSERT_TRUE(g->PasteTextAt(2, 11, QStringLiteral("0.5\tY\n12.34\tmaybe\n")));
  EXPECT_EQ(im.Get32(10120 + 6), 8000u);
  EXPECT_EQ(im.Get(10120 + 10), 1);
  EXPECT_EQ(im.Get32(10160 + 6), 1234u);
  EXPECT_EQ(im.Get(10160 + 10), 0);          // "maybe" refused
  EXPECT_EQ(Cell(g, 2, 11), "80.00");
  EXPECT_EQ(Cell(g, 3, 12), "N");
  // Nothing else moved.
  for (int r = 10090; r < 14080; ++r) {
    if (r == 10126 || r == 10127 || r == 10130 || r == 10166 || r == 10167) continue;
    ASSERT_EQ(im.Get(r), 0) << r;
  }
}

}  // namespace
