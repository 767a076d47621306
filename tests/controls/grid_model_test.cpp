// The grid's stored model: counts, fixed rows and columns, cells and their
// defaults, sizes, auto-size, notifications and the out-of-range rules.
#include "controls/grid/GridCtrl.h"
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QFontMetrics>
#include <functional>

using namespace kdw;

namespace {

class GridModel : public ::testing::Test {
 protected:
  struct App {
    App() { test::EnsureQApplication(); }
  } app;
  CGridCtrl grid;
};

TEST_F(GridModel, NewRowsGetPlainCellsWithTheDefaultFormatAndHeight) {
  ASSERT_TRUE(grid.SetColumnCount(3));
  ASSERT_TRUE(grid.SetRowCount(5));
  const CGridDefaultCell* def = grid.DefaultCellFor(false, false);
  for (int r = 0; r < 5; ++r) {
    EXPECT_EQ(grid.GetRowHeight(r), def->GetHeight());
    for (int c = 0; c < 3; ++c) {
      CGridCellBase* cell = grid.GetCell(r, c);
      ASSERT_NE(cell, nullptr);
      EXPECT_EQ(dynamic_cast<CGridDefaultCell*>(cell), nullptr);
      EXPECT_NE(dynamic_cast<CGridCell*>(cell), nullptr);
      EXPECT_EQ(cell->GetFormat(), 0x8824u);
      EXPECT_EQ(cell->GetText(), "");
      EXPECT_EQ(cell->GetGrid(), &grid);
    }
  }
  EXPECT_EQ(grid.GetColumnWidth(0), grid.DefaultCellFor(false, true)->GetWidth());
  // Shrinking deletes cells; growing again gives fresh ones.
  grid.SetItemText(4, 2, "x");
  ASSERT_TRUE(grid.SetRowCount(2));
  ASSERT_TRUE(grid.SetRowCount(5));
  EXPECT_EQ(grid.GetItemText(4, 2), "");
}

TEST_F(GridModel, FixedRowsAndColumnsCarryTheirStateBitsAndLoseOwnColours) {
  grid.SetColumnCount(3);
  grid.SetRowCount(5);
  grid.SetItemBackColour(0, 1, RGB(1, 2, 3));
  grid.GetCell(0, 1)->SetTextColour(RGB(4, 5, 6));
  ASSERT_TRUE(grid.SetFixedRowCount(1));
  for (int c = 0; c < 3; ++c) EXPECT_EQ(grid.GetItemState(0, c) & 0x70u, 0x30u);
  EXPECT_EQ(grid.GetItemState(1, 0) & 0x70u, 0u);
  EXPECT_EQ(grid.GetCell(0, 1)->GetBackColour(), CLR_DEFAULT);
  EXPECT_EQ(grid.GetCell(0, 1)->GetTextColour(), CLR_DEFAULT);

  ASSERT_TRUE(grid.SetFixedColumnCount(1));
  EXPECT_EQ(grid.GetItemState(0, 0) & 0x70u, 0x70u);
  EXPECT_EQ(grid.GetItemState(3, 0) & 0x70u, 0x50u);

  ASSERT_TRUE(grid.SetFixedRowCount(0));
  EXPECT_EQ(grid.GetItemState(0, 1) & 0x70u, 0u);
  EXPECT_EQ(grid.GetItemState(0, 0) & 0x70u, 0x50u);  // still in the fixed column
  ASSERT_TRUE(grid.SetFixedColumnCount(0));
  EXPECT_EQ(grid.GetItemState(0, 0) & 0x70u, 0u);

  // Cells created later in fixed positions get the bits and the fixed formats.
  grid.SetFixedRowCount(1);
  grid.SetColumnCount(4);
  EXPECT_EQ(grid.GetItemState(0, 3) & 0x30u, 0x30u);
}

TEST_F(GridModel, FixedCountsAboveTheCountGrowTheGridAndShrinkingCutsThem) {
  grid.SetColumnCount(2);
  grid.SetRowCount(2);
  ASSERT_TRUE(grid.SetFixedRowCount(3));
  EXPECT_EQ(grid.GetRowCount(), 3);
  EXPECT_EQ(grid.GetFixedRowCount(), 3);
  ASSERT_TRUE(grid.SetFixedColumnCount(4));
  EXPECT_EQ(grid.GetColumnCount(), 4);
  grid.SetRowCount(1);
  grid.SetColumnCount(2);
  EXPECT_EQ(grid.GetFixedRowCount(), 1);
  EXPECT_EQ(grid.GetFixedColumnCount(), 2);
}

TEST_F(GridModel, ColumnCountKeepsTheColumnOrderAnIdentity) {
  grid.SetRowCount(2);
  grid.SetColumnCount(4);
  grid.SetColumnWidth(0, 11);
  grid.SetColumnWidth(1, 22);
  grid.SetColumnWidth(3, 44);
  grid.SetItemText(1, 1, "b");
  grid.SetColumnCount(2);
  EXPECT_EQ(grid.GetColumnWidth(0), 11);
  EXPECT_EQ(grid.GetColumnWidth(1), 22);
  EXPECT_EQ(grid.GetItemText(1, 1), "b");
  grid.SetColumnCount(3);
  EXPECT_EQ(grid.GetColumnWidth(2), grid.DefaultCellFor(false, true)->GetWidth());
}

TEST_F(GridModel, InsertRowRules) {
  // Without columns: one column is made; an empty heading gives the fixed-row
  // default height.
  EXPECT_EQ(grid.InsertRow("", -1), 0);
  EXPECT_EQ(grid.GetColumnCount(), 1);
  EXPECT_EQ(grid.GetRowHeight(0), grid.DefaultCellFor(true, false)->GetHeight());
  EXPECT_TRUE(grid.GetItemState(0, 0) & GVIS_MODIFIED);

  grid.SetColumnCount(2);
  grid.SetRowCount(3);
  grid.SetFixedRowCount(1);
  EXPECT_EQ(grid.InsertRow("h", 0), -1);  // into the fixed rows
  EXPECT_EQ(grid.InsertRow("h", 3), -1);  // at the row count
  EXPECT_EQ(grid.GetRowCount(), 3);

  grid.SetItemText(1, 1, "old row 1");
  grid.SetFocusCell(2, 1);
  grid.SetSelectedRange(1, 1, 2, 1);
  ASSERT_EQ(grid.InsertRow("Heading", 1), 1);
  EXPECT_EQ(grid.GetRowCount(), 4);
  EXPECT_EQ(grid.GetItemText(1, 0), "Heading");
  EXPECT_EQ(grid.GetItemText(2, 1), "old row 1");
  const QFontMetrics fm(*grid.GetCell(1, 0)->GetFontObject());
  EXPECT_EQ(grid.GetRowHeight(1), fm.height() + 2 * int(grid.GetCell(1, 0)->GetMargin()));
  EXPECT_EQ(grid.GetFocusCell(), CellId(-1, -1));
  EXPECT_EQ(grid.GetSelectedCount(), 0);

  grid.SetFocusCell(2, 1);
  grid.SetSelectedRange(1, 1, 2, 1);
  ASSERT_TRUE(grid.DeleteRow(2));
  EXPECT_EQ(grid.GetFocusCell(), CellId(-1, -1));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetRowCount(), 3);
  ASSERT_TRUE(grid.DeleteRow(0));  // a fixed row
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
}

// Every operation on a position outside the grid answers its neutral value and
// leaves the grid as it was.
TEST_F(GridModel, OutOfRangeOperationsAnswerNeutrallyAndChangeNothing) {
  grid.SetRowCount(5);
  grid.SetColumnCount(3);
  grid.SetFixedRowCount(1);
  for (int r = 0; r < 5; ++r)
    for (int c = 0; c < 3; ++c) grid.SetItemText(r, c, QString("%1,%2").arg(r).arg(c));
  auto snapshot = [this] {
    QStringList s;
    for (int r = 0; r < grid.GetRowCount(); ++r) {
      s << QString::number(grid.GetRowHeight(r));
      for (int c = 0; c < grid.GetColumnCount(); ++c)
        s << grid.GetItemText(r, c) << QString::number(grid.GetItemState(r, c));
    }
    for (int c = 0; c < grid.GetColumnCount(); ++c) s << QString::number(grid.GetColumnWidth(c));
    s << QString::number(grid.GetRowCount()) << QString::number(grid.GetColumnCount());
    return s;
  };
  const QStringList before = snapshot();
  GridItem item;
  item.mask = GVIF_TEXT;
  item.strText = "z";
  struct Case {
    const char* what;
    std::function<bool()> check;
  };
  const std::pair<int, int> bad[] = {{-1, 0}, {0, -1}, {5, 0}, {0, 3}, {99, 0}, {-1, -1}};
  for (const auto& cell : bad) {
    const int r = cell.first;
    const int c = cell.second;
    SCOPED_TRACE(testing::Message() << "cell " << r << "," << c);
    item.row = r;
    item.col = c;
    const Case cases[] = {
        {"GetCell", [&] { return grid.GetCell(r, c) == nullptr; }},
        {"GetItemText", [&] { return grid.GetItemText(r, c).isEmpty(); }},
        {"SetItemText", [&] { return !grid.SetItemText(r, c, "x"); }},
        {"GetItemState", [&] { return grid.GetItemState(r, c) == 0; }},
        {"SetItemState", [&] { return !grid.SetItemState(r, c, GVIS_SELECTED); }},
        {"SetItemBackColour", [&] { return !grid.SetItemBackColour(r, c, RGB(1, 1, 1)); }},
        {"SetItemTextColour", [&] { return !grid.SetItemTextColour(r, c, RGB(1, 1, 1)); }},
        {"SetItemFormat", [&] { return !grid.SetItemFormat(r, c, DT_CENTER); }},
        {"GetItemFormat", [&] { return grid.GetItemFormat(r, c) == 0; }},
        {"SetGridItem", [&] { return !grid.SetGridItem(item); }},
        {"SetCellClass", [&] { return !grid.SetCellClass(GridCellClassOf<CGridCell>(), r, c); }},
        {"IsValid", [&] { return !grid.IsValid(r, c); }},
        {"IsCellSelected", [&] { return !grid.IsCellSelected(r, c); }},
        {"MarkCellModified", [&] { grid.MarkCellModified(r, c); return true; }},
        {"RedrawCell", [&] { return !grid.RedrawCell(r, c); }},
        {"InvalidateCell", [&] { return !grid.InvalidateCell(r, c); }},
    };
    for (const Case& k : cases) EXPECT_TRUE(k.check()) << k.what;
  }
  for (int i : {-1, 5, 99}) {
    EXPECT_EQ(grid.GetRowHeight(i), -1);
    EXPECT_FALSE(grid.SetRowHeight(i, 10));
    EXPECT_FALSE(grid.DeleteRow(i));
    EXPECT_FALSE(grid.AutoSizeRow(i));
  }
  for (int i : {-1, 3, 99}) {
    EXPECT_EQ(grid.GetColumnWidth(i), -1);
    EXPECT_FALSE(grid.SetColumnWidth(i, 10));
    EXPECT_FALSE(grid.AutoSizeColumn(i));
  }
  EXPECT_FALSE(grid.SetRowHeight(1, -1));
  EXPECT_FALSE(grid.SetColumnWidth(1, -5));
  EXPECT_FALSE(grid.SetRowCount(-1));
  EXPECT_FALSE(grid.SetColumnCount(-2));
  EXPECT_FALSE(grid.SetFixedRowCount(-1));
  EXPECT_FALSE(grid.SetCellClass(nullptr, 1, 1));
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(snapshot(), before);
}

TEST_F(GridModel, CellsFallBackToTheirDefaultCell) {
  grid.SetRowCount(3);
  grid.SetColumnCount(3);
  grid.SetFixedRowCount(1);
  grid.SetFixedColumnCount(1);
  EXPECT_EQ(grid.GetCell(0, 0)->GetDefaultCell(), grid.DefaultCellFor(true, true));
  EXPECT_EQ(grid.GetCell(0, 1)->GetDefaultCell(), grid.DefaultCellFor(true, false));
  EXPECT_EQ(grid.GetCell(1, 0)->GetDefaultCell(), grid.DefaultCellFor(false, true));
  EXPECT_EQ(grid.GetCell(1, 1)->GetDefaultCell(), grid.DefaultCellFor(false, false));

  CGridCellBase* cell = grid.GetCell(1, 1);
  CGridDefaultCell* def = grid.DefaultCellFor(false, false);
  cell->SetFormat(0xFFFFFFFFu);
  def->SetFormat(DT_RIGHT | DT_SINGLELINE);
  EXPECT_EQ(cell->GetFormat(), DT_RIGHT | DT_SINGLELINE);
  cell->SetMargin(0xFFFFFFFFu);
  def->SetMargin(7);
  EXPECT_EQ(cell->GetMargin(), 7u);
  cell->SetMargin(2);
  EXPECT_EQ(cell->GetMargin(), 2u);

  // Fonts: without an own font the default cell's; SetFont(null) returns to it.
  EXPECT_TRUE(cell->IsDefaultFont());
  EXPECT_EQ(cell->GetFontObject(), def->GetFontObject());
  QFont big = grid.GetFont();
  big.setPointSize(31);
  cell->SetFont(&big);
  EXPECT_FALSE(cell->IsDefaultFont());
  EXPECT_EQ(cell->GetFont()->pointSize(), 31);
  cell->SetFont(nullptr);
  EXPECT_TRUE(cell->IsDefaultFont());
  EXPECT_EQ(cell->GetFontObject(), def->GetFontObject());

  // A default cell ignores a null font and always reports itself read-only.
  const int width = def->GetWidth();
  def->SetFont(nullptr);
  EXPECT_EQ(def->GetWidth(), width);
  EXPECT_TRUE(def->GetState() & GVIS_READONLY);
  EXPECT_FALSE(def->IsReadOnly());
  def->SetState(GVIS_SELECTED);
  EXPECT_EQ(def->GetState(), GVIS_READONLY);

  // A grid without cells' owner: no default cell, plain answers.
  CGridCell lone;
  EXPECT_EQ(lone.GetDefaultCell(), nullptr);
  EXPECT_EQ(lone.GetFormat(), 0u);
  EXPECT_EQ(lone.GetMargin(), 0u);
  EXPECT_EQ(lone.GetFont(), nullptr);
  EXPECT_EQ(lone.GetImage(), -1);
}

TEST_F(GridModel, FontGivesTheDefaultCellsTheirSizes) {
  grid.SetRowCount(2);
  grid.SetColumnCount(2);
  QFont f = grid.font();
  f.setPointSize(20);
  grid.SetFont(f);
  const QFontMetrics fm(f);
  for (auto [fr, fc] : {std::pair{false, false}, {true, false}, {false, true}, {true, true}}) {
    const CGridDefaultCell* d = grid.DefaultCellFor(fr, fc);
    EXPECT_EQ(d->GetFontObject()->pointSize(), 20);
    EXPECT_EQ(d->GetWidth(), fm.horizontalAdvance(" XXXXXXXXXXXX "));
    EXPECT_EQ(d->GetHeight(), fm.height() * 3 / 2);
    EXPECT_EQ(int(d->GetMargin()), fm.horizontalAdvance(' '));
  }
  EXPECT_EQ(grid.GetFont().pointSize(), 20);
  EXPECT_EQ(grid.GetCell(1, 1)->GetFontObject()->pointSize(), 20);
}

TEST_F(GridModel, SetCellClassCopiesTheOldCell) {
  grid.SetRowCount(2);
  grid.SetColumnCount(2);
  grid.SetItemText(1, 1, "keep");
  grid.SetItemBackColour(1, 1, RGB(9, 8, 7));
  grid.SetItemState(1, 1, GVIS_READONLY | GVIS_SELECTED);
  grid.GetCell(1, 1)->SetData(42);
  CGridCellBase* old = grid.GetCell(1, 1);
  ASSERT_TRUE(grid.SetCellClass(GridCellClassOf<CGridCell>(), 1, 1));
  CGridCellBase* now = grid.GetCell(1, 1);
  EXPECT_NE(now, old);
  EXPECT_EQ(now->GetText(), "keep");
  EXPECT_EQ(now->GetBackColour(), RGB(9, 8, 7));
  EXPECT_EQ(now->GetState(), GVIS_READONLY | GVIS_SELECTED);
  EXPECT_EQ(now->GetData(), 42);
  EXPECT_EQ(now->GetFormat(), 0x8824u);
  EXPECT_EQ(now->GetGrid(), &grid);
}

TEST_F(GridModel, SetGridItemAppliesTheMaskedFields) {
  grid.SetRowCount(2);
  grid.SetColumnCount(2);
  GridItem it;
  it.row = 1;
  it.col = 0;
  it.mask = GVIF_TEXT | GVIF_STATE | GVIF_BKCLR | GVIF_MARGIN;
  it.strText = "t";
  it.state = GVIS_SELECTED;
  it.crBkClr = RGB(1, 2, 3);
  it.crFgClr = RGB(4, 5, 6);  // not in the mask
  it.nMargin = 5;
  ASSERT_TRUE(grid.SetGridItem(it));
  CGridCellBase* cell = grid.GetCell(1, 0);
  EXPECT_EQ(cell->GetText(), "t");
  // The state replaces the modified bit set first, as given.
  EXPECT_EQ(cell->GetState(), GVIS_SELECTED);
  EXPECT_EQ(cell->GetBackColour(), RGB(1, 2, 3));
  EXPECT_EQ(cell->GetTextColour(), CLR_DEFAULT);
  EXPECT_EQ(cell->GetMargin(), 5u);
  EXPECT_TRUE(grid.IsCellSelected(1, 0));
  EXPECT_EQ(grid.GetSelectedCellRange(), CellRange(1, 0, 1, 0));

  it.mask = GVIF_TEXT;
  it.strText = "u";
  grid.SetGridItem(it);
  EXPECT_EQ(cell->GetState(), GVIS_SELECTED | GVIS_MODIFIED);
}

TEST_F(GridModel, SelectedMapFollowsTheStateBit) {
  grid.SetRowCount(4);
  grid.SetColumnCount(4);
  EXPECT_EQ(grid.GetSelectedCellRange(), CellRange(4, 4, -1, -1));
  grid.SetItemState(1, 2, GVIS_SELECTED);
  grid.SetItemState(3, 0, GVIS_SELECTED | GVIS_READONLY);
  EXPECT_EQ(grid.GetSelectedCellRange(), CellRange(1, 0, 3, 2));
  grid.SetItemState(1, 2, 0);
  EXPECT_EQ(grid.GetSelectedCellRange(), CellRange(3, 0, 3, 0));
  grid.SetRowCount(3);  // the selected cell goes with its row
  EXPECT_EQ(grid.GetSelectedCount(), 0);
}

TEST_F(GridModel, AutoSizeMeasuresEveryVisibleCellAndKeepsHiddenOnes) {
  grid.SetRowCount(3);
  grid.SetColumnCount(3);
  grid.SetFixedRowCount(1);
  grid.SetItemText(0, 0, "Heading");
  grid.SetItemText(1, 0, "a much longer text");
  grid.SetItemText(2, 1, "mid");
  grid.SetColumnWidth(2, 0);
  grid.SetRowHeight(2, 0);
  grid.AutoSize();
  const QSize longest = grid.GetCell(1, 0)->GetCellExtent();
  EXPECT_EQ(grid.GetColumnWidth(0), longest.width());
  EXPECT_EQ(grid.GetColumnWidth(2), 0);
  EXPECT_EQ(grid.GetRowHeight(2), 0);
  // Column 1 holds text only in the hidden row: its width comes from the
  // empty cells (the default cell's size plus one, two for fixed cells).
  const CGridDefaultCell* fixedDef = grid.DefaultCellFor(true, false);
  EXPECT_EQ(grid.GetColumnWidth(1), fixedDef->GetWidth() + 2);
  EXPECT_EQ(grid.GetRowHeight(0), std::max(fixedDef->GetHeight() + 2,
                                           grid.GetCell(0, 0)->GetCellExtent().height()));

  // AutoSizeColumn and AutoSizeRow refuse hidden ones.
  EXPECT_FALSE(grid.AutoSizeColumn(2));
  EXPECT_FALSE(grid.AutoSizeRow(2));
  grid.SetItemText(1, 1, "wider than the others are");
  EXPECT_TRUE(grid.AutoSizeColumn(1));
  EXPECT_EQ(grid.GetColumnWidth(1), grid.GetCell(1, 1)->GetCellExtent().width());
}

TEST_F(GridModel, TextExtentFollowsTheFormat) {
  grid.SetRowCount(1);
  grid.SetColumnCount(1);
  CGridCellBase* cell = grid.GetCell(0, 0);
  cell->SetMargin(3);
  const QFontMetrics fm(*cell->GetFontObject());
  cell->SetFormat(DT_WORDBREAK);
  const QSize two = cell->GetTextExtent("first line\nsecond, longer line");
  EXPECT_EQ(two.height(), 2 * fm.lineSpacing() - fm.leading() + 6);
  EXPECT_GE(two.width(), fm.horizontalAdvance("second, longer line") + 6);
  cell->SetFormat(DT_SINGLELINE);
  const QSize one = cell->GetTextExtent("first line\nsecond, longer line");
  EXPECT_EQ(one.height(), fm.height() + 6);
  EXPECT_GT(one.width(), two.width());
  // Without text: the default cell's size.
  const CGridDefaultCell* def = grid.DefaultCellFor(false, false);
  EXPECT_EQ(cell->GetTextExtent(""), QSize(def->GetWidth(), def->GetHeight()));
}

class RecordingOwner : public CGridOwner {
 public:
  long OnGridNotify(CGridCtrl& g, const GridNotify& n) override {
    grid = &g;
    last = n;
    return answer;
  }
  CGridCtrl* grid = nullptr;
  GridNotify last;
  long answer = 0;
};

TEST_F(GridModel, NotifyOwnerReachesTheOneOwnerAndReturnsItsAnswer) {
  EXPECT_EQ(grid.NotifyOwner(1, 2, GVN_BEGINLABELEDIT), 0);  // nobody listens
  RecordingOwner owner;
  owner.answer = -1;
  grid.SetDlgCtrlID(1274);
  grid.SetOwner(&owner);
  EXPECT_EQ(grid.NotifyOwner(3, 4, GVN_ENDLABELEDIT), -1);
  EXPECT_EQ(owner.grid, &grid);
  EXPECT_EQ(owner.last.hdr.hwndFrom, &grid);
  EXPECT_EQ(owner.last.hdr.idFrom, 1274);
  EXPECT_EQ(owner.last.hdr.code, -106);
  EXPECT_EQ(owner.last.iRow, 3);
  EXPECT_EQ(owner.last.iColumn, 4);
  // A handler replaces the owner.
  int calls = 0;
  grid.SetNotifyHandler([&](const GridNotify& n) {
    ++calls;
    return n.hdr.code == GVN_CLICK ? 7L : 0L;
  });
  EXPECT_EQ(grid.NotifyOwner(0, 0, GVN_CLICK), 7);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(owner.last.iRow, 3);
}

TEST_F(GridModel, ColumnGroupsLookup) {
  grid.SetRowCount(2);
  grid.SetColumnCount(8);
  grid.AddColumnGroup({1, 2, 3}, 3, "Voltage");
  grid.AddColumnGroup({3, 4}, 2, "Second");
  grid.AddColumnGroup({6, 7}, 5, "Too short");  // count above its columns: skipped
  int pos = 9, first = 9, last = 9;
  QString caption;
  ASSERT_TRUE(grid.FindColumnGroup(1, &pos, &first, &last, &caption));
  EXPECT_EQ(pos, 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 3);
  EXPECT_EQ(caption, "Voltage");
  ASSERT_TRUE(grid.FindColumnGroup(3, &pos, &first, &last, &caption));
  EXPECT_EQ(pos, -1);  // the group's last entry; the first group wins
  EXPECT_EQ(caption, "Voltage");
  ASSERT_TRUE(grid.FindColumnGroup(4, &pos, &first, &last, &caption));
  EXPECT_EQ(caption, "Second");
  pos = 9;
  EXPECT_FALSE(grid.FindColumnGroup(0, &pos, &first, &last, &caption));
  EXPECT_EQ(pos, 9);  // outputs left alone
  EXPECT_FALSE(grid.FindColumnGroup(6, &pos, &first, &last, &caption));
  grid.DeleteAllItems();
  EXPECT_FALSE(grid.FindColumnGroup(1, &pos, &first, &last, &caption));
  EXPECT_EQ(grid.GetRowCount(), 0);
  EXPECT_EQ(grid.GetColumnCount(), 0);
  EXPECT_EQ(grid.GetFixedRowCount(), 0);
}

TEST_F(GridModel, FocusCellStaysOutOfTheFixedCells) {
  grid.SetRowCount(4);
  grid.SetColumnCount(4);
  grid.SetFixedRowCount(1);
  grid.SetFixedColumnCount(1);
  EXPECT_EQ(grid.SetFocusCell(0, 0), CellId(-1, -1));
  EXPECT_EQ(grid.GetFocusCell(), CellId(1, 1));
  EXPECT_TRUE(grid.GetItemState(1, 1) & GVIS_FOCUSED);
  EXPECT_EQ(grid.SetFocusCell(2, 3), CellId(1, 1));
  EXPECT_FALSE(grid.GetItemState(1, 1) & GVIS_FOCUSED);
  EXPECT_TRUE(grid.GetItemState(2, 3) & GVIS_FOCUSED);
  grid.SetRowCount(2);  // the focus row goes away
  EXPECT_EQ(grid.GetFocusCell(), CellId(-1, -1));
}

TEST_F(GridModel, WholeRowModeAndDisableSelectionClearTheSelection) {
  grid.SetRowCount(4);
  grid.SetColumnCount(4);
  grid.SetSelectedRange(0, 0, 1, 1);
  grid.SetFocusCell(1, 1);
  EXPECT_EQ(grid.GetSelectedCount(), 4);
  grid.SetWholeRowSelection(true);
  EXPECT_TRUE(grid.GetWholeRowSelection());
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_EQ(grid.GetFocusCell(), CellId(-1, -1));
  grid.SetSelectedRange(0, 0, 1, 1);
  grid.DisableSelection();
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  grid.SetSelectedRange(0, 0, 1, 1);
  EXPECT_EQ(grid.GetSelectedCount(), 0);
  EXPECT_FALSE(grid.IsSelectable());
}

TEST_F(GridModel, ATextChangeNeverRelaysTheGrid) {
  grid.SetRowCount(20);
  grid.SetColumnCount(10);
  grid.AutoSize();
  const int updates = grid.GetScrollBarUpdateCount();
  const int w = grid.GetColumnWidth(3), h = grid.GetRowHeight(3);
  for (int r = 0; r < 20; ++r)
    for (int c = 0; c < 10; ++c) grid.SetItemText(r, c, "a rather long text for a cell");
  EXPECT_EQ(grid.GetScrollBarUpdateCount(), updates);
  EXPECT_EQ(grid.GetColumnWidth(3), w);
  EXPECT_EQ(grid.GetRowHeight(3), h);
}

}  // namespace

namespace {

TEST(GridColours, SystemColourChangesReachOnlyTheColoursTheyGave) {
  test::EnsureQApplication();
  CGridCtrl grid;
  CGridDefaultCell* normal = grid.DefaultCellFor(false, false);
  CGridDefaultCell* fixed = grid.DefaultCellFor(true, false);
  const QPalette pal = grid.palette();
  EXPECT_EQ(normal->GetTextColour(), FromQColor(pal.color(QPalette::Text)));
  EXPECT_EQ(normal->GetBackColour(), FromQColor(pal.color(QPalette::Base)));
  EXPECT_EQ(fixed->GetBackColour(), FromQColor(pal.color(QPalette::Button)));
  EXPECT_EQ(grid.GetGridBackColour(), FromQColor(pal.color(QPalette::Dark)));
  fixed->SetTextColour(RGB(1, 2, 3));  // a page's own choice stays
  QPalette changed = pal;
  changed.setColor(QPalette::Text, QColor(10, 20, 30));
  changed.setColor(QPalette::Base, QColor(40, 50, 60));
  changed.setColor(QPalette::Dark, QColor(70, 80, 90));
  grid.setPalette(changed);
  EXPECT_EQ(normal->GetTextColour(), RGB(10, 20, 30));
  EXPECT_EQ(normal->GetBackColour(), RGB(40, 50, 60));
  EXPECT_EQ(fixed->GetTextColour(), RGB(1, 2, 3));
  EXPECT_EQ(grid.GetGridBackColour(), RGB(70, 80, 90));
  grid.SetGridBackColour(RGB(255, 255, 255));
  grid.setPalette(pal);
  EXPECT_EQ(grid.GetGridBackColour(), RGB(255, 255, 255));
}

}  // namespace
