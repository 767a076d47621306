#pragma once
// The cells of a CGridCtrl: every grid position holds one cell object that
// keeps what is shown there, resolves unset properties against one of the
// grid's four default cells and paints itself.
#include "controls/grid/GridTypes.h"

#include <QPoint>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <memory>

class CGridCtrl;
class CGridCellBase;
class QPainter;
class QPalette;
class QColor;

// The frame colour of the focus cell while its grid has the keyboard focus.
QColor KeyboardFocusFrameColour(const QPalette& palette);

// Makes a new cell of one class; the grid creates its cells through one.
using GridCellClass = CGridCellBase* (*)();
template <class T>
CGridCellBase* NewGridCell() {
  return new T;
}
// The cell class of T, e.g. SetCellClass(GridCellClassOf<CGridCellCombo>(), r, c).
template <class T>
constexpr GridCellClass GridCellClassOf() {
  return &NewGridCell<T>;
}

// The abstract cell: the state word and the operations every cell offers.
class CGridCellBase {
 public:
  CGridCellBase() = default;
  CGridCellBase(const CGridCellBase&) = delete;
  CGridCellBase& operator=(const CGridCellBase&) = delete;
  virtual ~CGridCellBase() = default;

  virtual void SetText(const QString& text) = 0;
  virtual void SetImage(int index) = 0;
  virtual void SetData(std::intptr_t data) = 0;
  virtual void SetState(std::uint32_t state) { m_nState = state; }
  virtual void SetFormat(std::uint32_t format) = 0;
  virtual void SetTextColour(kdw::COLORREF colour) = 0;
  virtual void SetBackColour(kdw::COLORREF colour) = 0;
  virtual void SetFont(const QFont* font) = 0;
  virtual void SetMargin(std::uint32_t margin) = 0;
  virtual void SetGrid(CGridCtrl* grid) = 0;
  virtual void SetCoords(int row, int col) = 0;

  virtual QString GetText() const = 0;
  virtual QString GetTipText() const { return GetText(); }
  virtual int GetImage() const = 0;
  virtual std::intptr_t GetData() const = 0;
  virtual std::uint32_t GetState() const { return m_nState; }
  virtual std::uint32_t GetFormat() const = 0;
  virtual kdw::COLORREF GetTextColour() const = 0;
  virtual kdw::COLORREF GetBackColour() const = 0;
  virtual const QFont* GetFont() const = 0;
  virtual const QFont* GetFontObject() const = 0;
  virtual CGridCtrl* GetGrid() const = 0;
  virtual QWidget* GetEditWnd() const = 0;
  virtual std::uint32_t GetMargin() const = 0;
  virtual CGridCellBase* GetDefaultCell() const;
  virtual bool IsDefaultFont() const = 0;
  virtual bool IsEditing() const = 0;

  bool IsFocused() const { return m_nState & kdw::GVIS_FOCUSED; }
  bool IsFixed() const { return m_nState & kdw::GVIS_FIXED; }
  bool IsFixedCol() const { return m_nState & kdw::GVIS_FIXEDCOL; }
  bool IsFixedRow() const { return m_nState & kdw::GVIS_FIXEDROW; }
  bool IsSelected() const { return m_nState & kdw::GVIS_SELECTED; }
  bool IsReadOnly() const { return m_nState & kdw::GVIS_READONLY; }
  bool IsModified() const { return m_nState & kdw::GVIS_MODIFIED; }
  bool IsDropHighlighted() const { return m_nState & kdw::GVIS_DROPHILITED; }

  virtual void CopyFrom(const CGridCellBase& source);
  // Paints the cell into rect (client coordinates, right and bottom inside the
  // cell); true when something was drawn.
  virtual bool Draw(QPainter* dc, int row, int col, QRect rect, bool eraseBkgnd = true);
  virtual bool GetTextRect(QRect& rect) const;
  virtual bool GetTipTextRect(QRect& rect) const { return GetTextRect(rect); }
  // Size the text needs in this cell, margins included.
  virtual QSize GetTextExtent(const QString& text, QPainter* dc = nullptr) const;
  // Size the whole cell needs (used by auto-size).
  virtual QSize GetCellExtent(QPainter* dc = nullptr) const;

  virtual bool StartEdit(int row, int col, QRect rect, QPoint point, int id, unsigned key);
  virtual bool ValidateEdit(const QString& text);
  virtual void EndEdit() {}
  virtual void OnEndEdit() {}

  virtual void OnMouseEnter() {}
  virtual void OnMouseOver() {}
  virtual void OnMouseLeave() {}
  virtual void OnClick(QPoint) {}
  virtual void OnClickDown(QPoint) {}
  virtual void OnRClick(QPoint) {}
  virtual void OnDblClick(QPoint) {}
  virtual bool OnSetCursor();

 protected:
  std::uint32_t m_nState = 0;
};

// The ordinary text cell, the class of the cells a grid creates.
class CGridCell : public CGridCellBase {
 public:
  CGridCell() = default;
  ~CGridCell() override;

  void SetText(const QString& text) override { m_strText = text; }
  void SetImage(int index) override { m_nImage = index; }
  void SetData(std::intptr_t data) override { m_lParam = data; }
  void SetFormat(std::uint32_t format) override { m_nFormat = format; }
  void SetTextColour(kdw::COLORREF colour) override { m_crFgClr = colour; }
  void SetBackColour(kdw::COLORREF colour) override { m_crBkClr = colour; }
  void SetFont(const QFont* font) override;
  void SetMargin(std::uint32_t margin) override { m_nMargin = margin; }
  void SetGrid(CGridCtrl* grid) override { m_pGrid = grid; }
  void SetCoords(int, int) override {}

  QString GetText() const override { return m_strText; }
  int GetImage() const override { return m_nImage; }
  std::intptr_t GetData() const override { return m_lParam; }
  std::uint32_t GetFormat() const override;
  kdw::COLORREF GetTextColour() const override { return m_crFgClr; }
  kdw::COLORREF GetBackColour() const override { return m_crBkClr; }
  const QFont* GetFont() const override;
  const QFont* GetFontObject() const override;
  CGridCtrl* GetGrid() const override { return m_pGrid; }
  QWidget* GetEditWnd() const override;
  std::uint32_t GetMargin() const override;
  bool IsDefaultFont() const override { return !m_plfFont; }
  bool IsEditing() const override { return m_bEditing; }

  bool StartEdit(int row, int col, QRect rect, QPoint point, int id, unsigned key) override;
  void EndEdit() override;
  void OnEndEdit() override;

 protected:
  QString m_strText;
  std::intptr_t m_lParam = 0;
  int m_nImage = -1;
  std::uint32_t m_nFormat = 0xFFFFFFFFu;
  kdw::COLORREF m_crFgClr = kdw::CLR_DEFAULT;
  kdw::COLORREF m_crBkClr = kdw::CLR_DEFAULT;
  std::unique_ptr<QFont> m_plfFont;
  std::uint32_t m_nMargin = 0xFFFFFFFFu;
  bool m_bEditing = false;
  CGridCtrl* m_pGrid = nullptr;
  QPointer<QWidget> m_pEditWnd;
};

// One of the four default cells of a grid: it supplies the colours, format,
// font and margin of every cell that leaves them unset, and the width and
// height new columns and rows get. It always reports itself read-only.
class CGridDefaultCell : public CGridCell {
 public:
  CGridDefaultCell();

  void SetData(std::intptr_t) override {}
  void SetState(std::uint32_t) override {}
  std::uint32_t GetState() const override { return m_nState | kdw::GVIS_READONLY; }
  void SetFont(const QFont* font) override;
  const QFont* GetFont() const override { return m_plfFont.get(); }
  const QFont* GetFontObject() const override { return &m_Font; }
  std::uint32_t GetFormat() const override { return m_nFormat; }
  std::uint32_t GetMargin() const override { return m_nMargin; }

  virtual int GetWidth() const { return m_nWidth; }
  virtual int GetHeight() const { return m_nHeight; }
  void SetWidth(int w) { m_nWidth = w; }
  void SetHeight(int h) { m_nHeight = h; }

 protected:
  int m_nWidth = 30;
  int m_nHeight = 10;
  QFont m_Font;
};

namespace kdw {
// Draws text the way the cells do: format flags mapped to Qt, clipped to rect
// (whose right and bottom are exclusive, as DrawText's) unless DT_NOCLIP; a
// text drawn from the left without its trailing blanks.
void DrawCellText(QPainter* dc, const QString& text, int left, int top, int rightExcl,
                  int bottomExcl, std::uint32_t format);
// `text` without the blanks at its end.
QString WithoutTrailingBlanks(const QString& text);
}  // namespace kdw
