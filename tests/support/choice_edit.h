#pragma once
// Choice cells driven as the operator does: the cell's list opened with F2
// and the edit ended without a choice, by a click elsewhere, by Return on the
// dropped list, or by the focus going to another control.
#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/grid/GridCell.h"
#include "controls/grid/GridCtrl.h"

namespace kdw::test {

enum class ChoiceEnding { ClickElsewhere, Return, FocusElsewhere };
inline constexpr ChoiceEnding kChoiceEndings[] = {ChoiceEnding::ClickElsewhere, ChoiceEnding::Return,
                                                  ChoiceEnding::FocusElsewhere};

// A stored code that no option names and whose number starts an option's
// text ("6" and "60 Hz", "11" and "115200"): a code at or beyond the end of
// the list. Without such a number, the list's length + 7.
inline int StrayCode(const std::vector<std::string>& options) {
  for (const std::string& o : options)
    for (size_t n = 1; n < o.size() && o[n - 1] >= '0' && o[n - 1] <= '9'; ++n) {
      const int code = std::stoi(o.substr(0, n));
      if (size_t(code) >= options.size() && code != 0) return code;
    }
  return int(options.size()) + 7;
}

// The list open on the cell, or null.
inline QComboBox* OpenChoiceList(CGridCtrl* grid, int row, int col) {
  CGridCellBase* cell = grid->GetCell(row, col);
  QWidget* edit = cell ? cell->GetEditWnd() : nullptr;
  if (!edit) return nullptr;
  if (auto* list = qobject_cast<QComboBox*>(edit)) return list;
  return qobject_cast<QComboBox*>(edit->parentWidget());
}

// Opens the cell's list with F2 and ends the edit without a choice.
// `elsewhere` is a control of the same window that takes the focus.
inline void LeaveChoiceWithoutChoosing(CGridCtrl* grid, int row, int col, ChoiceEnding ending,
                                       QWidget* elsewhere) {
  // Focus moves only within the active window (the dropped list is a window
  // of its own while it is down).
  auto activate = [grid] {
    QApplication::processEvents();
    if (grid->window()->isActiveWindow()) return;
    grid->window()->activateWindow();
    EXPECT_TRUE(QTest::qWaitForWindowActive(grid->window(), 2000));
  };
  activate();
  grid->EnsureCellVisible(row, col);
  grid->SetFocusCell(row, col);
  grid->setFocus(Qt::OtherFocusReason);
  QTest::keyClick(grid, Qt::Key_F2);
  QComboBox* list = OpenChoiceList(grid, row, col);
  ASSERT_NE(list, nullptr) << "F2 opened no list";
  ASSERT_TRUE(list->view()->isVisible()) << "the list is not dropped";
  switch (ending) {
    case ChoiceEnding::ClickElsewhere: {
      // The first click, outside the dropped list, closes it; the second
      // lands on another cell of the grid.
      QRect other;
      const int r = row == grid->GetFixedRowCount() ? row + 1 : grid->GetFixedRowCount();
      if (!grid->IsValid(r, col) || !grid->GetCellRect(r, col, &other)) other = QRect(1, 1, 2, 2);
      QWidget* popup = list->view()->window();
      QTest::mouseClick(popup, Qt::LeftButton, {}, QPoint(popup->width() + 20, popup->height() + 20));
      if (list->view()->isVisible()) list->hidePopup();
      activate();
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, other.center());
      break;
    }
    case ChoiceEnding::Return:
      // Pressed on the list while it is down, as the operator does: the
      // list holds the keyboard then.
      ASSERT_TRUE(list->view()->isVisible()) << "the list is not dropped";
      QTest::keyClick(list->view(), Qt::Key_Return);
      break;
    case ChoiceEnding::FocusElsewhere:
      list->hidePopup();
      activate();
      elsewhere->setFocus(Qt::OtherFocusReason);
      break;
  }
  QApplication::processEvents();
  CGridCellBase* cell = grid->GetCell(row, col);
  EXPECT_TRUE(cell && !cell->IsEditing()) << "the edit did not end";
}

}  // namespace kdw::test
