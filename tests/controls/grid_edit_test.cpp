// The editing flow: what starts an edit, the owner's veto before (-105) and
// after (-106), the in-place edit box and combo box, and how editing goes on.
#include "controls/grid/InPlaceEdit.h"
#include "tests/controls/grid_test_util.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>

#include <string>

using namespace kdw;
using namespace gridtest;

namespace {

class GridEdit : public ::testing::Test {
 protected:
  void SetUp() override {
    g = MakeGrid(400, 300, 6, 5, 1, 1);
    for (int r = 0; r < 6; ++r)
      for (int c = 0; c < 5; ++c) g->SetItemText(r, c, QString("v%1%2").arg(r).arg(c));
    rec.Attach(*g);
    Activate(*g);
  }
  QLineEdit* Editor(int row, int col) {
    CGridCellBase* cell = g->GetCell(row, col);
    return cell ? qobject_cast<QLineEdit*>(cell->GetEditWnd()) : nullptr;
  }
  QWidget* Focus() { return QApplication::focusWidget(); }
  void Type(const QString& s) { QTest::keyClicks(Focus(), s); }
  void Key(Qt::Key k, Qt::KeyboardModifiers m = Qt::NoModifier) { QTest::keyClick(Focus(), k, m); }
  std::unique_ptr<CGridCtrl> g;
  Recorder rec;
};

TEST_F(GridEdit, TypingStartsAnEditAndEnterEndsIt) {
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_A);
  QLineEdit* ed = Editor(2, 2);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(rec.Codes(), (std::vector<int>{GVN_BEGINLABELEDIT}));
  EXPECT_EQ(ed->text(), "a");  // the letter replaced the old text
  EXPECT_EQ(Focus(), ed);
  Type("bc");
  Key(Qt::Key_Return);
  EXPECT_EQ(g->GetItemText(2, 2), "abc");
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
  EXPECT_EQ(rec.Codes(), (std::vector<int>{GVN_BEGINLABELEDIT, GVN_ENDLABELEDIT}));
  EXPECT_EQ(rec.Last(GVN_ENDLABELEDIT)->iRow, 2);
  // The report came after the text was in the cell; the focus did not move.
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 2));
  EXPECT_EQ(Focus(), g.get());
  EXPECT_TRUE(g->GetItemState(2, 2) & GVIS_MODIFIED);
  QApplication::processEvents();  // the closed box is gone
  EXPECT_EQ(g->viewport()->findChildren<QLineEdit*>().size(), 0);
}

TEST_F(GridEdit, TheOwnerSeesTheNewTextInTheEndNotification) {
  QString seen;
  g->SetNotifyHandler([&](const GridNotify& n) {
    if (n.hdr.code == GVN_ENDLABELEDIT) seen = g->GetItemText(n.iRow, n.iColumn);
    return 0L;
  });
  g->SetFocusCell(1, 1);
  QTest::keyClick(g.get(), Qt::Key_7);
  Key(Qt::Key_Return);
  EXPECT_EQ(seen, "7");
}

TEST_F(GridEdit, ReadOnlyCellsAndNonEditableGridsOpenNoEditor) {
  g->SetItemState(2, 2, g->GetItemState(2, 2) | GVIS_READONLY);
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_A);
  QTest::keyClick(g.get(), Qt::Key_F2);
  EXPECT_EQ(Editor(2, 2), nullptr);
  EXPECT_TRUE(rec.notes.empty());
  g->SetFocusCell(3, 3);
  g->SetEditable(false);
  QTest::keyClick(g.get(), Qt::Key_A);
  EXPECT_EQ(Editor(3, 3), nullptr);
  EXPECT_TRUE(rec.notes.empty());
}

TEST_F(GridEdit, VetoBeforeKeepsTheEditorClosedVetoAfterRestoresTheText) {
  rec.answers[GVN_BEGINLABELEDIT] = -1;
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_X);
  EXPECT_EQ(Editor(2, 2), nullptr);
  EXPECT_EQ(g->GetItemText(2, 2), "v22");

  rec.answers[GVN_BEGINLABELEDIT] = 0;
  rec.answers[GVN_ENDLABELEDIT] = -1;
  QTest::keyClick(g.get(), Qt::Key_X);
  ASSERT_NE(Editor(2, 2), nullptr);
  Key(Qt::Key_Return);
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 1);
  EXPECT_EQ(g->GetItemText(2, 2), "v22");
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
}

TEST_F(GridEdit, UnchangedTextAndEscapeSendNoEndNotification) {
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_Return);  // opens with the text kept
  QLineEdit* ed = Editor(2, 2);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->text(), "v22");
  EXPECT_FALSE(ed->hasSelectedText());
  EXPECT_EQ(ed->cursorPosition(), 3);
  Key(Qt::Key_Return);
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 0);

  QTest::keyClick(g.get(), Qt::Key_Q);
  Type("rs");
  Key(Qt::Key_Escape);
  EXPECT_EQ(g->GetItemText(2, 2), "v22");
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 0);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 2));
}

TEST_F(GridEdit, HowTheStartingKeyActs) {
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_Backspace);
  ASSERT_NE(Editor(2, 2), nullptr);
  EXPECT_EQ(Editor(2, 2)->text(), "v2");
  Key(Qt::Key_Escape);

  QTest::keyClick(g.get(), Qt::Key_Space);  // selects all, types nothing
  ASSERT_NE(Editor(2, 2), nullptr);
  EXPECT_EQ(Editor(2, 2)->text(), "v22");
  EXPECT_EQ(Editor(2, 2)->selectedText(), "v22");
  Key(Qt::Key_Escape);

  // Characters that share their codes with navigation keys are typed.
  for (const char* s : {"(", "$", "%", "!"}) {
    QTest::keyClicks(g.get(), s);
    ASSERT_NE(Editor(2, 2), nullptr) << s;
    EXPECT_EQ(Editor(2, 2)->text(), s);
    Key(Qt::Key_Escape);
  }
  EXPECT_EQ(g->GetItemText(2, 2), "v22");
}

TEST_F(GridEdit, ArrowsEndATypedEditAndMoveCaretInAnF2Edit) {
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_5);
  Key(Qt::Key_Right);  // ends, moves right and edits on with the text selected
  EXPECT_EQ(g->GetItemText(2, 2), "5");
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 3));
  ASSERT_NE(Editor(2, 3), nullptr);
  EXPECT_EQ(Editor(2, 3)->selectedText(), "v23");
  Key(Qt::Key_Escape);

  QTest::keyClick(g.get(), Qt::Key_F2);
  QLineEdit* ed = Editor(2, 3);
  ASSERT_NE(ed, nullptr);
  Key(Qt::Key_Left);
  EXPECT_EQ(Editor(2, 3), ed);  // still editing, caret moved
  EXPECT_EQ(ed->cursorPosition(), 2);
  Key(Qt::Key_Left, Qt::ControlModifier);  // Ctrl + arrow ends any edit
  EXPECT_EQ(Editor(2, 3), nullptr);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 2));
}

TEST_F(GridEdit, TabAtTheRowsEndContinuesInTheNextRow) {
  g->SetFocusCell(2, 4);
  QTest::keyClick(g.get(), Qt::Key_9);
  Key(Qt::Key_Tab);
  EXPECT_EQ(g->GetItemText(2, 4), "9");
  EXPECT_EQ(g->GetFocusCell(), CellId(3, 1));
  ASSERT_NE(Editor(3, 1), nullptr);
  EXPECT_EQ(Editor(3, 1)->selectedText(), "v31");
  Key(Qt::Key_Backtab, Qt::ShiftModifier);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 4));
  ASSERT_NE(Editor(2, 4), nullptr);
  Key(Qt::Key_Escape);
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 1);
}

TEST_F(GridEdit, TheBoxWidensWhileTypingUpToTheClientEdge) {
  g->SetFocusCell(1, 1);
  QTest::keyClick(g.get(), Qt::Key_W);
  QLineEdit* ed = Editor(1, 1);
  ASSERT_NE(ed, nullptr);
  EXPECT_EQ(ed->geometry(), QRect(50, 20, 50, 20));
  Type("WWWWWW");
  EXPECT_GT(ed->width(), 50);
  EXPECT_EQ(ed->x(), 50);
  Type(QString(60, 'W'));
  EXPECT_EQ(ed->geometry().right(), g->viewport()->width() - 1);
}

TEST_F(GridEdit, ScrollingOrClickingElsewhereEndsTheEditTakingTheText) {
  auto big = MakeGrid(300, 200, 40, 4, 1, 1);
  Recorder r2;
  r2.Attach(*big);
  Activate(*big);
  big->SetFocusCell(1, 1);
  QTest::keyClick(big.get(), Qt::Key_4);
  QTest::keyClicks(QApplication::focusWidget(), "2");
  big->OnVScroll(CGridCtrl::SB_LINEDOWN);
  EXPECT_EQ(big->GetItemText(1, 1), "42");
  EXPECT_FALSE(big->GetCell(1, 1)->IsEditing());
  EXPECT_EQ(r2.Count(GVN_ENDLABELEDIT), 1);

  g->SetFocusCell(1, 1);
  QTest::keyClick(g.get(), Qt::Key_8);
  Click(*g, At(*g, 4, 4));
  EXPECT_EQ(g->GetItemText(1, 1), "8");
  EXPECT_EQ(g->GetFocusCell(), CellId(4, 4));
}

TEST_F(GridEdit, DeleteClearsTheSelectionThroughTheEditPath) {
  g->SetItemState(2, 2, g->GetItemState(2, 2) | GVIS_READONLY);
  rec.answers[GVN_BEGINLABELEDIT] = 0;
  g->SetNotifyHandler([&](const GridNotify& n) {
    rec.notes.push_back(n);
    // The owner refuses to clear (3, 1).
    return (n.iRow == 3 && n.iColumn == 1 && n.hdr.code == GVN_ENDLABELEDIT) ? -1L : 0L;
  });
  Click(*g, At(*g, 2, 1));
  Click(*g, At(*g, 3, 2), Qt::ShiftModifier);
  rec.Clear();
  QTest::keyClick(g.get(), Qt::Key_Delete);
  EXPECT_EQ(g->GetItemText(2, 1), "");
  EXPECT_EQ(g->GetItemText(2, 2), "v22");  // read-only: not touched, not asked
  EXPECT_EQ(g->GetItemText(3, 1), "v31");  // vetoed after the change
  EXPECT_EQ(g->GetItemText(3, 2), "");
  EXPECT_EQ(rec.Count(GVN_BEGINLABELEDIT), 3);
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 3);
  for (const GridNotify& n : rec.notes) EXPECT_FALSE(n.iRow == 2 && n.iColumn == 2);
}

TEST_F(GridEdit, ComposedInputStartsAnEditWithTheWholeText) {
  g->SetFocusCell(3, 3);
  QInputMethodEvent ime;
  ime.setCommitString(QString::fromUtf8("\xed\x95\x9c\xea\xb8\x80"));  // two syllables
  QApplication::sendEvent(g.get(), &ime);
  ASSERT_NE(Editor(3, 3), nullptr);
  EXPECT_EQ(Editor(3, 3)->text(), QString::fromUtf8("\xed\x95\x9c\xea\xb8\x80"));
  EXPECT_EQ(rec.Count(GVN_BEGINLABELEDIT), 1);
}

TEST_F(GridEdit, AnOwnerMayRebuildTheCellWhileAnswering) {
  // Pages set cells up again from their handlers; the grid must not use the
  // cell it held before the answer.
  g->SetNotifyHandler([&](const GridNotify& n) {
    rec.notes.push_back(n);
    g->SetCellClass(GridCellClassOf<CGridCell>(), n.iRow, n.iColumn);
    return 0L;
  });
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_F2);
  ASSERT_NE(Editor(2, 2), nullptr);
  QTest::keyClicks(Focus(), "x");
  Key(Qt::Key_Return);
  EXPECT_EQ(g->GetItemText(2, 2), "v22x");
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
  ASSERT_TRUE(g->PasteTextAt(2, 2, "p", false));
  EXPECT_EQ(g->GetItemText(2, 2), "p");
}

// --- combo cells ---

class ComboEdit : public GridEdit {
 protected:
  void SetUp() override {
    GridEdit::SetUp();
    ASSERT_TRUE(g->SetCellClass(GridCellClassOf<CGridCellCombo>(), 2, 2));
    auto* combo = dynamic_cast<CGridCellCombo*>(g->GetCell(2, 2));
    ASSERT_NE(combo, nullptr);
    SetComboOptions({"50 Hz", "60 Hz", "400 Hz"}, combo);
    combo->SetStyle(CBS_DROPDOWN);
    g->SetItemText(2, 2, "60 Hz");
    g->SetFocusCell(2, 2);
  }
  QComboBox* List() {
    return qobject_cast<QComboBox*>(g->GetCell(2, 2)->GetEditWnd() ? g->GetCell(2, 2)->GetEditWnd()->parentWidget()
                                                                   : nullptr);
  }
};

TEST_F(ComboEdit, F2DropsTheListWithTheCurrentOptionChosen) {
  QTest::keyClick(g.get(), Qt::Key_F2);
  QComboBox* list = List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->count(), 3);
  EXPECT_EQ(list->currentIndex(), 1);
  EXPECT_EQ(list->currentText(), "60 Hz");
  EXPECT_TRUE(list->view()->isVisible());
  EXPECT_EQ(rec.Count(GVN_BEGINLABELEDIT), 1);
  EXPECT_EQ(list->maxVisibleItems(), 4);
}

TEST_F(ComboEdit, ChoosingAnOptionEndsTheEditWithIt) {
  QTest::keyClick(g.get(), Qt::Key_F2);
  QComboBox* list = List();
  ASSERT_NE(list, nullptr);
  list->setCurrentIndex(2);
  emit list->activated(2);  // as a click on the option in the dropped list
  EXPECT_EQ(g->GetItemText(2, 2), "400 Hz");
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 1);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 2));
}

TEST_F(ComboEdit, TypedTextOutsideTheListIsTakenAsTyped) {
  QTest::keyClick(g.get(), Qt::Key_7);  // replaces the text with "7"
  ASSERT_NE(List(), nullptr);
  QLineEdit* edit = qobject_cast<QLineEdit*>(g->GetCell(2, 2)->GetEditWnd());
  ASSERT_NE(edit, nullptr);
  EXPECT_EQ(edit->text(), "7");
  // The list is down; typing into it goes to the edit field.
  QComboBox* list = List();
  ASSERT_TRUE(list->view()->isVisible());
  QTest::keyClick(list->view(), Qt::Key_5);
  EXPECT_FALSE(list->view()->isVisible());
  EXPECT_EQ(edit->text(), "75");
  QTest::keyClicks(edit, " Hz");
  QTest::keyClick(edit, Qt::Key_Return);
  EXPECT_EQ(g->GetItemText(2, 2), "75 Hz");
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 1);
}

TEST_F(ComboEdit, AnOddTextOpensAsItIsAndEscapeKeepsIt) {
  g->SetItemText(2, 2, "unknown");
  QTest::keyClick(g.get(), Qt::Key_F2);
  QComboBox* list = List();
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(list->currentIndex(), -1);
  EXPECT_EQ(list->currentText(), "unknown");
  QLineEdit* edit = qobject_cast<QLineEdit*>(g->GetCell(2, 2)->GetEditWnd());
  QTest::keyClicks(edit, "xyz");
  QTest::keyClick(edit, Qt::Key_Escape);
  EXPECT_EQ(g->GetItemText(2, 2), "unknown");
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
  EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 0);
}

// Return on the dropped list: it takes the option the operator moved to, and
// nothing when he moved to none (the list makes its first row current, not
// chosen, as it takes the keyboard): a stray code stays.
TEST_F(ComboEdit, ReturnOnTheDroppedListTakesOnlyAnOptionMovedTo) {
  struct Case {
    const char* text;
    bool moved;         // Down pressed on the list first
    const char* ended;  // null: the option current when Return was pressed
  };
  const Case cases[] = {{"6", false, "6"}, {"60 Hz", false, "60 Hz"}, {"6", true, nullptr}, {"60 Hz", true, "400 Hz"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.text) + (c.moved ? ", moved" : ""));
    g->SetItemText(2, 2, c.text);
    g->SetFocusCell(2, 2);
    g->setFocus();
    QTest::keyClick(g.get(), Qt::Key_F2);
    QComboBox* list = List();
    ASSERT_NE(list, nullptr);
    ASSERT_TRUE(list->view()->isVisible());
    if (c.moved) QTest::keyClick(list->view(), Qt::Key_Down);
    const QString current = list->view()->currentIndex().data().toString();
    QTest::keyClick(list->view(), Qt::Key_Return);
    QApplication::processEvents();
    EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
    EXPECT_EQ(g->GetItemText(2, 2), c.ended ? QString::fromLatin1(c.ended) : current);
    if (!c.ended) {
      EXPECT_FALSE(current.isEmpty());
    }
  }
}

TEST_F(ComboEdit, CtrlArrowAndTabEndTheListAndMoveOn) {
  QTest::keyClick(g.get(), Qt::Key_F2);
  QLineEdit* edit = qobject_cast<QLineEdit*>(g->GetCell(2, 2)->GetEditWnd());
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, Qt::Key_Down, Qt::ControlModifier);
  EXPECT_FALSE(g->GetCell(2, 2)->IsEditing());
  EXPECT_EQ(g->GetFocusCell(), CellId(3, 2));
  ASSERT_NE(Editor(3, 2), nullptr);  // editing goes on below
  Key(Qt::Key_Escape);
  g->SetFocusCell(2, 2);
  QTest::keyClick(g.get(), Qt::Key_F2);
  edit = qobject_cast<QLineEdit*>(g->GetCell(2, 2)->GetEditWnd());
  ASSERT_NE(edit, nullptr);
  QTest::keyClick(edit, Qt::Key_Tab);
  EXPECT_EQ(g->GetFocusCell(), CellId(2, 3));
}

TEST_F(ComboEdit, DropDownButtonOnlyOnEditableCells) {
  g->SetFocusCell(-1, -1);
  g->DefaultCellFor(false, false)->SetBackColour(RGB(255, 255, 255));
  auto buttonInk = [this] {
    const QImage img = Snap(*g);
    // The button's area at the right end of cell (2, 2): x 135..148.
    return Ink(img, QRect(136, 42, 10, 14), qRgb(255, 255, 255), 30);
  };
  g->SetItemText(2, 2, "");
  EXPECT_GT(buttonInk(), 8);
  g->SetItemState(2, 2, g->GetItemState(2, 2) | GVIS_READONLY);
  EXPECT_EQ(buttonInk(), 0);
  g->SetItemState(2, 2, g->GetItemState(2, 2) & ~GVIS_READONLY);
  g->SetEditable(false);
  EXPECT_EQ(buttonInk(), 0);
  g->SetEditable(true);
  g->SetRowHeight(2, 10);  // lower than a scroll bar arrow
  EXPECT_EQ(Ink(Snap(*g), QRect(136, 41, 10, 8), qRgb(255, 255, 255), 30), 0);
  // Auto-size makes room for the button.
  const int plain = g->GetCell(3, 2)->GetCellExtent().width();
  g->SetItemText(3, 2, "");
  EXPECT_GT(g->GetCell(2, 2)->GetCellExtent().width(), g->GetCell(3, 2)->GetCellExtent().width());
  (void)plain;
}

// Ctrl+W and Ctrl+F4 (the MDI child window's own Close keys) close the window
// around the grid also while a cell is being edited (in the edit box, in a
// combo's edit field, with its list dropped or not): the unfinished edit is
// dropped as Esc drops it.
TEST(GridEditCloseKeys, CloseKeysDropTheEditAndCloseTheWindow) {
  kdw::test::EnsureQApplication();
  struct Case {
    QKeyCombination key;
    bool combo;
    bool dropped;
  };
  const Case cases[] = {{Qt::CTRL | Qt::Key_W, false, false},  {Qt::CTRL | Qt::Key_F4, false, false},
                        {Qt::CTRL | Qt::Key_W, true, false},   {Qt::CTRL | Qt::Key_F4, true, false},
                        {Qt::CTRL | Qt::Key_W, true, true},    {Qt::CTRL | Qt::Key_F4, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << QKeySequence(c.key).toString().toStdString()
                                    << (c.combo ? " combo" : " edit") << (c.dropped ? " dropped" : ""));
    Recorder rec;  // outlives the grid
    QWidget top;
    auto* area = new QMdiArea(&top);
    area->resize(500, 400);
    auto* grid = new CGridCtrl;
    grid->SetRowCount(4);
    grid->SetColumnCount(4);
    grid->SetFixedRowCount(1);
    grid->SetFixedColumnCount(1);
    for (int r = 0; r < 4; ++r)
      for (int col = 0; col < 4; ++col) grid->SetItemText(r, col, QString("v%1%2").arg(r).arg(col));
    if (c.combo) {
      ASSERT_TRUE(grid->SetCellClass(GridCellClassOf<CGridCellCombo>(), 2, 2));
      auto* combo = dynamic_cast<CGridCellCombo*>(grid->GetCell(2, 2));
      SetComboOptions({"50 Hz", "60 Hz"}, combo);
      combo->SetStyle(CBS_DROPDOWN);
      grid->SetItemText(2, 2, "60 Hz");
    }
    rec.Attach(*grid);
    QMdiSubWindow* sub = area->addSubWindow(grid);
    sub->setAttribute(Qt::WA_DeleteOnClose);
    top.show();
    QApplication::setActiveWindow(&top);
    area->setActiveSubWindow(sub);
    grid->setFocus();
    QApplication::processEvents();

    grid->SetFocusCell(2, 2);
    QTest::keyClick(grid, Qt::Key_7);
    ASSERT_TRUE(grid->GetCell(2, 2)->IsEditing());
    if (c.combo) {
      auto* list = qobject_cast<QComboBox*>(grid->GetCell(2, 2)->GetEditWnd()->parentWidget());
      ASSERT_NE(list, nullptr);
      if (!c.dropped) list->hidePopup();
      ASSERT_EQ(list->view()->isVisible(), c.dropped);
    }
    QPointer<QMdiSubWindow> watch(sub);
    QTest::keyClick(QApplication::focusWidget(), c.key.key(), c.key.keyboardModifiers());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(watch.isNull());
    EXPECT_TRUE(area->subWindowList().isEmpty());
    EXPECT_EQ(rec.Count(GVN_ENDLABELEDIT), 0);
  }
}

}  // namespace
