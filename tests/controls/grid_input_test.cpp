// Moving around the grid with keys and the mouse: focus, selection of cells,
// rows and columns, resizing, auto-scroll and the notifications on the way.
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QSignalSpy>

using namespace kdw;
using namespace gridtest;

namespace {

// 6 x 5 cells of 50 x 20 with one fixed row and column on a 400 x 300 client.
class GridInput : public ::testing::Test {
 protected:
  void SetUp() override {
    g = MakeGrid(400, 300, 6, 5, 1, 1);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) g->SetItemText(r, c, QString("%1%2").arg(r).arg(c));
    rec.Attach(*g);
    Activate(*g);
  }
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(g.get(), k, m); }
  std::vector<CellId> Selected() {
    std::vector<CellId> s;
    for (int r = 0; r < g->GetRowCount(); ++r)
      for (int c = 0; c < g->GetColumnCount(); ++c)
        if (g->IsCellSelected(r, c)) s.emplace_back(r, c);
    return s;
  }
  std::unique_ptr<CGridCtrl> g;
  Recorder rec;
};

TEST_F(GridInput, KeysDoNothingWithoutAFocusCell) {
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_Right, Qt::Key_Tab, Qt::Key_End, Qt::Key_PageDown}) Key(k);
  EXPECT_EQ(g->GetFocusCell(), CellId(-1, -1));
  EXPECT_TRUE(rec.notes.empty());
  EXPECT_TRUE(Selected().empty());
  // Not even the view scrolls.
  auto big = MakeGrid(300, 200, 60, 30, 1, 1);
  Activate(*big);
  for (Qt::Key k : {Qt::Key_Down, Qt::Key_PageDown, Qt::Key_End, Qt::Key_Right})
    QTest::keyClick(big.get(), k);
  EXPECT_EQ(big->GetScrollPos(CGridCtrl::SB_VERT), 0);
  EXPECT_EQ(big->GetScrollPos(CGridCtrl::SB_HORZ), 0);
}

// Reached with Tab, a grid without a focus cell takes its first cell in
// view (past hidden rows and columns), so the keys act and the place shows;
// a grid given the focus otherwise keeps none.
TEST(GridTabFocus, TabIntoAGridWithoutAFocusCellTakesItsFirstCellInView) {
  kdw::test::EnsureQApplication();
  QWidget host;
  auto* before = new QLineEdit(&host);
  before->setGeometry(0, 0, 100, 20);
  auto* grid = new CGridCtrl(&host);
  grid->setGeometry(0, 30, 300, 200);
  grid->SetRowCount(6);
  grid->SetColumnCount(5);
  grid->SetFixedRowCount(1);
  grid->SetFixedColumnCount(1);
  grid->SetColumnWidth(1, 0);  // a column the page hid
  host.show();
  QApplication::setActiveWindow(&host);
  before->setFocus();
  QApplication::processEvents();

  grid->setFocus(Qt::OtherFocusReason);
  EXPECT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->GetFocusCell(), CellId(-1, -1));

  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  ASSERT_TRUE(grid->hasFocus());
  EXPECT_EQ(grid->GetFocusCell(), CellId(1, 2));
  QTest::keyClick(grid, Qt::Key_Down);
  EXPECT_EQ(grid->GetFocusCell(), CellId(2, 2));

  // Coming back keeps the cell it had.
  before->setFocus();
  QTest::keyClick(before, Qt::Key_Tab);
  EXPECT_EQ(grid->GetFocusCell(), CellId(2, 2));
}

TEST_F(GridInput, ArrowsMoveTheFocusAndSelectTheNewCell) {
  Click(*g, At(*g, 1, 1));
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 1));
  EXPECT_EQ(rec.Codes(), (std::vector<int>{GVN_SELCHANGING, GVN_SELCHANGED, GVN_CLICK}));
  rec.Clear();
  Key(Qt::Key_Down);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 1));
  EXPECT_EQ(rec.Codes(), (std::vector<int>{GVN_SELCHANGING, GVN_SELCHANGED}));
  EXPECT_EQ(rec.notes[0].iRow, 2);
  EXPECT_EQ(Selected(), (std::vector<CellId>{{2, 1}}));
  Key(Qt::Key_Right);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 2));
  Key(Qt::Key_Up);
  Key(Qt::Key_Left);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 1));
  // At the edges of the non-fixed area: no move and no notification.
  rec.Clear();
  Key(Qt::Key_Up);
  Key(Qt::Key_Left);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 1));
  g->SetFocusCell(5, 4);
  Key(Qt::Key_Down);
  Key(Qt::Key_Right);
  EXPECT_EQ(g->GetFocusCell(), CellId(5, 4));
  EXPECT_TRUE(rec.notes.empty());
}

TEST_F(GridInput, HiddenRowsAndColumnsAreJumpedOver) {
  g->SetRowHeight(3, 0);
  g->SetColumnWidth(2, 0);
  g->SetFocusCell(2, 1);
  Key(Qt::Key_Down);
  EXPECT_EQ(g->GetFocusCell(), CellId(4, 1));
  Key(Qt::Key_Up);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 1));
  Key(Qt::Key_Right);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 3));
}

TEST_F(GridInput, ShiftExtendsFromTheAnchorAndAPlainMoveStartsAgain) {
  Click(*g, At(*g, 1, 2));
  Key(Qt::Key_Down, Qt::ShiftModifier);
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Selected(), (std::vector<CellId>{{1, 2}, {2, 2}, {3, 2}}));
  Key(Qt::Key_Down);
  EXPECT_EQ(Selected(), (std::vector<CellId>{{4, 2}}));

  // Whole-row mode selects whole rows.
  g->SetWholeRowSelection(true);
  Click(*g, At(*g, 1, 2));
  Key(Qt::Key_Down, Qt::ShiftModifier);
  EXPECT_EQ(Selected().size(), 8u);  // two rows of four non-fixed cells
  Key(Qt::Key_Down);
  EXPECT_EQ(Selected().size(), 4u);
  EXPECT_TRUE(g->IsCellSelected(3, 4));
}

TEST_F(GridInput, TabWrapsToTheNextRowButNotPastTheLastCell) {
  g->SetFocusCell(1, 4);
  Key(Qt::Key_Tab);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 1));
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 4));
  g->SetFocusCell(5, 4);
  rec.Clear();
  Key(Qt::Key_Tab);
  EXPECT_EQ(g->GetFocusCell(), CellId(5, 4));
  EXPECT_TRUE(rec.notes.empty());
  // Shift+Tab on the first row's first cell does not wrap.
  g->SetFocusCell(1, 1);
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 1));
  // The grid keeps Tab: the focus stays in it.
  EXPECT_EQ(QApplication::focusWidget(), g.get());
}

TEST_F(GridInput, PageHomeAndEnd) {
  g->SetFocusCell(2, 2);
  Key(Qt::Key_PageDown);  // the table fits: to the last row
  EXPECT_EQ(g->GetFocusCell(), CellId(5, 2));
  Key(Qt::Key_PageUp);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 2));
  Key(Qt::Key_End);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 4));
  Key(Qt::Key_Home);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 1));
  Key(Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(g->GetFocusCell(), CellId(5, 4));
  Key(Qt::Key_Home, Qt::ControlModifier);
  EXPECT_EQ(g->GetFocusCell(), CellId(1, 1));
}

TEST_F(GridInput, KeyMovesScrollTheFocusIntoView) {
  auto big = MakeGrid(300, 200, 60, 30, 1, 1);
  Activate(*big);
  big->SetFocusCell(1, 1);
  for (int i = 0; i < 20; ++i) QTest::keyClick(big.get(), Qt::Key_Down);
  EXPECT_EQ(big->GetFocusCell(), CellId(21, 1));
  EXPECT_TRUE(big->IsCellVisible(21, 1));
  QRect r;
  ASSERT_TRUE(big->GetCellRect(21, 1, &r));
  EXPECT_LT(r.bottom(), big->viewport()->height());
  QTest::keyClick(big.get(), Qt::Key_End, Qt::ControlModifier);
  EXPECT_EQ(big->GetFocusCell(), CellId(59, 29));
  ASSERT_TRUE(big->GetCellRect(59, 29, &r));
  EXPECT_LT(r.right(), big->viewport()->width());
  EXPECT_LT(r.bottom(), big->viewport()->height());
}

TEST_F(GridInput, MouseSelectsCellsRowsAndColumns) {
  // A click selects the cell; Shift+click the rectangle to it.
  Click(*g, At(*g, 1, 1));
  Click(*g, At(*g, 2, 3), Qt::ShiftModifier);
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(1, 1, 2, 3));
  EXPECT_EQ(g->GetSelectedCount(), 6);
  // Ctrl+click adds an unselected cell and takes a selected one away.
  Click(*g, At(*g, 5, 4), Qt::ControlModifier);
  EXPECT_EQ(g->GetSelectedCount(), 7);
  EXPECT_TRUE(g->IsCellSelected(5, 4));
  Click(*g, At(*g, 2, 2), Qt::ControlModifier);
  EXPECT_FALSE(g->IsCellSelected(2, 2));
  EXPECT_EQ(g->GetSelectedCount(), 6);
  // Dragging selects the rectangle passed over.
  Press(*g, At(*g, 1, 1));
  DragTo(*g, At(*g, 3, 2));
  Release(*g, At(*g, 3, 2));
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(1, 1, 3, 2));
  EXPECT_EQ(g->GetSelectedCount(), 6);
  EXPECT_EQ(g->GetFocusCell(), CellId(3, 2));

  // A column heading selects the column and clears the focus cell.
  Click(*g, At(*g, 0, 2));
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(1, 2, 5, 2));
  EXPECT_EQ(g->GetFocusCell(), CellId(-1, -1));
  // A row heading the row; the corner everything.
  Click(*g, At(*g, 3, 0));
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(3, 1, 3, 4));
  Click(*g, At(*g, 0, 0));
  EXPECT_EQ(g->GetSelectedCount(), 20);
}

TEST_F(GridInput, SelectAllAndTheClickCommand) {
  QSignalSpy clicks(g.get(), &CGridCtrl::clicked);
  Click(*g, At(*g, 2, 2));
  rec.Clear();
  QTest::keyClick(g.get(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(g->GetSelectedCount(), 20);
  EXPECT_EQ(rec.Codes(), (std::vector<int>{GVN_SELCHANGING, GVN_SELCHANGED}));
  // The click command reaches the owner after the event.
  EXPECT_EQ(clicks.count(), 0);
  QApplication::processEvents();
  EXPECT_EQ(clicks.count(), 1);
  // Selection switched off: nothing is selected any more, by keys or mouse.
  g->DisableSelection();
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_A, Qt::ControlModifier);
  Click(*g, At(*g, 3, 3));
  EXPECT_EQ(g->GetSelectedCount(), 0);
  EXPECT_EQ(g->GetFocusCell(), CellId(3, 3));
}

TEST_F(GridInput, EscapeIsLeftToTheWindowAroundTheGrid) {
  g->SetFocusCell(2, 2);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier, QStringLiteral("\x1b"));
  QApplication::sendEvent(g.get(), &esc);
  EXPECT_FALSE(esc.isAccepted());
  QKeyEvent letter(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, QStringLiteral("b"));
  QApplication::sendEvent(g.get(), &letter);
  EXPECT_TRUE(letter.isAccepted());
  EXPECT_TRUE(g->GetCell(2, 2)->IsEditing());
}

TEST_F(GridInput, WholeRowModeRowHeadingSelectsNothing) {
  g->SetWholeRowSelection(true);
  Click(*g, At(*g, 3, 0));
  EXPECT_EQ(g->GetSelectedCount(), 0);
  Click(*g, At(*g, 2, 2));
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(2, 1, 2, 4));
}

TEST_F(GridInput, RightClicks) {
  auto right = [this](QPoint p) {
    Send(g->viewport(), QEvent::MouseButtonPress, p, Qt::RightButton, Qt::RightButton);
    Send(g->viewport(), QEvent::MouseButtonRelease, p, Qt::RightButton, Qt::NoButton);
  };
  right(QPoint(390, 290));  // outside the cells
  ASSERT_NE(rec.Last(GVN_RCLICK), nullptr);
  EXPECT_EQ(rec.Last(GVN_RCLICK)->iRow, -1);
  EXPECT_EQ(rec.Last(GVN_RCLICK)->iColumn, -1);
  Click(*g, At(*g, 1, 1));
  right(At(*g, 4, 3));
  EXPECT_EQ(rec.Last(GVN_RCLICK)->iRow, 4);
  EXPECT_EQ(rec.Last(GVN_RCLICK)->iColumn, 3);
  EXPECT_EQ(g->GetFocusCell(), CellId(4, 3));
  EXPECT_TRUE(g->IsCellSelected(1, 1));  // the selection stays
}

TEST_F(GridInput, ColumnsAndRowsResizeByDraggingTheirDividers) {
  // The divider between columns 2 (x 100..149) and 3 in the heading row.
  Hover(*g, QPoint(149, 10));
  EXPECT_EQ(g->GetMouseMode(), CGridCtrl::MOUSE_OVER_COL_DIVIDE);
  EXPECT_EQ(g->viewport()->cursor().shape(), Qt::SizeHorCursor);
  Press(*g, QPoint(149, 10));
  EXPECT_EQ(g->GetMouseMode(), CGridCtrl::MOUSE_SIZING_COL);
  DragTo(*g, QPoint(180, 10));
  Release(*g, QPoint(180, 10));
  EXPECT_EQ(g->GetColumnWidth(2), 80);
  EXPECT_EQ(g->GetMouseMode(), CGridCtrl::MOUSE_NOTHING);
  // Just right of a column's left edge sizes the column to its left; a drag
  // past its left edge leaves one pixel.
  Hover(*g, QPoint(181, 10));
  Press(*g, QPoint(181, 10));
  Release(*g, QPoint(60, 10));
  EXPECT_EQ(g->GetColumnWidth(2), 1);
  // A hidden column opens again from the divider at its place.
  g->SetColumnWidth(3, 0);  // column 4 now starts at x = 101
  Hover(*g, QPoint(102, 10));
  Press(*g, QPoint(102, 10));
  Release(*g, QPoint(140, 10));
  EXPECT_EQ(g->GetColumnWidth(3), 39);
  // Rows from the row headings.
  Hover(*g, QPoint(10, 39));
  EXPECT_EQ(g->GetMouseMode(), CGridCtrl::MOUSE_OVER_ROW_DIVIDE);
  Press(*g, QPoint(10, 39));
  Release(*g, QPoint(10, 64));
  EXPECT_EQ(g->GetRowHeight(1), 44);
  // A resize sends no click.
  EXPECT_EQ(rec.Count(GVN_CLICK), 0);
  // A release at the press point keeps the size.
  Hover(*g, QPoint(10, 64));
  Press(*g, QPoint(10, 64));
  Release(*g, QPoint(10, 64));
  EXPECT_EQ(g->GetRowHeight(1), 44);
}

TEST_F(GridInput, DoubleClickOnADividerAutoSizesTheColumn) {
  g->SetItemText(3, 1, "a much wider text than fits");
  Hover(*g, QPoint(99, 10));
  Send(g->viewport(), QEvent::MouseButtonDblClick, QPoint(99, 10), Qt::LeftButton, Qt::LeftButton);
  EXPECT_EQ(g->GetColumnWidth(1), g->GetCell(3, 1)->GetCellExtent().width());
}

TEST_F(GridInput, PressOnTheFocusTextStartsAnEditAndAMoveMakesItAClick) {
  Click(*g, At(*g, 2, 2));
  rec.Clear();
  Click(*g, At(*g, 2, 2));  // press and release on the focus cell's text
  EXPECT_TRUE(g->GetCell(2, 2)->IsEditing());
  EXPECT_EQ(rec.Count(GVN_BEGINLABELEDIT), 1);
  EXPECT_EQ(rec.Count(GVN_CLICK), 0);
  g->EndEditFocusCell();
  ASSERT_FALSE(g->GetCell(2, 2)->IsEditing());

  rec.Clear();
  Press(*g, At(*g, 2, 2));
  EXPECT_EQ(g->GetMouseMode(), CGridCtrl::MOUSE_PREPARE_EDIT);
  DragTo(*g, At(*g, 2, 2) + QPoint(3, 0));
  Release(*g, At(*g, 2, 2) + QPoint(3, 0));
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
  EXPECT_EQ(rec.Codes(), (std::vector<int>{GVN_CLICK, GVN_SELCHANGING, GVN_SELCHANGED}));
  EXPECT_EQ(g->GetFocusCell(), CellId(-1, -1));
  EXPECT_EQ(g->GetSelectedCount(), 0);
}

TEST_F(GridInput, DoubleClickOnACellEditsItAndNotifies) {
  Send(g->viewport(), QEvent::MouseButtonPress, At(*g, 3, 3), Qt::LeftButton, Qt::LeftButton);
  Send(g->viewport(), QEvent::MouseButtonRelease, At(*g, 3, 3), Qt::LeftButton, Qt::NoButton);
  Send(g->viewport(), QEvent::MouseButtonDblClick, At(*g, 3, 3), Qt::LeftButton, Qt::LeftButton);
  EXPECT_TRUE(g->GetCell(3, 3)->IsEditing());
  ASSERT_NE(rec.Last(GVN_DBLCLK), nullptr);
  EXPECT_EQ(rec.Last(GVN_DBLCLK)->iRow, 3);
}

TEST_F(GridInput, AutoScrollTimerSelectsOnBeyondTheEdge) {
  auto big = MakeGrid(300, 200, 60, 4, 1, 1);
  Activate(*big);
  Press(*big, At(*big, 2, 1));
  EXPECT_TRUE(big->IsAutoScrolling());
  DragTo(*big, QPoint(60, 250));  // below the client area
  const int before = big->GetScrollPos(CGridCtrl::SB_VERT);
  for (int i = 0; i < 5; ++i) big->OnTimer(CGridCtrl::kAutoScrollTimerId);
  EXPECT_GT(big->GetScrollPos(CGridCtrl::SB_VERT), before);
  EXPECT_GT(big->GetFocusCell().row, 8);
  EXPECT_EQ(big->GetSelectedCellRange().minRow, 2);
  EXPECT_GT(big->GetSelectedCellRange().maxRow, 8);
  Release(*big, QPoint(60, 250));
  EXPECT_FALSE(big->IsAutoScrolling());
}

}  // namespace

namespace {

// A cell that notes the cursor shown whenever its state changes.
std::vector<Qt::CursorShape> cursorsSeen;

class CursorNotingCell : public CGridCell {
 public:
  void SetState(std::uint32_t state) override {
    const QCursor* c = QApplication::overrideCursor();
    cursorsSeen.push_back(c ? c->shape() : Qt::ArrowCursor);
    CGridCell::SetState(state);
  }
};

// The wait cursor shows while cells are selected or deselected and goes
// again afterwards, also on the early way out that deselects everything.
TEST(GridWaitCursor, ShownWhileTheSelectionChanges) {
  auto g = MakeGrid(400, 300, 5, 3, 1, 0);
  for (int r = 1; r < 5; ++r)
    for (int c = 0; c < 3; ++c) g->SetCellClass(GridCellClassOf<CursorNotingCell>(), r, c);
  cursorsSeen.clear();
  g->SetSelectedRange(1, 0, 3, 2);
  EXPECT_EQ(cursorsSeen, std::vector<Qt::CursorShape>(9, Qt::WaitCursor));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  cursorsSeen.clear();
  g->SetSelectedRange(-1, -1, -1, -1);   // deselects everything
  EXPECT_EQ(cursorsSeen, std::vector<Qt::CursorShape>(9, Qt::WaitCursor));
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

}  // namespace
