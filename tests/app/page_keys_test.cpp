// The keyboard on a settings page: Ctrl+F4 and Ctrl+W close the page also
// while a cell is being edited, and a click on a cell whose text is longer
// than the cell (under its title tip) lets typing edit it.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "controls/grid/GridCellCombo.h"
#include "controls/grid/GridCtrl.h"
#include "controls/widgets/button_qz.h"
#include "tests/support/page_fixture.h"
#include "views/motor/dlg_setting_ltw.h"
#include "views/motor/dlg_setting_sheet_com_setting.h"

namespace {

class PageKeysTest : public kdw::test::PageFixture {
 protected:
  // The relay settings page of device 0 on its COM SETUP tab, active, with
  // another page open behind it.
  CDlgSettingSheetComSetting* OpenComSetting() {
    SetDevice(0, 0);
    SetDevice(1, 0);
    if (!Open<CDevicePage>(0, 1)) return nullptr;
    auto* view = Open<CDlgSettingLTW>(3, 0);
    if (!view) return nullptr;
    CDlgSettingSheetComSetting* page = view->ComSettingPage();
    if (auto* tabs = view->findChild<QTabWidget*>()) tabs->setCurrentWidget(page);
    QApplication::setActiveWindow(frame.get());
    QCoreApplication::processEvents();
    return page;
  }
};

TEST_F(PageKeysTest, CtrlF4AndCtrlWCloseThePageWhileACellIsBeingEdited) {
  const QList<QKeyCombination> keys{Qt::CTRL | Qt::Key_F4, Qt::CTRL | Qt::Key_W};
  for (QKeyCombination key : keys) {
    for (bool combo : {false, true}) {
      SCOPED_TRACE(testing::Message() << QKeySequence(key).toString().toStdString() << (combo ? " combo" : " edit"));
      CDlgSettingSheetComSetting* page = OpenComSetting();
      ASSERT_NE(page, nullptr);
      const int before = OpenChildren();
      // Domain Name is typed; Baudrate is chosen from a list.
      CGridCtrl* grid = combo ? page->ComGrid() : page->ServerGrid();
      const int row = combo ? 2 : 1;
      ASSERT_EQ(combo, dynamic_cast<CGridCellCombo*>(grid->GetCell(row, 2)) != nullptr);
      const std::vector<uint16_t> image = [] {
        std::vector<uint16_t> words(600);
        m_ORVA_Memory[0].CopyOut(0, words.data(), int(words.size()));
        return words;
      }();
      grid->setFocus();
      grid->SetFocusCell(row, 2);
      QTest::keyClick(grid, Qt::Key_1);
      ASSERT_TRUE(grid->GetCell(row, 2)->IsEditing());
      ASSERT_NE(QApplication::focusWidget(), grid);

      QTest::keyClick(QApplication::focusWidget(), key.key(), key.keyboardModifiers());
      FlushDeletes();
      EXPECT_EQ(OpenChildren(), before - 1);
      // The unfinished edit went nowhere.
      std::vector<uint16_t> after(image.size());
      m_ORVA_Memory[0].CopyOut(0, after.data(), int(after.size()));
      EXPECT_EQ(after, image);
      frame->MdiArea()->closeAllSubWindows();
      FlushDeletes();
    }
  }
}

// Relay COM SETUP: a Domain Name longer than its cell shows a title tip under
// the pointer; a click there and typing edit the cell, as on any other cell.
TEST_F(PageKeysTest, ClickOnALongDomainNameThenTypingEditsIt) {
  CDlgSettingSheetComSetting* page = OpenComSetting();
  ASSERT_NE(page, nullptr);
  CGridCtrl* grid = page->ServerGrid();
  grid->SetItemText(1, 2, "meter-room-b.plant-north.example.internal");
  QRect cell;
  ASSERT_TRUE(grid->GetCellRect(1, 2, &cell));
  frame->MdiArea()->setFocus();  // the keyboard is elsewhere
  ASSERT_FALSE(grid->hasFocus());
  const QPoint at = cell.center();
  QMouseEvent move(QEvent::MouseMove, at, grid->viewport()->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                   Qt::NoModifier);
  QApplication::sendEvent(grid->viewport(), &move);
  CTitleTip& tip = grid->GetTitleTip();
  ASSERT_TRUE(tip.IsVisible());
  QWidget* w = tip.Window();
  const QPoint onTip = w->mapFromGlobal(grid->viewport()->mapToGlobal(at));
  // As the window system delivers one click: press and release to the tip's
  // window, which hides at the press.
  ASSERT_NE(w->windowHandle(), nullptr);
  QTest::mousePress(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, onTip);
  QTest::mouseRelease(w->windowHandle(), Qt::LeftButton, Qt::NoModifier, onTip);
  QCoreApplication::processEvents();
  EXPECT_EQ(grid->GetFocusCell(), CellId(1, 2));
  QTest::keyClicks(QApplication::focusWidget(), "7");
  ASSERT_TRUE(grid->GetCell(1, 2)->IsEditing());
  auto* editor = qobject_cast<QLineEdit*>(grid->GetCell(1, 2)->GetEditWnd());
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->text(), "7");
}

// Relay Setup, COM SETUP: Tab walks a grid's cells; Ctrl+Tab takes the focus
// on to the page's next control and Ctrl+Shift+Tab to the one before, so the
// keyboard reaches every control of the page (Read, Write) and comes back
// into the grid without switching pages. Pages are switched by Ctrl+F6, and
// by Ctrl+Tab outside a grid.
TEST_F(PageKeysTest, CtrlTabLeavesAGridAndTheKeyboardComesBack) {
  CDlgSettingSheetComSetting* page = OpenComSetting();
  ASSERT_NE(page, nullptr);
  QMdiSubWindow* setup = frame->MdiArea()->activeSubWindow();
  ASSERT_NE(setup, nullptr);
  CDevicePage* view = frame->ActiveChild()->Page();
  CGridCtrl* grid = page->ComGrid();
  auto focus = [] { return QApplication::focusWidget(); };
  // One step along the page: Ctrl+(Shift+)Tab in a grid, (Shift+)Tab elsewhere.
  auto step = [&](bool forward) {
    QWidget* w = focus();
    const bool inGrid = qobject_cast<CGridCtrl*>(w) != nullptr;
    Qt::KeyboardModifiers mods = inGrid ? Qt::ControlModifier : Qt::NoModifier;
    if (!forward) mods |= Qt::ShiftModifier;
    QTest::keyClick(w, forward ? Qt::Key_Tab : Qt::Key_Backtab, mods);
    if (inGrid) QTest::keyRelease(focus(), Qt::Key_Control);
    QCoreApplication::processEvents();
  };

  grid->setFocus(Qt::MouseFocusReason);
  grid->SetFocusCell(1, 2);
  QCoreApplication::processEvents();
  ASSERT_TRUE(grid->hasFocus());
  QTest::keyClick(grid, Qt::Key_Tab);
  EXPECT_TRUE(grid->hasFocus()) << "Tab stays among the cells";

  for (bool forward : {true, false}) {
    SCOPED_TRACE(forward ? "Ctrl+Tab" : "Ctrl+Shift+Tab");
    QList<QWidget*> reached;
    for (int i = 0; i < 40; ++i) {
      step(forward);
      ASSERT_NE(focus(), nullptr);
      ASSERT_EQ(frame->MdiArea()->activeSubWindow(), setup) << "no page switch, step " << i;
      if (focus() == grid) break;
      ASSERT_TRUE(view->isAncestorOf(focus())) << "step " << i;
      reached << focus();
    }
    EXPECT_TRUE(grid->hasFocus()) << "back in the grid";
    EXPECT_FALSE(reached.isEmpty());
    for (QWidget* control : {static_cast<QWidget*>(page->ReadButton()),
                             static_cast<QWidget*>(page->WriteButton()),
                             static_cast<QWidget*>(page->ServerGrid())})
      EXPECT_TRUE(reached.contains(control)) << control->metaObject()->className();
  }

  // Outside a grid Ctrl+Tab switches pages, and Ctrl+F6 anywhere.
  page->ReadButton()->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
  QTest::keyClick(page->ReadButton(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyRelease(focus(), Qt::Key_Control);
  QCoreApplication::processEvents();
  EXPECT_NE(frame->MdiArea()->activeSubWindow(), setup) << "Ctrl+Tab outside a grid";
  frame->MdiArea()->setActiveSubWindow(setup);
  grid->setFocus(Qt::MouseFocusReason);
  QCoreApplication::processEvents();
  ASSERT_TRUE(grid->hasFocus());
  QTest::keyClick(grid, Qt::Key_F6, Qt::ControlModifier);
  QTest::keyRelease(focus(), Qt::Key_Control);
  QCoreApplication::processEvents();
  EXPECT_NE(frame->MdiArea()->activeSubWindow(), setup) << "Ctrl+F6";
}

// Relay Setup, COM SETUP: Ctrl+Tab (and Ctrl+Shift+Tab) with a cell's edit
// open ends the edit as Tab ends it, the entry taken whole or refused, and
// takes the keyboard to the page's next (previous) control; the page stays.
TEST_F(PageKeysTest, CtrlTabEndsAnOpenEditThenLeavesTheGrid) {
  CDlgSettingSheetComSetting* page = OpenComSetting();
  ASSERT_NE(page, nullptr);
  QMdiSubWindow* setup = frame->MdiArea()->activeSubWindow();
  CDevicePage* view = frame->ActiveChild()->Page();
  CGridCtrl* grid = page->ComGrid();
  auto focus = [] { return QApplication::focusWidget(); };
  auto ctrlTab = [&](QWidget* at, bool back) {
    QTest::keyClick(at, back ? Qt::Key_Backtab : Qt::Key_Tab,
                    back ? (Qt::ControlModifier | Qt::ShiftModifier) : Qt::ControlModifier);
    QTest::keyRelease(focus(), Qt::Key_Control);
    QCoreApplication::processEvents();
  };
  // Where Ctrl+(Shift+)Tab goes from the grid without an edit.
  QWidget* following[2] = {};
  for (bool back : {false, true}) {
    grid->setFocus(Qt::MouseFocusReason);
    QCoreApplication::processEvents();
    ctrlTab(grid, back);
    following[back] = focus();
    ASSERT_NE(following[back], grid);
    ASSERT_TRUE(view->isAncestorOf(following[back]));
  }

  struct Case {
    int row;             // 1 Device ID (typed), 2 Baudrate (a list)
    const char* entry;   // typed over the cell's text; null: the list is left open
    bool taken;
    bool back;
  } cases[] = {{1, "17", true, false}, {1, "99999999", false, false}, {1, "23", true, true},
               {2, nullptr, false, false}, {2, nullptr, false, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "row " << c.row << " " << (c.entry ? c.entry : "list")
                                    << (c.back ? " Ctrl+Shift+Tab" : " Ctrl+Tab"));
    const QString before = grid->GetItemText(c.row, 2);
    QApplication::setActiveWindow(frame.get());
    grid->setFocus(Qt::MouseFocusReason);
    grid->SetFocusCell(c.row, 2);
    QCoreApplication::processEvents();
    QTest::keyClick(grid, Qt::Key_F2);   // the list opens on the cell's own text
    ASSERT_TRUE(grid->GetCell(c.row, 2)->IsEditing());
    if (c.entry) {
      auto* edit = qobject_cast<QLineEdit*>(focus());
      ASSERT_NE(edit, nullptr);
      edit->setText(QString::fromLatin1(c.entry));
    }
    ASSERT_NE(focus(), grid);
    ctrlTab(focus(), c.back);
    FlushDeletes();
    EXPECT_EQ(frame->MdiArea()->activeSubWindow(), setup) << "no page switch";
    EXPECT_FALSE(grid->GetCell(c.row, 2)->IsEditing());
    EXPECT_EQ(grid->GetCell(c.row, 2)->GetEditWnd(), nullptr);
    EXPECT_EQ(grid->findChildren<QLineEdit*>().size(), 0) << "no editor left open";
    EXPECT_EQ(grid->GetItemText(c.row, 2), c.taken ? QString::fromLatin1(c.entry) : before);
    // (A list that closed may leave the window without the keyboard here.)
    EXPECT_EQ(frame->focusWidget(), following[c.back]);
  }
}

}  // namespace
