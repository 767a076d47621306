// Fitting a grid's columns and rows to its font.
#include "controls/grid/GridFontFit.h"

#include <QImage>
#include <QPainter>
#include <QStyle>

#include <gtest/gtest.h>

#include "controls/grid/GridCell.h"
#include "controls/grid/GridCellCombo.h"
#include "tests/controls/grid_test_util.h"

using gridtest::MakeGrid;

namespace {

// The need of a column is measured, not made: the grid keeps every width,
// and the need is what the column gets when widened from nothing.
TEST(GridFontFit, ColumnNeedLeavesTheGridAsItWas) {
  auto g = MakeGrid(400, 200, 3, 3, 1, 0, 10);
  g->SetItemText(0, 0, QStringLiteral("A heading"));
  g->SetItemText(2, 0, QStringLiteral("a value"));
  g->SetItemText(0, 1, QStringLiteral("x"));
  g->SetColumnWidth(2, 0);
  const QFontMetrics fm(g->GetFont());
  const int need = kdw::ColumnNeed(*g, 0, {QStringLiteral("12345")});
  EXPECT_EQ(g->GetColumnWidth(0), 10);
  EXPECT_GE(need, fm.horizontalAdvance(QStringLiteral("A heading")));
  EXPECT_GE(need, fm.horizontalAdvance(kdw::WidestDigits(fm, QStringLiteral("12345"))));
  EXPECT_EQ(kdw::ColumnNeed(*g, 2), 0);    // hidden
  EXPECT_EQ(kdw::ColumnNeed(*g, 3), 0);    // no such column
  EXPECT_EQ(kdw::ColumnNeed(*g, -1), 0);

  g->SetColumnWidth(1, 500);
  kdw::FitColumnToTexts(*g, 0, {QStringLiteral("12345")});
  kdw::FitColumnToTexts(*g, 1);
  kdw::FitColumnToTexts(*g, 2);
  EXPECT_EQ(g->GetColumnWidth(0), need);
  EXPECT_EQ(g->GetColumnWidth(1), 500);   // never narrowed
  EXPECT_EQ(g->GetColumnWidth(2), 0);     // stays hidden
}

// Blanks after a text drawn from the left show nothing: its column needs
// the text before them, and a column that wide shows that text whole, with
// no ellipsis. A centred or right-aligned text is placed by its blanks too.
TEST(GridFontFit, TrailingBlanksOfALeftAlignedTextNeedNoRoom) {
  auto g = MakeGrid(400, 200, 2, 3, 0, 0, 10);
  const QString text = QStringLiteral("sec         ");
  for (int c = 0; c < 3; ++c) g->SetItemText(1, c, text);
  g->SetItemFormat(1, 1, g->GetItemFormat(1, 1) | kdw::DT_CENTER);
  g->SetItemFormat(1, 2, g->GetItemFormat(1, 2) | kdw::DT_RIGHT);
  const CGridCellBase& cell = *g->GetCell(1, 0);
  const int bare = cell.GetTextExtent(QStringLiteral("sec"), nullptr).width();
  const int whole = cell.GetTextExtent(text, nullptr).width();
  ASSERT_GT(whole, bare);
  EXPECT_EQ(kdw::ColumnNeed(*g, 0), bare + 1);
  EXPECT_EQ(kdw::ColumnNeed(*g, 1), whole + 1);
  EXPECT_EQ(kdw::ColumnNeed(*g, 2), whole + 1);

  const std::uint32_t format = cell.GetFormat();
  ASSERT_TRUE(format & kdw::DT_END_ELLIPSIS);
  const QFontMetrics fm(g->GetFont());
  auto drawn = [&](const QString& shown) {
    QImage image(fm.horizontalAdvance(text) + 20, fm.height() + 4, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setFont(g->GetFont());
    kdw::DrawCellText(&painter, shown, 2, 2, 2 + fm.horizontalAdvance(QStringLiteral("sec")), 2 + fm.height(), format);
    return image;
  };
  EXPECT_TRUE(drawn(text) == drawn(QStringLiteral("sec"))) << "its blanks drawn as an ellipsis";
}

// A cell that wraps at blanks needs its longest word, whatever blanks lie
// between the words; its row grows to its lines at the column's width.
TEST(GridFontFit, WrappingCellsNeedTheirLongestWordAndTheirLines) {
  auto g = MakeGrid(400, 200, 2, 1, 1, 0, 10, 5);
  const QString text = QStringLiteral("  short\tLONGESTWORD  x\n");
  g->SetItemText(0, 0, text);
  g->SetItemFormat(0, 0, kdw::DT_WORDBREAK);
  const CGridCellBase& cell = *g->GetCell(0, 0);
  const QFontMetrics fm(g->GetFont());
  const int fixedEdges = 2;
  EXPECT_EQ(kdw::CellTextWidth(*g, cell, text),
            fm.horizontalAdvance(QStringLiteral("LONGESTWORD")) + 2 * int(cell.GetMargin()) + fixedEdges);
  kdw::FitColumnToTexts(*g, 0);
  kdw::FitRowsToFont(*g);
  EXPECT_GT(g->GetRowHeight(0), 2 * fm.height());   // three lines at the word's width
  EXPECT_GE(g->GetRowHeight(1), fm.height());
}

// A choice cell's column is wide enough for every option; the drop-down
// button the cell draws beside it while it can be edited is counted too.
TEST(GridFontFit, ChoiceCellsNeedTheirWidestOptionAndTheirButton) {
  auto g = MakeGrid(400, 200, 2, 1, 0, 0, 10);
  ASSERT_TRUE(g->SetCellClass(GridCellClassOf<CGridCellCombo>(), 1, 0));
  auto* combo = dynamic_cast<CGridCellCombo*>(g->GetCell(1, 0));
  ASSERT_NE(combo, nullptr);
  const QString longest = QStringLiteral("a much longer option");
  combo->SetOptions({QStringLiteral("a"), longest});
  const QFontMetrics fm(g->GetFont());
  const int text = fm.horizontalAdvance(longest) + 2 * int(combo->GetMargin());
  const int button = g->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, g.get());
  ASSERT_GT(button, 0);
  const struct {
    bool editable, readOnly, counted;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "editable " << c.editable << ", read-only " << c.readOnly);
    g->SetEditable(c.editable);
    g->SetItemState(1, 0, c.readOnly ? std::uint32_t(kdw::GVIS_READONLY) : 0u);
    EXPECT_EQ(combo->ButtonWidth(), c.counted ? button : 0);
    EXPECT_EQ(kdw::ChoiceButtonWidth(*g, 0), c.counted ? button : 0);
    EXPECT_GE(kdw::ColumnNeed(*g, 0), text + (c.counted ? button : 0));
    EXPECT_LE(kdw::ColumnNeed(*g, 0), text + (c.counted ? button : 0) + 2);
  }
}

}  // namespace
