// What the grid paints: background, fixed cells with their edges, grid lines
// in each mode, cell colours, alignment, clipping, focus and selection.
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QPainter>

using namespace kdw;
using gridtest::Ink;
using gridtest::MakeGrid;
using gridtest::Near;
using gridtest::Rgb;
using gridtest::Snap;

namespace {

const COLORREF kBack = RGB(0, 0, 255);
const COLORREF kLine = RGB(255, 0, 0);
const COLORREF kFixed = RGB(200, 200, 200);
const COLORREF kCell = RGB(255, 255, 255);

// 4 x 4 cells of 50 x 20, one fixed row and column, on a 300 x 200 client.
std::unique_ptr<CGridCtrl> Painted() {
  auto g = MakeGrid(300, 200, 4, 4, 1, 1);
  g->SetGridBackColour(kBack);
  g->SetGridLineColour(kLine);
  g->SetFixedBackColour(kFixed);
  g->DefaultCellFor(false, false)->SetBackColour(kCell);
  g->DefaultCellFor(false, false)->SetTextColour(RGB(0, 0, 0));
  return g;
}

TEST(GridPaint, BackgroundFixedCellsAndRaisedEdges) {
  auto g = Painted();
  const QImage img = Snap(*g);
  const QPalette& pal = g->palette();
  // Right of the last column and below the last row: the grid's background.
  EXPECT_EQ(img.pixel(250, 10), Rgb(kBack));
  EXPECT_EQ(img.pixel(10, 150), Rgb(kBack));
  EXPECT_EQ(img.pixel(299, 199), Rgb(kBack));
  // Heading cell (0, 1) spans x 50..99, y 0..19.
  EXPECT_EQ(img.pixel(75, 10), Rgb(kFixed));
  EXPECT_EQ(img.pixel(75, 0), pal.color(QPalette::Light).rgb());
  EXPECT_EQ(img.pixel(50, 10), pal.color(QPalette::Light).rgb());
  EXPECT_EQ(img.pixel(99, 10), pal.color(QPalette::Shadow).rgb());
  EXPECT_EQ(img.pixel(75, 19), pal.color(QPalette::Shadow).rgb());
  // Row heading (2, 0) and corner.
  EXPECT_EQ(img.pixel(25, 50), Rgb(kFixed));
  EXPECT_EQ(img.pixel(25, 10), Rgb(kFixed));
  // A plain cell.
  EXPECT_EQ(img.pixel(75, 30), Rgb(kCell));
}

TEST(GridPaint, GridLinesInEachMode) {
  struct Case {
    int mode;
    bool vertical, horizontal;
  };
  for (const Case& c : {Case{CGridCtrl::GVL_BOTH, true, true}, Case{CGridCtrl::GVL_HORZ, false, true},
                        Case{CGridCtrl::GVL_VERT, true, false}, Case{CGridCtrl::GVL_NONE, false, false}}) {
    SCOPED_TRACE(c.mode);
    auto g = Painted();
    g->SetGridLines(c.mode);
    const QImage img = Snap(*g);
    // Cell (1, 1): x 50..99, y 20..39; its right edge x = 99, bottom y = 39.
    EXPECT_EQ(img.pixel(99, 30) == Rgb(kLine), c.vertical);
    EXPECT_EQ(img.pixel(149, 50) == Rgb(kLine), c.vertical);
    EXPECT_EQ(img.pixel(75, 39) == Rgb(kLine), c.horizontal);
    EXPECT_EQ(img.pixel(120, 59) == Rgb(kLine), c.horizontal);
    EXPECT_NE(img.pixel(75, 30), Rgb(kLine));
    // Lines stay over the non-fixed area.
    EXPECT_NE(img.pixel(99, 10), Rgb(kLine));
    EXPECT_NE(img.pixel(25, 39), Rgb(kLine));
    // Fixed cells draw edges only with grid lines.
    const QRgb edge = img.pixel(99, 10);
    if (c.mode == CGridCtrl::GVL_NONE)
      EXPECT_EQ(edge, Rgb(kFixed));
    else
      EXPECT_EQ(edge, g->palette().color(QPalette::Shadow).rgb());
  }
}

TEST(GridPaint, CellBackAndTextColours) {
  auto g = Painted();
  QFont f = g->GetFont();
  f.setPixelSize(14);
  f.setBold(true);
  g->SetFont(f);
  for (int r = 0; r < 4; ++r) g->SetRowHeight(r, 20);
  for (int c = 0; c < 4; ++c) g->SetColumnWidth(c, 50);
  g->SetItemBackColour(1, 1, RGB(0, 200, 0));
  g->SetItemText(1, 1, "MMM");  // text colour follows the default cell (black)
  g->SetItemText(2, 2, "MMM");
  g->GetCell(2, 2)->SetTextColour(RGB(255, 0, 255));
  const QImage img = Snap(*g);
  const QRect c11(51, 21, 47, 17), c22(101, 41, 47, 17);
  EXPECT_EQ(img.pixel(97, 37), qRgb(0, 200, 0));
  int dark = 0, magenta = 0;
  for (int y = c11.top(); y <= c11.bottom(); ++y)
    for (int x = c11.left(); x <= c11.right(); ++x) dark += Near(img.pixel(x, y), qRgb(0, 0, 0), 60);
  for (int y = c22.top(); y <= c22.bottom(); ++y)
    for (int x = c22.left(); x <= c22.right(); ++x)
      magenta += Near(img.pixel(x, y), qRgb(255, 0, 255), 60);
  EXPECT_GT(dark, 10);
  EXPECT_GT(magenta, 10);
  EXPECT_EQ(img.pixel(147, 58), Rgb(kCell));  // cell (2, 2) keeps the default back
}

TEST(GridPaint, AlignmentAndClipping) {
  auto g = Painted();
  g->SetItemText(1, 1, "ii");
  g->SetItemFormat(1, 1, DT_RIGHT | DT_VCENTER | DT_SINGLELINE);
  g->SetItemText(2, 1, "ii");
  g->SetItemFormat(2, 1, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
  g->SetItemText(3, 1, "WWWWWWWWWWWWWWWWWWWW");
  g->SetItemFormat(3, 1, DT_LEFT | DT_VCENTER | DT_SINGLELINE);  // no ellipsis
  const QImage img = Snap(*g);
  const QRgb white = Rgb(kCell);
  // Right-aligned text sits in the right half, left-aligned in the left half.
  EXPECT_EQ(Ink(img, QRect(51, 21, 23, 17), white), 0);
  EXPECT_GT(Ink(img, QRect(75, 21, 23, 17), white), 0);
  EXPECT_GT(Ink(img, QRect(51, 41, 23, 17), white), 0);
  EXPECT_EQ(Ink(img, QRect(75, 41, 23, 17), white), 0);
  // Overlong text is clipped at the cell: nothing reaches into (3, 2) beyond
  // the pixel the grid line covers.
  EXPECT_GT(Ink(img, QRect(51, 61, 47, 17), white), 0);
  EXPECT_EQ(Ink(img, QRect(101, 61, 47, 17), white), 0);
}

TEST(GridPaint, FocusAndSelectionColours) {
  auto g = Painted();
  g->clearFocus();  // the look of a grid that has not the keyboard focus
  const QPalette& pal = g->palette();
  g->SetSelectedRange(1, 1, 1, 2);
  g->SetFocusCell(1, 1);
  g->SetFocusCell(2, 2);  // focus without selection
  g->SetSelectedRange(1, 1, 1, 2);
  const QImage img = Snap(*g);
  // Selected (not focused): highlight fill.
  EXPECT_EQ(img.pixel(75, 30), pal.color(QPalette::Highlight).rgb());
  EXPECT_EQ(img.pixel(125, 30), pal.color(QPalette::Highlight).rgb());
  // Focused, not selected, no own colour: the background stays, a frame in
  // the text colour (black) inside the grid lines.
  EXPECT_EQ(img.pixel(125, 50), Rgb(kCell));
  EXPECT_EQ(img.pixel(100, 50), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(125, 40), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(148, 50), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(149, 50), Rgb(kLine));
  // Headings of the focus row and column are sunken (dark on top and left);
  // the others stay raised.
  EXPECT_EQ(img.pixel(125, 0), pal.color(QPalette::Shadow).rgb());
  EXPECT_EQ(img.pixel(10, 40), pal.color(QPalette::Shadow).rgb());
  EXPECT_EQ(img.pixel(75, 0), pal.color(QPalette::Light).rgb());

  // Focused and selected: highlight colours, framed in the highlight text colour.
  g->SetSelectedRange(2, 2, 2, 2);
  const QImage img2 = Snap(*g);
  EXPECT_EQ(img2.pixel(125, 50), pal.color(QPalette::Highlight).rgb());
  EXPECT_EQ(img2.pixel(100, 50), pal.color(QPalette::HighlightedText).rgb());
  EXPECT_EQ(img2.pixel(75, 30), Rgb(kCell));  // the old selection is gone
}

// While the grid has the keyboard focus its focus cell stands out: a frame
// two pixels wide in a dark highlight colour; without the focus the quiet
// one-pixel frame in the text colour comes back.
TEST(GridPaint, TheFocusCellStandsOutWhileTheGridHasTheKeyboardFocus) {
  auto g = Painted();
  const QRgb highlight = g->palette().color(QPalette::Highlight).rgb();
  const QRgb dark = KeyboardFocusFrameColour(g->palette()).rgb();
  ASSERT_NE(dark, highlight);
  ASSERT_NE(dark, qRgb(0, 0, 0));
  g->SetFocusCell(2, 2);  // x 100..149 (line at 149), y 40..59 (line at 59)
  gridtest::Activate(*g);
  ASSERT_TRUE(g->hasFocus());
  QImage img = Snap(*g);
  for (QPoint p : {QPoint(100, 50), QPoint(101, 50), QPoint(147, 50), QPoint(148, 50), QPoint(125, 40),
                   QPoint(125, 41), QPoint(125, 57), QPoint(125, 58)})
    EXPECT_EQ(img.pixel(p), dark) << p.x() << "," << p.y();
  EXPECT_EQ(img.pixel(102, 50), Rgb(kCell));
  EXPECT_EQ(img.pixel(149, 50), Rgb(kLine));
  // Other cells are drawn as before.
  EXPECT_EQ(img.pixel(75, 50), Rgb(kCell));

  g->clearFocus();
  img = Snap(*g);
  EXPECT_EQ(img.pixel(100, 50), qRgb(0, 0, 0));
  EXPECT_EQ(img.pixel(101, 50), Rgb(kCell));
  EXPECT_EQ(img.pixel(125, 41), Rgb(kCell));

  // A selected focus cell keeps the highlight fill, framed in the
  // highlighted text colour, two pixels wide while focused.
  g->SetSelectedRange(2, 2, 2, 2);
  gridtest::Activate(*g);
  img = Snap(*g);
  const QRgb frame = g->palette().color(QPalette::HighlightedText).rgb();
  EXPECT_EQ(img.pixel(100, 50), frame);
  EXPECT_EQ(img.pixel(101, 50), frame);
  EXPECT_EQ(img.pixel(110, 50), highlight);
}

TEST(GridPaint, RedrawCellDrawsGridLinesOnlyForNonFixedCells) {
  auto g = Painted();
  QImage img(300, 200, QImage::Format_RGB32);
  img.fill(qRgb(1, 2, 3));
  {
    QPainter p(&img);
    EXPECT_TRUE(g->RedrawCell(1, 1, &p));
    EXPECT_TRUE(g->RedrawCell(0, 2, &p));
  }
  EXPECT_EQ(img.pixel(75, 30), Rgb(kCell));  // erased with its back colour
  EXPECT_EQ(img.pixel(99, 30), Rgb(kLine));
  EXPECT_EQ(img.pixel(75, 39), Rgb(kLine));
  EXPECT_EQ(img.pixel(125, 10), Rgb(kFixed));
  EXPECT_NE(img.pixel(149, 10), Rgb(kLine));
  EXPECT_NE(img.pixel(125, 19), Rgb(kLine));
  EXPECT_EQ(img.pixel(200, 100), qRgb(1, 2, 3));  // nothing else touched
}

TEST(GridPaint, ColumnGroupCaptionSpansTheGroupAndFollowsResizes) {
  auto g = MakeGrid(400, 200, 4, 6, 2, 1, 50, 20);
  g->SetGridBackColour(kBack);
  g->SetFixedBackColour(kFixed);
  g->SetRowHeight(0, 40);
  g->AddColumnGroup({2, 3, 4}, 3, "WWWWWW");
  g->SetItemText(0, 2, "A");
  const QPalette& pal = g->palette();
  const QRgb light = pal.color(QPalette::Light).rgb(), dark = pal.color(QPalette::Shadow).rgb();
  auto check = [&](int left, int right) {
    const QImage img = Snap(*g);
    // Row 0 is 40 high: half = 19; the caption box is y 0..19, from the
    // group's first column's left edge to the last column's right edge.
    EXPECT_EQ(img.pixel(left + 10, 0), light);
    EXPECT_EQ(img.pixel(left, 10), light);
    EXPECT_EQ(img.pixel(right, 10), dark);
    EXPECT_EQ(img.pixel(left + 10, 19), dark);
    // Caption text lies inside the box.
    EXPECT_GT(Ink(img, QRect(left + 1, 1, right - left - 1, 18), Rgb(kFixed)), 0);
    // Below the box each heading cell has its own (raised) top edge.
    EXPECT_EQ(img.pixel(left + 10, 20), light);
  };
  check(100, 249);
  g->SetColumnWidth(3, 90);  // the group widens with its column
  check(100, 289);
  g->SetColumnWidth(1, 20);
  check(70, 259);
  // Scrolled so that column 3 comes first: the box starts at its left edge.
  g->SetColumnCount(20);
  for (int c = 6; c < 20; ++c) g->SetColumnWidth(c, 50);
  g->OnHScroll(CGridCtrl::SB_LINERIGHT);
  g->OnHScroll(CGridCtrl::SB_LINERIGHT);
  ASSERT_EQ(g->GetTopLeftNonFixedCell().col, 3);
  const QImage img = Snap(*g);
  EXPECT_EQ(img.pixel(60, 0), light);
  EXPECT_EQ(img.pixel(50, 10), light);   // column 3 starts at x = 50
  EXPECT_EQ(img.pixel(189, 10), dark);   // column 4 ends at 50 + 90 + 50 - 1
  // Row 1 of a grouped column is drawn as an ordinary heading.
  EXPECT_EQ(img.pixel(60, 40), light);
}

}  // namespace
