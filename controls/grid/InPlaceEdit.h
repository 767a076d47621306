#pragma once
// The in-place editors a cell puts over itself while it is edited: an edit
// box (CInPlaceEdit) for text cells and a drop-down combo box (CInPlaceList,
// with its edit part CComboEdit) for combo cells. On its end an editor reports
// the text and the key that ended it to the grid, then closes and deletes
// itself.
#include "controls/grid/GridTypes.h"

#include <QComboBox>
#include <QLineEdit>
#include <QRect>
#include <QStringList>

#include <cstdint>

class CGridCtrl;

// Key codes given to StartEdit: virtual keys (VK_*) and characters. A typed
// character whose code coincides with a navigation key (33..40: ! " # $ % & '
// () carries this flag, so that it is typed and not taken for the key.
inline constexpr unsigned kTypedCharFlag = 0x10000u;

class CInPlaceEdit : public QLineEdit {
 public:
  // alignment: Qt::AlignLeft, AlignHCenter or AlignRight.
  CInPlaceEdit(CGridCtrl* grid, const QRect& rect, Qt::Alignment alignment, int id, int row,
               int col, const QString& initText, unsigned firstKey);

  int Row() const { return m_nRow; }
  int Column() const { return m_nColumn; }
  unsigned EndingKey() const { return m_nLastChar; }
  bool ExitsOnArrows() const { return m_bExitOnArrows; }
  // Handles a further key or character given to an edit that is already open.
  void TakeKey(unsigned key);
  // Ends the edit: reports to the grid, then closes.
  void EndEdit();
  // Drops the edit as Esc does: the cell keeps its text.
  void CancelEdit();

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;

 private:
  void EndWithKey(unsigned key, Qt::KeyboardModifiers mods);
  void GrowToText();

  CGridCtrl* m_pGrid;
  int m_nID;
  int m_nRow;
  int m_nColumn;
  QString m_sInitText;
  unsigned m_nLastChar = 0;
  Qt::KeyboardModifiers m_EndMods;
  bool m_bExitOnArrows;
  QRect m_Rect;
  bool m_bEnded = false;
};

class CInPlaceList;

// The edit part of the in-place combo box.
class CComboEdit : public QLineEdit {
 public:
  explicit CComboEdit(CInPlaceList* list);

 protected:
  void keyPressEvent(QKeyEvent* e) override;
  void keyReleaseEvent(QKeyEvent* e) override;
  void focusOutEvent(QFocusEvent* e) override;
  bool event(QEvent* e) override;

 private:
  CInPlaceList* m_pList;
};

class CInPlaceList : public QComboBox {
 public:
  CInPlaceList(CGridCtrl* grid, const QRect& rect, std::uint32_t style, int id, int row, int col,
               const QStringList& items, const QString& initText, unsigned firstKey);

  int Row() const { return m_nRow; }
  int Column() const { return m_nColumn; }
  unsigned EndingKey() const { return m_nLastChar; }
  CComboEdit* Edit() const { return m_pEdit; }
  void EndEdit();
  // Drops the edit as Esc does: the cell keeps its text.
  void CancelEdit();
  // Drops the list with this editor's key filter in front of the list's own.
  void showPopup() override;
  // Keys the edit part hands on (Ctrl + navigation on press; Tab, Enter, Esc
  // on release).
  void OnEditKeyDown(QKeyEvent* e);
  void OnEditKeyUp(QKeyEvent* e);

 protected:
  bool event(QEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void EndWithKey(unsigned key, Qt::KeyboardModifiers mods);

  CGridCtrl* m_pGrid;
  CComboEdit* m_pEdit = nullptr;
  int m_nNumLines = 4;
  QString m_sInitText;
  int m_nRow;
  int m_nColumn;
  int m_nID;
  unsigned m_nLastChar = 0;
  Qt::KeyboardModifiers m_EndMods;
  bool m_bEnded = false;
};
