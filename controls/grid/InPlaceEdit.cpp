#include "controls/grid/InPlaceEdit.h"

#include "controls/grid/GridCtrl.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QFocusEvent>
#include <QFontMetrics>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QTimer>

namespace {

// The virtual key of a navigation key event, 0 for others.
unsigned NavigationKey(int qtKey) {
  switch (qtKey) {
    case Qt::Key_PageUp: return kdw::VK_PRIOR;
    case Qt::Key_PageDown: return kdw::VK_NEXT;
    case Qt::Key_Left: return kdw::VK_LEFT;
    case Qt::Key_Up: return kdw::VK_UP;
    case Qt::Key_Right: return kdw::VK_RIGHT;
    case Qt::Key_Down: return kdw::VK_DOWN;
    default: return 0;
  }
}

// Inserts the character a start key stands for, replacing the selection.
void TypeKey(QLineEdit* edit, unsigned key) {
  const unsigned ch = key & 0xFFFFu;
  if (ch == kdw::VK_BACK) {
    edit->backspace();
  } else if (ch >= 32) {
    edit->insert(QString(QChar(static_cast<char16_t>(ch))));
  }
}

bool IsTypedChar(unsigned key) { return key & kTypedCharFlag; }

// The keys that close the window around the grid (Ctrl+F4, Ctrl+W and the
// platform's own Close): they belong to the window, not to an editor.
bool IsCloseKey(const QKeyEvent* k) {
  const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
  if (mods == Qt::ControlModifier && (k->key() == Qt::Key_F4 || k->key() == Qt::Key_W)) return true;
  return k->matches(QKeySequence::Close);
}

}  // namespace

// ---------------------------------------------------------------------------
// CInPlaceEdit

CInPlaceEdit::CInPlaceEdit(CGridCtrl* grid, const QRect& rect, Qt::Alignment alignment, int id,
                           int row, int col, const QString& initText, unsigned firstKey)
    : QLineEdit(grid->viewport()),
      m_pGrid(grid),
      m_nID(id),
      m_nRow(row),
      m_nColumn(col),
      m_sInitText(initText),
      m_bExitOnArrows(firstKey != kdw::VK_LBUTTON),
      m_Rect(rect) {
  setAttribute(Qt::WA_DeleteOnClose);
  setContextMenuPolicy(Qt::NoContextMenu);
  setGeometry(rect);
  setAlignment(alignment | Qt::AlignVCenter);
  setFont(grid->GetFont());
  setText(initText);
  show();
  setFocus(Qt::OtherFocusReason);

  const unsigned key = firstKey;
  if (key == kdw::VK_LBUTTON || key == kdw::VK_RETURN) {
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
  } else if (key == kdw::VK_BACK) {
    deselect();
    setCursorPosition(static_cast<int>(text().size()));
    backspace();
  } else if (!IsTypedChar(key) && (key == kdw::VK_TAB || (key >= kdw::VK_SPACE && key <= kdw::VK_DOWN))) {
    selectAll();
  } else {
    selectAll();
    TypeKey(this, key);
    GrowToText();
  }
}

void CInPlaceEdit::TakeKey(unsigned key) {
  if (key == kdw::VK_LBUTTON || key == kdw::VK_RETURN) return;
  TypeKey(this, key);
  GrowToText();
}

bool CInPlaceEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    // A key that closes the window drops the edit, as Esc does, and goes on
    // to close it; every other key belongs to the box while it edits.
    if (IsCloseKey(static_cast<QKeyEvent*>(e))) {
      CancelEdit();
      e->ignore();
      return true;
    }
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyPress) {
    auto* k = static_cast<QKeyEvent*>(e);
    // Tab must end the edit, not move the focus along the window's chain.
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      keyPressEvent(k);
      return true;
    }
  }
  return QLineEdit::event(e);
}

void CInPlaceEdit::keyPressEvent(QKeyEvent* e) {
  const Qt::KeyboardModifiers mods = e->modifiers();
  if (const unsigned nav = NavigationKey(e->key())) {
    if (m_bExitOnArrows || (mods & Qt::ControlModifier)) {
      EndWithKey(nav, mods);
      return;
    }
    QLineEdit::keyPressEvent(e);
    return;
  }
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
      EndWithKey(kdw::VK_TAB, e->key() == Qt::Key_Backtab ? (mods | Qt::ShiftModifier) : mods);
      return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndWithKey(kdw::VK_RETURN, mods);
      return;
    case Qt::Key_Escape:
      setText(m_sInitText);
      EndWithKey(kdw::VK_ESCAPE, mods);
      return;
    default:
      break;
  }
  if (mods & Qt::AltModifier) return;  // Alt + key belongs to the window's menus
  QLineEdit::keyPressEvent(e);
  if (!e->text().isEmpty()) GrowToText();
}

void CInPlaceEdit::CancelEdit() {
  if (m_bEnded) return;
  setText(m_sInitText);
  EndWithKey(kdw::VK_ESCAPE, Qt::NoModifier);
}

void CInPlaceEdit::GrowToText() {
  const QFontMetrics fm(font());
  const int width = fm.horizontalAdvance(text() + QStringLiteral("  "));
  if (width <= m_Rect.width()) return;
  const int clientRight = m_pGrid->viewport()->width() - 1;
  const int right = std::min(m_Rect.left() + width - 1, clientRight);
  m_Rect.setRight(std::max(right, m_Rect.right()));
  setGeometry(m_Rect);
}

void CInPlaceEdit::EndWithKey(unsigned key, Qt::KeyboardModifiers mods) {
  m_nLastChar = key;
  m_EndMods = mods;
  // The grid takes the focus back; losing it ends the edit.
  m_pGrid->setFocus(Qt::OtherFocusReason);
  if (!m_bEnded) EndEdit();
}

void CInPlaceEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  if (e->reason() == Qt::PopupFocusReason) return;
  EndEdit();
}

void CInPlaceEdit::EndEdit() {
  static bool alreadyEnding = false;
  if (alreadyEnding || m_bEnded) return;
  alreadyEnding = true;
  m_bEnded = true;

  GridDispInfo info;
  info.hdr.hwndFrom = this;
  info.hdr.idFrom = m_nID;
  info.hdr.code = kdw::GVN_ENDLABELEDIT;
  info.item.mask = kdw::GVIF_TEXT | kdw::GVIF_PARAM;
  info.item.row = m_nRow;
  info.item.col = m_nColumn;
  info.item.strText = text();
  info.item.lParam = static_cast<std::intptr_t>(m_nLastChar);
  m_pGrid->OnEndInPlaceEdit(info, m_EndMods);

  hide();
  close();  // deletes the box (WA_DeleteOnClose) once control returns
  alreadyEnding = false;
}

// ---------------------------------------------------------------------------
// CComboEdit

CComboEdit::CComboEdit(CInPlaceList* list) : QLineEdit(list), m_pList(list) {
  setContextMenuPolicy(Qt::NoContextMenu);
}

bool CComboEdit::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride) {
    if (IsCloseKey(static_cast<QKeyEvent*>(e))) {
      m_pList->CancelEdit();
      e->ignore();
      return true;
    }
    e->accept();
    return true;
  }
  if (e->type() == QEvent::KeyPress || e->type() == QEvent::KeyRelease) {
    auto* k = static_cast<QKeyEvent*>(e);
    if (k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab) {
      if (e->type() == QEvent::KeyRelease) m_pList->OnEditKeyUp(k);
      return true;  // never a move along the window's focus chain
    }
  }
  return QLineEdit::event(e);
}

void CComboEdit::keyPressEvent(QKeyEvent* e) {
  if (NavigationKey(e->key()) && (e->modifiers() & Qt::ControlModifier)) {
    m_pList->OnEditKeyDown(e);
    return;
  }
  if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Escape) {
    // The edit ends when the key goes up.
    e->accept();
    return;
  }
  if (e->modifiers() & Qt::AltModifier) return;
  QLineEdit::keyPressEvent(e);
}

void CComboEdit::keyReleaseEvent(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Escape:
      m_pList->OnEditKeyUp(e);
      return;
    default:
      QLineEdit::keyReleaseEvent(e);
  }
}

void CComboEdit::focusOutEvent(QFocusEvent* e) {
  QLineEdit::focusOutEvent(e);
  // The dropped list takes the focus for a while; that is not the end.
  if (e->reason() == Qt::PopupFocusReason || m_pList->view()->isVisible()) return;
  if (QWidget* f = QApplication::focusWidget();
      f && (f == m_pList || m_pList->isAncestorOf(f) || f->window() == m_pList->view()->window()))
    return;
  m_pList->EndEdit();
}

// ---------------------------------------------------------------------------
// CInPlaceList

CInPlaceList::CInPlaceList(CGridCtrl* grid, const QRect& rect, std::uint32_t style, int id, int row,
                           int col, const QStringList& items, const QString& initText,
                           unsigned firstKey)
    : QComboBox(grid->viewport()),
      m_pGrid(grid),
      m_sInitText(initText),
      m_nRow(row),
      m_nColumn(col),
      m_nID(id) {
  setAttribute(Qt::WA_DeleteOnClose);
  // Style 2 (a drop-down with an edit field) is what the pages use; a plain
  // drop-down list (3) takes no typed text.
  const bool editable = (style & 3u) != 3u;
  setEditable(editable);
  setInsertPolicy(QComboBox::NoInsert);
  setMaxVisibleItems(m_nNumLines);
  setGeometry(rect);
  setFont(grid->GetFont());
  if (editable) {
    m_pEdit = new CComboEdit(this);
    setLineEdit(m_pEdit);
    setCompleter(nullptr);
  }
  addItems(items);

  // Select the option the text names exactly; else show the text as is. A
  // code that no option names shows as its number, and "6" must not become
  // "60 Hz" (nor "5" "57600") just because the edit ended without a choice.
  const int found = initText.isNull() ? -1 : findText(initText, Qt::MatchExactly | Qt::MatchCaseSensitive);
  if (found >= 0) {
    setCurrentIndex(found);
  } else {
    setCurrentIndex(-1);
    if (editable) setEditText(initText);
  }

  // Choosing an option in the list ends the edit with that option.
  connect(this, QOverload<int>::of(&QComboBox::activated), this, [this](int) {
    if (!m_bEnded) EndWithKey(kdw::VK_RETURN, Qt::NoModifier);
  });
  // Typing while the list is down goes to the edit field.
  view()->installEventFilter(this);

  show();
  if (m_pEdit) m_pEdit->setFocus(Qt::OtherFocusReason);
  else setFocus(Qt::OtherFocusReason);

  const unsigned key = firstKey;
  if (m_pEdit) {
    if (key == kdw::VK_LBUTTON || key == kdw::VK_RETURN || key == kdw::VK_BACK) {
      m_pEdit->deselect();
      m_pEdit->setCursorPosition(static_cast<int>(m_pEdit->text().size()));
      if (key == kdw::VK_BACK) m_pEdit->backspace();
    } else if (!IsTypedChar(key) && key >= kdw::VK_PRIOR && key <= kdw::VK_DOWN) {
      m_pEdit->selectAll();
    } else {
      m_pEdit->selectAll();
      TypeKey(m_pEdit, key);
    }
  }
  showPopup();
}

bool CInPlaceList::event(QEvent* e) {
  if (e->type() == QEvent::ShortcutOverride && IsCloseKey(static_cast<QKeyEvent*>(e))) {
    CancelEdit();
    e->ignore();
    return true;
  }
  return QComboBox::event(e);
}

bool CInPlaceList::eventFilter(QObject* watched, QEvent* e) {
  if (watched == view() && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
      IsCloseKey(static_cast<QKeyEvent*>(e))) {
    // The dropped list holds the keyboard: the key closes the window from
    // the grid once the list and the edit are gone.
    if (e->type() == QEvent::KeyPress) {
      auto* k = static_cast<QKeyEvent*>(e);
      CancelEdit();
      QCoreApplication::postEvent(m_pGrid, new QKeyEvent(QEvent::KeyPress, k->key(), k->modifiers()));
    }
    e->accept();
    return true;
  }
  if (watched == view() && (e->type() == QEvent::ShortcutOverride || e->type() == QEvent::KeyPress) &&
      (static_cast<QKeyEvent*>(e)->key() == Qt::Key_Return || static_cast<QKeyEvent*>(e)->key() == Qt::Key_Enter)) {
    // The list makes its first row current (not chosen) when it takes the
    // focus, and takes Return as the choice of its current row; Return then
    // names no option and keeps the cell's text. A row the operator moved to
    // with the keys or the mouse is chosen.
    const QModelIndex current = view()->currentIndex();
    if (!current.isValid() || !view()->selectionModel() || !view()->selectionModel()->isSelected(current)) {
      EndWithKey(kdw::VK_RETURN, static_cast<QKeyEvent*>(e)->modifiers());
      e->accept();
      return true;
    }
  }
  if (watched == view() && e->type() == QEvent::KeyPress && m_pEdit) {
    auto* k = static_cast<QKeyEvent*>(e);
    const QString t = k->text();
    const bool printable = !t.isEmpty() && t.at(0).isPrint() &&
                           !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (printable || k->key() == Qt::Key_Backspace) {
      hidePopup();
      m_pEdit->setFocus(Qt::OtherFocusReason);
      QKeyEvent copy(QEvent::KeyPress, k->key(), k->modifiers(), t);
      QApplication::sendEvent(m_pEdit, &copy);
      return true;
    }
  }
  return QComboBox::eventFilter(watched, e);
}

void CInPlaceList::showPopup() {
  QComboBox::showPopup();
  // The list's own key handling is installed on its view as the list drops:
  // this editor's filter goes in front of it again, so that it sees Return
  // first.
  view()->removeEventFilter(this);
  view()->installEventFilter(this);
}

void CInPlaceList::OnEditKeyDown(QKeyEvent* e) {
  if (const unsigned nav = NavigationKey(e->key()); nav && (e->modifiers() & Qt::ControlModifier))
    EndWithKey(nav, e->modifiers());
}

void CInPlaceList::OnEditKeyUp(QKeyEvent* e) {
  switch (e->key()) {
    case Qt::Key_Escape:
      setEditText(m_sInitText);
      EndWithKey(kdw::VK_ESCAPE, e->modifiers());
      break;
    case Qt::Key_Tab:
      EndWithKey(kdw::VK_TAB, e->modifiers());
      break;
    case Qt::Key_Backtab:
      EndWithKey(kdw::VK_TAB, e->modifiers() | Qt::ShiftModifier);
      break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
      EndWithKey(kdw::VK_RETURN, e->modifiers());
      break;
    default:
      break;
  }
}

void CInPlaceList::CancelEdit() {
  if (m_bEnded) return;
  setEditText(m_sInitText);
  EndWithKey(kdw::VK_ESCAPE, Qt::NoModifier);
}

void CInPlaceList::EndWithKey(unsigned key, Qt::KeyboardModifiers mods) {
  m_nLastChar = key;
  m_EndMods = mods;
  hidePopup();
  m_pGrid->setFocus(Qt::OtherFocusReason);
  if (!m_bEnded) EndEdit();
}

void CInPlaceList::EndEdit() {
  if (m_bEnded) return;
  m_bEnded = true;
  GridDispInfo info;
  info.hdr.hwndFrom = this;
  info.hdr.idFrom = m_nID;
  info.hdr.code = kdw::GVN_ENDLABELEDIT;
  info.item.mask = kdw::GVIF_TEXT | kdw::GVIF_PARAM;
  info.item.row = m_nRow;
  info.item.col = m_nColumn;
  // A plain drop-down list left without a choice keeps the cell's text.
  info.item.strText = m_pEdit || currentIndex() >= 0 ? currentText() : m_sInitText;
  info.item.lParam = static_cast<std::intptr_t>(m_nLastChar);
  m_pGrid->OnEndInPlaceEdit(info, m_EndMods);
  hidePopup();
  hide();
  // Closed after the current event, as the list's own handlers may still run.
  QTimer::singleShot(0, this, [this] { close(); });
}
