// CGridCtrl: selection, keyboard and mouse, the editing flow, clipboard and
// the drop target.
#include "controls/grid/GridCtrl.h"
#include "controls/grid/InPlaceEdit.h"

#include <QApplication>
#include <QClipboard>
#include <QDragEnterEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

#include <algorithm>

namespace {

unsigned VirtualKey(const QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Left: return kdw::VK_LEFT;
    case Qt::Key_Right: return kdw::VK_RIGHT;
    case Qt::Key_Up: return kdw::VK_UP;
    case Qt::Key_Down: return kdw::VK_DOWN;
    case Qt::Key_PageUp: return kdw::VK_PRIOR;
    case Qt::Key_PageDown: return kdw::VK_NEXT;
    case Qt::Key_Home: return kdw::VK_HOME;
    case Qt::Key_End: return kdw::VK_END;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: return kdw::VK_TAB;
    case Qt::Key_Delete: return 0x2E;
    case Qt::Key_Insert: return 0x2D;
    case Qt::Key_F2: return 0x71;
    case Qt::Key_C: return 'C';
    case Qt::Key_A: return 'A';
    case Qt::Key_V: return 'V';
    case Qt::Key_X: return 'X';
    case Qt::Key_Plus: return (e->modifiers() & Qt::KeypadModifier) ? 0x6B : 0;
    default: return 0;
  }
}

// The grid whose in-place editor (an edit box, a choice list, or the list
// it drops) `w` belongs to, with that editor; null when it is none.
CGridCtrl* EditingGridOf(QWidget* w, QWidget*& editor) {
  for (QWidget* child = w; child; child = child->parentWidget()) {
    QWidget* parent = child->parentWidget();
    auto* grid = parent ? qobject_cast<CGridCtrl*>(parent->parentWidget()) : nullptr;
    if (grid && parent == grid->viewport() &&
        (dynamic_cast<CInPlaceEdit*>(child) || dynamic_cast<CInPlaceList*>(child))) {
      editor = child;
      return grid;
    }
  }
  return nullptr;
}

// Ctrl+Tab and Ctrl+Shift+Tab belong to the grid that has the focus: they
// take the focus on to the window's next or previous control. An edit open
// in one of its cells ends first, as Tab ends it (the entry is taken whole,
// or refused and the cell keeps its text). The page area around the grids
// watches every key for Ctrl+Tab to switch pages; this watcher goes before
// it (it is put first again whenever a grid takes the focus), so the area
// keeps Ctrl+Tab only outside the grids.
class CtrlTabWatcher : public QObject {
 public:
  static void PutFirst() {
    static QPointer<CtrlTabWatcher> watcher;
    if (!watcher) watcher = new CtrlTabWatcher(QCoreApplication::instance());
    QCoreApplication::instance()->installEventFilter(watcher);
  }

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override {
    if (e->type() != QEvent::KeyPress && e->type() != QEvent::KeyRelease) return false;
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() != Qt::Key_Tab && k->key() != Qt::Key_Backtab) return false;
    if ((k->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) != Qt::ControlModifier)
      return false;
    QWidget* editor = nullptr;
    auto* grid = qobject_cast<CGridCtrl*>(watched);
    if (grid && grid != QApplication::focusWidget()) return false;
    if (!grid) {
      // The key reaches the editor, or the list a choice cell dropped.
      auto* w = qobject_cast<QWidget*>(watched);
      if (!w || (w != QApplication::focusWidget() && w->window() != QApplication::activePopupWidget()))
        return false;
      grid = EditingGridOf(w, editor);
      if (!grid) return false;
    }
    if (e->type() == QEvent::KeyPress) {
      const bool back = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
      if (editor) {
        // The editor ends on losing the focus, or here when the window did
        // not have the keyboard to move.
        const QPointer<CGridCtrl> alive(grid);
        const QPointer<QWidget> open(editor);
        if (auto* list = dynamic_cast<CInPlaceList*>(editor)) list->hidePopup();
        grid->setFocus(Qt::OtherFocusReason);
        if (auto* edit = dynamic_cast<CInPlaceEdit*>(open.data())) edit->EndEdit();
        if (auto* list = dynamic_cast<CInPlaceList*>(open.data())) list->EndEdit();
        if (!alive) return true;
      }
      grid->FocusNextControl(!back);
    }
    return true;
  }

 private:
  using QObject::QObject;
};

constexpr unsigned VK_DELETE = 0x2E;
constexpr unsigned VK_INSERT = 0x2D;
constexpr unsigned VK_F2 = 0x71;
constexpr unsigned VK_ADD = 0x6B;

}  // namespace

// ---------------------------------------------------------------------------
// Selection

void CGridCtrl::SelectAllCells() {
  if (!m_bEnableSelection) return;
  SetSelectedRange(m_nFixedRows, m_nFixedCols, m_nRows - 1, m_nCols - 1);
}

void CGridCtrl::SelectColumns(int col) {
  if (!m_bEnableSelection || col < m_nFixedCols || !IsValid(0, col)) return;
  const int from = m_SelectionStartCell.col;
  SetSelectedRange(m_nFixedRows, std::min(from, col), m_nRows - 1, std::max(from, col));
}

void CGridCtrl::SelectRows(int row, bool forceRepaint, bool select) {
  if (!m_bEnableSelection || row < m_nFixedRows || !IsValid(row, 0)) return;
  const int from = m_SelectionStartCell.row;
  SetSelectedRange(std::min(from, row), m_nFixedCols, std::max(from, row), m_nCols - 1,
                   forceRepaint, select);
}

void CGridCtrl::SelectCells(CellId cell, bool forceRepaint, bool select) {
  if (!IsValid(cell) || IsCellFixed(cell.row, cell.col)) return;
  const CellId a = m_SelectionStartCell;
  SetSelectedRange(std::min(a.row, cell.row), std::min(a.col, cell.col), std::max(a.row, cell.row),
                   std::max(a.col, cell.col), forceRepaint, select);
}

void CGridCtrl::OnSelecting(CellId cell) {
  if (!m_bEnableSelection) return;
  switch (m_MouseMode) {
    case MOUSE_SELECT_ALL: SelectAllCells(); break;
    case MOUSE_SELECT_COL: SelectColumns(cell.col); break;
    case MOUSE_SELECT_ROW: SelectRows(cell.row); break;
    case MOUSE_SELECT_CELLS: SelectCells(cell); break;
    default: break;
  }
}

bool CGridCtrl::IsCellEditable(int row, int col) const {
  return m_bEditable && IsValid(row, col) && !(GetItemState(row, col) & kdw::GVIS_READONLY);
}

void CGridCtrl::SelectAll() {
  NotifyOwner(m_LeftClickDownCell.row, m_LeftClickDownCell.col, kdw::GVN_SELCHANGING);
  SelectAllCells();
  NotifyOwner(m_idCurrentCell.row, m_idCurrentCell.col, kdw::GVN_SELCHANGED);
}

void CGridCtrl::OnFixedRowClick(CellId& cell) {
  m_MouseMode = cell.col < m_nFixedCols ? MOUSE_SELECT_ALL : MOUSE_SELECT_COL;
  OnSelecting(cell);
}

void CGridCtrl::OnFixedColumnClick(CellId& cell) {
  if (!m_bFixedColumnSelection) return;
  m_MouseMode = cell.row < m_nFixedRows ? MOUSE_SELECT_ALL : MOUSE_SELECT_ROW;
  OnSelecting(cell);
}

// ---------------------------------------------------------------------------
// Keyboard

bool CGridCtrl::focusNextPrevChild(bool next) {
  // The grid handles Tab itself while Ctrl is not held.
  if (!(QApplication::keyboardModifiers() & Qt::ControlModifier)) return false;
  return QAbstractScrollArea::focusNextPrevChild(next);
}

bool CGridCtrl::FocusNextControl(bool next) {
  return QAbstractScrollArea::focusNextPrevChild(next);
}

bool CGridCtrl::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // The clipboard keys belong to the grid while it has the focus.
    auto* k = static_cast<QKeyEvent*>(e);
    const bool ctrl = k->modifiers() & Qt::ControlModifier;
    const bool shift = k->modifiers() & Qt::ShiftModifier;
    const int key = k->key();
    if ((ctrl && (key == Qt::Key_C || key == Qt::Key_X || key == Qt::Key_V || key == Qt::Key_A ||
                  key == Qt::Key_Insert)) ||
        (shift && key == Qt::Key_Insert) || key == Qt::Key_Delete) {
      e->accept();
      return true;
    }
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      if (!(k->modifiers() & Qt::ControlModifier)) {
        keyPressEvent(k);
        return true;
      }
    }
  }
  return QAbstractScrollArea::event(e);
}

void CGridCtrl::keyPressEvent(QKeyEvent* e) {
  m_TitleTip.Hide();
  Qt::KeyboardModifiers mods = e->modifiers();
  if (e->key() == Qt::Key_Backtab) mods |= Qt::ShiftModifier;
  const unsigned vk = VirtualKey(e);
  if (vk && OnKeyDown(vk, mods)) {
    e->accept();
    return;
  }
  const QString text = e->text();
  if (!text.isEmpty() && OnChar(text.at(0).unicode(), mods)) {
    e->accept();
    return;
  }
  // Not the grid's: no scrolling by the scroll area's own key handling, the
  // key goes on to the window around the grid.
  e->ignore();
}

void CGridCtrl::inputMethodEvent(QInputMethodEvent* e) {
  // Composed characters (Korean and the like): the first starts the edit,
  // the rest go into the editor it opened.
  const QString text = e->commitString();
  e->accept();
  if (text.isEmpty() || m_MouseMode != MOUSE_NOTHING) return;
  StartEditCell(m_idCurrentCell.row, m_idCurrentCell.col, QPoint(-1, -1), text.at(0).unicode());
  CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col);
  if (cell && cell->IsEditing() && text.size() > 1)
    if (auto* edit = qobject_cast<QLineEdit*>(cell->GetEditWnd())) edit->insert(text.mid(1));
}

void CGridCtrl::focusOutEvent(QFocusEvent* e) {
  // Another window took the input: no more auto-scrolling for this press.
  StopAutoScroll();
  m_TitleTip.Hide();
  QAbstractScrollArea::focusOutEvent(e);
  // The focus cell goes back to its quiet look.
  RedrawCell(m_idCurrentCell.row, m_idCurrentCell.col);
}

void CGridCtrl::focusInEvent(QFocusEvent* e) {
  QAbstractScrollArea::focusInEvent(e);
  CtrlTabWatcher::PutFirst();
  // Reached from the keyboard, a grid without a focus cell takes its first
  // cell in view, so that the keys have a place to act and it shows.
  if ((e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason) &&
      !IsValid(m_idCurrentCell)) {
    CellId first = GetTopLeftNonFixedCell();
    while (IsValid(first) && GetRowHeight(first.row) <= 0) ++first.row;
    while (IsValid(first) && GetColumnWidth(first.col) <= 0) ++first.col;
    if (IsValid(first)) SetFocusCell(first.row, first.col);
  }
  RedrawCell(m_idCurrentCell.row, m_idCurrentCell.col);
}

bool CGridCtrl::OnChar(unsigned ch, Qt::KeyboardModifiers mods) {
  if (mods & Qt::ControlModifier) return false;
  // Esc and other control characters belong to the window around the grid.
  if (ch == kdw::VK_ESCAPE || ch == kdw::VK_TAB || ch == 0x7F) return false;
  if (ch < 32 && ch != kdw::VK_BACK && ch != kdw::VK_RETURN) return false;
  if (m_MouseMode != MOUSE_NOTHING) return true;
  // A typed character that shares its code with a navigation key is typed.
  const unsigned key = (ch >= kdw::VK_PRIOR && ch <= kdw::VK_DOWN) ? (ch | kTypedCharFlag) : ch;
  StartEditCell(m_idCurrentCell.row, m_idCurrentCell.col, QPoint(-1, -1), key);
  return true;
}

bool CGridCtrl::OnKeyDown(unsigned vk, Qt::KeyboardModifiers mods) {
  if (!IsValid(m_idCurrentCell)) return false;
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;

  if (ctrl) {
    switch (vk) {
      case 'C':
      case VK_INSERT: CopyToClipboard(); return true;
      case 'A': SelectAll(); return true;
      case 'V': PasteFromClipboard(); return true;
      case 'X': CutToClipboard(); return true;
      case VK_ADD:
        for (int col = 0; col < m_nCols; ++col)
          if (GetColumnWidth(col) > 0) AutoSizeColumn(col, m_nAutoSizeColumnStyle, false);
        UpdateScrollBars();
        viewport()->update();
        return true;
      default: break;
    }
  }
  if (shift && vk == VK_INSERT) {
    PasteFromClipboard();
    return true;
  }

  auto rowShown = [this](int r) { return GetRowHeight(r) > 0; };
  auto colShown = [this](int c) { return GetColumnWidth(c) > 0; };
  CellId next = m_idCurrentCell;
  bool wrapped = false;
  bool horzScrolled = false, vertScrolled = false;

  switch (vk) {
    case kdw::VK_DOWN: {
      int r = next.row + 1;
      while (r < m_nRows && !rowShown(r)) ++r;
      if (r < m_nRows) next.row = r;
      break;
    }
    case kdw::VK_UP: {
      int r = next.row - 1;
      while (r >= m_nFixedRows && !rowShown(r)) --r;
      if (r >= m_nFixedRows) next.row = r;
      break;
    }
    case kdw::VK_RIGHT:
    case kdw::VK_TAB:
      if (vk == kdw::VK_TAB && shift) {
        // Shift+Tab: leftwards, wrapping to the end of the row above.
        int c = next.col - 1;
        while (c >= m_nFixedCols && !colShown(c)) --c;
        if (c >= m_nFixedCols) {
          next.col = c;
        } else {
          int r = next.row - 1;
          while (r >= m_nFixedRows && !rowShown(r)) --r;
          if (r >= m_nFixedRows) {
            int cc = m_nCols - 1;
            while (cc > m_nFixedCols && !colShown(cc)) --cc;
            next = CellId(r, cc);
            wrapped = true;
          }
        }
      } else {
        int c = next.col + 1;
        while (c < m_nCols && !colShown(c)) ++c;
        if (c < m_nCols) {
          next.col = c;
        } else if (vk == kdw::VK_TAB) {
          int r = next.row + 1;
          while (r < m_nRows && !rowShown(r)) ++r;
          if (r < m_nRows) {
            int cc = m_nFixedCols;
            while (cc < m_nCols - 1 && !colShown(cc)) ++cc;
            next = CellId(r, cc);
            wrapped = true;
          }
        }
      }
      break;
    case kdw::VK_LEFT: {
      int c = next.col - 1;
      while (c >= m_nFixedCols && !colShown(c)) --c;
      if (c >= m_nFixedCols) next.col = c;
      break;
    }
    case kdw::VK_PRIOR: {
      const int before = GetTopLeftNonFixedCell().row;
      OnVScroll(SB_PAGEUP);
      vertScrolled = true;
      const int after = GetTopLeftNonFixedCell(true).row;
      if (after != before)
        next.row = std::max(m_nFixedRows, next.row - (before - after));
      else
        next.row = m_nFixedRows;
      break;
    }
    case kdw::VK_NEXT: {
      const int before = GetTopLeftNonFixedCell().row;
      OnVScroll(SB_PAGEDOWN);
      vertScrolled = true;
      const int after = GetTopLeftNonFixedCell(true).row;
      if (after != before)
        next.row = std::min(m_nRows - 1, next.row + (after - before));
      else
        next.row = m_nRows - 1;
      break;
    }
    case kdw::VK_HOME: {
      int c = m_nFixedCols;
      while (c < m_nCols - 1 && !colShown(c)) ++c;
      next.col = c;
      OnHScroll(SB_LEFT);
      horzScrolled = true;
      if (ctrl) {
        OnVScroll(SB_TOP);
        vertScrolled = true;
        int r = m_nFixedRows;
        while (r < m_nRows - 1 && !rowShown(r)) ++r;
        next.row = r;
      }
      break;
    }
    case kdw::VK_END: {
      int c = m_nCols - 1;
      while (c > m_nFixedCols && !colShown(c)) --c;
      next.col = c;
      OnHScroll(SB_RIGHT);
      horzScrolled = true;
      if (ctrl) {
        OnVScroll(SB_BOTTOM);
        vertScrolled = true;
        int r = m_nRows - 1;
        while (r > m_nFixedRows && !rowShown(r)) --r;
        next.row = r;
      }
      break;
    }
    case VK_DELETE:
      ClearSelectedCells();
      return true;
    case VK_F2:
      StartEditCell(m_idCurrentCell.row, m_idCurrentCell.col, QPoint(-1, -1), kdw::VK_LBUTTON);
      return true;
    case 'C':
    case 'A':
    case 'V':
    case 'X':
    case VK_INSERT:
    case VK_ADD:
      return ctrl || (shift && vk == VK_INSERT);
    default:
      return false;
  }
  (void)horzScrolled;
  (void)vertScrolled;

  if (next == m_idCurrentCell) return true;
  if (m_MouseMode == MOUSE_NOTHING) {
    m_PrevSelectedCellMap.clear();
    m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
    if (!shift || vk == kdw::VK_TAB) m_SelectionStartCell = next;
    NotifyOwner(next.row, next.col, kdw::GVN_SELCHANGING);
    OnSelecting(next);
    NotifyOwner(next.row, next.col, kdw::GVN_SELCHANGED);
    m_MouseMode = MOUSE_NOTHING;
  }
  SetFocusCell(next);

  if (!IsCellVisible(next.row, next.col)) {
    switch (vk) {
      case kdw::VK_LEFT: OnHScroll(SB_LINELEFT); break;
      case kdw::VK_RIGHT: OnHScroll(SB_LINERIGHT); break;
      case kdw::VK_UP: OnVScroll(SB_LINEUP); break;
      case kdw::VK_DOWN: OnVScroll(SB_LINEDOWN); break;
      case kdw::VK_TAB:
        if (!shift) {
          if (wrapped) {
            OnVScroll(SB_LINEDOWN);
            SetScrollPosition(SB_HORZ, 0);
          } else {
            OnHScroll(SB_LINERIGHT);
          }
        } else if (wrapped) {
          OnVScroll(SB_LINEUP);
          SetScrollPosition(SB_HORZ, GetScrollLimit(SB_HORZ));
        } else {
          OnHScroll(SB_LINELEFT);
        }
        break;
      default: break;
    }
    EnsureCellVisible(next.row, next.col);
    viewport()->update();
  }
  EnsureCellVisible(next.row, next.col);
  return true;
}

// ---------------------------------------------------------------------------
// Mouse

int CGridCtrl::ColumnLeft(int col) {
  QPoint p;
  if (GetCellOrigin(0, col, &p) || (m_nRows > 0 && GetCellOrigin(m_nRows - 1, col, &p))) return p.x();
  // Scrolled out or no rows: add the widths up.
  const CellId tl = GetTopLeftNonFixedCell();
  int x = 0;
  if (col < m_nFixedCols) {
    for (int i = 0; i < col; ++i) x += GetColumnWidth(i);
  } else {
    x = GetFixedColumnWidth();
    if (col >= tl.col)
      for (int i = tl.col; i < col; ++i) x += GetColumnWidth(i);
    else
      for (int i = col; i < tl.col; ++i) x -= GetColumnWidth(i);
  }
  return x;
}

int CGridCtrl::RowTop(int row) {
  const CellId tl = GetTopLeftNonFixedCell();
  int y = 0;
  if (row < m_nFixedRows) {
    for (int i = 0; i < row; ++i) y += GetRowHeight(i);
  } else {
    y = GetFixedRowHeight();
    if (row >= tl.row)
      for (int i = tl.row; i < row; ++i) y += GetRowHeight(i);
    else
      for (int i = row; i < tl.row; ++i) y -= GetRowHeight(i);
  }
  return y;
}

bool CGridCtrl::IsColumnResizeArea(QPoint point) {
  if (point.y() >= GetFixedRowHeight() || point.y() < 0) return false;
  const CellId id = GetCellFromPoint(point, true);
  if (id.col < 0) {
    // Just right of the last column.
    QRect vr;
    GetVisibleNonFixedRange(&vr);
    const int lastRight = m_nCols > 0 ? ColumnLeft(m_nCols - 1) + GetColumnWidth(m_nCols - 1) - 1 : -1;
    return m_nCols > 0 && point.x() >= lastRight && point.x() - lastRight < m_nResizeCaptureRange;
  }
  const int left = ColumnLeft(id.col);
  const int right = left + GetColumnWidth(id.col) - 1;
  if (point.x() - left < m_nResizeCaptureRange && id.col != 0) return true;
  return right - point.x() < m_nResizeCaptureRange;
}

bool CGridCtrl::IsRowResizeArea(QPoint point) {
  if (point.x() >= GetFixedColumnWidth() || point.x() < 0) return false;
  const CellId id = GetCellFromPoint(point, true);
  if (id.row < 0) {
    const int lastBottom = m_nRows > 0 ? RowTop(m_nRows - 1) + GetRowHeight(m_nRows - 1) - 1 : -1;
    return m_nRows > 0 && point.y() >= lastBottom && point.y() - lastBottom < m_nResizeCaptureRange;
  }
  const int top = RowTop(id.row);
  const int bottom = top + GetRowHeight(id.row) - 1;
  if (point.y() - top < m_nResizeCaptureRange && id.row != 0) return true;
  return bottom - point.y() < m_nResizeCaptureRange;
}

bool CGridCtrl::PointInCellText(CellId cell, QPoint point) {
  CGridCellBase* c = GetCell(cell.row, cell.col);
  QRect r;
  if (!c || !GetCellRect(cell.row, cell.col, &r)) return false;
  c->GetTextRect(r);
  return r.contains(point);
}

void CGridCtrl::StopAutoScroll() {
  m_AutoScrollTimer.stop();
  m_nTimerID = 0;
}

void CGridCtrl::mousePressEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    OnLButtonDown(point, e->modifiers());
    e->accept();
    return;
  }
  QAbstractScrollArea::mousePressEvent(e);
}

void CGridCtrl::mouseReleaseEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  if (e->button() == Qt::LeftButton) {
    OnLButtonUp(point);
  } else if (e->button() == Qt::RightButton) {
    OnRButtonUp(point);
  }
  e->accept();
}

void CGridCtrl::mouseDoubleClickEvent(QMouseEvent* e) {
  if (e->button() == Qt::LeftButton) OnLButtonDblClk(e->position().toPoint());
  e->accept();
}

void CGridCtrl::OnLButtonDown(QPoint point, Qt::KeyboardModifiers mods) {
  const bool ctrl = mods & Qt::ControlModifier;
  const bool shift = mods & Qt::ShiftModifier;
  m_TitleTip.Hide();
  setFocus(Qt::MouseFocusReason);
  m_LeftClickDownPoint = point;
  m_bLMouseButtonDown = true;
  m_LeftClickDownCell = GetCellFromPoint(point, true);
  if (!IsValid(m_LeftClickDownCell)) return;

  if (shift) {
    if (!IsValid(m_SelectionStartCell)) m_SelectionStartCell = m_idCurrentCell;
  } else {
    m_SelectionStartCell = m_LeftClickDownCell;
  }
  EndEditFocusCell();
  const CellId clicked = m_LeftClickDownCell;
  CGridCellBase* cell = GetCell(clicked.row, clicked.col);
  QRect cellRect;
  GetCellRect(clicked.row, clicked.col, &cellRect);
  if (cell) cell->OnClickDown(point - cellRect.topLeft());

  if (clicked == m_idCurrentCell && !ctrl && PointInCellText(clicked, point) &&
      IsCellEditable(clicked.row, clicked.col)) {
    m_MouseMode = MOUSE_PREPARE_EDIT;
    return;
  }
  if (IsCellSelected(clicked.row, clicked.col)) {
    SetFocusCell(clicked);
    if (ctrl) {
      if (m_bListMode)
        SelectRows(clicked.row, true, false);
      else
        SelectCells(clicked, true, false);
      return;
    }
  } else if (m_MouseMode != MOUSE_OVER_COL_DIVIDE && m_MouseMode != MOUSE_OVER_ROW_DIVIDE) {
    if (IsCellFixed(clicked.row, clicked.col))
      SetFocusCell(-1, -1);
    else
      SetFocusCell(clicked);
  }

  if (m_MouseMode == MOUSE_NOTHING) {
    if (IsColumnResizeArea(point)) {
      viewport()->setCursor(Qt::SizeHorCursor);
      m_MouseMode = MOUSE_OVER_COL_DIVIDE;
    } else if (IsRowResizeArea(point)) {
      viewport()->setCursor(Qt::SizeVerCursor);
      m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
    }
  }

  if (m_MouseMode == MOUSE_OVER_COL_DIVIDE) {
    m_MouseMode = MOUSE_SIZING_COL;
    int col = clicked.col;
    const int left = ColumnLeft(col);
    const int lastW = GetColumnWidth(m_nCols - 1);
    const int lastRight = ColumnLeft(m_nCols - 1) + lastW - 1;
    if (lastW < m_nResizeCaptureRange && std::abs(point.x() - lastRight) < m_nResizeCaptureRange) {
      col = m_nCols - 1;
    } else if (point.x() - left < m_nResizeCaptureRange && col > 0) {
      col = col - 1;
    }
    m_LeftClickDownCell.col = col;
    m_nResizeBar = point.x();
    viewport()->update();
  } else if (m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
    m_MouseMode = MOUSE_SIZING_ROW;
    int row = clicked.row;
    const int top = RowTop(row);
    const int lastH = GetRowHeight(m_nRows - 1);
    const int lastBottom = RowTop(m_nRows - 1) + lastH - 1;
    if (lastH < m_nResizeCaptureRange && std::abs(point.y() - lastBottom) < m_nResizeCaptureRange) {
      row = m_nRows - 1;
    } else if (point.y() - top < m_nResizeCaptureRange && row > 0) {
      row = row - 1;
    }
    m_LeftClickDownCell.row = row;
    m_nResizeBar = point.y();
    viewport()->update();
  } else {
    NotifyOwner(clicked.row, clicked.col, kdw::GVN_SELCHANGING);
    m_PrevSelectedCellMap.clear();
    if (ctrl) m_PrevSelectedCellMap = m_SelectedCellMap;
    CellId c = clicked;
    if (clicked.row < m_nFixedRows) {
      OnFixedRowClick(c);
    } else if (clicked.col < m_nFixedCols) {
      OnFixedColumnClick(c);
    } else {
      m_MouseMode = m_bListMode ? MOUSE_SELECT_ROW : MOUSE_SELECT_CELLS;
      OnSelecting(clicked);
      m_nTimerID = kAutoScrollTimerId;
      m_AutoScrollTimer.setInterval(m_nAutoScrollPeriod);
      if (!m_AutoScrollTimer.isActive()) {
        disconnect(&m_AutoScrollTimer, nullptr, this, nullptr);
        connect(&m_AutoScrollTimer, &QTimer::timeout, this, [this] { OnTimer(kAutoScrollTimerId); });
        m_AutoScrollTimer.start();
      }
    }
  }
  m_LastMousePoint = point;
}

void CGridCtrl::OnMouseMoveHeld(QPoint point) {
  switch (m_MouseMode) {
    case MOUSE_SELECT_ALL:
    case MOUSE_SELECT_COL:
    case MOUSE_SELECT_ROW:
    case MOUSE_SELECT_CELLS: {
      const CellId id = GetCellFromPoint(point, true);
      if (!IsValid(id)) break;
      if (id != m_idCurrentCell) {
        OnSelecting(id);
        if (!IsCellFixed(id.row, id.col) || m_MouseMode == MOUSE_SELECT_COL ||
            m_MouseMode == MOUSE_SELECT_ROW)
          SetFocusCell(id);
      }
      break;
    }
    case MOUSE_SIZING_COL:
      m_nResizeBar = std::max(point.x(), ColumnLeft(m_LeftClickDownCell.col) + 1);
      viewport()->update();
      break;
    case MOUSE_SIZING_ROW:
      m_nResizeBar = std::max(point.y(), RowTop(m_LeftClickDownCell.row) + 1);
      viewport()->update();
      break;
    case MOUSE_PREPARE_EDIT:
    case MOUSE_PREPARE_DRAG:
      // Becomes a drag attempt; the grid drags nothing.
      m_MouseMode = MOUSE_PREPARE_DRAG;
      break;
    default:
      break;
  }
}

void CGridCtrl::mouseMoveEvent(QMouseEvent* e) {
  const QPoint point = e->position().toPoint();
  const bool held = e->buttons() & Qt::LeftButton;
  if (held && m_MouseMode != MOUSE_NOTHING) {
    // While the button is held the moves are the grid's, inside or out.
    if (IsValid(m_LeftClickDownCell)) OnMouseMoveHeld(point);
    m_LastMousePoint = point;
    return;
  }
  if (!viewport()->rect().contains(point)) return;
  if (IsColumnResizeArea(point)) {
    viewport()->setCursor(Qt::SizeHorCursor);
    m_MouseMode = MOUSE_OVER_COL_DIVIDE;
  } else if (IsRowResizeArea(point)) {
    viewport()->setCursor(Qt::SizeVerCursor);
    m_MouseMode = MOUSE_OVER_ROW_DIVIDE;
  } else if (m_MouseMode != MOUSE_NOTHING) {
    viewport()->setCursor(Qt::ArrowCursor);
    m_MouseMode = MOUSE_NOTHING;
  }
  if (m_MouseMode == MOUSE_NOTHING) {
    // The cell under the pointer chooses the cursor.
    const CellId id = GetCellFromPoint(point, true);
    if (CGridCellBase* cell = GetCell(id.row, id.col))
      cell->OnSetCursor();
    else
      viewport()->setCursor(Qt::ArrowCursor);
    ShowTitleTipFor(point);
  }
  m_LastMousePoint = point;
}

void CGridCtrl::OnLButtonUp(QPoint point) {
  m_bLMouseButtonDown = false;
  StopAutoScroll();
  QPoint focusPoint(0, 0);
  QPoint origin;
  if (GetCellOrigin(m_idCurrentCell.row, m_idCurrentCell.col, &origin)) focusPoint = point - origin;

  switch (m_MouseMode) {
    case MOUSE_PREPARE_EDIT:
      m_MouseMode = MOUSE_NOTHING;
      StartEditCell(m_idCurrentCell.row, m_idCurrentCell.col, focusPoint, kdw::VK_LBUTTON);
      break;
    case MOUSE_PREPARE_DRAG: {
      if (CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col))
        cell->OnClick(focusPoint);
      NotifyOwner(m_LeftClickDownCell.row, m_LeftClickDownCell.col, kdw::GVN_CLICK);
      NotifyOwner(m_LeftClickDownCell.row, m_LeftClickDownCell.col, kdw::GVN_SELCHANGING);
      ResetSelectedRange();
      NotifyOwner(m_idCurrentCell.row, m_idCurrentCell.col, kdw::GVN_SELCHANGED);
      break;
    }
    case MOUSE_SIZING_COL: {
      m_nResizeBar = -1;
      if (point != m_LeftClickDownPoint && point != QPoint(0, 0)) {
        const int col = m_LeftClickDownCell.col;
        const int width = std::max(1, point.x() - ColumnLeft(col));
        SetColumnWidth(col, width);
        UpdateScrollBars();
      }
      viewport()->update();
      break;
    }
    case MOUSE_SIZING_ROW: {
      m_nResizeBar = -1;
      if (point != m_LeftClickDownPoint && point != QPoint(0, 0)) {
        const int row = m_LeftClickDownCell.row;
        const int height = std::max(1, point.y() - RowTop(row));
        SetRowHeight(row, height);
        UpdateScrollBars();
      }
      viewport()->update();
      break;
    }
    default: {
      NotifyOwner(m_idCurrentCell.row, m_idCurrentCell.col, kdw::GVN_SELCHANGED);
      if (CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col))
        cell->OnClick(focusPoint);
      NotifyOwner(m_LeftClickDownCell.row, m_LeftClickDownCell.col, kdw::GVN_CLICK);
      break;
    }
  }
  m_MouseMode = MOUSE_NOTHING;
  viewport()->setCursor(Qt::ArrowCursor);
  if (IsValid(m_LeftClickDownCell)) QMetaObject::invokeMethod(this, &CGridCtrl::clicked, Qt::QueuedConnection);
}

void CGridCtrl::OnLButtonDblClk(QPoint point) {
  const CellId cell = GetCellFromPoint(point, true);
  if (!IsValid(cell)) return;
  if (m_MouseMode == MOUSE_OVER_COL_DIVIDE) {
    int col = cell.col;
    if (point.x() - ColumnLeft(col) < m_nResizeCaptureRange && col > 0) --col;
    while (col > 0 && GetColumnWidth(col) == 0) --col;
    AutoSizeColumn(col, m_nAutoSizeColumnStyle);
    viewport()->update();
  } else if (m_MouseMode == MOUSE_OVER_ROW_DIVIDE) {
    int row = cell.row;
    if (point.y() - RowTop(row) < m_nResizeCaptureRange && row > 0) --row;
    while (row > 0 && GetRowHeight(row) == 0) --row;
    AutoSizeRow(row);
    viewport()->update();
  } else if (m_MouseMode == MOUSE_NOTHING || m_MouseMode == MOUSE_PREPARE_EDIT) {
    QPoint origin;
    GetCellOrigin(cell.row, cell.col, &origin);
    const QPoint rel = point - origin;
    const bool fixed = IsCellFixed(cell.row, cell.col);
    if (!fixed && PointInCellText(cell, point) &&
        (IsValid(m_LeftClickDownCell) || m_bListMode)) {
      m_MouseMode = MOUSE_NOTHING;
      StartEditCell(cell.row, cell.col, rel, kdw::VK_LBUTTON);
    }
    if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->OnDblClick(rel);
    NotifyOwner(cell.row, cell.col, kdw::GVN_DBLCLK);
  }
}

void CGridCtrl::OnRButtonUp(QPoint point) {
  EndEditFocusCell();
  const CellId cell = GetCellFromPoint(point, true);
  if (!IsValid(cell)) {
    NotifyOwner(-1, -1, kdw::GVN_RCLICK);
    return;
  }
  SetFocusCell(-1, -1);
  SetFocusCell(cell);
  QPoint origin;
  GetCellOrigin(cell.row, cell.col, &origin);
  if (CGridCellBase* c = GetCell(cell.row, cell.col)) c->OnRClick(point - origin);
  NotifyOwner(cell.row, cell.col, kdw::GVN_RCLICK);
}

void CGridCtrl::OnTimer(int id) {
  if (id != kAutoScrollTimerId) return;
  const QPoint p = m_LastMousePoint;
  const QRect client = viewport()->rect();
  const int H = GetFixedRowHeight(), W = GetFixedColumnWidth();
  auto clampX = [&](int x) { return std::clamp(x, client.left(), client.right()); };
  auto clampY = [&](int y) { return std::clamp(y, client.top(), client.bottom()); };
  if (p.y() > client.bottom()) {
    OnKeyDown(kdw::VK_DOWN, Qt::NoModifier);
    OnSelecting(GetCellFromPoint(QPoint(clampX(p.x()), client.bottom()), true));
  } else if (p.y() < H) {
    OnKeyDown(kdw::VK_UP, Qt::NoModifier);
    OnSelecting(GetCellFromPoint(QPoint(clampX(p.x()), H + 1), true));
  }
  if (p.x() > client.right()) {
    OnKeyDown(kdw::VK_RIGHT, Qt::NoModifier);
    OnSelecting(GetCellFromPoint(QPoint(client.right(), clampY(p.y())), true));
  } else if (p.x() < W) {
    OnKeyDown(kdw::VK_LEFT, Qt::NoModifier);
    OnSelecting(GetCellFromPoint(QPoint(W + 1, clampY(p.y())), true));
  }
}

// ---------------------------------------------------------------------------
// Editing

void CGridCtrl::EndEditFocusCell() {
  if (CGridCellBase* cell = GetCell(m_idCurrentCell.row, m_idCurrentCell.col)) cell->EndEdit();
}

void CGridCtrl::StartEditCell(int row, int col, QPoint point, unsigned key) {
  m_TitleTip.Hide();
  if (!IsValid(row, col) || !m_bEditable) return;
  CGridCellBase* cell = GetCell(row, col);
  if (!cell || (GetItemState(row, col) & kdw::GVIS_READONLY)) return;
  EnsureCellVisible(row, col);
  QRect rect;
  if (!IsCellVisible(row, col) || !GetCellRect(row, col, &rect)) return;
  if (NotifyOwner(row, col, kdw::GVN_BEGINLABELEDIT) < 0) return;
  // The owner may have rebuilt the cell (or the table) while answering.
  cell = GetCell(row, col);
  if (!cell || !GetCellRect(row, col, &rect)) return;
  cell->StartEdit(row, col, rect, point, kInPlaceEditId, key);
}

bool CGridCtrl::ValidateEdit(int row, int col, const QString& text) {
  CGridCellBase* cell = GetCell(row, col);
  return cell ? cell->ValidateEdit(text) : true;
}

void CGridCtrl::EndEditCell(int row, int col, const QString& text) {
  CGridCellBase* cell = GetCell(row, col);
  if (!cell) return;
  const QString old = cell->GetText();
  if (text != old) {
    SetItemText(row, col, text);
    if (ValidateEdit(row, col, text) && NotifyOwner(row, col, kdw::GVN_ENDLABELEDIT) >= 0) {
      MarkCellModified(row, col);
    } else {
      SetItemText(row, col, old);
    }
  }
  // The owner may have replaced the cell while answering.
  if (CGridCellBase* now = GetCell(row, col)) now->OnEndEdit();
  RedrawCell(row, col);
}

void CGridCtrl::ApplyCellEdit(int row, int col, const QString& text) {
  if (!m_bEditable) return;
  CGridCellBase* cell = GetCell(row, col);
  if (!cell || (GetItemState(row, col) & kdw::GVIS_READONLY)) return;
  if (NotifyOwner(row, col, kdw::GVN_BEGINLABELEDIT) < 0) return;
  // The owner may have changed the grid while answering.
  cell = GetCell(row, col);
  if (!cell) return;
  const QString old = cell->GetText();
  if (text == old) return;
  SetItemText(row, col, text);
  if (ValidateEdit(row, col, text) && NotifyOwner(row, col, kdw::GVN_ENDLABELEDIT) >= 0) {
    MarkCellModified(row, col);
    RedrawCell(row, col);
  } else {
    SetItemText(row, col, old);
  }
}

void CGridCtrl::OnEndInPlaceEdit(const GridDispInfo& info, Qt::KeyboardModifiers mods) {
  EndEditCell(info.item.row, info.item.col, info.item.strText);
  const unsigned key = static_cast<unsigned>(info.item.lParam);
  if (key == kdw::VK_TAB || (key >= kdw::VK_PRIOR && key <= kdw::VK_DOWN)) {
    OnKeyDown(key, mods);
    StartEditCell(m_idCurrentCell.row, m_idCurrentCell.col, QPoint(-1, -1), key);
  }
}

// ---------------------------------------------------------------------------
// Clipboard

std::optional<QString> CGridCtrl::CopySelection() {
  const CellRange r = GetSelectedCellRange();
  if (r.minRow < 0 || r.minCol < 0 || r.maxRow < 0 || r.maxCol < 0 || r.maxRow >= m_nRows ||
      r.maxCol >= m_nCols || r.maxRow < r.minRow || r.maxCol < r.minCol)
    return std::nullopt;
  QString out;
  for (int row = r.minRow; row <= r.maxRow; ++row) {
    if (GetRowHeight(row) == 0) continue;
    for (int col = r.minCol; col <= r.maxCol; ++col) {
      if (GetColumnWidth(col) == 0) continue;
      const CGridCellBase* cell = GetCell(row, col);
      if (cell && (cell->GetState() & kdw::GVIS_SELECTED)) out += cell->GetText();
      if (col != r.maxCol) out += QLatin1Char('\t');
    }
    if (row != r.maxRow) out += QStringLiteral("\r\n");
  }
  return out;
}

void CGridCtrl::CopyToClipboard() {
  if (const auto text = CopySelection()) QApplication::clipboard()->setText(*text);
}

void CGridCtrl::CutToClipboard() {
  if (!m_bEditable) return;
  if (const auto text = CopySelection()) {
    QApplication::clipboard()->setText(*text);
    ClearSelectedCells();
  }
}

void CGridCtrl::ClearSelectedCells() {
  if (!m_bEditable) return;
  std::vector<CellId> cells;
  for (const auto& [key, id] : m_SelectedCellMap) {
    (void)key;
    cells.push_back(id);
  }
  std::sort(cells.begin(), cells.end(), [](const CellId& a, const CellId& b) {
    return a.row != b.row ? a.row < b.row : a.col < b.col;
  });
  for (const CellId& id : cells) ApplyCellEdit(id.row, id.col, QString());
}

void CGridCtrl::PasteFromClipboard() {
  if (!m_bEditable) return;
  CellId target;
  const CellRange sel = GetSelectedCellRange();
  if (IsValid(sel))
    target = CellId(sel.minRow, sel.minCol);
  else if (IsValid(m_idCurrentCell))
    target = m_idCurrentCell;
  else
    target = GetTopLeftNonFixedCell();
  if (!IsValid(target)) return;
  CGridCellBase* cell = GetCell(target.row, target.col);
  if (cell && cell->IsEditing()) {
    if (auto* edit = qobject_cast<QLineEdit*>(cell->GetEditWnd())) {
      edit->paste();
      return;
    }
  }
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (!data || !data->hasText()) return;
  PasteTextAt(target.row, target.col, data->text(), true);
}

bool CGridCtrl::PasteTextAt(int row, int col, const QString& textIn, bool selectPasted) {
  if (!IsValid(row, col) || !m_bEditable || (GetItemState(row, col) & kdw::GVIS_READONLY) ||
      textIn.isNull())
    return false;
  QString text = textIn;
  if (const auto nul = text.indexOf(QChar(0)); nul >= 0) text.truncate(nul);

  const QStringList lines = text.split(QLatin1Char('\n'));
  int rowOffset = 0;
  int maxRow = -1, maxCol = -1;
  for (const QString& line : lines) {
    int r = row + rowOffset;
    while (r < m_nRows && GetRowHeight(r) == 0) {
      ++r;
      ++rowOffset;
    }
    QString rest = line;
    int fieldOffset = 0;
    while (!rest.isEmpty()) {
      const qsizetype tab = rest.indexOf(QLatin1Char('\t'));
      const qsizetype comma = rest.indexOf(QLatin1Char(','));
      qsizetype sep = tab < 0 ? comma : (comma < 0 ? tab : std::min(tab, comma));
      const QString field = sep < 0 ? rest : rest.left(sep);
      int c = col + fieldOffset;
      while (c < m_nCols && GetColumnWidth(c) == 0) {
        ++c;
        ++fieldOffset;
      }
      if (r < m_nRows && c < m_nCols) {
        ApplyCellEdit(r, c, field.trimmed());
        if (CGridCellBase* cell = GetCell(r, c))
          SetItemState(r, c, cell->GetState() & ~kdw::GVIS_SELECTED);
        maxRow = std::max(maxRow, r);
        maxCol = std::max(maxCol, c);
      }
      rest = sep < 0 ? QString() : rest.mid(sep + 1);
      ++fieldOffset;
    }
    ++rowOffset;
  }
  if (selectPasted) {
    SetSelectedRange(row, col, maxRow, maxCol, true, true);
  } else {
    ResetSelectedRange();
    viewport()->update();
  }
  return true;
}

bool CGridCtrl::IsEditCommandEnabled(int id) const {
  switch (id) {
    case ID_EDIT_COPY: return GetSelectedCount() > 0;
    case ID_EDIT_CUT: return m_bEditable && GetSelectedCount() > 0;
    case ID_EDIT_PASTE: {
      const QMimeData* data = QApplication::clipboard()->mimeData();
      return IsValid(m_idCurrentCell) && m_bEditable &&
             !(GetItemState(m_idCurrentCell.row, m_idCurrentCell.col) & kdw::GVIS_READONLY) && data &&
             data->hasText();
    }
    case ID_EDIT_SELECT_ALL: return m_bEnableSelection;
    default: return false;
  }
}

void CGridCtrl::OnEditCommand(int id) {
  switch (id) {
    case ID_EDIT_COPY: CopyToClipboard(); break;
    case ID_EDIT_CUT: CutToClipboard(); break;
    case ID_EDIT_PASTE: PasteFromClipboard(); break;
    case ID_EDIT_SELECT_ALL: SelectAll(); break;
    default: break;
  }
}

// ---------------------------------------------------------------------------
// Drop target: the cell under a foreign drag is highlighted, nothing is
// dropped.

Qt::DropAction CGridCtrl::OnDragEnter(QPoint point) {
  m_LastDragOverCell = GetCellFromPoint(point, false);
  return Qt::IgnoreAction;
}

Qt::DropAction CGridCtrl::OnDragOver(QPoint point, Qt::KeyboardModifiers mods) {
  const CellId cell = GetCellFromPoint(point, false);
  if (!IsValid(cell) || IsCellFixed(cell.row, cell.col)) {
    OnDragLeave();
    m_LastDragOverCell = CellId(-1, -1);
    return Qt::IgnoreAction;
  }
  // The cell under the pointer is highlighted from the first move on, also
  // when the drag entered over it.
  if (cell != m_LastDragOverCell || !(GetItemState(cell.row, cell.col) & kdw::GVIS_DROPHILITED)) {
    if (IsValid(m_LastDragOverCell) && cell != m_LastDragOverCell) {
      SetItemState(m_LastDragOverCell.row, m_LastDragOverCell.col,
                   GetItemState(m_LastDragOverCell.row, m_LastDragOverCell.col) & ~kdw::GVIS_DROPHILITED);
      RedrawCell(m_LastDragOverCell.row, m_LastDragOverCell.col);
    }
    SetItemState(cell.row, cell.col, GetItemState(cell.row, cell.col) | kdw::GVIS_DROPHILITED);
    RedrawCell(cell.row, cell.col);
    m_LastDragOverCell = cell;
  }
  return (mods & Qt::ControlModifier) ? Qt::CopyAction : Qt::MoveAction;
}

void CGridCtrl::OnDragLeave() {
  if (!IsValid(m_LastDragOverCell)) return;
  SetItemState(m_LastDragOverCell.row, m_LastDragOverCell.col,
               GetItemState(m_LastDragOverCell.row, m_LastDragOverCell.col) & ~kdw::GVIS_DROPHILITED);
  RedrawCell(m_LastDragOverCell.row, m_LastDragOverCell.col);
}

bool CGridCtrl::OnDrop() {
  m_MouseMode = MOUSE_NOTHING;
  // Nothing is dropped; the highlight goes with the drag.
  OnDragLeave();
  m_LastDragOverCell = CellId(-1, -1);
  return false;
}

void CGridCtrl::dragEnterEvent(QDragEnterEvent* e) {
  OnDragEnter(e->position().toPoint());
  // Accepted so that the moves come; the answer over each cell follows.
  e->setDropAction(Qt::IgnoreAction);
  e->accept();
}

void CGridCtrl::dragMoveEvent(QDragMoveEvent* e) {
  const Qt::DropAction a = OnDragOver(e->position().toPoint(), e->modifiers());
  if (a == Qt::IgnoreAction) {
    e->ignore();
  } else {
    e->setDropAction(a);
    e->accept();
  }
}

void CGridCtrl::dragLeaveEvent(QDragLeaveEvent* e) {
  OnDragLeave();
  e->accept();
}

void CGridCtrl::dropEvent(QDropEvent* e) {
  OnDrop();
  e->setDropAction(Qt::IgnoreAction);
  e->ignore();
}
