// Grid geometry: cell rectangles, hit tests, scroll bars and scrolling.
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QStyle>
#include <QWheelEvent>

using namespace kdw;
using gridtest::MakeGrid;

namespace {

int BarExtent(CGridCtrl& g) { return g.style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, &g); }

TEST(GridGeometry, CellRectanglesHaveInclusiveEdges) {
  auto g = MakeGrid(300, 200, 10, 10, 1, 1);
  QRect r;
  ASSERT_TRUE(g->GetCellRect(0, 0, &r));
  EXPECT_EQ(r, QRect(QPoint(0, 0), QPoint(49, 19)));
  ASSERT_TRUE(g->GetCellRect(2, 3, &r));
  EXPECT_EQ(r.left(), 50 + 2 * 50);
  EXPECT_EQ(r.right(), 50 + 3 * 50 - 1);
  EXPECT_EQ(r.top(), 20 + 20);
  EXPECT_EQ(r.bottom(), 20 + 40 - 1);
  EXPECT_FALSE(g->GetCellRect(10, 0, &r));
  EXPECT_FALSE(g->GetCellRect(0, -1, &r));

  // Hidden columns take no room.
  g->SetColumnWidth(1, 0);
  ASSERT_TRUE(g->GetCellRect(1, 2, &r));
  EXPECT_EQ(r.left(), 50);
}

TEST(GridGeometry, CellFromPointAnswersFixedCellsOnlyWhenAllowed) {
  auto g = MakeGrid(300, 200, 10, 10, 1, 1);
  EXPECT_EQ(g->GetCellFromPoint(QPoint(10, 30), true), CellId(1, 0));
  EXPECT_EQ(g->GetCellFromPoint(QPoint(10, 30), false), CellId(1, -1));
  EXPECT_EQ(g->GetCellFromPoint(QPoint(60, 5), false), CellId(-1, 1));
  EXPECT_EQ(g->GetCellFromPoint(QPoint(99, 39), true), CellId(1, 1));
  EXPECT_EQ(g->GetCellFromPoint(QPoint(100, 40), true), CellId(2, 2));
  EXPECT_EQ(g->GetCellFromPoint(QPoint(-1, 40), true), CellId(2, -1));
  // Past the last column.
  auto small = MakeGrid(400, 300, 3, 3, 1, 1);
  EXPECT_EQ(small->GetCellFromPoint(QPoint(160, 30), true), CellId(1, -1));
  EXPECT_EQ(small->GetCellFromPoint(QPoint(60, 70), true), CellId(-1, 1));
}

TEST(GridGeometry, NoScrollBarsWhenTheClientIsNoWiderThanTheFixedColumns) {
  auto g = MakeGrid(100, 200, 50, 50, 1, 2);  // fixed columns 100 wide
  EXPECT_FALSE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
  EXPECT_FALSE(g->IsScrollBarShown(CGridCtrl::SB_HORZ));
  EXPECT_EQ(g->GetScrollLimit(CGridCtrl::SB_VERT), 0);
}

TEST(GridGeometry, VerticalBarOnlyWhenTheRowsDoNotFit) {
  // 1 fixed row + 9 rows of 20 = 200: exactly the client height.
  auto g = MakeGrid(300, 200, 10, 3, 1, 1);
  EXPECT_FALSE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
  EXPECT_FALSE(g->verticalScrollBar()->isVisibleTo(g.get()));
  g->SetRowHeight(9, 21);  // one pixel more
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
  EXPECT_TRUE(g->verticalScrollBar()->isVisibleTo(g.get()));
  EXPECT_EQ(g->GetScrollLimit(CGridCtrl::SB_VERT), 1);
  EXPECT_FALSE(g->IsScrollBarShown(CGridCtrl::SB_HORZ));
  QApplication::processEvents();
  EXPECT_EQ(g->viewport()->width(), 300 - BarExtent(*g));
}

TEST(GridGeometry, BothBarsWhenTheVerticalBarTakesTheNeededWidth) {
  const int e = [] {
    test::EnsureQApplication();
    CGridCtrl probe;
    return BarExtent(probe);
  }();
  // Columns fill the width exactly; the rows need a vertical bar, whose width
  // then makes the columns too wide.
  auto g = MakeGrid(300, 200, 30, 6, 1, 1);
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_HORZ));
  EXPECT_EQ(g->GetScrollLimit(CGridCtrl::SB_HORZ), e);

  // Without the need for the vertical bar, the same columns fit.
  auto h = MakeGrid(300, 200, 5, 6, 1, 1);
  EXPECT_FALSE(h->IsScrollBarShown(CGridCtrl::SB_VERT));
  EXPECT_FALSE(h->IsScrollBarShown(CGridCtrl::SB_HORZ));
}

TEST(GridGeometry, AHorizontalBarThatHidesTheLastRowBringsTheVerticalBar) {
  // Rows fit the full height exactly; the columns need a horizontal bar whose
  // height would hide the last row.
  auto g = MakeGrid(300, 200, 10, 10, 1, 1);
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_HORZ));
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
  EXPECT_GT(g->GetScrollLimit(CGridCtrl::SB_VERT), 0);
}

TEST(GridGeometry, SuppressedHorizontalBarStaysHiddenWithLimitZero) {
  auto g = MakeGrid(300, 200, 5, 20, 1, 1);
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_HORZ));
  g->SetSuppressHorzScroll(true);
  EXPECT_FALSE(g->IsScrollBarShown(CGridCtrl::SB_HORZ));
  EXPECT_EQ(g->GetScrollLimit(CGridCtrl::SB_HORZ), 0);
  g->OnHScroll(CGridCtrl::SB_LINERIGHT);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_HORZ), 0);
}

TEST(GridGeometry, LineScrollingStepsByRowsAndSkipsHiddenOnes) {
  auto g = MakeGrid(300, 200, 40, 3, 1, 1);
  g->SetRowHeight(1, 0);   // hidden first non-fixed row
  g->SetRowHeight(2, 33);  // first visible one
  g->OnVScroll(CGridCtrl::SB_LINEDOWN);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 33);
  EXPECT_EQ(g->GetTopLeftNonFixedCell(), CellId(3, 1));
  g->OnVScroll(CGridCtrl::SB_LINEDOWN);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 53);
  EXPECT_EQ(g->GetTopLeftNonFixedCell(), CellId(4, 1));
  g->OnVScroll(CGridCtrl::SB_LINEUP);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 33);
  g->OnVScroll(CGridCtrl::SB_LINEUP);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 0);
  g->OnVScroll(CGridCtrl::SB_LINEUP);  // at the top: nothing
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 0);
  // Scrolled rows are not visible; the fixed row always is.
  g->OnVScroll(CGridCtrl::SB_LINEDOWN);
  EXPECT_FALSE(g->IsCellVisible(2, 1));
  EXPECT_TRUE(g->IsCellVisible(0, 1));
  QRect r;
  EXPECT_FALSE(g->GetCellRect(2, 1, &r));
  ASSERT_TRUE(g->GetCellRect(3, 1, &r));
  EXPECT_EQ(r.top(), 20);
}

TEST(GridGeometry, PageThumbTopAndBottom) {
  auto g = MakeGrid(300, 200, 40, 3, 1, 1);
  const int limit = g->GetScrollLimit(CGridCtrl::SB_VERT);
  EXPECT_EQ(limit, 39 * 20 - 180);
  g->OnVScroll(CGridCtrl::SB_PAGEDOWN);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 180);
  g->OnVScroll(CGridCtrl::SB_PAGEUP);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 0);
  g->OnVScroll(CGridCtrl::SB_BOTTOM);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), limit);
  g->OnVScroll(CGridCtrl::SB_PAGEDOWN);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), limit);
  g->OnVScroll(CGridCtrl::SB_TOP);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 0);
  // Dragging the thumb.
  g->verticalScrollBar()->setSliderDown(true);
  g->verticalScrollBar()->setSliderPosition(100);
  g->verticalScrollBar()->setSliderDown(false);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 100);
  EXPECT_EQ(g->GetTopLeftNonFixedCell(), CellId(6, 1));
  // The bar's own arrow step scrolls by the grid's rule (one row).
  g->verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 120);
}

TEST(GridGeometry, HorizontalScrollingByColumns) {
  auto g = MakeGrid(300, 200, 5, 20, 1, 1);
  g->SetColumnWidth(1, 70);
  g->OnHScroll(CGridCtrl::SB_LINERIGHT);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_HORZ), 70);
  EXPECT_EQ(g->GetTopLeftNonFixedCell().col, 2);
  const CellRange vis = g->GetVisibleNonFixedRange();
  EXPECT_EQ(vis.minCol, 2);
  EXPECT_EQ(vis.maxCol, 6);  // 50 + 5 x 50 = 300
  g->OnHScroll(CGridCtrl::SB_LEFT);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_HORZ), 0);
}

TEST(GridGeometry, VisibleNonFixedRangeAndItsRectangle) {
  auto g = MakeGrid(300, 200, 40, 30, 2, 1);
  QRect r;
  CellRange vis = g->GetVisibleNonFixedRange(&r);
  // Client 300 - bar x 200 - bar; rows from y = 40 in steps of 20.
  const int cw = g->viewport()->width(), ch = g->viewport()->height();
  EXPECT_EQ(vis.minRow, 2);
  EXPECT_EQ(vis.minCol, 1);
  EXPECT_EQ(vis.maxRow, 2 + (ch - 40 + 19) / 20 - 1);
  EXPECT_EQ(vis.maxCol, 1 + (cw - 50 + 49) / 50 - 1);
  EXPECT_EQ(r.right(), cw);
  EXPECT_EQ(r.bottom(), ch);
  // A small table ends the rectangle at its own edges.
  auto s = MakeGrid(300, 200, 3, 2, 1, 1);
  vis = s->GetVisibleNonFixedRange(&r);
  EXPECT_EQ(vis, CellRange(1, 1, 2, 1));
  EXPECT_EQ(r.right(), 100);
  EXPECT_EQ(r.bottom(), 60);
}

TEST(GridGeometry, WheelScrollsLinesOrPagesNeverSideways) {
  auto wheel = [](CGridCtrl& g, int delta) {
    QWheelEvent e(QPointF(100, 100), QPointF(100, 100), QPoint(), QPoint(0, delta), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(g.viewport(), &e);
  };
  auto g = MakeGrid(300, 200, 60, 20, 1, 1);
  ASSERT_EQ(g->GetWheelScrollLines(), QApplication::wheelScrollLines());
  const int lines = g->GetWheelScrollLines();
  wheel(*g, -120);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), lines * 20);
  wheel(*g, 120);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_VERT), 0);
  EXPECT_EQ(g->GetScrollPos(CGridCtrl::SB_HORZ), 0);

  auto p = MakeGrid(300, 200, 60, 20, 1, 1);
  p->SetWheelScrollLines(-1);  // page scrolling
  wheel(*p, -240);
  const int page = p->viewport()->height() - 20;
  EXPECT_EQ(p->GetScrollPos(CGridCtrl::SB_VERT), 2 * page);
  wheel(*p, 120);
  EXPECT_EQ(p->GetScrollPos(CGridCtrl::SB_VERT), page);
}

TEST(GridGeometry, EnsureCellVisibleScrollsTheCellIn) {
  auto g = MakeGrid(300, 200, 60, 30, 1, 1);
  g->EnsureCellVisible(45, 20);
  EXPECT_TRUE(g->IsCellVisible(45, 20));
  QRect r;
  ASSERT_TRUE(g->GetCellRect(45, 20, &r));
  EXPECT_LE(r.bottom(), g->viewport()->height() - 1);
  EXPECT_LE(r.right(), g->viewport()->width() - 1);
  g->EnsureCellVisible(2, 2);
  ASSERT_TRUE(g->GetCellRect(2, 2, &r));
  EXPECT_GE(r.top(), 20);
  EXPECT_GE(r.left(), 50);
}

TEST(GridGeometry, ResizingTheWindowRecomputesTheBars) {
  auto g = MakeGrid(300, 200, 12, 3, 1, 1);
  EXPECT_TRUE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
  g->resize(300, 400);
  QApplication::processEvents();
  EXPECT_FALSE(g->IsScrollBarShown(CGridCtrl::SB_VERT));
}

}  // namespace
