// The feeder settings tabs of the 7460 and 7472 settings sheets, opened
// through the frame's opener without communication: what the grid shows from
// the register image, the redraw on ReplyFlags 33, and edits typed, pasted
// and copied through the grid landing in the register image.
#include <QApplication>
#include <QClipboard>
#include <QTabWidget>

#include <gtest/gtest.h>

#include "commissioning/lock_grid_cell.h"
#include "controls/grid/GridRoom.h"
#include "tests/support/page_fixture.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet.h"
#include "views/meter_settings/dlg_setting_orva7460_sheet_feeder.h"

namespace {

using namespace kdw::meter_settings;

class FeederSettingsPageTest : public kdw::test::PageFixture {
 protected:
  // Feeder f's record: wiring 5 ("3P4w") on channels 3f+1..3f+3 (while they
  // exist), 1st 100 + f, Starting A 0.50, OC Level 80.00, target demand f,
  // alarm "2:External DO use", DO ID f, DO point 2f, reserved words marked.
  void FillRecords(int device) {
    RegisterImage& im = Image(device);
    for (int f = 0; f < kFeederRecords; ++f) {
      const int base = FeederSettingsRegister(f);
      im.Set(base + kWordWiring, 5);
      im.Set(base + kWordPrimary, uint16_t(100 + f));
      for (int i = 0; i < 3; ++i) im.Set(base + kWordCt1 + i, uint16_t(3 * f + i + 1 <= 54 ? 3 * f + i + 1 : 0));
      im.Set(base + kWordStartingA, 50);
      im.Set32(base + kWordOcLevel, 8000);
      im.Set32(base + kWordTargetDemand, uint32_t(f));
      im.Set(base + kWordDemandAlarm, 2);
      im.Set(base + kWordDoId, uint16_t(f));
      im.Set(base + kWordDoPoint, uint16_t(2 * f));
      for (int w = 17; w < 20; ++w) im.Set(base + w, uint16_t(0xA000 + 20 * f + w));
    }
  }

  CFeederSettingsPage* OpenFeeder(int device, int type) {
    if (type == 2)
      sheet = Open<CDlgSettingORVA7460_Sheet>(31, device);
    else
      sheet = Open<CDlgSettingORVA7472_Sheet>(41, device);
    if (!sheet) return nullptr;
    sheet->Tabs()->setCurrentIndex(1);
    return sheet->FeederPage();
  }

  static bool Locked(const CGridCtrl* g, int r, int c) { return g->GetItemState(r, c) & kdw::GVIS_READONLY; }
  static bool Grey(const CGridCtrl* g, int r, int c) {
    return g->GetCell(r, c)->GetBackColour() == kLockedCellBackColour;
  }
  static QStringList Options(const CGridCtrl* g, int r, int c) {
    auto* combo = dynamic_cast<const CGridCellCombo*>(g->GetCell(r, c));
    return combo ? combo->GetOptions() : QStringList();
  }
  CSettingsSheet7460Base* sheet = nullptr;   // the last sheet opened

  uint16_t Word(int device, int feeder, int w) { return Image(device).Get(FeederSettingsRegister(feeder) + w); }
};

TEST_F(FeederSettingsPageTest, GridLayoutOfBothModels) {
  for (int type : {2, 4}) {
    SetDevice(0, type);
    CFeederSettingsPage* page = OpenFeeder(0, type);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Model(), type == 2 ? MeterModel::M7460 : MeterModel::M7472);
    EXPECT_TRUE(page->IsDialogInitialised());
    const CGridCtrl* g = page->Grid();
    const int rows = type == 2 ? 55 : 13;
    ASSERT_EQ(g->GetRowCount(), rows);
    ASSERT_EQ(g->GetColumnCount(), 16);
    EXPECT_EQ(g->GetFixedRowCount(), 1);
    EXPECT_EQ(g->GetFixedColumnCount(), 1);
    const char* headers[] = {"Number", "Wire", "Type", "1st", "2nd", "Turn", "WireLength", "#1",
                             "#2", "#3", "Starting A", "OC Level", "Target Demand(KW)",
                             "Demand Alarm", "Demand Ext. DO ID", "Demand Ext. Do Point"};
    for (int c = 0; c < 16; ++c) EXPECT_EQ(Cell(g, 0, c), headers[c]);
    EXPECT_EQ(Cell(g, 1, 0), "#01");
    EXPECT_EQ(Cell(g, rows - 1, 0), type == 2 ? "#54" : "#12");
    EXPECT_TRUE(g->GetItemFormat(rows - 1, 15) & kdw::DT_CENTER);
    QString caption;
    int first = 0, last = 0;
    ASSERT_TRUE(g->FindColumnGroup(4, nullptr, &first, &last, &caption));
    EXPECT_EQ(caption, "CT");
    EXPECT_EQ(first, 2);
    EXPECT_EQ(last, 6);
    ASSERT_TRUE(g->FindColumnGroup(8, nullptr, &first, &last, &caption));
    EXPECT_EQ(caption, "CH");
    EXPECT_EQ(first, 7);
    EXPECT_EQ(last, 9);
    // Every list cell is a combo over its list; the channel lists hold the
    // meter's channels.
    EXPECT_EQ(Options(g, 1, kColWire).size(), 12);
    EXPECT_EQ(Options(g, 1, kColDemandAlarm).size(), 3);
    EXPECT_EQ(Options(g, 1, kColCt2).size(), type == 2 ? 55 : 13);
    EXPECT_EQ(Options(g, 1, kColCt2).back(), type == 2 ? "18-3" : "04-3");
    // The grid takes the tab page's width and its height down to its last
    // row or the bottom of the tab page.
    ResizePage(sheet, sheet->ContentSize() + QSize(200, 50));
    const QSize area = kdw::TabPageArea(sheet->findChild<QTabWidget*>());
    const QRect grid = page->Grid()->geometry();
    EXPECT_EQ(grid.right() + 1, area.width());
    EXPECT_EQ(grid.height(), std::min(area.height() - grid.top(), kdw::HeightForAllRows(*page->Grid(), grid.width())));
    Close(sheet);
  }
}

TEST_F(FeederSettingsPageTest, RedrawShowsTheRecordsWithGreyedCellsAndUsedChannels) {
  SetDevice(0, 2);
  FillRecords(0);
  RegisterImage& im = Image(0);
  im.Set(FeederSettingsRegister(1) + kWordWiring, 0);          // feeder 1 "not used"
  im.Set(FeederSettingsRegister(2) + kWordWiring, 4);          // "3P3w(2CT)"
  im.Set(FeederSettingsRegister(2) + kWordCtType, 2);          // Rogowski coil
  im.Set(FeederSettingsRegister(3) + kWordDemandAlarm, 1);
  im.Set(FeederSettingsRegister(4) + kWordDemandAlarm, 3);
  im.Set32(FeederSettingsRegister(4) + kWordTargetDemand, 0xFFFFFFFBu);
  im.Set(FeederSettingsRegister(5) + kWordCt2, 60);            // no such channel
  CFeederSettingsPage* page = OpenFeeder(0, 2);
  ASSERT_NE(page, nullptr);
  const CGridCtrl* g = page->Grid();

  EXPECT_EQ(Cell(g, 1, kColWire), "3P4w");
  EXPECT_EQ(Cell(g, 1, kColFirst), "100");
  EXPECT_EQ(Cell(g, 1, kColCt1), "01-1");
  EXPECT_EQ(Cell(g, 1, kColCt3), "01-3");
  EXPECT_EQ(Cell(g, 1, kColStartingA), "0.50");
  EXPECT_EQ(Cell(g, 1, kColOcLevel), "80.00");
  EXPECT_EQ(Cell(g, 1, kColDemandAlarm), "2:External DO use");
  EXPECT_EQ(Cell(g, 1, kColTurn), "0");   // a turn count the list lacks: its number
  EXPECT_EQ(Cell(g, 5, kColTargetDemand), "-5");
  EXPECT_EQ(Cell(g, 18, kColCt3), "18-3");
  EXPECT_EQ(Cell(g, 19, kColCt1), "None");
  // "3P4w" uses all three CTs: white; "not used" none: grey, yet open.
  for (int c : {kColCt1, kColCt2, kColCt3}) {
    EXPECT_FALSE(Grey(g, 1, c));
    EXPECT_TRUE(Grey(g, 2, c));
    EXPECT_FALSE(Locked(g, 2, c));
  }
  EXPECT_TRUE(Grey(g, 3, kColCt2));
  EXPECT_FALSE(Grey(g, 3, kColCt3));
  // Rogowski coil on the 7460: "1st" hidden and locked.
  EXPECT_EQ(Cell(g, 3, kColFirst), " ------ ");
  EXPECT_TRUE(Locked(g, 3, kColFirst));
  EXPECT_FALSE(Locked(g, 2, kColFirst));
  // Demand alarm 1 locks the DO cells, 2 opens them, 3 leaves them.
  EXPECT_TRUE(Locked(g, 4, kColDoId));
  EXPECT_FALSE(Locked(g, 1, kColDoPoint));
  EXPECT_EQ(Cell(g, 5, kColDemandAlarm), "3");   // no option names 3
  EXPECT_FALSE(Locked(g, 5, kColDoId));
  // A channel word beyond the meter's shows as its number; the rows after it
  // are drawn all the same.
  EXPECT_EQ(Cell(g, 6, kColCt2), "60");
  EXPECT_EQ(Cell(g, 7, kColCt1), "07-1");
  EXPECT_EQ(Options(g, 7, kColCt1).at(1), "01-1(used)");
  // Lists: the cell's own channel plain, the others "(used)".
  const QStringList own = Options(g, 1, kColCt1);
  EXPECT_EQ(own.at(0), "None");
  EXPECT_EQ(own.at(1), "01-1");
  EXPECT_EQ(own.at(2), "01-2(used)");
  EXPECT_EQ(own.at(3), "01-3(used)");
  EXPECT_EQ(Options(g, 1, kColCt3).at(1), "01-1(used)");
  // Showing changes nothing in the image.
  EXPECT_EQ(Word(0, 5, kWordCt2), 60);

  // The feeder-0 rule: a "3P3w" meter with feeder 0 on "3P3w(2CT)".
  Frame().MainSettingsCache[0][4] = 1;
  im.Set(FeederSettingsRegister(0) + kWordWiring, 4);
  im.Set(FeederSettingsRegister(0) + kWordCtType, 0);
  Frame().ReplyFlags[0][33] = 3;
  page->OnTimer(CFeederSettingsPage::kRedrawTimerId);
  for (int c : {kColCt1, kColCt2, kColCt3}) EXPECT_TRUE(Grey(g, 1, c));
}

TEST_F(FeederSettingsPageTest, RedrawsOnlyWhenReplyFlag33IsRaised) {
  for (int type : {2, 4}) {
    SetDevice(0, type);
    FillRecords(0);
    CFeederSettingsPage* page = OpenFeeder(0, type);
    ASSERT_NE(page, nullptr);
    const CGridCtrl* g = page->Grid();
    Image(0).Set(FeederSettingsRegister(11) + kWordPrimary, 4321);
    Image(0).Set(FeederSettingsRegister(11) + kWordCtType, 2);
    page->OnTimer(CFeederSettingsPage::kRedrawTimerId);
    EXPECT_EQ(Cell(g, 12, kColFirst), "111");
    Frame().ReplyFlags[0][33] = 1;
    page->OnTimer(CFeederSettingsPage::kRedrawTimerId);
    EXPECT_EQ(Cell(g, 12, kColFirst), "111");
    Frame().ReplyFlags[0][33] = 3;
    page->OnTimer(CFeederSettingsPage::kRedrawTimerId);
    EXPECT_EQ(Frame().ReplyFlags[0][33], 0);
    EXPECT_EQ(Cell(g, 12, kColType), "Rogowski Coil");
    EXPECT_EQ(Cell(g, 12, kColFirst), type == 2 ? " ------ " : "4321");
    Close(sheet);
  }
}

TEST_F(FeederSettingsPageTest, TypedEditsLandInTheImageWithTheirRules) {
  SetDevice(0, 2);
  FillRecords(0);
  CFeederSettingsPage* page = OpenFeeder(0, 2);
  ASSERT_NE(page, nullptr);
  CGridCtrl* g = page->Grid();

  // Minimum replacements.
  g->ApplyCellEdit(2, kColStartingA, "0.01");
  EXPECT_EQ(Word(0, 1, kWordStartingA), 5);
  EXPECT_EQ(Cell(g, 2, kColStartingA), "0.05");
  g->ApplyCellEdit(2, kColOcLevel, "0.5");
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(1) + kWordOcLevel), 8000u);
  EXPECT_EQ(Cell(g, 2, kColOcLevel), "80.00");
  g->ApplyCellEdit(2, kColOcLevel, "1234.56");
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(1) + kWordOcLevel), 123456u);
  EXPECT_EQ(Cell(g, 2, kColOcLevel), "1234.56");
  // A number that does not fit: the old text back, nothing stored.
  g->ApplyCellEdit(2, kColStartingA, "700");
  EXPECT_EQ(Word(0, 1, kWordStartingA), 5);
  EXPECT_EQ(Cell(g, 2, kColStartingA), "0.05");
  g->ApplyCellEdit(2, kColWire, "3P4W");
  EXPECT_EQ(Cell(g, 2, kColWire), "3P4w");
  EXPECT_EQ(Word(0, 1, kWordWiring), 5);

  // Wiring "ZCT": #2 and #3 grey, "None", their words 0; the freed channels
  // lose their "(used)" marks elsewhere.
  EXPECT_EQ(Options(g, 1, kColCt1).at(5), "02-2(used)");
  g->ApplyCellEdit(2, kColWire, "ZCT");
  EXPECT_EQ(Word(0, 1, kWordWiring), 6);
  EXPECT_EQ(Word(0, 1, kWordCt1), 4);
  EXPECT_EQ(Word(0, 1, kWordCt2), 0);
  EXPECT_EQ(Word(0, 1, kWordCt3), 0);
  EXPECT_EQ(Cell(g, 2, kColCt2), "None");
  EXPECT_EQ(Cell(g, 2, kColCt3), "None");
  EXPECT_TRUE(Grey(g, 2, kColCt2));
  EXPECT_FALSE(Grey(g, 2, kColCt1));
  EXPECT_EQ(Options(g, 1, kColCt1).at(5), "02-2");

  // Channels: a free one is kept, a used one ends in "None" with 0.
  g->ApplyCellEdit(2, kColCt2, "02-2");
  EXPECT_EQ(Word(0, 1, kWordCt2), 5);
  EXPECT_EQ(Cell(g, 2, kColCt2), "02-2");
  EXPECT_EQ(Options(g, 1, kColCt1).at(5), "02-2(used)");
  g->ApplyCellEdit(2, kColCt3, "03-1(used)");
  EXPECT_EQ(Word(0, 1, kWordCt3), 0);
  EXPECT_EQ(Cell(g, 2, kColCt3), "None");
  g->ApplyCellEdit(2, kColCt3, "03-1");    // typed without the mark: still used
  EXPECT_EQ(Word(0, 1, kWordCt3), 0);
  EXPECT_EQ(Cell(g, 2, kColCt3), "None");

  // Rogowski coil: "1st" locked with 3000 stored; back to a ring CT opens it.
  g->ApplyCellEdit(3, kColType, "Rogowski Coil");
  EXPECT_EQ(Word(0, 2, kWordPrimary), 3000);
  EXPECT_EQ(Cell(g, 3, kColFirst), " ------ ");
  EXPECT_TRUE(Locked(g, 3, kColFirst));
  g->ApplyCellEdit(3, kColFirst, "5");   // refused by the grid: read-only
  EXPECT_EQ(Word(0, 2, kWordPrimary), 3000);
  g->ApplyCellEdit(3, kColType, "Ring CT");
  EXPECT_EQ(Cell(g, 3, kColFirst), "3000");
  EXPECT_FALSE(Locked(g, 3, kColFirst));

  // Demand alarm.
  g->ApplyCellEdit(4, kColDemandAlarm, "0:not used");
  EXPECT_EQ(Word(0, 3, kWordDemandAlarm), 0);
  EXPECT_TRUE(Locked(g, 4, kColDoId));
  EXPECT_TRUE(Locked(g, 4, kColDoPoint));
  g->ApplyCellEdit(4, kColDemandAlarm, "2:External DO use");
  EXPECT_FALSE(Locked(g, 4, kColDoId));

  // Target demand, signed.
  g->ApplyCellEdit(4, kColTargetDemand, "-5");
  EXPECT_EQ(Word(0, 3, kWordTargetDemand), 65535);
  EXPECT_EQ(Word(0, 3, kWordTargetDemand + 1), 65531);

  // The reserved words of every edited record are as they were.
  for (int f = 1; f <= 3; ++f)
    for (int w = 17; w < 20; ++w) EXPECT_EQ(Word(0, f, w), 0xA000 + 20 * f + w);
}

TEST_F(FeederSettingsPageTest, FeederZeroOnAThreeWireMeterTakesChannelsOneToThree) {
  for (int type : {2, 4}) {
    SetDevice(0, type);
    FillRecords(0);
    Image(0).Set(FeederSettingsRegister(0) + kWordWiring, 0);
    Image(0).Set(20124, 1);   // voltage type "3P3w": the main page caches it
    CFeederSettingsPage* page = OpenFeeder(0, type);
    ASSERT_NE(page, nullptr);
    CGridCtrl* g = page->Grid();
    g->ApplyCellEdit(1, kColWire, "3P3w(2CT)");
    EXPECT_EQ(Word(0, 0, kWordWiring), 4);
    EXPECT_EQ(Word(0, 0, kWordCt1), 1);
    EXPECT_EQ(Word(0, 0, kWordCt2), 2);
    EXPECT_EQ(Word(0, 0, kWordCt3), 3);
    EXPECT_EQ(Cell(g, 1, kColCt1), "01-1");
    EXPECT_EQ(Cell(g, 1, kColCt2), "01-2");
    EXPECT_EQ(Cell(g, 1, kColCt3), "01-3");
    for (int c : {kColCt1, kColCt2, kColCt3}) EXPECT_TRUE(Grey(g, 1, c));
    // Any other feeder: only "#2" is cleared.
    g->ApplyCellEdit(2, kColWire, "3P3w(2CT)");
    EXPECT_EQ(Word(0, 1, kWordCt1), 4);
    EXPECT_EQ(Word(0, 1, kWordCt2), 0);
    EXPECT_EQ(Word(0, 1, kWordCt3), 6);
    Close(sheet);
  }
}

TEST_F(FeederSettingsPageTest, PastedBlockStoresOnlyTheGoodEntries) {
  SetDevice(0, 2);
  FillRecords(0);
  Image(0).Set(FeederSettingsRegister(21) + kWordDemandAlarm, 0);   // row 22's DO cells locked
  CFeederSettingsPage* page = OpenFeeder(0, 2);
  ASSERT_NE(page, nullptr);
  CGridCtrl* g = page->Grid();
  // Rows 21 to 23 (feeders 20 to 22), columns 1 to 15, with bad entries:
  // row 21: a 1st beyond 16 bits, a taken channel, Starting A below the minimum;
  // row 22: an unknown wiring text, a negative OC level, DO cells locked;
  // row 23: good entries only, commas as separators.
  QApplication::clipboard()->setText(
      "3P3w(3CT)\tClamp CT(mA)\t70000\t10mA\t2\t50m\t01-1\t22-1\tNone\t0.01\t100\t-7\t2:External DO use\t3\t4\n"
      "3P4W\tRing CT\t250\t5A(JC10F)\t3\t100m\t10-1\t10-2\t10-3\t0.75\t-1\t12\t1:Internal DO use\t8\t9\n"
      "ZCT A,Clamp CT(mV),400,100mA/333mV,4,10m,18-1,None,None,2.5,150.25,2147483648,0:not used,5,6\n");
  g->SetFocusCell(21, 1);
  g->SetSelectedRange(21, 1, 21, 1);
  g->PasteFromClipboard();

  auto word = [&](int f, int w) { return Word(0, f, w); };
  // Row 21 (feeder 20): good entries stored, the rest as before.
  EXPECT_EQ(word(20, kWordWiring), 7);
  EXPECT_EQ(word(20, kWordCtType), 1);
  EXPECT_EQ(word(20, kWordPrimary), 120);
  EXPECT_EQ(Cell(g, 21, kColFirst), "120");
  EXPECT_EQ(word(20, kWordSecondary), 2);
  EXPECT_EQ(word(20, kWordTurns), 2);
  EXPECT_EQ(word(20, kWordWireLength), 1);
  EXPECT_EQ(word(20, kWordCt1), 0);          // "01-1" is feeder 0's
  EXPECT_EQ(Cell(g, 21, kColCt1), "None");
  EXPECT_EQ(word(20, kWordCt2), 0);          // "22-1" is no 7460 channel
  EXPECT_EQ(word(20, kWordCt3), 0);
  EXPECT_EQ(word(20, kWordStartingA), 5);
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(20) + kWordOcLevel), 10000u);
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(20) + kWordTargetDemand), uint32_t(-7));
  EXPECT_EQ(word(20, kWordDoId), 3);
  EXPECT_EQ(word(20, kWordDoPoint), 4);
  // Row 22 (feeder 21).
  EXPECT_EQ(word(21, kWordWiring), 5);       // unknown text refused
  EXPECT_EQ(Cell(g, 22, kColWire), "3P4w");
  EXPECT_EQ(word(21, kWordPrimary), 250);
  EXPECT_EQ(word(21, kWordSecondary), 3);
  EXPECT_EQ(word(21, kWordCt1), 0);          // channels 28..30: feeder 9's
  EXPECT_EQ(word(21, kWordStartingA), 75);
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(21) + kWordOcLevel), 8000u);   // refused
  EXPECT_EQ(Cell(g, 22, kColOcLevel), "80.00");
  EXPECT_EQ(word(21, kWordDemandAlarm), 1);
  EXPECT_EQ(word(21, kWordDoId), 21);        // locked: skipped
  EXPECT_EQ(word(21, kWordDoPoint), 42);
  // Row 23 (feeder 22): everything but the target demand beyond 32 bits.
  EXPECT_EQ(word(22, kWordWiring), 9);
  EXPECT_EQ(word(22, kWordCtType), 3);
  EXPECT_EQ(word(22, kWordPrimary), 400);
  EXPECT_EQ(word(22, kWordTurns), 4);
  EXPECT_EQ(word(22, kWordCt1), 0);          // "18-1" is feeder 17's
  EXPECT_EQ(word(22, kWordCt2), 0);
  EXPECT_EQ(word(22, kWordStartingA), 250);
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(22) + kWordOcLevel), 15025u);
  EXPECT_EQ(Image(0).Get32(FeederSettingsRegister(22) + kWordTargetDemand), 22u);
  EXPECT_EQ(word(22, kWordDemandAlarm), 0);
  EXPECT_EQ(word(22, kWordDoId), 22);        // locked by the alarm pasted just before
  // Nothing outside the pasted rows moved; reserved words kept.
  EXPECT_EQ(word(19, kWordPrimary), 119);
  EXPECT_EQ(word(23, kWordPrimary), 123);
  for (int f = 20; f <= 22; ++f)
    for (int w = 17; w < 20; ++w) EXPECT_EQ(word(f, w), 0xA000 + 20 * f + w);
}

TEST_F(FeederSettingsPageTest, CopiedRowPastedElsewhereKeepsChannelsToOneUser) {
  SetDevice(0, 4);
  FillRecords(0);
  CFeederSettingsPage* page = OpenFeeder(0, 4);
  ASSERT_NE(page, nullptr);
  CGridCtrl* g = page->Grid();
  Image(0).Set(FeederSettingsRegister(3) + kWordCt1, 0);   // feeder 3 frees 10
  Image(0).Set(FeederSettingsRegister(3) + kWordPrimary, 7);
  Frame().ReplyFlags[0][33] = 3;
  page->OnTimer(CFeederSettingsPage::kRedrawTimerId);

  g->SetSelectedRange(2, 1, 2, 15);
  const std::optional<QString> copied = g->CopySelection();
  ASSERT_TRUE(copied);
  EXPECT_TRUE(copied->startsWith("3P4w\tRing CT\t101\t"));
  g->PasteTextAt(4, 1, *copied);
  EXPECT_EQ(Word(0, 3, kWordPrimary), 101);
  // Feeder 1's channels 4, 5, 6 stay feeder 1's.
  EXPECT_EQ(Word(0, 3, kWordCt1), 0);
  EXPECT_EQ(Word(0, 3, kWordCt2), 0);
  EXPECT_EQ(Word(0, 3, kWordCt3), 0);
  EXPECT_EQ(Cell(g, 4, kColCt2), "None");
  EXPECT_EQ(Word(0, 1, kWordCt2), 5);
}

}  // namespace
