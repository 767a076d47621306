// The 7240 Status All sheet opened through the frame's opener.
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

#include <map>

#include "tests/support/page_fixture.h"
#include "views/meter_status/dlg_status_all_orva7240_pages.h"
#include "views/meter_status/dlg_status_all_orva7240_sheet.h"

using namespace kdw::meter_status;

namespace {

class StatusAll7240Sheet : public kdw::test::PageFixture {};

TEST_F(StatusAll7240Sheet, SixTabsInFullModeSevenInSimple) {
  for (int viewMode : {0, 1}) {
    SetDevice(3, 3, viewMode);
    auto* sheet = Open<CDlgStatusAllORVA7240_Sheet>(25, 3);
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->ViewModeCopy(), viewMode);
    QStringList captions;
    for (int i = 0; i < sheet->Tabs()->count(); ++i) captions << sheet->Tabs()->tabText(i);
    QStringList expected = {"Status All    ", "Status Simple ", "Status Total  ",
                            "Status R      ", "Status S      ", "Status T      "};
    if (viewMode == 1) expected << "Simple Data   ";
    EXPECT_EQ(captions, expected);
    for (auto* page : sheet->Pages()) {
      EXPECT_EQ(page->DeviceIndex(), 3);
      EXPECT_TRUE(page->IsDialogInitialised());
      EXPECT_TRUE(page->IsGridReady());
    }
    Close(sheet);
  }
}

TEST_F(StatusAll7240Sheet, EntersTheTableOnceAndLeavesItWhenClosed) {
  SetDevice(0, 3);
  SetDevice(1, 3);
  auto* first = Open<CDlgStatusAllORVA7240_Sheet>(25, 1);
  ASSERT_NE(first, nullptr);
  EXPECT_TRUE(frame->IsDeviceViewOpen(1, 25));
  EXPECT_EQ(first->Document()->View(1, 25), first);
  // Another device's sheet, then the first again: activated, not opened twice.
  auto* other = Open<CDlgStatusAllORVA7240_Sheet>(25, 0);
  ASSERT_NE(other, first);
  EXPECT_EQ(Open<CDlgStatusAllORVA7240_Sheet>(25, 1), first);
  EXPECT_EQ(OpenChildren(), 2);
  auto document = first->SharedDocument();
  Close(first);
  EXPECT_EQ(OpenChildren(), 1);
  EXPECT_EQ(document->View(1, 25), nullptr);
  EXPECT_EQ(document->View(0, 25), other);
}

TEST_F(StatusAll7240Sheet, GridsAreSetUpReadOnlyWithHeadingsLabelsAndColours) {
  SetDevice(2, 3, 1);
  Devices().FontSize = 12;
  auto* sheet = Open<CDlgStatusAllORVA7240_Sheet>(25, 2);
  ASSERT_NE(sheet, nullptr);
  for (auto* page : sheet->Pages()) {
    const PageLayout7240& layout = Layout7240(page->Kind());
    SCOPED_TRACE(layout.caption);
    for (auto [grid, l] : {std::pair{page->SystemGrid(), &layout.system},
                           std::pair{page->FeederGrid(), &layout.feeder}}) {
      EXPECT_EQ(grid->GetRowCount(), l->rows);
      EXPECT_EQ(grid->GetColumnCount(), l->Columns());
      EXPECT_EQ(grid->GetFixedRowCount(), 1);
      EXPECT_TRUE(grid->GetWholeRowSelection());
      EXPECT_EQ(grid->GetFont().pointSize(), 12);
      EXPECT_EQ(grid->GetColumnGroupCount(), int(l->groups.size()));
      for (int c = 0; c < l->Columns(); ++c) {
        EXPECT_EQ(Cell(grid, 0, c), QString::fromLatin1(l->headings[size_t(c)]));
        EXPECT_TRUE(grid->GetItemFormat(0, c) & kdw::DT_CENTER);
        for (int r : {0, 1, l->rows - 1}) EXPECT_TRUE(grid->GetItemState(r, c) & kdw::GVIS_READONLY);
        EXPECT_EQ(grid->GetCell(l->rows - 1, c)->GetBackColour(), l->colours[size_t(c)]);
      }
    }
    EXPECT_EQ(Cell(page->SystemGrid(), 1, 0), "Input");
    EXPECT_EQ(Cell(page->FeederGrid(), 1, 0), "#1");
    EXPECT_EQ(Cell(page->FeederGrid(), 99, 0), "#99");
  }
  // Tall headings are twice as high plus 5 pixels; plain ones are not.
  auto* all = sheet->Pages()[0];
  auto* total = sheet->Pages()[2];
  EXPECT_EQ(all->FeederGrid()->GetRowHeight(0), 2 * total->FeederGrid()->GetRowHeight(0) + 5);
  EXPECT_EQ(all->SystemGrid()->GetRowHeight(0), 2 * total->SystemGrid()->GetRowHeight(0) + 5);
}

TEST_F(StatusAll7240Sheet, EveryPageRefreshesOnItsOwnTimerWhetherShownOrNot) {
  SetDevice(5, 3, 1);
  auto* sheet = Open<CDlgStatusAllORVA7240_Sheet>(25, 5);
  ASSERT_NE(sheet, nullptr);
  sheet->Tabs()->setCurrentIndex(0);
  auto* pages = &sheet->Pages();
  Image(5).Set32(204, 12345);                   // input current
  Image(5).Set(10120 + 40 * 98, 7);             // last feeder's wiring
  Image(5).Set32(15215 + 2, 1234);              // simple data feeder 0 current
  for (auto* page : *pages) {
    EXPECT_NE(Cell(page->SystemGrid(), 1, 2), "123.45");
    EXPECT_TRUE(page->RefreshTimer()->isActive());
    EXPECT_EQ(page->RefreshTimer()->interval(), 1000);
  }

  // Another id changes nothing.
  (*pages)[2]->OnTimer(9411);
  EXPECT_EQ(Cell((*pages)[2]->SystemGrid(), 1, 2), "0.00");
  for (auto* page : *pages) page->OnTimer(page->TimerId());
  EXPECT_EQ(Cell((*pages)[0]->SystemGrid(), 1, 2), "123.45");   // All
  EXPECT_EQ(Cell((*pages)[1]->SystemGrid(), 1, 2), "123.45");   // Simple
  EXPECT_EQ(Cell((*pages)[2]->SystemGrid(), 1, 2), "123.45");   // Total, a hidden tab
  EXPECT_EQ(Cell((*pages)[0]->FeederGrid(), 99, 1), "3P3W(3CT)");
  EXPECT_EQ(Cell((*pages)[4]->FeederGrid(), 99, 1), "3P3W(3CT)");
  EXPECT_EQ(Cell((*pages)[6]->FeederGrid(), 1, 2), "12.34");    // Simple Data
  EXPECT_EQ(Cell((*pages)[6]->FeederGrid(), 1, 24), "");
}

// The pages always show 99 feeders, whatever feeder count the meter reports.
TEST_F(StatusAll7240Sheet, FeederCountDoesNotLimitTheRows) {
  for (int count : {0, 1, 150, 0xFFFF}) {
    SetDevice(4, 3);
    Frame().FeederCount[4] = count;
    Image(4).Set(10001, uint16_t(count));
    Image(4).Set32(230 + 60 * 98 + 42, 777);   // last feeder's current
    auto* sheet = Open<CDlgStatusAllORVA7240_Sheet>(25, 4);
    ASSERT_NE(sheet, nullptr);
    CDlgStatusAllORVA7240_Page* total = sheet->Pages()[2];
    EXPECT_EQ(total->FeederGrid()->GetRowCount(), 100);
    EXPECT_EQ(Cell(total->FeederGrid(), 99, 2), "7.77") << count;
    Close(sheet);
  }
}

// On every tab the input's grid shows its heading and values whole above
// the feeder grid, which takes the rest of the tab page and grows with it.
TEST_F(StatusAll7240Sheet, GridsFollowTheSheetsSize) {
  SetDevice(0, 3, 1);
  auto* sheet = Open<CDlgStatusAllORVA7240_Sheet>(25, 0);
  ASSERT_NE(sheet, nullptr);
  std::map<const void*, int> heights;
  for (QSize grow : {QSize(100, 80), QSize(200, 240)}) {
    ResizePage(sheet, sheet->ContentSize() + grow);
    for (auto* page : sheet->Pages()) {
      sheet->Tabs()->setCurrentWidget(page);
      QCoreApplication::processEvents();
      SCOPED_TRACE(sheet->Tabs()->tabText(sheet->Tabs()->currentIndex()).toStdString());
      CGridCtrl* system = page->SystemGrid();
      CGridCtrl* feeders = page->FeederGrid();
      EXPECT_GE(system->viewport()->height(), system->GetVirtualHeight());
      EXPECT_GT(feeders->geometry().top(), system->geometry().bottom());
      EXPECT_EQ(feeders->geometry().left(), system->geometry().left());
      EXPECT_TRUE(page->rect().contains(feeders->geometry()));
      EXPECT_TRUE(page->rect().contains(system->geometry()));
      // No blank below the feeder grid but the page's margin.
      EXPECT_GT(feeders->geometry().bottom(), page->height() - 20);
      const int before = heights[page];
      if (before > 0) EXPECT_EQ(feeders->height(), before + 160);
      heights[page] = feeders->height();
    }
  }
  EXPECT_EQ(sheet->Pages().size(), 7u);
}

}  // namespace
