// The 7460 and 7472 settings sheets and their main settings pages, opened
// through the frame's opener without communication.
#include <QTabWidget>

#include <gtest/gtest.h>

#include <cstring>

#include "app/data_file_commands.h"
#include "app/document.h"
#include "datafiles/settings_csv_commands.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_main.h"

namespace {

using namespace kdw::meter_settings;

class SettingsSheet7460Test : public kdw::test::PageFixture {
 protected:
  // A device of `type` whose main block and feeder records hold distinct
  // values that every cell can show (so a Write of the unchanged grid must
  // send back exactly what was read).
  void FillDevice(int device, int type) {
    SetDevice(device, type);
    RegisterImage& im = Image(device);
    for (int w = 0; w < 120; ++w) im.Set(20120 + w, uint16_t(0x5100 + w));
    const std::pair<int, uint16_t> words[] = {
        {2, 10}, {3, 1}, {4, 2}, {5, 1}, {6, 2}, {9, 1}, {10, 1}, {11, 5}, {12, 3}, {16, 1},
        {27, 2}, {28, 3}, {31, 1}, {32, 100}, {33, 500}, {46, 3}, {54, 30}, {58, 1}, {59, 1},
        {68, 1}, {71, 330}, {82, 1}, {83, 0}, {118, 1}, {119, 0}, {13, 60}, {14, 230}};
    for (auto [w, v] : words) im.Set(20120 + w, v);
    im.Set32(20154, 455);        // Temp Alarm 45.5
    im.Set32(20156, 24);         // Deadband 2.4
    im.Set32(20158, 3000000000u);
    im.Set32(20162, 1805);
    const char name[] = "Meter-A";
    for (int i = 0; i < 8; ++i) im.Set(20194 + i, 0);
    for (int i = 0; i < 7; ++i) {
      const uint16_t old = im.Get(20194 + i / 2);
      im.Set(20194 + i / 2, i % 2 ? uint16_t(old | uint8_t(name[i])) : uint16_t(uint8_t(name[i]) << 8));
    }
    for (int r = 20240; r < 21320; ++r) im.Set(r, uint16_t(r * 7));
  }

  CSettingsSheet7460Base* OpenSheet(int device, int type) {
    if (type == 2) return Open<CDlgSettingORVA7460_Sheet>(31, device);
    return Open<CDlgSettingORVA7472_Sheet>(41, device);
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
};

TEST_F(SettingsSheet7460Test, SheetsOpenOncePerDeviceWithTheirTwoTabs) {
  for (int type : {2, 4}) {
    FillDevice(0, type);
    CSettingsSheet7460Base* sheet = OpenSheet(0, type);
    ASSERT_NE(sheet, nullptr);
    const int view = type == 2 ? 31 : 41;
    EXPECT_EQ(sheet->ViewType(), view);
    ASSERT_EQ(sheet->Tabs()->count(), 2);
    EXPECT_EQ(sheet->Tabs()->tabText(0), "Main Setting    ");
    EXPECT_EQ(sheet->Tabs()->tabText(1), "Feeder Setting  ");
    EXPECT_TRUE(frame->IsDeviceViewOpen(0, view));
    EXPECT_EQ(OpenSheet(0, type), sheet);   // the open sheet is activated
    EXPECT_EQ(OpenChildren(), 1);
    Close(sheet);
    EXPECT_FALSE(frame->IsDeviceViewOpen(0, view));
  }
}

TEST_F(SettingsSheet7460Test, MainPageShowsTheImageAndKeepsTheCache) {
  FillDevice(0, 2);
  CMainSettingsPage* page = OpenSheet(0, 2)->MainPage();
  const CGridCtrl* g = page->MainGrid();
  EXPECT_EQ(Cell(g, 0, 1), "Value");
  EXPECT_EQ(Cell(g, 1, 0), "Feeder Count");
  EXPECT_EQ(Cell(g, 1, 1), "10");
  EXPECT_EQ(Cell(g, 2, 1), "Vanto KDW 15");
  EXPECT_EQ(Cell(g, 4, 1), "1P3w");
  EXPECT_EQ(Cell(g, 1, 3), "45.5");
  EXPECT_EQ(Cell(g, 2, 3), "2.4");
  EXPECT_EQ(Cell(g, 3, 3), "3000000000");
  EXPECT_EQ(Cell(g, 14, 6), "UTC +05:30");
  EXPECT_EQ(Cell(g, 9, 6), "00-1F-51-19-51-1A");
  EXPECT_EQ(Cell(page->StatusGrid(), 3, 0), "Program Ver.");
  // The cache holds the block in host form.
  EXPECT_EQ(Frame().MainSettingsCache[0][34], 455);
  EXPECT_EQ(Frame().MainSettingsCache[0][35], 0);
  EXPECT_EQ(Frame().MainSettingsCache[0][74], 0x4D65);
  // Dependent rows: DO Alarm on opens DO Reset, NTC off opens the temperatures.
  EXPECT_FALSE(g->GetItemState(6, 1) & kdw::GVIS_READONLY);
  EXPECT_FALSE(g->GetItemState(11, 1) & kdw::GVIS_READONLY);
  EXPECT_TRUE(g->GetItemState(9, 6) & kdw::GVIS_READONLY);

  // A Read's reply: the page redraws on its next tick and tells the bench.
  Image(0).Set(20122, 33);
  page->OnTimer(CMainSettingsPage::kReadTimerId);
  EXPECT_EQ(Cell(g, 1, 1), "10");
  Frame().ReplyFlags[0][32] = 3;
  page->OnTimer(CMainSettingsPage::kReadTimerId);
  EXPECT_EQ(Cell(g, 1, 1), "33");
  EXPECT_EQ(Frame().ReplyFlags[0][32], 0);
  EXPECT_EQ(Frame().ReplyFlags[0][18], 3);
  EXPECT_EQ(Frame().MainSettingsCache[0][2], 33);

  Image(0).Set(1, 0xFF9C);
  Image(0).Set(3, 0x0123);
  page->OnTimer(CMainSettingsPage::kStatusTimerId);
  EXPECT_EQ(Cell(page->StatusGrid(), 0, 1), "-10.0 ℃");
  EXPECT_EQ(Cell(page->StatusGrid(), 3, 1), "1.23");
}

TEST_F(SettingsSheet7460Test, ReadAndWriteQueueTheSequencesForBothModelsAndAccessLevels) {
  for (int type : {2, 4}) {
    for (int level : {0, 1}) {
      SCOPED_TRACE(testing::Message() << "type " << type << " level " << level);
      FillDevice(0, type);
      Frame().AccessLevel = level;
      CSettingsSheet7460Base* sheet = OpenSheet(0, type);
      CMainSettingsPage* page = sheet->MainPage();

      page->OnMeterSettingsRead();
      std::vector<DeviceRequest> read = TakeRequests(0);
      const uint16_t reads[5][5] = {{20120, 25, 11, 0}, {20145, 2, 11, 0}, {20147, 33, 11, 0},
                                    {20180, 60, 11, 32}, {20240, 1080, 20, 33}};
      ASSERT_EQ(read.size(), 5u);
      for (int i = 0; i < 5; ++i) {
        DeviceRequest want;
        want.RequestKind = 115, want.address = reads[i][0], want.count = reads[i][1];
        want.ReplyMessageCode = reads[i][2], want.ReplyTag = reads[i][3];
        EXPECT_EQ(Bytes(read[size_t(i)]), Bytes(want)) << i;
      }

      page->OnMainSettingsWrite();
      std::vector<DeviceRequest> sent = TakeRequests(0);
      // The registers the meter must end with: the 7460 sends back what it
      // read, the 7472 sends 0 for the words it does not show.
      std::vector<uint16_t> regs(120);
      for (int w = 0; w < 120; ++w) {
        const bool hidden = w == 0 || (w >= 5 && w <= 8) || w == 12 || (w >= 29 && w <= 35) ||
                            (w >= 49 && w <= 53) || w == 113;
        regs[size_t(w)] = type == 4 && hidden ? 0 : Image(0).Get(20120 + w);
      }
      regs[1] = 0x7683;
      std::vector<DeviceRequest> want;
      auto piece = [&](int first, int count) {
        DeviceRequest r;
        r.RequestKind = 117, r.address = uint16_t(20120 + first), r.count = uint16_t(count);
        r.ReplyMessageCode = 4;
        for (int i = 0; i < count; ++i) r.data[i] = Wire(regs[size_t(first + i)]);
        want.push_back(r);
      };
      piece(0, 25);
      if (level == 1) piece(25, 2);
      piece(27, 33);
      piece(60, 60);
      for (int c = 0; c < 9; ++c) {
        DeviceRequest r;
        r.RequestKind = 117, r.address = uint16_t(20240 + 120 * c), r.count = 120;
        r.ReplyMessageCode = c == 8 ? 2 : 11, r.ReplyTag = c == 8 ? 20 : 0;
        for (int i = 0; i < 120; ++i) r.data[i] = Wire(Image(0).Get(20240 + 120 * c + i));
        want.push_back(r);
      }
      ASSERT_EQ(sent.size(), want.size());
      for (size_t i = 0; i < sent.size(); ++i) EXPECT_EQ(Bytes(sent[i]), Bytes(want[i])) << "#" << i;
      EXPECT_TRUE(messages.texts.isEmpty());
      Close(sheet);
    }
  }
}

TEST_F(SettingsSheet7460Test, EditsGoIntoTheCacheOrAreRefused) {
  FillDevice(0, 2);
  CMainSettingsPage* page = OpenSheet(0, 2)->MainPage();
  CGridCtrl* g = page->MainGrid();
  auto& cache = Frame().MainSettingsCache[0];

  g->ApplyCellEdit(1, 1, "60");                 // Feeder Count above 54
  EXPECT_EQ(Cell(g, 1, 1), "54");
  EXPECT_EQ(cache[2], 54);
  EXPECT_EQ(Frame().ReplyFlags[0][33], 3);
  Frame().ReplyFlags[0][33] = 0;

  g->ApplyCellEdit(6, 6, "10.1.2");             // not four numbers: refused
  EXPECT_EQ(Cell(g, 6, 6), " 81. 18. 81. 19");
  g->ApplyCellEdit(6, 6, "10.1.2.3");
  EXPECT_EQ(cache[18], 0x0A01);
  EXPECT_EQ(cache[19], 0x0203);
  g->ApplyCellEdit(1, 1, "-3");                 // unsigned field
  EXPECT_EQ(Cell(g, 1, 1), "54");
  EXPECT_EQ(cache[2], 54);
  g->ApplyCellEdit(1, 3, "12.25");              // finer than tenths: refused
  EXPECT_EQ(cache[34], 455);
  g->ApplyCellEdit(1, 3, "12.2");
  EXPECT_EQ(cache[34], 122);

  g->ApplyCellEdit(4, 1, "3P3w");               // feeder 0 becomes 3P3w(2CT) on CT 1, 2, 3
  EXPECT_EQ(cache[4], 1);
  EXPECT_EQ(Image(0).Get(20240), 4);
  EXPECT_EQ(Image(0).Get(20244), 1);
  EXPECT_EQ(Image(0).Get(20246), 3);
  EXPECT_EQ(Image(0).Get(20241), uint16_t(20241 * 7));
  EXPECT_EQ(Frame().ReplyFlags[0][33], 3);

  g->ApplyCellEdit(5, 1, "not used");           // DO Alarm off greys DO Reset
  EXPECT_TRUE(g->GetItemState(6, 1) & kdw::GVIS_READONLY);
  g->ApplyCellEdit(12, 6, "Not Used");          // SNTP off greys its two rows
  EXPECT_TRUE(g->GetItemState(13, 6) & kdw::GVIS_READONLY);
  EXPECT_TRUE(g->GetItemState(14, 6) & kdw::GVIS_READONLY);
  g->ApplyCellEdit(7, 1, "nonsense");           // in no option list: refused
  EXPECT_EQ(Cell(g, 7, 1), "IEEE");

  // The Write sends the grid's values.
  page->OnMainSettingsWrite();
  std::vector<DeviceRequest> sent = TakeRequests(0);
  ASSERT_EQ(sent.size(), 12u);
  EXPECT_EQ(sent[0].data[2], Wire(54));
  EXPECT_EQ(sent[0].data[18], Wire(0x0A01));
  EXPECT_EQ(sent[0].data[4], Wire(1));
  EXPECT_EQ(sent[1].data[34 - 27], Wire(0));      // Temp Alarm 12.2: high word
  EXPECT_EQ(sent[1].data[35 - 27], Wire(122));

  // The PF Sign name shows the picture; row 8 hides it.
  page->OnMainGridClick(7, 0);
  EXPECT_TRUE(page->IsPfPictureShown());
  page->OnMainGridClick(1, 3);
  EXPECT_TRUE(page->IsPfPictureShown());
  page->OnMainGridClick(8, 1);
  EXPECT_FALSE(page->IsPfPictureShown());
}

TEST_F(SettingsSheet7460Test, The7472GroupsFollowTheirSwitches) {
  FillDevice(0, 4);
  CMainSettingsPage* page = OpenSheet(0, 4)->MainPage();
  CGridCtrl* g = page->MainGrid();
  EXPECT_EQ(Cell(g, 11, 8), "Meter-A");
  EXPECT_EQ(Cell(g, 1, 8), "pemarock");
  EXPECT_FALSE(g->GetItemState(3, 8) & kdw::GVIS_READONLY);
  g->ApplyCellEdit(2, 8, "Used");               // DHCP on: own address rows locked
  EXPECT_TRUE(g->GetItemState(6, 6) & kdw::GVIS_READONLY);
  g->ApplyCellEdit(1, 8, "Not Used ");          // cloud off: CLOUD greyed, addresses open
  EXPECT_TRUE(g->GetItemState(3, 8) & kdw::GVIS_READONLY);
  EXPECT_FALSE(g->GetItemState(6, 6) & kdw::GVIS_READONLY);
  EXPECT_EQ(g->GetCell(6, 6)->GetBackColour(), kAddressColour);
  g->ApplyCellEdit(2, 10, "Used");              // Wi-Fi DHCP on: its address rows locked
  EXPECT_TRUE(g->GetItemState(5, 10) & kdw::GVIS_READONLY);
  EXPECT_FALSE(g->GetItemState(3, 10) & kdw::GVIS_READONLY);
  g->ApplyCellEdit(1, 10, "Not Used");
  EXPECT_TRUE(g->GetItemState(3, 10) & kdw::GVIS_READONLY);
  g->ApplyCellEdit(1, 1, "13");
  EXPECT_EQ(Cell(g, 1, 1), "12");
  EXPECT_EQ(Frame().MainSettingsCache[0][2], 12);
}

TEST_F(SettingsSheet7460Test, AFullQueueTakesNothingAndSaysControlFail) {
  FillDevice(0, 2);
  CMainSettingsPage* page = OpenSheet(0, 2)->MainPage();
  DeviceRequest filler;
  filler.RequestKind = 115;
  for (int i = 0; i < 95; ++i) ASSERT_EQ(PushDeviceRequest(0, filler), 0);
  page->OnMainSettingsWrite();
  EXPECT_EQ(PendingRequestCount(0), 95);
  EXPECT_EQ(messages.Count("Control Fail"), 1);
  page->OnMeterSettingsRead();               // five still fit
  EXPECT_EQ(PendingRequestCount(0), 100);
  page->OnMeterSettingsRead();
  EXPECT_EQ(PendingRequestCount(0), 100);
  EXPECT_EQ(messages.Count("Control Fail"), 2);
}

// A settings file written while the sheet is open holds the grid (with its
// unwritten edits); read into another device it gives the same grid. The file
// does not carry the MAC address, the SNTP rows, the Noload rows, the cloud
// server address and the device name: a read leaves those to the reset's
// defaults and the receiving meter's own words.
TEST_F(SettingsSheet7460Test, SettingsFileRoundTripGivesTheSameGrid) {
  for (int type : {2, 4}) {
    SCOPED_TRACE(type);
    FillDevice(0, type);
    SetDevice(1, type);
    CSettingsSheet7460Base* first = OpenSheet(0, type);
    first->MainPage()->MainGrid()->ApplyCellEdit(5, 3, type == 2 ? "190.5" : "183.5");   // not yet written
    const int view = type == 2 ? 31 : 41;
    const std::string path = (dir.path() / ("round" + std::to_string(type) + ".csv")).string();
    ASSERT_TRUE(WriteSettingsCsv7460(path, 0, frame->IsDeviceViewOpen(0, view)));

    CSettingsSheet7460Base* second = OpenSheet(1, type);
    ReadSettingsCsv7460(path, 1);
    second->MainPage()->OnTimer(CMainSettingsPage::kReadTimerId);
    const CGridCtrl* a = first->MainPage()->MainGrid();
    const CGridCtrl* b = second->MainPage()->MainGrid();
    EXPECT_EQ(Cell(b, 5, 3), type == 2 ? "190.5" : "183.5");
    const MeterModel model = type == 2 ? MeterModel::M7460 : MeterModel::M7472;
    for (int r = 0; r < a->GetRowCount(); ++r)
      for (int c = 0; c < a->GetColumnCount(); ++c) {
        const MainField* f = FindField(model, r, c);
        const bool notInFile = f && ((f->word >= 13 && f->word <= 15) || f->word == 25 ||
                                     (f->word >= 68 && f->word <= 74));
        if (!notInFile) {
          EXPECT_EQ(Cell(b, r, c), Cell(a, r, c)) << r << "," << c;
        }
      }
    Close(second);
    Close(first);
  }
}

}  // namespace
