// Copy, cut, paste through the edit path, and the drop target that
// highlights the cell under a foreign drag and takes nothing.
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QDragEnterEvent>
#include <QLineEdit>
#include <QMimeData>

using namespace kdw;
using namespace gridtest;

namespace {

class GridClipboard : public ::testing::Test {
 protected:
  void SetUp() override {
    g = MakeGrid(400, 300, 6, 5, 1, 1);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) g->SetItemText(r, c, QString("v%1%2").arg(r).arg(c));
    rec.Attach(*g);
    Activate(*g);
    QApplication::clipboard()->setText("untouched");
  }
  QString Clip() { return QApplication::clipboard()->text(); }
  std::unique_ptr<CGridCtrl> g;
  Recorder rec;
};

TEST_F(GridClipboard, CopyKeepsTheRangesShapeWithEmptyFieldsForUnselectedCells) {
  g->SetItemState(1, 1, g->GetItemState(1, 1) | GVIS_SELECTED);
  g->SetItemState(2, 3, g->GetItemState(2, 3) | GVIS_SELECTED);
  g->SetFocusCell(1, 1);
  QTest::keyClick(g.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clip(), "v11\t\t\r\n\t\tv23");
  // Hidden rows and columns give nothing.
  g->SetColumnWidth(2, 0);
  g->CopyToClipboard();
  EXPECT_EQ(Clip(), "v11\t\r\n\tv23");
}

TEST_F(GridClipboard, NothingToCopyLeavesTheClipboardAlone) {
  g->CopyToClipboard();
  EXPECT_EQ(Clip(), "untouched");
  // A column heading click selects the column and clears the focus cell, so
  // the keyboard copy that follows finds no focus and does nothing.
  Click(*g, At(*g, 0, 2));
  QTest::keyClick(g.get(), Qt::Key_C, Qt::ControlModifier);
  EXPECT_EQ(Clip(), "untouched");
  EXPECT_FALSE(g->IsEditCommandEnabled(CGridCtrl::ID_EDIT_PASTE));
  EXPECT_TRUE(g->IsEditCommandEnabled(CGridCtrl::ID_EDIT_COPY));
  g->OnEditCommand(CGridCtrl::ID_EDIT_COPY);
  EXPECT_EQ(Clip(), "v12\r\nv22\r\nv32\r\nv42\r\nv52");
}

TEST_F(GridClipboard, ACopiedRangePastesBackIdentically) {
  g->SetSelectedRange(1, 1, 2, 3);
  g->SetFocusCell(1, 1);
  QTest::keyClick(g.get(), Qt::Key_C, Qt::ControlModifier);
  const QString copied = Clip();
  Click(*g, At(*g, 3, 2));
  QTest::keyClick(g.get(), Qt::Key_V, Qt::ControlModifier);
  for (int r = 0; r < 2; ++r)
    for (int c = 0; c < 3; ++c)
      EXPECT_EQ(g->GetItemText(3 + r, 2 + c), QString("v%1%2").arg(1 + r).arg(1 + c));
  // The pasted block is selected afterwards; copying it gives the same text.
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(3, 2, 4, 4));
  g->CopyToClipboard();
  EXPECT_EQ(Clip(), copied);
}

TEST_F(GridClipboard, PasteSplitsAtTabsAndCommasAndTrims) {
  struct Case {
    const char* text;
    std::vector<std::tuple<int, int, const char*>> cells;
  };
  const Case cases[] = {
      {"1\t2\r\n3\t4\r\n", {{1, 1, "1"}, {1, 2, "2"}, {2, 1, "3"}, {2, 2, "4"}, {3, 1, "v31"}}},
      {"1,5\t2", {{1, 1, "1"}, {1, 2, "5"}, {1, 3, "2"}, {1, 4, "v14"}}},
      {" a , b \n\nc", {{1, 1, "a"}, {1, 2, "b"}, {2, 1, "v21"}, {3, 1, "c"}}},
      {"x\t", {{1, 1, "x"}, {1, 2, "v12"}}},  // no empty last field
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) g->SetItemText(r, c, QString("v%1%2").arg(r).arg(c));
    ASSERT_TRUE(g->PasteTextAt(1, 1, k.text, false));
    for (auto [r, c, t] : k.cells) EXPECT_EQ(g->GetItemText(r, c), t) << r << "," << c;
  }
}

TEST_F(GridClipboard, PasteSkipsHiddenColumnsAndNeverGrowsTheGrid) {
  g->SetColumnWidth(2, 0);
  ASSERT_TRUE(g->PasteTextAt(1, 1, "a\tb", false));
  EXPECT_EQ(g->GetItemText(1, 1), "a");
  EXPECT_EQ(g->GetItemText(1, 2), "v12");
  EXPECT_EQ(g->GetItemText(1, 3), "b");
  g->SetColumnWidth(2, 50);

  QApplication::clipboard()->setText("1\t2\t3\t4\n5\t6\t7\t8\n9\t10\t11\t12");
  g->SetFocusCell(4, 3);
  g->PasteFromClipboard();
  EXPECT_EQ(g->GetRowCount(), 6);
  EXPECT_EQ(g->GetColumnCount(), 5);
  EXPECT_EQ(g->GetItemText(4, 3), "1");
  EXPECT_EQ(g->GetItemText(4, 4), "2");
  EXPECT_EQ(g->GetItemText(5, 3), "5");
  EXPECT_EQ(g->GetItemText(5, 4), "6");
  EXPECT_EQ(g->GetSelectedCellRange(), CellRange(4, 3, 5, 4));
}

TEST_F(GridClipboard, ArbitraryPastedTextNeverGrowsTheGridOrTouchesOtherCells) {
  // Random lines of fields, separators, blanks, CR and NUL from a fixed seed.
  const QString alphabet = QStringLiteral("ab1,\t\n\r -") + QChar(0) + QChar(0x00E9);
  std::uint32_t seed = 12345;
  auto next = [&seed] { return seed = seed * 1103515245u + 12345u, (seed >> 16) & 0x7FFF; };
  for (int round = 0; round < 300; ++round) {
    QString text;
    const int len = static_cast<int>(next() % 60);
    for (int i = 0; i < len; ++i) text += alphabet.at(static_cast<int>(next() % alphabet.size()));
    const int row = 1 + static_cast<int>(next() % 5), col = 1 + static_cast<int>(next() % 4);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) g->SetItemText(r, c, QString("v%1%2").arg(r).arg(c));
    // No text at all (a null string) is no paste.
    ASSERT_EQ(g->PasteTextAt(row, col, text, round % 2 == 0), !text.isNull());
    ASSERT_EQ(g->GetRowCount(), 6);
    ASSERT_EQ(g->GetColumnCount(), 5);
    // Cells above or left of the target, and the headings, never change.
    for (int r = 0; r < 6; ++r) {
      for (int c = 0; c < 5; ++c) {
        if (r < row || c < col) {
          ASSERT_EQ(g->GetItemText(r, c), QString("v%1%2").arg(r).arg(c));
        }
      }
    }
    // Only what comes before a NUL counts.
    if (text.indexOf(QChar(0)) == 0) {
      ASSERT_EQ(g->GetItemText(row, col), QString("v%1%2").arg(row).arg(col));
    }
  }
}

TEST_F(GridClipboard, PasteGoesThroughTheOwnersVetoes) {
  g->SetItemState(1, 2, g->GetItemState(1, 2) | GVIS_READONLY);
  g->SetNotifyHandler([&](const GridNotify& n) {
    rec.notes.push_back(n);
    if (n.hdr.code == GVN_BEGINLABELEDIT && n.iRow == 2 && n.iColumn == 1) return -1L;
    if (n.hdr.code == GVN_ENDLABELEDIT && n.iRow == 2 && n.iColumn == 2) return -1L;
    return 0L;
  });
  ASSERT_TRUE(g->PasteTextAt(1, 1, "a\tb\nc\td\ne\tv32", true));
  EXPECT_EQ(g->GetItemText(1, 1), "a");
  EXPECT_EQ(g->GetItemText(1, 2), "v12");  // read-only: skipped without asking
  EXPECT_EQ(g->GetItemText(2, 1), "v21");  // vetoed before
  EXPECT_EQ(g->GetItemText(2, 2), "v22");  // vetoed after
  EXPECT_EQ(g->GetItemText(3, 1), "e");
  // -105 for every writable cell, -106 only for changed texts.
  EXPECT_EQ(rec.Count(GVN_BEGINLABELEDIT), 5);
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 3);
  for (const GridNotify& n : rec.notes) EXPECT_FALSE(n.iRow == 1 && n.iColumn == 2);
  // A read-only target refuses the paste.
  EXPECT_FALSE(g->PasteTextAt(1, 2, "z", true));
  EXPECT_FALSE(g->PasteTextAt(9, 9, "z", true));
}

TEST_F(GridClipboard, PasteWhileEditingGoesIntoTheEditorOnly) {
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_F2);
  auto* ed = qobject_cast<QLineEdit*>(g->GetCell(2, 2)->GetEditWnd());
  ASSERT_NE(ed, nullptr);
  QApplication::clipboard()->setText("XY\tZ");
  g->PasteFromClipboard();
  EXPECT_EQ(ed->text(), "v22XY\tZ");
  EXPECT_EQ(g->GetItemText(2, 2), "v22");
  EXPECT_EQ(g->GetItemText(2, 3), "v23");
}

TEST_F(GridClipboard, CutCopiesAndClearsOnlyInAnEditableGrid) {
  g->SetSelectedRange(1, 1, 1, 2);
  g->SetFocusCell(1, 1);
  g->SetEditable(false);
  QTest::keyClick(g.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Clip(), "untouched");
  EXPECT_EQ(g->GetItemText(1, 1), "v11");
  EXPECT_FALSE(g->IsEditCommandEnabled(CGridCtrl::ID_EDIT_CUT));
  g->SetEditable(true);
  QTest::keyClick(g.get(), Qt::Key_X, Qt::ControlModifier);
  EXPECT_EQ(Clip(), "v11\tv12");
  EXPECT_EQ(g->GetItemText(1, 1), "");
  EXPECT_EQ(g->GetItemText(1, 2), "");
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 2);
}

TEST_F(GridClipboard, AForeignDragHighlightsTheCellAndTheDropIsRefused) {
  QMimeData data;
  data.setText("dropped");
  auto* vp = g->viewport();
  QDragEnterEvent enter(At(*g, 2, 2), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                        Qt::NoModifier);
  QApplication::sendEvent(vp, &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDragMoveEvent over(At(*g, 2, 2), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                      Qt::NoModifier);
  QApplication::sendEvent(vp, &over);
  EXPECT_TRUE(g->GetItemState(2, 2) & GVIS_DROPHILITED);
  EXPECT_EQ(over.dropAction(), Qt::MoveAction);
  // The highlight follows the pointer; Ctrl asks for a copy.
  QDragMoveEvent over2(At(*g, 3, 3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                       Qt::ControlModifier);
  QApplication::sendEvent(vp, &over2);
  EXPECT_FALSE(g->GetItemState(2, 2) & GVIS_DROPHILITED);
  EXPECT_TRUE(g->GetItemState(3, 3) & GVIS_DROPHILITED);
  EXPECT_EQ(over2.dropAction(), Qt::CopyAction);
  // The highlighted cell is drawn in the focus look (framed).
  const QImage img = Snap(*g);
  QRect r;
  g->GetCellRect(3, 3, &r);
  EXPECT_EQ(img.pixel(r.left(), r.center().y()), g->palette().color(QPalette::Text).rgb());
  // Over a heading: nothing is highlighted and nothing accepted.
  QDragMoveEvent over3(At(*g, 0, 3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                       Qt::NoModifier);
  QApplication::sendEvent(vp, &over3);
  EXPECT_FALSE(over3.isAccepted());
  EXPECT_FALSE(g->GetItemState(3, 3) & GVIS_DROPHILITED);
  // Back over a cell, then dropped: refused, nothing changes, no highlight left.
  QApplication::sendEvent(vp, &over2);
  QDropEvent drop(At(*g, 3, 3), Qt::CopyAction | Qt::MoveAction, &data, Qt::LeftButton,
                  Qt::NoModifier);
  QApplication::sendEvent(vp, &drop);
  EXPECT_FALSE(drop.isAccepted());
  EXPECT_EQ(g->GetItemText(3, 3), "v33");
  EXPECT_FALSE(g->GetItemState(3, 3) & GVIS_DROPHILITED);
  EXPECT_TRUE(rec.notes.empty());
  // Leaving takes the highlight away too.
  QApplication::sendEvent(vp, &over);
  QDragLeaveEvent leave;
  QApplication::sendEvent(vp, &leave);
  EXPECT_FALSE(g->GetItemState(2, 2) & GVIS_DROPHILITED);
}

}  // namespace
