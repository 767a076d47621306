// The 7460 and 7472 Status All sheets opened through the frame's opener.
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "controls/grid/GridCell.h"
#include "controls/grid/GridRoom.h"
#include "tests/support/page_fixture.h"
#include "views/meter_status/dlg_status_all_orva7460_sheet.h"
#include "views/meter_status/dlg_status_all_orva7472_sheet.h"
#include "views/meter_status/dlg_status_all_orva74xx_pages.h"

using namespace kdw::meter_status;

namespace {

class StatusAll7460Sheet : public kdw::test::PageFixture {
 protected:
  // Opens the sheet of a 7460 (DeviceType 2, ViewType 17) or a 7472
  // (DeviceType 4, ViewType 42) as device `device`.
  CDlgStatusAllORVA74xx_Sheet* OpenSheet(MeterModel model, int device) {
    const bool m60 = model == MeterModel::M7460;
    SetDevice(device, m60 ? 2 : 4);
    if (m60) return Open<CDlgStatusAllORVA7460_Sheet>(17, device);
    return Open<CDlgStatusAllORVA7472_Sheet>(42, device);
  }
};

TEST_F(StatusAll7460Sheet, SevenTabsOfTheModelsPageClasses) {
  const QStringList captions = {"Status All    ", "Status Simple ", "Status Total  ", "Status R      ",
                                "Status S      ", "Status T      ", "Status Min Max"};
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472}) {
    const bool m60 = model == MeterModel::M7460;
    CDlgStatusAllORVA74xx_Sheet* sheet = OpenSheet(model, 3);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ViewType(), m60 ? 17 : 42);
    EXPECT_EQ(sheet->Model(), model);
    QStringList shown;
    for (int i = 0; i < sheet->Tabs()->count(); ++i) shown << sheet->Tabs()->tabText(i);
    EXPECT_EQ(shown, captions);
    EXPECT_FALSE(sheet->Tabs()->tabsClosable());
    EXPECT_EQ(sheet->Tabs()->tabPosition(), QTabWidget::North);
    ASSERT_EQ(sheet->Pages().size(), 7u);
    for (auto* page : sheet->Pages()) {
      EXPECT_EQ(page->DeviceIndex(), 3);
      EXPECT_TRUE(page->IsDialogInitialised());
      EXPECT_EQ(page->RefreshTimer()->interval(), 1000);
      EXPECT_TRUE(page->RefreshTimer()->isActive());
    }
    const auto& p = sheet->Pages();
    if (m60) {
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7460_SheetAll*>(p[0]), nullptr);
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7460_SheetSimple*>(p[1]), nullptr);
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7460_SheetTotal*>(p[2]), nullptr);
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7460_SheetT*>(p[5]), nullptr);
    } else {
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7472_SheetAll*>(p[0]), nullptr);
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7472_SheetSimple*>(p[1]), nullptr);
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7472_SheetR*>(p[3]), nullptr);
      EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7472_SheetT*>(p[5]), nullptr);
    }
    // The 7472 sheet's seventh tab is the 7460's Min Max page.
    EXPECT_NE(dynamic_cast<CDlgStatusAllORVA7460_SheetMinMax*>(p[6]), nullptr);
    Close(sheet);
  }
}

TEST_F(StatusAll7460Sheet, EntersTheTableOnceAndLeavesItWhenClosed) {
  CDlgStatusAllORVA74xx_Sheet* first = OpenSheet(MeterModel::M7460, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(frame->IsDeviceViewOpen(1, 17));
  EXPECT_EQ(first->Document()->View(1, 17), first);
  CDlgStatusAllORVA74xx_Sheet* other = OpenSheet(MeterModel::M7472, 0);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->Document()->View(0, 42), other);
  // Opening the first again activates it.
  EXPECT_EQ(Open<CDlgStatusAllORVA7460_Sheet>(17, 1), first);
  EXPECT_EQ(OpenChildren(), 2);
  auto document = first->SharedDocument();
  Close(first);
  EXPECT_EQ(OpenChildren(), 1);
  EXPECT_EQ(document->View(1, 17), nullptr);
  EXPECT_EQ(document->View(0, 42), other);
  Close(other);
  EXPECT_EQ(document->View(0, 42), nullptr);
}

TEST_F(StatusAll7460Sheet, GridsAreSetUpFromTheirLayouts) {
  Devices().FontSize = 11;
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472}) {
    CDlgStatusAllORVA74xx_Sheet* sheet = OpenSheet(model, 2);
    ASSERT_NE(sheet, nullptr);
    for (auto* page : sheet->Pages()) {
      const PageLayout7460& l = page->Layout();
      const CGridCtrl* grid = page->Grid();
      SCOPED_TRACE(l.caption);
      EXPECT_EQ(page->TimerId(), l.timerId);
      EXPECT_EQ(grid->GetRowCount(), l.grid.rows);
      EXPECT_EQ(grid->GetColumnCount(), l.grid.Columns());
      EXPECT_EQ(grid->GetFixedRowCount(), 1);
      EXPECT_EQ(grid->GetFixedColumnCount(), 0);
      EXPECT_EQ(grid->GetWholeRowSelection(), l.grid.wholeRowSelection);
      EXPECT_EQ(grid->GetFont().pointSize(), 11);
      EXPECT_EQ(grid->GetColumnGroupCount(), int(l.grid.groups.size()));
      for (int c = 0; c < l.grid.Columns(); ++c) {
        EXPECT_EQ(Cell(grid, 0, c), QString::fromLatin1(l.grid.headings[size_t(c)]));
        EXPECT_TRUE(grid->GetItemFormat(0, c) & kdw::DT_CENTER);
        for (int r = 0; r < l.grid.rows; ++r) EXPECT_TRUE(grid->GetItemState(r, c) & kdw::GVIS_READONLY);
        EXPECT_EQ(grid->GetCell(1, c)->GetBackColour(), l.grid.colours[size_t(c)]);
        EXPECT_EQ(grid->GetCell(l.grid.rows - 1, c)->GetBackColour(), l.grid.colours[size_t(c)]);
      }
    }
    // Row labels, the sizing sample overwritten by the first refresh.
    CDlgStatusAllORVA74xx_Page* all = sheet->Page(Page7460::All);
    const int last = model == MeterModel::M7460 ? 54 : 12;
    EXPECT_EQ(Cell(all->Grid(), 1, 0), "#1");
    EXPECT_EQ(Cell(all->Grid(), last, 0), QStringLiteral("#%1").arg(last));
    EXPECT_EQ(Cell(all->Grid(), 1, 1), "not used");
    EXPECT_EQ(Cell(all->Grid(), 1, 2), "0.00");
    // Grouped pages have a heading row twice as high plus 5 pixels.
    CDlgStatusAllORVA74xx_Page* total = sheet->Page(Page7460::Total);
    EXPECT_EQ(all->Grid()->GetRowHeight(0), 2 * total->Grid()->GetRowHeight(0) + 5);
    // The Min Max page: its own heading colour, labels, the spacer's sample.
    const CGridCtrl* mm = sheet->Page(Page7460::MinMax)->Grid();
    EXPECT_EQ(mm->DefaultCellFor(true, false)->GetBackColour(), Rgb(255, 201, 14));
    EXPECT_EQ(mm->DefaultCellFor(true, true)->GetBackColour(), Rgb(255, 201, 14));
    EXPECT_EQ(Cell(mm, 1, 0), "V1 Average  ");
    EXPECT_EQ(Cell(mm, 9, 9), "V3-1 Max");
    EXPECT_EQ(Cell(mm, 1, 11), "Average   ");
    EXPECT_EQ(Cell(mm, 1, 6), "            ");
    EXPECT_EQ(Cell(mm, 1, 1), "0.00");
    EXPECT_EQ(Cell(mm, 1, 5), "0.0");
    EXPECT_EQ(Cell(mm, 4, 5), "");
    EXPECT_EQ(mm->GetRowHeight(0), 2 * total->Grid()->GetRowHeight(0) + 5);
    Close(sheet);
  }
}

TEST_F(StatusAll7460Sheet, EveryPageRefreshesOnItsOwnTimerWhetherShownOrNot) {
  CDlgStatusAllORVA74xx_Sheet* sheet = OpenSheet(MeterModel::M7460, 5);
  ASSERT_NE(sheet, nullptr);
  sheet->Tabs()->setCurrentIndex(0);
  RegisterImage& image = Image(5);
  image.Set32(2420 + 64 * 53 + 2, 12345);    // last feeder's current
  image.Set32(2420 + 64 * 53 + 48, 23456);   // its T voltage
  image.Set(9 + 53, 0x8001);                 // its state word
  image.Set32(8000 + 18 * 53, 123);          // its kWh total
  image.Set32(5920, 23200);                  // present V1 average
  image.Set(5957, 0xFF9C);                   // present temperature average

  // Another page's id changes nothing.
  CDlgStatusAllORVA74xx_Page* total = sheet->Page(Page7460::Total);
  total->OnTimer(9411);
  EXPECT_EQ(Cell(total->Grid(), 54, 2), "0.00");
  for (auto* page : sheet->Pages()) page->OnTimer(page->TimerId());
  EXPECT_EQ(Cell(sheet->Page(Page7460::All)->Grid(), 54, 2), "123.45");
  EXPECT_EQ(Cell(sheet->Page(Page7460::All)->Grid(), 54, 13), "      12.3");
  EXPECT_EQ(Cell(sheet->Page(Page7460::All)->Grid(), 54, 42), "234.56");
  EXPECT_EQ(Cell(sheet->Page(Page7460::Simple)->Grid(), 54, 19), "234.56");
  EXPECT_EQ(Cell(total->Grid(), 54, 2), "123.45");   // a hidden tab
  EXPECT_EQ(Cell(total->Grid(), 54, 10), "1");
  EXPECT_EQ(Cell(total->Grid(), 54, 12), "1");
  EXPECT_EQ(Cell(sheet->Page(Page7460::T)->Grid(), 54, 1), "234.56");
  EXPECT_EQ(Cell(sheet->Page(Page7460::R)->Grid(), 54, 1), "0.00");
  EXPECT_EQ(Cell(sheet->Page(Page7460::MinMax)->Grid(), 1, 1), "232.00");
  EXPECT_EQ(Cell(sheet->Page(Page7460::MinMax)->Grid(), 1, 5), "-10.0");
  EXPECT_EQ(Cell(sheet->Page(Page7460::MinMax)->Grid(), 1, 0), "V1 Average  ");
}

// The 7460's "In" turns red once its alarm bit is seen and stays red; the
// 7472's shows the whole word in the ordinary colour.
TEST_F(StatusAll7460Sheet, LeakageAlarmColour) {
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472}) {
    const bool m60 = model == MeterModel::M7460;
    CDlgStatusAllORVA74xx_Sheet* sheet = OpenSheet(model, 4);
    ASSERT_NE(sheet, nullptr);
    for (Page7460 kind : {Page7460::All, Page7460::Total}) {
      CDlgStatusAllORVA74xx_Page* page = sheet->Page(kind);
      const kdw::COLORREF before = page->Grid()->GetCell(3, 9)->GetTextColour();
      EXPECT_NE(before, kAlarmText);
      Image(4).Set(2420 + 64 * 2 + 1, 0x8064);
      page->OnTimer(page->TimerId());
      EXPECT_EQ(Cell(page->Grid(), 3, 9), m60 ? "10.0" : "3286.8");
      EXPECT_EQ(page->Grid()->GetCell(3, 9)->GetTextColour(), m60 ? kAlarmText : before);
      EXPECT_EQ(page->Grid()->GetCell(2, 9)->GetTextColour(), before);
      Image(4).Set(2420 + 64 * 2 + 1, 0x0064);
      page->OnTimer(page->TimerId());
      EXPECT_EQ(Cell(page->Grid(), 3, 9), "10.0");
      EXPECT_EQ(page->Grid()->GetCell(3, 9)->GetTextColour(), m60 ? kAlarmText : before);
      Image(4).Clear();
    }
    Close(sheet);
  }
}

// The pages show the model's 54 or 12 feeders whatever feeder count the
// meter reports, and a 7472 never shows a 13th feeder.
TEST_F(StatusAll7460Sheet, FeederCountDoesNotLimitTheRows) {
  for (MeterModel model : {MeterModel::M7460, MeterModel::M7472}) {
    for (int count : {0, 1, 60, 0xFFFF}) {
      CDlgStatusAllORVA74xx_Sheet* sheet = OpenSheet(model, 6);
      ASSERT_NE(sheet, nullptr);
      const int feeders = model == MeterModel::M7460 ? 54 : 12;
      Frame().FeederCount[6] = count;
      Image(6).Set(20122, uint16_t(count));
      Image(6).Set32(2420 + 64 * (feeders - 1) + 2, 777);
      Image(6).Set32(2420 + 64 * feeders + 2, 888);
      CDlgStatusAllORVA74xx_Page* total = sheet->Page(Page7460::Total);
      total->OnTimer(9413);
      EXPECT_EQ(total->Grid()->GetRowCount(), feeders + 1);
      EXPECT_EQ(Cell(total->Grid(), feeders, 2), "7.77") << count;
      EXPECT_EQ(Cell(total->Grid(), feeders + 1, 2), "");
      Close(sheet);
    }
  }
}

// The tab control takes the whole page and every tab's grid the tab page's
// width and its height down to its last row, growing with it until all of
// its rows show.
TEST_F(StatusAll7460Sheet, GridsFollowTheSheetsSize) {
  CDlgStatusAllORVA74xx_Sheet* sheet = OpenSheet(MeterModel::M7472, 0);
  ASSERT_NE(sheet, nullptr);
  std::map<const void*, QSize> sizes;
  for (QSize grow : {QSize(100, 80), QSize(200, 240)}) {
    const QSize size = sheet->ContentSize() + grow;
    ResizePage(sheet, size);
    EXPECT_EQ(sheet->Tabs()->geometry(), QRect(QPoint(0, 0), size));
    for (auto* page : sheet->Pages()) {
      sheet->Tabs()->setCurrentWidget(page);
      QCoreApplication::processEvents();
      SCOPED_TRACE(page->Layout().caption);
      const QRect grid = page->Grid()->geometry();
      EXPECT_TRUE(page->rect().contains(grid));
      const int rows = kdw::HeightForAllRows(*page->Grid(), grid.width());
      EXPECT_GT(grid.bottom(), std::min(page->height(), grid.top() + rows) - 20);
      EXPECT_GT(grid.right(), std::min(page->width(), page->Grid()->sizeHint().width()) - 20);
      const QSize before = sizes[page];
      if (before.isValid()) EXPECT_EQ(grid.height(), std::min(before.height() + 160, rows));
      sizes[page] = grid.size();
    }
  }
}

}  // namespace
